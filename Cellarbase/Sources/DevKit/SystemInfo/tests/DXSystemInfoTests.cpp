/*
 * Checks the live figures against loose bounds, since they vary by machine, and the parsing
 * functions against fixed texts with exact results. The disk test also allocates a real file and
 * watches free space fall and recover.
 */
#include "Cellarbase/Sources/DevKit/SystemInfo/DXSystemInfo.h"

#include "Platform/Foundation/Sandbox.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

TEST(DXSystemInfo, LiveFiguresAreSaneAndInTheirUnits) {
    fwtest::TempSandbox sandbox;
    EXPECT_GT(DXSystemInfo::freeDiskSpace(), 0);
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

// Free space is measured on the documents' file system, in bytes: a large
// file there takes it away and gives it back when removed. Other writers
// share the disk, so only half the file's size is asked of each change.
TEST(DXSystemInfo, FreeDiskSpaceFollowsALargeFileInTheDocuments) {
    fwtest::TempSandbox sandbox;
    // 256 MiB, so each change in free space must exceed 128 MiB.
    constexpr std::int64_t kFileBytes = 256ll << 20;
    const auto documents = pf::Sandbox::shared().documents();
    // The folder has to exist before it can be measured or the file created in it.
    std::filesystem::create_directories(documents);
    const auto path = documents / "large.bin";
    const std::int64_t before = DXSystemInfo::freeDiskSpace();
    ASSERT_GT(before, 0);
    // Less than 1 GiB free skips the test instead of filling a nearly full disk.
    if (before < 4 * kFileBytes) GTEST_SKIP() << "only " << before << " bytes free";

    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Allocation reserves real blocks; merely setting the length could leave a sparse file that
    // takes no space. The call returns its error number directly, hence the comparison with 0.
    ASSERT_EQ(::posix_fallocate(fd, 0, kFileBytes), 0);
    ::fsync(fd);
    ::close(fd);
    const std::int64_t withFile = DXSystemInfo::freeDiskSpace();
    EXPECT_LT(withFile, before - kFileBytes / 2) << before << " -> " << withFile;

    std::filesystem::remove(path);
    ::sync();
    const std::int64_t after = DXSystemInfo::freeDiskSpace();
    EXPECT_GT(after, withFile + kFileBytes / 2) << withFile << " -> " << after;
}

TEST(DXSystemInfo, MemoryFiguresComeFromTheProcTexts) {
    const std::string meminfo = "MemTotal:  8000000 kB\nMemFree:  1000 kB\nActive:  5 kB\nInactive:   24 kB\n";
    // The 5 kB of the Active line must not be counted.
    EXPECT_EQ(DXSystemInfo::freeMemoryFromMeminfo(meminfo), (1000 + 24) * 1024);
    // A missing figure voids the whole sum; it does not count as zero.
    EXPECT_EQ(DXSystemInfo::freeMemoryFromMeminfo("MemFree: 1000 kB\n"), std::nullopt);
    EXPECT_EQ(DXSystemInfo::freeMemoryFromMeminfo("MemFree: lots\nInactive: 1 kB\n"), std::nullopt);

    // The tab and spaces before the number are skipped by the stream extraction.
    EXPECT_DOUBLE_EQ(*DXSystemInfo::footprintFromStatus("Name:\tx\nVmRSS:\t  204800 kB\n"), 200.0);
    EXPECT_EQ(DXSystemInfo::footprintFromStatus("Name:\tx\n"), std::nullopt);
}

TEST(DXSystemInfo, AvailableMemoryIsZeroWithoutAFootprint) {
    EXPECT_EQ(DXSystemInfo::availableMemoryFrom(8ull << 30, std::nullopt), 0.0);
    // 8 << 30 bytes are 8192 MiB, so 8092 remain.
    EXPECT_DOUBLE_EQ(DXSystemInfo::availableMemoryFrom(8ull << 30, 100.0), 8192.0 - 100.0);
}
