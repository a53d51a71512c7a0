#pragma once
// Live page detection on camera frames.
//
// The owner hands over frames (onReceiveWithSampleBuffer) while the detector
// is not busy; on the serial queue "dx.scan.QuadDetector" the detector runs
// the rectangle request (and, before system version 16, tracking between
// detections), turns the chosen rectangle into a quad in normalised space
// (0..1 of the frame, origin top left), classifies it and reports status and
// quad to its delegate on the main queue. Drawing is the owner's call
// (updateDetectStatusUI and friends), onto the overlay `quadView` and the
// hint toast. At most one frame is in processing; later ones are dropped.
//
// Times are seconds since 1970; while the main loop runs on virtual time
// (tests) they follow its clock from a fixed date.

#include "Model/Quadrilateral.h"
#include "Modules/Scan/Detect/QuadrilateralView.h"
#include "Platform/Capture/SampleBuffer.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Vision/RectangleDetection.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

enum class DXScanDetectStatus : long { notFound = 0, moveCloser = 1, holdStill = 2, lost = 3 };
std::optional<DXScanDetectStatus> DXScanDetectStatusFromRaw(long raw);

class DXScanDetectViewController;

class DXScanDetectViewControllerDelegate {
public:
    virtual ~DXScanDetectViewControllerDelegate() = default;
    virtual void scanController(DXScanDetectViewController& controller, long didUpdateStatus,
                                QuadrilateralPtr quad) = 0;
};

class DXScanDetectViewController : public std::enable_shared_from_this<DXScanDetectViewController> {
public:
    // The rectangle request.
    static constexpr float kMinimumConfidence = 0.8f;
    static constexpr int kMaximumObservations = 5;
    static constexpr float kMinimumAspectRatio = 0.3f;
    static constexpr float kMinimumSize = 0.25f;
    static constexpr float kQuadratureTolerance = 20.0f;
    // Observations nearer the kept one than this mean corner distance follow it.
    static constexpr double kReferenceDistance = 0.1;
    // The moved test compares quads scaled to this portrait size.
    static constexpr double kCompareWidth = 360, kCompareHeight = 480;
    static constexpr double kMovedDistance = 16.0;
    static constexpr double kSizeThreshold = 0.45;        // system version 15 and later
    static constexpr double kSizeThresholdBefore15 = 0.66;
    static constexpr double kToastOffset = 0.5;
    static constexpr const char* kQueueLabel = "dx.scan.QuadDetector";
    static constexpr const char* kHintNotFound = "Fit document inside screen";
    static constexpr const char* kHintMoveCloser = "Move closer";
    static constexpr const char* kHintHoldStill = "Hold still";

    // The rectangle request itself; nothing on failure with `error` set.
    using RectangleRequest = std::function<std::optional<std::vector<pf::RectangleObservation>>(
        const cv::Mat& image, const pf::RectangleDetectionOptions& options, std::string& error)>;
    // A tracking step: the observation on `frame`, nothing when lost; false
    // when the request failed.
    using TrackingRequest = std::function<bool(pf::RectangleTracker& tracker, const cv::Mat& frame,
                                               std::optional<pf::RectangleObservation>& result, std::string& error)>;

    DXScanDetectViewController();

    // The size threshold of the running system version.
    static double sizeThreshold();
    static pf::RectangleDetectionOptions requestOptions();
    // The status a found quad (normalised) is given.
    static DXScanDetectStatus statusForQuad(const Quadrilateral& normQuad);

    const std::shared_ptr<QuadrilateralView>& quadView() const { return quadView_; }
    const std::shared_ptr<QuadrilateralView>& view() const { return quadView_; }
    bool busy() const;
    void setBusy(bool busy);
    long status() const { return status_; }
    void setStatus(long status) { status_ = status; }

