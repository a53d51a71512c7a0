#pragma once
// Text-rectangle detection: finds lines of text on an image and, within each,
// the boxes of its characters. Boxes are normalised to the image (0..1) with
// the origin at the bottom left, as the vision framework reports them.
//
// Characters are found as dark connected blobs of letter size on a local
// threshold, and blobs of similar height that sit side by side on one line
// form a text observation; lines of fewer than three blobs are dropped.

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <optional>
#include <vector>

namespace pf {

struct TextObservation {
    Rect boundingBox;
    std::vector<Rect> characterBoxes;
};

// The bitmap as stored is searched (orientation not applied); nothing when
// the image has no bitmap or the detection fails.
std::optional<std::vector<TextObservation>> detectTextRectangles(const Image& image);

}  // namespace pf
