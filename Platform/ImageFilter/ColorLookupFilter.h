#pragma once
// A colour-lookup-table filter: every colour of the input is replaced through
// a 64-level colour cube laid out as a 512 x 512 image of 8 x 8 tiles (tile k
// = blue level k at tile column k % 8, tile row k / 8; inside a tile x is the
// red level and y the green level), interpolated between cube entries.
// Inputs: "inputImage", "inputLookupImage" (512 x 512), "inputIntensity" (0..1,
// default 1: full effect). A lookup image of another size gives no output.

#include "Platform/ImageFilter/CIFilter.h"

namespace pf {

class ColorLookupFilter : public CIFilter {
public:
    static constexpr const char* kName = "ColorLookupFilter";
    static constexpr const char* kInputLookupImageKey = "inputLookupImage";
    static constexpr int kLookupImageSide = 512;

    ColorLookupFilter() : CIFilter(kName) {}
    CIImagePtr outputImage() const override;
};

}  // namespace pf