    std::atomic<double> detectInterval{0.25};
    std::atomic<double> missingInteval{0.25};
    std::atomic<double> resultKeepInterval{1.0};
    std::atomic<double> resultDetectInterval{0.04};
    bool enableQuadRectangleMask() const { return enableQuadRectangleMask_; }
    void setEnableQuadRectangleMask(bool on);

    // Main queue only.
    QuadrilateralPtr currentNormQuad, customNormQuad, detectNormQuad;
    std::weak_ptr<DXScanDetectViewControllerDelegate> delegate;

    void installTo(const pf::ViewPtr& view, const pf::Rect& frame);
    // Returns at once; the frame is processed on the detector's queue unless
    // the detector is busy. Any thread.
    void onReceiveWithSampleBuffer(const pf::SampleBufferPtr& sampleBuffer, long orientation);
    void updateDetectStatusUI(long status, const QuadrilateralPtr& quad);
    void updateCustomDetectStatusUI(const QuadrilateralPtr& quad, const std::string& message, double offset);
    void resetDetectStatusUI() { resetDetectStatusUIWithQuadHidden(true); }
    void resetDetectStatusUIWithQuadHidden(bool hidden);
    bool isDetectEmpty() const;
    QuadrilateralPtr loadCurrentNormQuad() const;
    static QuadrilateralPtr loadFullNormQuad();
    QuadrilateralPtr loadCardNormQuad() const;
    QuadrilateralPtr loadDetectedImageQuadWithImageSize(pf::Size size) const;
    static QuadrilateralPtr transfromNormQuadToImage(const QuadrilateralPtr& quad, pf::Size imageSize);
    static bool checkFrameRectChangedBefore(const QuadrilateralPtr& before, const QuadrilateralPtr& after);
    // A bitmap of the frame (a copy), or none.
    static pf::ImagePtr imageFromSampleBuffer(const pf::SampleBufferPtr& sampleBuffer);
    static pf::ImagePtr convertUIImageWithSampleBuffer(const pf::SampleBufferPtr& sampleBuffer);
    // The image-property orientation of an interface orientation code.
    static int imageOrientationForOrientation(long orientation);

    // The vision requests (tests may script them).
    void setRectangleRequest(RectangleRequest request) { rectangleRequest_ = std::move(request); }
    void setTrackingRequest(TrackingRequest request) { trackingRequest_ = std::move(request); }
    // Seconds since 1970 as the detector reads them.
    static double now();
    // A camera frame as the rectangle request receives it: reduced to 640
    // pixels on its longer side, three-channel BGR, sharpened. Empty for an
    // unusable frame.
    static cv::Mat preparedFrame(const cv::Mat& frame);

private:
    struct Chosen {
        std::optional<pf::RectangleObservation> observation;
    };
    void process(const cv::Mat& frame);
    std::optional<pf::RectangleObservation> detect(const cv::Mat& frame,
                                                   const std::optional<pf::RectangleObservation>& reference);
    void detectWithResultKeeping(const cv::Mat& frame);
    void trackOrDetect(const cv::Mat& frame);
    void missing();
    void publish(const std::optional<pf::RectangleObservation>& observation,
                 const std::optional<pf::RectangleObservation>& tracked, bool lost);
    void clearBusy();
    void applyDetectedScheme();
    void applyCustomScheme();
    bool showsCustomQuad() const;

    std::shared_ptr<QuadrilateralView> quadView_;
    mutable std::mutex lock_;
    bool busy_ = false;
    std::atomic<long> status_{0};
    std::atomic<bool> enableQuadRectangleMask_{false};
    std::shared_ptr<pf::DispatchQueue> queue_;
    // Written on the detector's queue only.
    std::shared_ptr<pf::RectangleTracker> trackingHandler_;
    double lastDetectTime_ = 0;
    double lastMissingTime_ = 0;
    std::optional<pf::RectangleObservation> lastResultObservation_;
    double lastResultTime_ = 0;
    RectangleRequest rectangleRequest_;
    TrackingRequest trackingRequest_;
};
