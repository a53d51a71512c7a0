#pragma once
// The shared queue that makes photo-library content local (downloading it
// from the cloud library when needed), one job per asset, with progress and
// finished notifications on the main thread.

#include "Cellarbase/Sources/DevKit/UniqueProcess/UniqueProcessQueue.h"
#include "Platform/Photos/PHAsset.h"

#include <cstdint>
#include <memory>

// Completions get success(true) when the content arrived, success(false)
// when the library returned nothing, failure "NotSupport" for media types
// other than image and video, or the queue's cancel error.
using PHAssetContentQueue = UniqueProcessQueue<pf::PHAssetPtr, bool, std::int32_t>;

class PHAssetDownloadQueue {
public:
    // Object: the asset; userInfo: {"progress": fraction}.
    static constexpr const char* progressNotification = "PHAssetContentUniqueProcessQueueNotification";
    // Object: the asset; posted once per library answer, content or not.
    static constexpr const char* finishedNotification = "PHAssetContentUniqueFinishedQueueNotification";
    static constexpr int kSharedWidth = 6;

    static const std::shared_ptr<PHAssetContentQueue>& shared();
    static std::shared_ptr<PHAssetContentQueue> makeQueue(int maxConcurrentOperationCount);

    PHAssetDownloadQueue() = delete;
};
