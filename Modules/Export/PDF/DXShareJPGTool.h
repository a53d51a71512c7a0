#pragma once
// The JPEG maker of exports: re-encodes one image file as JPEG, a second time
// at a lower quality when the first encoding reaches the size limit.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

class DXShareJPGTool {
public:
    static DXShareJPGTool& shared();

    double factor = 0.85;
    std::int64_t degrade = 2'097'152;
    double factor2 = 0.8;

    std::optional<std::vector<std::uint8_t>> compressImageFile(const std::filesystem::path& url) const;

private:
    DXShareJPGTool() = default;
};
