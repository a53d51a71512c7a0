#pragma once
// Disk and memory figures of the device and the process.

#include <cstdint>
#include <optional>
#include <string>

class DXSystemInfo {
public:
    DXSystemInfo() = delete;

    // Free bytes on the file system holding the documents folder; -1 on failure.
    static std::int64_t freeDiskSpace();
    // Free plus inactive memory of the whole system in bytes; -1 when it
    // cannot be read.
    static std::int64_t freeMemory();
    // Physical memory of the device in bytes.
    static std::uint64_t physicalMemory();
    // The process's physical memory footprint in MiB; nothing when it cannot
    // be read.
    static std::optional<double> memoryFootprint();
    // Physical memory minus the footprint, in MiB; 0 when the footprint
    // cannot be read.
    static double availableMemory();

    // The figures above computed from the texts of /proc/meminfo and
    // /proc/self/status, so that unreadable or odd contents can be tested.
    static std::optional<std::int64_t> freeMemoryFromMeminfo(const std::string& meminfo);
    static std::optional<double> footprintFromStatus(const std::string& status);
    static double availableMemoryFrom(std::uint64_t physicalBytes, std::optional<double> footprintMiB);
};
