#pragma once
// The page renderer: a stateless shared service. This part holds the one
// operation through which every screen applies a page filter, with its
// analytics.

#include "Platform/Graphics/Image.h"

#include <functional>

class DXImageFolderEffectMaker {
public:
    static DXImageFolderEffectMaker& shared();

    // The filter of type 0..8 applied to image, or nothing: for a missing or
    // tiny image (1 point or less a side), an unknown type or a filter that
    // gives nothing. Sends "dx_8_1_image_filter_result_begin", then "_succ"
    // and the per-type cost event, or "_fail" with the reason. Synchronous.
    pf::ImagePtr applyFilter(const pf::ImagePtr& image, long type) const;

    // Calls completion once, before returning, on the caller's thread, with
    // the filtered image or an empty image (an image without a bitmap).
    void filterWithImage(const pf::ImagePtr& image, long type,
                         const std::function<void(const pf::ImagePtr&)>& completion) const;

    // "dx_8_1_image_filter_result_cost_" + the type's short name, "+" spelt out.
    static std::string costEventName(long type);

private:
    DXImageFolderEffectMaker() = default;
};
