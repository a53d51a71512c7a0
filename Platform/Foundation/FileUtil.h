#pragma once
// File helpers shared by every store.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pf::file {

// Writes through "<path>.tmp-<random>" and renames it over `path`, so a crash
// never leaves a half-written file; on failure the old file is untouched.
// `mode` is applied to the new file before the rename when given.
bool writeAtomically(const std::filesystem::path& path, const void* bytes, std::size_t size,
                     std::optional<unsigned> mode = std::nullopt);
bool writeAtomically(const std::filesystem::path& path, const std::string& bytes,
                     std::optional<unsigned> mode = std::nullopt);
bool writeAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                     std::optional<unsigned> mode = std::nullopt);
std::optional<std::vector<std::uint8_t>> readBytes(const std::filesystem::path& path);
std::optional<std::string> readText(const std::filesystem::path& path);
bool exists(const std::filesystem::path& path);
bool createDirectories(const std::filesystem::path& path);
// The folder that would hold `out` when it does not exist, else nothing.
// Tools write only where they are told, so a missing folder is the caller's
// error to report, never one to make.
std::optional<std::filesystem::path> missingFolderFor(const std::filesystem::path& out);

// What setAside appends to a damaged file's name (the first copy).
inline constexpr const char* kDamagedSuffix = ".damaged";

// Moves a damaged file out of the way, next to itself as "<name>.damaged"
// ("<name>.damaged-2", … when an earlier copy is kept there), so it is never
// overwritten by a fresh one and stays for inspection or recovery. Logs one
// line naming `what` and `reason`; the new path, or nothing when the move
// failed (the file is then left where it is).
std::optional<std::filesystem::path> setAside(const std::filesystem::path& path, const std::string& what,
                                              const std::string& reason);
// Free bytes on the file system holding `path` (0 when unknown).
std::uint64_t freeSpace(const std::filesystem::path& path);

// At or below this much free space the stores refuse to write (32 MiB): a
// write cut short by a full disk would leave less than the file it replaces.
inline constexpr std::uint64_t kMinimumFreeSpace = 33554432;
// True when the file system holding `path` (or its nearest existing parent)
// has more than kMinimumFreeSpace free, or when that cannot be told.
bool hasRoomToWrite(const std::filesystem::path& path);
// Tests: pretend every file system has this many free bytes (nothing: ask
// the file system again).
void setFreeSpaceOverride(std::optional<std::uint64_t> bytes);

}  // namespace pf::file
