#pragma once
// The photo library's image manager: numbered requests for an asset's image
// data, a sized image or a playable video, with cloud download, progress
// reports and cancellation.
//
// Asynchronous requests are answered on the manager's own worker thread, in
// the order they were made; synchronous ones on the caller's thread before
// the call returns. Content that is only in the cloud is fetched when network
// access is allowed: the progress handler sees each fraction of
// downloadSteps() and the asset becomes local; otherwise the answer is empty.
// A cancelled request is still answered, with an empty result and
// kPHImageCancelledKey set in the info.
//
// Tests can hold every answer with setPaused(true) and count the requests.

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Photos/PHAsset.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace pf {

using PHImageRequestID = std::int32_t;
inline constexpr PHImageRequestID PHInvalidImageRequestID = 0;
inline constexpr const char* kPHImageCancelledKey = "PHImageCancelledKey";

enum class PHImageRequestOptionsVersion { Current = 0, Unadjusted = 1, Original = 2 };
enum class PHImageRequestOptionsDeliveryMode { Opportunistic = 0, HighQualityFormat = 1, FastFormat = 2 };
enum class PHImageRequestOptionsResizeMode { None = 0, Fast = 1, Exact = 2 };
enum class PHVideoRequestOptionsVersion { Current = 0, Original = 1 };
enum class PHVideoRequestOptionsDeliveryMode { Automatic = 0, HighQualityFormat = 1, MediumQualityFormat = 2,
                                               FastFormat = 3 };
enum class PHImageContentMode { AspectFit = 0, AspectFill = 1 };

// Fraction downloaded so far, 0 to 1.
using PHAssetProgressHandler = std::function<void(double progress)>;

struct PHImageRequestOptions {
    PHImageRequestOptionsVersion version = PHImageRequestOptionsVersion::Current;
    PHImageRequestOptionsDeliveryMode deliveryMode = PHImageRequestOptionsDeliveryMode::Opportunistic;
    PHImageRequestOptionsResizeMode resizeMode = PHImageRequestOptionsResizeMode::Fast;
    bool networkAccessAllowed = false;
    bool synchronous = false;
    PHAssetProgressHandler progressHandler;
};

struct PHVideoRequestOptions {
    PHVideoRequestOptionsVersion version = PHVideoRequestOptionsVersion::Current;
    PHVideoRequestOptionsDeliveryMode deliveryMode = PHVideoRequestOptionsDeliveryMode::Automatic;
    bool networkAccessAllowed = false;
    PHAssetProgressHandler progressHandler;
};

// A playable video as the manager hands it out.
struct AVAsset {
    std::string localIdentifier;
    std::vector<std::uint8_t> movie;
};
using AVAssetPtr = std::shared_ptr<const AVAsset>;

class PHImageManager {
public:
    using DataHandler = std::function<void(std::shared_ptr<const Data> data, const Dictionary& info)>;
    using ImageHandler = std::function<void(ImagePtr image, const Dictionary& info)>;
    using VideoHandler = std::function<void(AVAssetPtr video, const Dictionary& info)>;

    static PHImageManager& defaultManager();
    PHImageManager();
    ~PHImageManager();
    PHImageManager(const PHImageManager&) = delete;
    PHImageManager& operator=(const PHImageManager&) = delete;

    PHImageRequestID requestImageDataForAsset(const PHAssetPtr& asset, const PHImageRequestOptions& options,
                                              DataHandler handler);
    // The image scaled to targetSize: aspect fill with the exact resize mode
    // gives exactly targetSize pixels, otherwise the image fits or fills it.
    PHImageRequestID requestImageForAsset(const PHAssetPtr& asset, Size targetSize, PHImageContentMode contentMode,
                                          const PHImageRequestOptions& options, ImageHandler handler);
    PHImageRequestID requestAVAssetForVideo(const PHAssetPtr& asset, const PHVideoRequestOptions& options,
                                            VideoHandler handler);
    void cancelImageRequest(PHImageRequestID requestID);

    // Test controls.
    void setPaused(bool paused);
    void setDownloadSteps(std::vector<double> fractions);
    std::vector<double> downloadSteps() const;
    int requestCount() const;
    std::vector<PHImageRequestID> cancelledRequests() const;
    // Blocks until every asynchronous request made so far was answered.
    void waitUntilIdle();
    // Forget counts and cancellations, resume, restore the default steps.
    void reset();

private:
    struct Job {
        PHImageRequestID id;
        std::function<void(PHImageRequestID, bool cancelled)> run;
    };
    PHImageRequestID enqueue(std::function<void(PHImageRequestID, bool cancelled)> run, bool synchronous);
    bool makeLocal(PHImageRequestID id, const PHAssetPtr& asset, bool networkAllowed,
                   const PHAssetProgressHandler& progress, const std::function<void(bool)>& fail);
    bool takeCancelled(PHImageRequestID id);
    void workerLoop();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    std::set<PHImageRequestID> cancelled_;
    std::vector<PHImageRequestID> cancelledLog_;
    std::vector<double> steps_;
    PHImageRequestID nextID_ = 1;
    int requestCount_ = 0;
    int running_ = 0;
    bool paused_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace pf
