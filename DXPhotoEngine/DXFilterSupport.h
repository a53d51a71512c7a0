#pragma once
// Helpers shared by the engine's filter sources.

#include "DXPhotoEngine/DXImageExtOpenCV.h"
#include "Platform/Foundation/Console.h"
#include "Platform/ImageFilter/CIContext.h"
#include "Platform/ImageFilter/CIFilter.h"

#include <opencv2/core.hpp>

#include <exception>
#include <string>

namespace dxfilter {

// Runs one filter operation; OpenCV errors and failed routine checks give no
// image and a console line naming the operation, never an exception.
template <class F>
pf::ImagePtr guarded(const char* operation, F&& body) {
    try {
        return body();
    } catch (const DXImageExtOpenCVError& e) {
        pf::consoleLine(std::string(operation) + ": " + e.what());
    } catch (const cv::Exception& e) {
        pf::consoleLine(std::string(operation) + ": " + e.what());
    } catch (const std::bad_alloc&) {
        pf::consoleLine(std::string(operation) + ": out of memory");
    }
    return nullptr;
}

// Renders a chain's final image over extent with a new context.
inline pf::ImagePtr render(const pf::CIImagePtr& image, const pf::Rect& extent) {
    return pf::CIContext().createCGImage(image, extent);
}

inline pf::CIImagePtr grey(double v) { return pf::CIImage::withColor(pf::CIColor{v, v, v, 1}); }

inline pf::CIImagePtr blendWithMask(const pf::CIImagePtr& image, const pf::CIImagePtr& background,
                                    const pf::CIImagePtr& mask) {
    if (!image) return nullptr;
    return image->applyingFilter("CIBlendWithMask",
                                 {{pf::kCIInputBackgroundImageKey, background}, {pf::kCIInputMaskImageKey, mask}});
}

}  // namespace dxfilter
