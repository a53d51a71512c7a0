#pragma once
// The photo output: a still of the session's current frame at the source's
// full resolution, as JPEG data, with the flash settled per request.

#include "Platform/Capture/CaptureSession.h"

#include <vector>

namespace pf {

class CapturePhotoOutput;

struct CapturePhotoSettings {
    std::string codec = "jpeg";
    bool highResolutionPhotoEnabled = false;
    CaptureFlashMode flashMode = CaptureFlashMode::Off;
    bool autoStillImageStabilizationEnabled = false;
};

class CapturePhoto {
public:
    CapturePhoto(std::vector<std::uint8_t> data, CapturePhotoSettings settings, bool flashFired, Size pixelSize)
        : data_(std::move(data)), settings_(std::move(settings)), flashFired_(flashFired), size_(pixelSize) {}
    const std::vector<std::uint8_t>& fileDataRepresentation() const { return data_; }
    const CapturePhotoSettings& resolvedSettings() const { return settings_; }
    bool flashFired() const { return flashFired_; }
    Size pixelSize() const { return size_; }

private:
    std::vector<std::uint8_t> data_;
    CapturePhotoSettings settings_;
    bool flashFired_;
    Size size_;
};
using CapturePhotoPtr = std::shared_ptr<const CapturePhoto>;

class CapturePhotoCaptureDelegate {
public:
    virtual ~CapturePhotoCaptureDelegate() = default;
    // On a background queue; exactly one of photo and error is set.
    virtual void captureOutputDidFinishProcessingPhoto(CapturePhotoOutput& output, const CapturePhotoPtr& photo,
                                                       const std::optional<Error>& error) = 0;
};

class CapturePhotoOutput : public CaptureOutput, public std::enable_shared_from_this<CapturePhotoOutput> {
public:
    static constexpr double kJPEGQuality = 0.92;
    // A frame darker than this mean (0..1) fires an automatic flash.
    static constexpr double kAutoFlashDarkness = 0.3;

    bool isHighResolutionCaptureEnabled() const { return highResolution_; }
    void setHighResolutionCaptureEnabled(bool on) { highResolution_ = on; }
    void setPhotoSettingsForSceneMonitoring(const CapturePhotoSettings& settings);
    // Off only, unless the device has an available flash.
    std::vector<CaptureFlashMode> supportedFlashModes() const;
    // The delegate is held until it has been told.
    void capturePhoto(const CapturePhotoSettings& settings, std::shared_ptr<CapturePhotoCaptureDelegate> delegate);
    // The settings of the last request (tests look at the flash).
    std::optional<CapturePhotoSettings> lastRequestedSettings() const;

private:
    std::atomic<bool> highResolution_{false};
    std::optional<CapturePhotoSettings> sceneMonitoring_, last_;
};

}  // namespace pf
