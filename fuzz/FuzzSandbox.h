#pragma once
// A throw-away sandbox root for a fuzz target, made once per process, so
// every reader under test works on its own files and never on real data.

#include <cstdint>
#include <filesystem>

namespace fwfuzz {

// The root (under /dev/shm when it is writable, else the temporary folder),
// set as the sandbox root and FOLIOWRIGHT_HOME on first call, which must be
// made on the fuzzing thread: it becomes the main run loop's thread.
const std::filesystem::path& sandboxRoot();

// Writes `size` bytes to `path` (parents made), replacing what was there.
void writeBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

}  // namespace fwfuzz
