/*
 * Computes disk and memory figures from statvfs, the device description and two /proc texts. The
 * live memory functions read their input and hand it to a companion function that does the
 * arithmetic without touching the system. A figure that cannot be read or parsed travels up as an
 * empty optional, which callers returning a plain number turn into -1 or 0.
 */
#include "Cellarbase/Sources/DevKit/SystemInfo/DXSystemInfo.h"

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Sandbox.h"

#include <sys/statvfs.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace {

constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// Value in kB of a "Name:   1234 kB" line of a /proc text.
std::optional<std::uint64_t> procKilobytes(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    std::string line;
    const std::string prefix = name + ":";
    while (std::getline(in, line)) {
        // The colon is part of the prefix and the match is at the line start, so "Inactive" does
        // not pick up a line such as "Inactive(anon):".
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::istringstream fields(line.substr(prefix.size()));
        std::uint64_t value = 0;
        std::string unit;
        // A field that is not a number, or one too large for 64 bits, fails the extraction.
        if (!(fields >> value)) return std::nullopt;
        fields >> unit;
        // A line without a unit is accepted and taken as kB.
        if (!unit.empty() && unit != "kB") return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// /proc files report a size of 0, so they are read as a stream.
std::optional<std::string> readProcText(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::int64_t DXSystemInfo::freeDiskSpace() {
    const auto documents = pf::Sandbox::shared().documents();
    struct statvfs info {};
    if (statvfs(documents.c_str(), &info) != 0) return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are
    // widened before multiplying, so narrower field types cannot overflow.
    const unsigned long long bytes =
        static_cast<unsigned long long>(info.f_bavail) * static_cast<unsigned long long>(info.f_frsize);
    // A larger value would not fit the signed result.
    if (bytes > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) return -1;
    return static_cast<std::int64_t>(bytes);
}

std::optional<std::int64_t> DXSystemInfo::freeMemoryFromMeminfo(const std::string& meminfo) {
    auto free = procKilobytes(meminfo, "MemFree");
    auto inactive = procKilobytes(meminfo, "Inactive");
    if (!free || !inactive) return std::nullopt;
    // 1000 kB free and 24 kB inactive give 1024 * 1024 = 1048576 bytes.
    return static_cast<std::int64_t>((*free + *inactive) * 1024);
}

std::int64_t DXSystemInfo::freeMemory() {
    auto text = readProcText("/proc/meminfo");
    if (!text) return -1;
    return freeMemoryFromMeminfo(*text).value_or(-1);
}

std::uint64_t DXSystemInfo::physicalMemory() {
    return pf::Device::current().physicalMemory;
}

std::optional<double> DXSystemInfo::footprintFromStatus(const std::string& status) {
    // The resident set is what the process occupies in physical memory.
    auto resident = procKilobytes(status, "VmRSS");
    if (!resident) return std::nullopt;
    // 204800 kB become 209715200 bytes, which is 200 MiB.
    return static_cast<double>(*resident) * 1024.0 / kBytesPerMiB;
}

std::optional<double> DXSystemInfo::memoryFootprint() {
    auto text = readProcText("/proc/self/status");
    if (!text) return std::nullopt;
    return footprintFromStatus(*text);
}

double DXSystemInfo::availableMemoryFrom(std::uint64_t physicalBytes, std::optional<double> footprintMiB) {
    if (!footprintMiB) return 0;
    // A float keeps 24 significant bits, so large byte counts may be rounded; 8 GiB is a power of
    // two and gives exactly 8192. The difference below is not clamped and is negative when the
    // footprint is larger.
    const float physicalMiB = static_cast<float>(physicalBytes) / 1024.0f / 1024.0f;
    return static_cast<double>(physicalMiB) - *footprintMiB;
}

double DXSystemInfo::availableMemory() {
    return availableMemoryFrom(physicalMemory(), memoryFootprint());
}
