#pragma once
// The batch mode's capture animation: the corrected page appears on the
// page outline it was taken from, unfolds into an upright rectangle on the
// preview, then flies into the thumbnail button.

#include "Model/Quadrilateral.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/View.h"

#include <functional>

class DXScanBatchAnimator {
public:
    // The per-frame morph from the outline to the upright rectangle.
    static constexpr const char* kMorphKey = "quad_to_rect";
    // The pause on the upright page, then the flight to the thumbnail.
    static constexpr double kFlyDelay = 0.3;
    static constexpr double kFlyDuration = 0.2;

    // fromFrame: the camera preview in view; toFrame: the thumbnail button in
    // view; previewSize: the box the upright page is fitted into; cropQuad:
    // the page outline in fromFrame's own coordinates (origin at its top
    // left). The completion runs once, on the main thread, after the
    // animation's views are gone.
    static void animateInView(const pf::ViewPtr& view, pf::Rect fromFrame, pf::Rect toFrame, pf::Size previewSize,
                              const QuadrilateralPtr& cropQuad, const pf::ImagePtr& croppedImage,
                              std::function<void()> completion);
};
