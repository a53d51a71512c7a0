#include "Cellarbase/Sources/DevKit/PhotoQueue/PHAssetThumbnailQueueMaker.h"

#include "Cellarbase/Sources/DevKit/PhotoQueue/PhotoQueueErrors.h"
#include "Platform/Photos/PHImageManager.h"

namespace {

using Task = PHAssetThumbnailQueue::TaskDetailPtr;
using Outcome = PHAssetThumbnailQueue::Outcome;

class Processor final : public PHAssetThumbnailQueue::Processor {
public:
    explicit Processor(pf::Size preivewSize) : preivewSize(preivewSize) {}

    const pf::Size preivewSize;

    std::string key(const pf::PHAssetPtr& asset) override { return asset ? asset->localIdentifier() : std::string(); }

    // Thumbnails are made from what is on the device: an asset without a
    // running job counts as finished.
    bool check(const pf::PHAssetPtr&) override { return true; }

    void cancel(const Task& task) override {
        if (auto request = task->takeReqeust()) pf::PHImageManager::defaultManager().cancelImageRequest(*request);
    }

    void process(const Task& task, PHAssetThumbnailQueue::Completion completion) override {
        pf::PHImageRequestOptions options;
        options.version = pf::PHImageRequestOptionsVersion::Current;
        options.resizeMode = pf::PHImageRequestOptionsResizeMode::Exact;
        options.deliveryMode = pf::PHImageRequestOptionsDeliveryMode::HighQualityFormat;
        options.networkAccessAllowed = false;
        options.synchronous = true;
        // Synchronous: the handler runs here, before the call returns.
        pf::PHImageManager::defaultManager().requestImageForAsset(
            task->source(), preivewSize, pf::PHImageContentMode::AspectFill, options,
            [task, completion](pf::ImagePtr image, const pf::Dictionary&) {
                task->setReqeust(std::nullopt);
                if (!completion) return;
                if (image && image->size().width > 0 && image->size().height > 0) {
                    completion(Outcome::success(image));
                } else {
                    completion(Outcome::failure(photoQueueError(kPhotoQueueRequestFailed)));
                }
            });
        // The request has been answered already; its number is not kept, so a
        // later cancel has nothing stale to act on.
    }
};

}  // namespace

const std::shared_ptr<PHAssetThumbnailQueue>& PHAssetThumbnailQueueMaker::shared() {
    static const std::shared_ptr<PHAssetThumbnailQueue> queue = makeQueue(kSharedWidth, kSharedPreviewSize);
    return queue;
}

std::shared_ptr<PHAssetThumbnailQueue> PHAssetThumbnailQueueMaker::makeQueue(int maxConcurrentOperationCount,
                                                                             pf::Size size) {
    return std::make_shared<PHAssetThumbnailQueue>(std::make_shared<Processor>(size), maxConcurrentOperationCount);
}
