#include "Cellarbase/Sources/DevKit/SystemInfo/DXSystemInfo.h"

#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

TEST(DXSystemInfo, LiveFiguresAreSaneAndInTheirUnits) {
    fwtest::TempSandbox sandbox;
    EXPECT_GE(DXSystemInfo::freeDiskSpace(), 0);
    EXPECT_GT(DXSystemInfo::freeMemory(), 0);
    const auto physical = DXSystemInfo::physicalMemory();
    EXPECT_GT(physical, 64ull * 1024 * 1024);
    const auto footprint = DXSystemInfo::memoryFootprint();
    ASSERT_TRUE(footprint.has_value());
    // MiB, not bytes: far below the physical memory's MiB count.
    EXPECT_GT(*footprint, 0.0);
    EXPECT_LT(*footprint, static_cast<double>(physical) / 1024 / 1024);
    EXPECT_GT(DXSystemInfo::availableMemory(), 0.0);
}

TEST(DXSystemInfo, MemoryFiguresComeFromTheProcTexts) {
    const std::string meminfo = "MemTotal:  8000000 kB\nMemFree:  1000 kB\nActive:  5 kB\nInactive:   24 kB\n";
    EXPECT_EQ(DXSystemInfo::freeMemoryFromMeminfo(meminfo), (1000 + 24) * 1024);
    EXPECT_EQ(DXSystemInfo::freeMemoryFromMeminfo("MemFree: 1000 kB\n"), std::nullopt);
    EXPECT_EQ(DXSystemInfo::freeMemoryFromMeminfo("MemFree: lots\nInactive: 1 kB\n"), std::nullopt);

    EXPECT_DOUBLE_EQ(*DXSystemInfo::footprintFromStatus("Name:\tx\nVmRSS:\t  204800 kB\n"), 200.0);
    EXPECT_EQ(DXSystemInfo::footprintFromStatus("Name:\tx\n"), std::nullopt);
}

TEST(DXSystemInfo, AvailableMemoryIsZeroWithoutAFootprint) {
    EXPECT_EQ(DXSystemInfo::availableMemoryFrom(8ull << 30, std::nullopt), 0.0);
    EXPECT_DOUBLE_EQ(DXSystemInfo::availableMemoryFrom(8ull << 30, 100.0), 8192.0 - 100.0);
}
