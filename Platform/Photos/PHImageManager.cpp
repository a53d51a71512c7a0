/*
 * Turns asset requests into jobs that deliver image data, scaled images or video content to a
 * handler. The three request methods build a closure and pass it to enqueue, which queues it for
 * the single worker thread or, for a synchronous request, runs it on the caller's thread.
 * Cloud-only assets go through makeLocal first. One mutex guards the queue, the pause flag, the
 * cancellations and the counters, and one condition variable announces their changes; handlers run
 * with that mutex released, so they may call the manager again.
 */
#include "Platform/Photos/PHImageManager.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace pf {

namespace {

const std::vector<double> kDefaultDownloadSteps = {0.5, 1.0};

// Only the primary resource decides. An asset without resources, or whose flag is not a Boolean,
// counts as not local.
bool firstResourceLocal(const PHAsset& asset) {
    auto resources = PHAssetResource::assetResources(asset);
    if (resources.empty()) return false;
    auto v = resources.front().valueForKey(kPHAssetResourceLocallyAvailableKey);
    return v.isBool() && v.asBool();
}

Dictionary cancelledInfo() { return {{kPHImageCancelledKey, Value(true)}}; }
Dictionary inCloudInfo() { return {{"PHImageResultIsInCloudKey", Value(true)}}; }

// Scales the upright pixels to the target: aspect fill with exact resizing
// crops the centre to exactly the target size; otherwise the whole image is
// scaled to fit (or fill) it.
ImagePtr scaledImage(const Image& source, Size target, PHImageContentMode mode, bool exact) {
    cv::Mat src = source.uprightBGRA();
    if (src.empty()) return nullptr;
    // A target without a size asks for the image as it is (the maximum size).
    if (target.width <= 0 || target.height <= 0) return Image::fromMat(src);
    double sx = target.width / src.cols, sy = target.height / src.rows;
    // The larger factor covers the target, the smaller fits inside it. For 4000x3000 into 200x200
    // the factors are 0.05 and 0.0667: fill gives 267x200, fit gives 200x150.
    double s = mode == PHImageContentMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy);
    // At least one pixel a side, since a thin image can round to 0, which cv::resize rejects:
    // 1000x2 fitted into 100x100 has a height of 0.2.
    int w = std::max(1, static_cast<int>(std::lround(src.cols * s)));
    int h = std::max(1, static_cast<int>(std::lround(src.rows * s)));
    cv::Mat scaled;
    // Area averaging avoids moiré when shrinking; enlarging interpolates linearly.
    cv::resize(src, scaled, cv::Size(w, h), 0, 0, s < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    if (mode == PHImageContentMode::AspectFill && exact) {
        // Capped at the scaled size so the crop stays inside the image. In the 267x200 example
        // with a 200x200 target, the crop starts at x = 33, y = 0.
        int tw = std::min(w, static_cast<int>(std::lround(target.width)));
        int th = std::min(h, static_cast<int>(std::lround(target.height)));
        cv::Rect crop((w - tw) / 2, (h - th) / 2, tw, th);
        // The crop is a view into the larger buffer; clone gives the result its own pixels.
        scaled = scaled(crop).clone();
    }
    return Image::fromMat(scaled);
}

}  // namespace

PHImageManager& PHImageManager::defaultManager() {
    static PHImageManager manager;
    return manager;
}

PHImageManager::PHImageManager() : steps_(kDefaultDownloadSteps) {
    // Started in the body, after all members are constructed, because the worker uses the mutex
    // and the queue at once.
    worker_ = std::thread([this] { workerLoop(); });
}

// Also lifts a pause. The worker runs the jobs still queued before it exits, so their handlers are
// called during the join.
PHImageManager::~PHImageManager() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        paused_ = false;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

PHImageRequestID PHImageManager::enqueue(std::function<void(PHImageRequestID, bool cancelled)> run,
                                         bool synchronous) {
    std::unique_lock lock(mutex_);
    PHImageRequestID id = nextID_++;
    ++requestCount_;
    if (!synchronous) {
        jobs_.push_back({id, std::move(run)});
        cv_.notify_all();
        return id;
    }
    // A synchronous request skips the queue but respects a pause: the caller blocks here until
    // another thread lifts it.
    cv_.wait(lock, [&] { return !paused_ || stopping_; });
    // A counter and not a flag, since a synchronous job can run while the worker is busy with
    // another.
    ++running_;
    lock.unlock();
    run(id, false);
    lock.lock();
    --running_;
    cv_.notify_all();
    return id;
}

// Erasing consumes the mark, so a cancellation is reported once.
bool PHImageManager::takeCancelled(PHImageRequestID id) {
    std::lock_guard lock(mutex_);
    return cancelled_.erase(id) > 0;
}

void PHImageManager::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stopping_ || (!paused_ && !jobs_.empty()); });
        // The queue is checked before stopping_, so the thread ends only once no job is left.
        if (jobs_.empty()) {
            if (stopping_) return;
            continue;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        // Catches a cancellation made while the job was queued. The job still runs, so its handler
        // hears of it.
        bool cancelled = cancelled_.erase(job.id) > 0;
        lock.unlock();
        job.run(job.id, cancelled);
        lock.lock();
        --running_;
        cv_.notify_all();
    }
}

