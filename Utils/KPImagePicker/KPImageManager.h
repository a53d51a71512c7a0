#pragma once
// Image sizing for imports.

#include "Platform/Graphics/Image.h"

class KPImageManager {
public:
    KPImageManager() = delete;
    // The image unchanged when a limit is not positive or it already fits;
    // otherwise redrawn at scale 1 to the largest size within the limits that
    // keeps its aspect.
    static pf::ImagePtr compressSizeWithImage(const pf::ImagePtr& image, double maxWidth, double maxHeight);
};
