/*
 * Feeds the generic unique-process queue with photo-library requests that bring an asset's content
 * onto the device. The Processor names each job, tells whether content is already local, starts
 * the request that fits the media type and cancels it by number. That number lives in the task:
 * process stores it, the library's answer clears it and cancel takes it out. An answer also posts
 * the finished notification and completes the job.
 */
#include "Cellarbase/Sources/DevKit/PhotoQueue/PHAssetDownloadQueue.h"

#include "Cellarbase/Sources/DevKit/PhotoQueue/PHAssetProperties.h"
#include "Cellarbase/Sources/DevKit/PhotoQueue/PhotoQueueErrors.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Photos/PHImageManager.h"

namespace {

using Task = PHAssetContentQueue::TaskDetailPtr;
using Outcome = PHAssetContentQueue::Outcome;

// Posts directly on the calling thread, so callers must already be on the main run loop; both
// progress handlers hop there first.
void postProgress(const pf::PHAssetPtr& asset, double fraction) {
    pf::NotificationCenter::defaultCenter().post(PHAssetDownloadQueue::progressNotification, asset,
                                                 {{uniqueProcessProgressKey, pf::Value(fraction)}});
}

// Makes the hop to the main run loop itself, so a library handler can call it from its own thread.
// The captured pointer keeps the asset alive until the post runs.
void postFinished(const pf::PHAssetPtr& asset) {
    pf::RunLoop::main().async(
        [asset] { pf::NotificationCenter::defaultCenter().post(PHAssetDownloadQueue::finishedNotification, asset); });
}

class Processor final : public PHAssetContentQueue::Processor {
public:
    // Keyed by the library's identifier and not by the pointer, so two asset objects for one photo
    // count as the same job.
    std::string key(const pf::PHAssetPtr& asset) override { return asset ? asset->localIdentifier() : std::string(); }

    bool check(const pf::PHAssetPtr& asset) override { return asset && isLocallyAvailable(*asset); }

    void cancel(const Task& task) override {
        if (auto request = task->takeReqeust()) pf::PHImageManager::defaultManager().cancelImageRequest(*request);
    }

    void process(const Task& task, PHAssetContentQueue::Completion completion) override {
        const pf::PHAssetPtr asset = task->source();
        auto& manager = pf::PHImageManager::defaultManager();
        // The library may answer before the request call returns; its number
        // is then stale and must not be kept for a later cancel.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        pf::PHImageRequestID request = pf::PHInvalidImageRequestID;
        // A null asset becomes Unknown and ends in the NotSupport branch, before anything
        // dereferences it.
        const auto type = asset ? asset->mediaType() : pf::PHAssetMediaType::Unknown;
        if (type == pf::PHAssetMediaType::Video) {
            pf::PHVideoRequestOptions options;
            options.version = pf::PHVideoRequestOptionsVersion::Current;
            options.deliveryMode = pf::PHVideoRequestOptionsDeliveryMode::HighQualityFormat;
            options.networkAccessAllowed = true;
            // Weak, so that progress reports do not prolong the task's life; if it has ended, the
            // notification is still posted.
            std::weak_ptr<PHAssetContentQueue::TaskDetail> weakTask = task;
            options.progressHandler = [weakTask, asset](double fraction) {
                pf::RunLoop::main().async([weakTask, asset, fraction] {
                    if (auto t = weakTask.lock()) t->setProgress(fraction);
                    postProgress(asset, fraction);
                });
            };
            request = manager.requestAVAssetForVideo(
                asset, options, [task, asset, completion, answered](pf::AVAssetPtr video, const pf::Dictionary&) {
                    answered->store(true);
                    // Cleared before the completion runs, so a cancel that comes later finds no
                    // number of an ended request.
                    task->setReqeust(std::nullopt);
                    postFinished(asset);
                    completion(Outcome::success(video != nullptr));
                });
        } else if (type == pf::PHAssetMediaType::Image) {
            pf::PHImageRequestOptions options;
            options.version = pf::PHImageRequestOptionsVersion::Original;
            options.deliveryMode = pf::PHImageRequestOptionsDeliveryMode::HighQualityFormat;
            options.networkAccessAllowed = true;
            std::weak_ptr<PHAssetContentQueue::TaskDetail> weakTask = task;
            options.progressHandler = [weakTask, asset](double fraction) {
                // Sets the task's progress at once on the calling thread; in the video branch this
                // waits for the main run loop together with the notification.
                if (auto t = weakTask.lock()) t->setProgress(fraction);
                pf::RunLoop::main().async([asset, fraction] { postProgress(asset, fraction); });
            };
            request = manager.requestImageDataForAsset(
                asset, options,
                [task, asset, completion, answered](std::shared_ptr<const pf::Data> data, const pf::Dictionary&) {
                    answered->store(true);
                    task->setReqeust(std::nullopt);
                    postFinished(asset);
                    completion(Outcome::success(data != nullptr));
                });
        } else {
            // Completes through the run loop and not inside process, and posts no finished
            // notification because the library was never asked.
            pf::RunLoop::main().async(
                [completion] { completion(Outcome::failure(photoQueueError(kPhotoQueueNotSupport))); });
            return;
        }
        if (!answered->load()) task->setReqeust(request);
    }
};

}  // namespace

const std::shared_ptr<PHAssetContentQueue>& PHAssetDownloadQueue::shared() {
    static const std::shared_ptr<PHAssetContentQueue> queue = makeQueue(kSharedWidth);
    return queue;
}

// Every call builds a separate queue with its own processor; requests for one asset are merged
// within a queue, not between two.
std::shared_ptr<PHAssetContentQueue> PHAssetDownloadQueue::makeQueue(int maxConcurrentOperationCount) {
    return std::make_shared<PHAssetContentQueue>(std::make_shared<Processor>(), maxConcurrentOperationCount);
}
