/*
 * Makes a photo from the session's current frame and reports it to the delegate. capturePhoto
 * records the request under the output's lock and returns at once; the rest runs as a job on the
 * global queue, which reads the frame, shrinks it if needed, settles the flash flag and encodes a
 * JPEG. The delegate is therefore called from that job, with either the photo or an error.
 */
#include "Platform/Capture/CapturePhotoOutput.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace pf {

void CapturePhotoOutput::setPhotoSettingsForSceneMonitoring(const CapturePhotoSettings& settings) {
    std::lock_guard lock(outputMutex_);
    sceneMonitoring_ = settings;
}

std::vector<CaptureFlashMode> CapturePhotoOutput::supportedFlashModes() const {
    auto s = session();
    auto in = s ? s->input() : nullptr;
    if (in && in->device()->isFlashAvailable()) return {CaptureFlashMode::Off, CaptureFlashMode::On, CaptureFlashMode::Auto};
    return {CaptureFlashMode::Off};
}

std::optional<CapturePhotoSettings> CapturePhotoOutput::lastRequestedSettings() const {
    std::lock_guard lock(outputMutex_);
    return last_;
}

void CapturePhotoOutput::capturePhoto(const CapturePhotoSettings& settings,
                                      std::shared_ptr<CapturePhotoCaptureDelegate> delegate) {
    {
        std::lock_guard lock(outputMutex_);
        last_ = settings;
    }
    // The job holds the output, the session and the delegate strongly, so they live until it ends.
    // shared_from_this needs the output to be owned by a shared_ptr.
    auto self = shared_from_this();
    auto session = this->session();
    DispatchQueue::global()->async([self, session, settings, delegate] {
        auto fail = [&](const std::string& why) {
            if (delegate) delegate->captureOutputDidFinishProcessingPhoto(*self, nullptr, Error::make("CaptureErrorDomain", -11800, why));
        };
        cv::Mat frame = session ? session->currentFrame() : cv::Mat();
        // stopRunning leaves the last frame in place, so without this check a stopped session
        // would yield an old picture.
        if (!session || !session->isRunning()) return fail("The capture session is not running");
        if (frame.empty()) return fail("The camera has not delivered a frame yet");
        try {
            cv::Mat bgr;
            cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
            if (!(settings.highResolutionPhotoEnabled && self->isHighResolutionCaptureEnabled())) {
                Size box = CaptureSession::videoBoxForPreset(session->sessionPreset());
                double longer = std::max(bgr.cols, bgr.rows), shorter = std::min(bgr.cols, bgr.rows);
                // Matching the longer side to the box's width lets portrait frames use the
                // landscape box: 3000 x 4000 in 1280 x 960 gives 0.32, so 960 x 1280.
                double scale = std::min({1.0, box.width / longer, box.height / shorter});
                if (scale < 1.0) cv::resize(bgr, bgr, cv::Size(), scale, scale, cv::INTER_AREA);
            }
            bool flash = false;
            if (settings.flashMode == CaptureFlashMode::On) flash = true;
            else if (settings.flashMode == CaptureFlashMode::Auto) flash = cv::mean(bgr)[1] / 255.0 < kAutoFlashDarkness;
            std::vector<std::uint8_t> data;
            cv::imencode(".jpg", bgr, data, {cv::IMWRITE_JPEG_QUALITY, int(std::lround(kJPEGQuality * 100))});
            auto photo = std::make_shared<const CapturePhoto>(std::move(data), settings, flash,
                                                              Size{double(bgr.cols), double(bgr.rows)});
            if (delegate) delegate->captureOutputDidFinishProcessingPhoto(*self, photo, std::nullopt);
        } catch (const cv::Exception& e) {
            fail(std::string("The photo could not be encoded: ") + e.what());
        }
    });
}

}  // namespace pf
