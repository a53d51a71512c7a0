#pragma once
// The shared queue that makes preview images of photo-library assets from
// what is already on the device (no network), one job per asset.

#include "Cellarbase/Sources/DevKit/UniqueProcess/UniqueProcessQueue.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Photos/PHAsset.h"

#include <cstdint>
#include <memory>

// Completions get success(image) or failure "RequestFailed", or the queue's
// cancel error.
using PHAssetThumbnailQueue = UniqueProcessQueue<pf::PHAssetPtr, pf::ImagePtr, std::int32_t>;

class PHAssetThumbnailQueueMaker {
public:
    static constexpr int kSharedWidth = 3;
    static constexpr pf::Size kSharedPreviewSize{160, 160};

    static const std::shared_ptr<PHAssetThumbnailQueue>& shared();
    static std::shared_ptr<PHAssetThumbnailQueue> makeQueue(int maxConcurrentOperationCount, pf::Size size);

    PHAssetThumbnailQueueMaker() = delete;
};
