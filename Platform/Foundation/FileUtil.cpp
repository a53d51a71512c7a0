/*
 * Reads, replaces and sets aside files on disk, and reports free space. The writeAtomically()
 * overloads all end in one routine that fills a temporary sibling, flushes it and renames it over
 * the target; readText() is likewise built on readBytes(). Failures come back as false or an empty
 * optional rather than as exceptions from the file calls. Writing does not check for room by
 * itself, so callers ask hasRoomToWrite() first. The only shared state is the free-space override,
 * which has its own mutex.
 */
#include "Platform/Foundation/FileUtil.h"

#include "Platform/Foundation/Console.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pf::file {

namespace {

std::string randomSuffix() {
    // One generator per thread, so concurrent writers need no lock here.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s(10, '0');
    for (auto& c : s) c = kDigits[rng() % 36];
    return s;
}

// write() may take only part of the buffer, so the loop advances by what was accepted until
// nothing is left. An interrupted call is simply repeated.
bool writeAll(int fd, const std::uint8_t* p, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes the folder entry of a rename, so the new name survives a crash.
void syncDirectory(const std::filesystem::path& dir) {
    // A bare file name has an empty parent path, which means the current folder. Failing to open
    // or flush the folder is not reported, because the rename has already happened by then.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool writeAtomically(const std::filesystem::path& path, const void* bytes, std::size_t size,
                     std::optional<unsigned> mode) {
    // A null pointer is accepted only with size zero, which writes an empty file.
    if (path.empty() || (size > 0 && !bytes)) return false;
    auto dir = path.parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    // The temporary file sits beside the target because rename() replaces atomically only within
    // one file system.
    auto tmp = path;
    tmp += ".tmp-" + randomSuffix();
    // The temporary file is created with the final mode from the start, so a
    // private file is never readable by others, not even briefly.
    mode_t createMode = mode ? static_cast<mode_t>(*mode) : 0666;
    // O_EXCL makes a name clash fail instead of writing into a file someone else is using.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0) return false;
    bool ok = writeAll(fd, static_cast<const std::uint8_t*>(bytes), size);
    // The umask may have narrowed the creation mode; an explicit mode is
    // applied exactly.
    if (ok && mode) ok = ::fchmod(fd, static_cast<mode_t>(*mode)) == 0;
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // pointing at incomplete contents.
    if (ok) ok = ::fsync(fd) == 0;
    // close() can report a late write error, so it counts as a failure too and the target is not
    // replaced.
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    syncDirectory(dir);
    return true;
}

bool writeAtomically(const std::filesystem::path& path, const std::string& bytes, std::optional<unsigned> mode) {
    return writeAtomically(path, bytes.data(), bytes.size(), mode);
}

bool writeAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                     std::optional<unsigned> mode) {
    return writeAtomically(path, bytes.data(), bytes.size(), mode);
}

std::optional<std::vector<std::uint8_t>> readBytes(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Folders, pipes and devices are turned away; only regular files are read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    // The size is just a hint for the allocation. Reading goes on until end of file, so a file
    // that grows meanwhile is still read to its end.
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

std::optional<std::string> readText(const std::filesystem::path& path) {
    auto bytes = readBytes(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool createDirectories(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories() returns false when the folder already exists, so success is judged by
    // whether a folder is there afterwards.
    return std::filesystem::is_directory(path, ec);
}

std::optional<std::filesystem::path> missingFolderFor(const std::filesystem::path& out) {
    std::error_code ec;
    // Made absolute first, so that "out.png" has the current folder as its parent instead of an
    // empty path.
    const auto folder = std::filesystem::absolute(out, ec).parent_path();
    if (ec || std::filesystem::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

std::optional<std::filesystem::path> setAside(const std::filesystem::path& path, const std::string& what,
                                              const std::string& reason) {
    constexpr int kMaxKeptCopies = 100;
    std::error_code ec;
    for (int n = 1; n <= kMaxKeptCopies; ++n) {
        auto target = path;
        target += n == 1 ? std::string(kDamagedSuffix) : kDamagedSuffix + ("-" + std::to_string(n));
        // Names already taken are passed over: with ".damaged" and ".damaged-2" present, the third
        // round uses ".damaged-3".
        if (std::filesystem::exists(target, ec)) continue;
        std::filesystem::rename(path, target, ec);
        // A failed rename ends the search and its error goes into the log line below. When all 100
        // names are taken there is no error to add.
        if (ec) break;
        syncDirectory(path.parent_path());
        consoleLine(what + " " + path.string() + " is damaged (" + reason + "), kept as " +
                    target.filename().string());
        return target;
    }
    consoleLine(what + " " + path.string() + " is damaged (" + reason + ") and cannot be moved aside" +
                (ec ? ": " + ec.message() : std::string()));
    return std::nullopt;
}

// Counts the blocks open to unprivileged users (f_bavail), not the reserve kept for root.
std::uint64_t freeSpace(const std::filesystem::path& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

namespace {
std::mutex freeSpaceMutex;
std::optional<std::uint64_t> freeSpaceOverride;
}  // namespace

void setFreeSpaceOverride(std::optional<std::uint64_t> bytes) {
    std::lock_guard<std::mutex> guard(freeSpaceMutex);
    freeSpaceOverride = bytes;
}

bool hasRoomToWrite(const std::filesystem::path& path) {
    {
        std::lock_guard<std::mutex> guard(freeSpaceMutex);
        // The limit itself is not enough: 33554432 bytes gives false, 33554433 gives true.
        if (freeSpaceOverride) return *freeSpaceOverride > kMinimumFreeSpace;
    }
    if (path.empty()) return true;
    // The file and its folders may not exist yet: ask about the nearest one
    // that does.
    std::filesystem::path probe = path;
    std::error_code ec;
    // For "/data/a/b.json" with only "/data" present, this climbs past "b.json" and "a" and stops
    // at "/data". The root has no relative part, which ends the climb.
    while (!std::filesystem::exists(probe, ec) && probe.has_relative_path() && probe != probe.parent_path())
        probe = probe.parent_path();
    struct statvfs st {};
    // An unanswered query must not block saving, so unknown counts as enough room here, while
    // freeSpace() reports it as 0.
    if (::statvfs(probe.c_str(), &st) != 0) return true;
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize) > kMinimumFreeSpace;
}

}  // namespace pf::file
