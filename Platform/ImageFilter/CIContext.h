#pragma once
// Renders filter images into bitmaps. Evaluation is eager, so rendering only
// cuts the requested rectangle out of the image's pixels; over the whole
// extent the bitmap shares them.

#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/CIImage.h"

namespace pf {

class CIContext {
public:
    CIContext() = default;
    // The pixels of rect (filter space) as a bitmap image at scale 1,
    // orientation up; nothing for an empty rect or a missing image.
    ImagePtr createCGImage(const CIImagePtr& image, const Rect& rect) const;
    // Over the image's own extent; nothing for an infinite image.
    ImagePtr render(const CIImagePtr& image) const;
};

}  // namespace pf
