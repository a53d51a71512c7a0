#pragma once
// Style thumbnails that remote configuration names by web address (ID-card
// and greeting-card styles). They are fetched only over https from a named
// host, within a time limit, and their bytes and pixels are bounded before
// they are decoded; anything else leaves the thumbnail empty.

#include "Platform/Graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DXScanRemoteThumbnail {

constexpr std::size_t kMaxBytes = 4u << 20;
constexpr std::uint64_t kMaxPixels = 4'000'000;
constexpr double kTimeoutSeconds = 20;

// True for an icon or cover that names a web address rather than an asset.
bool isWebAddress(const std::string& name);
// True for an address the loader fetches: https with a host.
bool isFetchable(const std::string& address);
// The decoded thumbnail, or nothing when the bytes are too many, not an
// image, or an image of too many pixels.
pf::ImagePtr decodeBounded(const std::vector<std::uint8_t>& bytes, const std::string& address);
// Fetches `address` and hands the image to `deliver` on the main queue; an
// address it does not fetch, or a failed or refused answer, delivers nothing.
void load(const std::string& address, std::function<void(pf::ImagePtr)> deliver);

}  // namespace DXScanRemoteThumbnail
