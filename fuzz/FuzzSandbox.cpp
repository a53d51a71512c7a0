#include "fuzz/FuzzSandbox.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Sandbox.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fwfuzz {

const std::filesystem::path& sandboxRoot() {
    static const std::filesystem::path root = [] {
        // In memory where possible: the stores sync every commit, which on a
        // disk costs more than the reading under test.
        std::error_code ec;
        const std::filesystem::path base =
            ::access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path(ec);
        std::string tmpl = (base / "fwfuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        ::setenv("FOLIOWRIGHT_HOME", tmpl.c_str(), 1);
        // The fuzzing thread is the app's main thread: the readers under
        // test hop to it, as they do to the main thread in the app.
        (void)pf::RunLoop::main();
        pf::Sandbox::shared().setRoot(tmpl);
        // Removed when the fuzzer ends normally.
        static struct Cleanup {
            std::filesystem::path path;
            ~Cleanup() {
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
            }
        } cleanup{tmpl};
        return std::filesystem::path(tmpl);
    }();
    return root;
}

void writeBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fwfuzz
