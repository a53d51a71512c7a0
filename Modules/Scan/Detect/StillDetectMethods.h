#pragma once
// The still-image detectors by name, as developer tools and benchmarks run
// them on a photo: each gives the page's corners in pixels of the upright
// photo (top left, top right, bottom right, bottom left) or nothing.
//
//   mix       the mixed detection a still capture runs (the default): the
//             page as found, before the inset the crop screen applies
//   crop      the same, inset as the crop screen receives it
//   vision    the vision detection with the scored choice
//   coreimage the image-filter rectangle detector alone
//   once      the frame detector's one-shot detection

#include "Platform/Graphics/Image.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct StillDetectMethods {
    static constexpr const char* kDefault = "mix";
    // A captured photo is reduced to fit this square before its corners are
    // found, as the camera screen does.
    static constexpr int kMaxImageSide = 2800;

    static const std::vector<std::string>& names();
    static bool isKnown(const std::string& method);
    // Corners in pixels of image->uprightBGRA(); nothing when the method
    // finds no page or is unknown.
    static std::optional<std::array<pf::Point, 4>> detect(const pf::ImagePtr& image, const std::string& method);
};
