#include "fuzz/FuzzSandbox.h"

#include "Platform/Foundation/Sandbox.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fwfuzz {

const std::filesystem::path& sandboxRoot() {
    static const std::filesystem::path root = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fwfuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        ::setenv("FOLIOWRIGHT_HOME", tmpl.c_str(), 1);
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