// Brings cloud-only content to the device when allowed, reporting each
// download step; false when the request ends here (handler already called
// through `fail`).
bool PHImageManager::makeLocal(PHImageRequestID id, const PHAssetPtr& asset, bool networkAllowed,
                               const PHAssetProgressHandler& progress, const std::function<void(bool)>& fail) {
    if (firstResourceLocal(*asset)) return true;
    if (!networkAllowed) {
        fail(false);
        return false;
    }
    // Cancellation is checked before each step. With steps 0.5 and 1.0, a cancel made from the
    // first progress call ends the request before 1.0 is reported, and the asset stays marked as
    // not local.
    for (double f : downloadSteps()) {
        if (takeCancelled(id)) {
            fail(true);
            return false;
        }
        if (progress) progress(f);
    }
    asset->setLocallyAvailable(true);
    return true;
}

PHImageRequestID PHImageManager::requestImageDataForAsset(const PHAssetPtr& asset,
                                                          const PHImageRequestOptions& options,
                                                          DataHandler handler) {
    auto run = [this, asset, options, handler](PHImageRequestID id, bool cancelled) {
        if (!handler) return;
        if (cancelled || !asset || asset->mediaType() != PHAssetMediaType::Image) {
            handler(nullptr, cancelled ? cancelledInfo() : Dictionary{});
            return;
        }
        // Captures by reference, which works because makeLocal calls it before returning and does
        // not keep it.
        auto fail = [&](bool wasCancelled) { handler(nullptr, wasCancelled ? cancelledInfo() : inCloudInfo()); };
        if (!makeLocal(id, asset, options.networkAccessAllowed, options.progressHandler, fail)) return;
        auto bytes = asset->contentData();
        // Empty content is reported as a null result with empty info, unlike the cancelled and
        // in-cloud cases, which set a key.
        if (bytes.empty()) {
            handler(nullptr, {});
            return;
        }
        handler(std::make_shared<const Data>(Data{std::move(bytes)}), {});
    };
    return enqueue(std::move(run), options.synchronous);
}

PHImageRequestID PHImageManager::requestImageForAsset(const PHAssetPtr& asset, Size targetSize,
                                                      PHImageContentMode contentMode,
                                                      const PHImageRequestOptions& options, ImageHandler handler) {
    auto run = [this, asset, targetSize, contentMode, options, handler](PHImageRequestID id, bool cancelled) {
        if (!handler) return;
        // An asset with no image ends here, before any download step is reported.
        if (cancelled || !asset || !asset->image()) {
            handler(nullptr, cancelled ? cancelledInfo() : Dictionary{});
            return;
        }
        auto fail = [&](bool wasCancelled) { handler(nullptr, wasCancelled ? cancelledInfo() : inCloudInfo()); };
        if (!makeLocal(id, asset, options.networkAccessAllowed, options.progressHandler, fail)) return;
        bool exact = options.resizeMode == PHImageRequestOptionsResizeMode::Exact;
        handler(scaledImage(*asset->image(), targetSize, contentMode, exact), {});
    };
    return enqueue(std::move(run), options.synchronous);
}

PHImageRequestID PHImageManager::requestAVAssetForVideo(const PHAssetPtr& asset,
                                                        const PHVideoRequestOptions& options, VideoHandler handler) {
    auto run = [this, asset, options, handler](PHImageRequestID id, bool cancelled) {
        if (!handler) return;
        if (cancelled || !asset || asset->mediaType() != PHAssetMediaType::Video) {
            handler(nullptr, cancelled ? cancelledInfo() : Dictionary{});
            return;
        }
        auto fail = [&](bool wasCancelled) { handler(nullptr, wasCancelled ? cancelledInfo() : inCloudInfo()); };
        if (!makeLocal(id, asset, options.networkAccessAllowed, options.progressHandler, fail)) return;
        handler(std::make_shared<const AVAsset>(AVAsset{asset->localIdentifier(), asset->contentData()}), {});
    };
    // Video requests have no synchronous form, so the handler runs on the worker thread.
    return enqueue(std::move(run), false);
}

void PHImageManager::cancelImageRequest(PHImageRequestID requestID) {
    std::lock_guard lock(mutex_);
    // Ignores the invalid identifier and any not handed out yet, so a request made later cannot
    // start out cancelled.
    if (requestID == PHInvalidImageRequestID || requestID >= nextID_) return;
    cancelled_.insert(requestID);
    // The log keeps the identifier after the job has consumed its mark in cancelled_, until reset.
    cancelledLog_.push_back(requestID);
}

void PHImageManager::setPaused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    cv_.notify_all();
}

void PHImageManager::setDownloadSteps(std::vector<double> fractions) {
    std::lock_guard lock(mutex_);
    steps_ = std::move(fractions);
}

std::vector<double> PHImageManager::downloadSteps() const {
    std::lock_guard lock(mutex_);
    return steps_;
}

int PHImageManager::requestCount() const {
    std::lock_guard lock(mutex_);
    return requestCount_;
}

std::vector<PHImageRequestID> PHImageManager::cancelledRequests() const {
    std::lock_guard lock(mutex_);
    return cancelledLog_;
}

// Must not be called from a handler: its own job keeps running_ above zero, so the wait would not
// end. While paused with jobs queued it also blocks.
void PHImageManager::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return (jobs_.empty() && running_ == 0) || stopping_; });
}

// Queued jobs stay and can run, as the pause is lifted. nextID_ keeps counting, so identifiers
// from before and after a reset do not collide.
void PHImageManager::reset() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
        cancelled_.clear();
        cancelledLog_.clear();
        requestCount_ = 0;
        steps_ = kDefaultDownloadSteps;
    }
    cv_.notify_all();
}

}  // namespace pf
