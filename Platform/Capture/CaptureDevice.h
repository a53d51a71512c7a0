#pragma once
// The camera device: what the host chose to film (a FrameSource), its flash
// and torch, focus, exposure, white balance and zoom, the configuration lock,
// and the camera permission.
//
// There is at most one video device per process. The host or a test picks
// its source with setDefaultSource (a FrameSource spec) or
// setDefaultSourceFactory; without one there is no camera. When nothing was
// set, the environment variable FOLIOWRIGHT_CAMERA_SOURCE (the host's --camera) is read once as a spec.
// The permission is a setting too: FOLIOWRIGHT_CAMERA_PERMISSION ("granted",
// "denied", "restricted", "notDetermined"), else not yet asked.

#include "Platform/Capture/FrameSource.h"
#include "Platform/Graphics/Geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace pf {

enum class CaptureAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
// Flash and torch modes share the platform numbering 0 off, 1 on, 2 automatic.
enum class CaptureFlashMode { Off = 0, On = 1, Auto = 2 };
enum class CaptureTorchMode { Off = 0, On = 1, Auto = 2 };
enum class CaptureFocusMode { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };
enum class CaptureExposureMode { Locked = 0, AutoExpose = 1, ContinuousAutoExposure = 2 };
enum class CaptureWhiteBalanceMode { Locked = 0, AutoWhiteBalance = 1, ContinuousAutoWhiteBalance = 2 };

// What the device can do; the host or a test may describe a poorer camera.
struct CaptureDeviceCapabilities {
    bool hasFlash = true;
    bool flashAvailable = true;
    bool hasTorch = true;
    bool focusPointOfInterest = true;
    std::set<CaptureFocusMode> focusModes{CaptureFocusMode::Locked, CaptureFocusMode::AutoFocus,
                                          CaptureFocusMode::ContinuousAutoFocus};
    bool exposurePointOfInterest = true;
    std::set<CaptureExposureMode> exposureModes{CaptureExposureMode::Locked, CaptureExposureMode::AutoExpose,
                                                CaptureExposureMode::ContinuousAutoExposure};
    std::set<CaptureWhiteBalanceMode> whiteBalanceModes{CaptureWhiteBalanceMode::Locked,
                                                        CaptureWhiteBalanceMode::AutoWhiteBalance,
                                                        CaptureWhiteBalanceMode::ContinuousAutoWhiteBalance};
    double maxZoomFactor = 10.0;
};

class CaptureDevice : public std::enable_shared_from_this<CaptureDevice> {
public:
    using SourceFactory = std::function<std::unique_ptr<FrameSource>(std::string& error)>;
    // Posted on the main queue with the device as object when the filmed
    // scene changes while subject-area monitoring is on.
    static constexpr const char* kSubjectAreaDidChangeNotification = "CaptureDeviceSubjectAreaDidChangeNotification";
    // How long a focus change keeps the device adjusting (main-loop seconds).
    static constexpr double kFocusSettleSeconds = 0.2;

    // The video device, or null when no source was chosen.
    static std::shared_ptr<CaptureDevice> defaultVideoDevice();
    static void setDefaultSource(const std::string& spec, CaptureDeviceCapabilities capabilities = {});
    static void setDefaultSourceFactory(SourceFactory factory, CaptureDeviceCapabilities capabilities = {});
    // No camera until a source is set again (the environment is not re-read).
    static void removeDefaultDevice();
    // Forgets the device and the permission, so the environment is read
    // again on next use (tests).
    static void resetForTesting();

    // Camera permission.
    static CaptureAuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(CaptureAuthorizationStatus status);
    // What the user answers when asked (true when not set).
    static void setAccessRequestAnswer(bool grant);
    // Asks once: while not yet asked the answer is stored; afterwards the
    // stored status answers. The completion runs on a global queue.
    static void requestAccess(std::function<void(bool granted)> completion);

    explicit CaptureDevice(SourceFactory factory, CaptureDeviceCapabilities capabilities);
    const CaptureDeviceCapabilities& capabilities() const { return caps_; }
    // A fresh source for a session that starts running.
    std::unique_ptr<FrameSource> makeSource(std::string& error) const;

    bool lockForConfiguration();
    void unlockForConfiguration();
    // Tests: make lockForConfiguration fail.
    void setConfigurationLockAvailable(bool available);

    bool hasFlash() const { return caps_.hasFlash; }
    bool isFlashAvailable() const { return caps_.hasFlash && caps_.flashAvailable; }
    bool hasTorch() const { return caps_.hasTorch; }
    bool isTorchModeSupported(CaptureTorchMode m) const { return caps_.hasTorch || m == CaptureTorchMode::Off; }
    CaptureTorchMode torchMode() const;
    void setTorchMode(CaptureTorchMode m);

    bool isFocusPointOfInterestSupported() const { return caps_.focusPointOfInterest; }
    bool isFocusModeSupported(CaptureFocusMode m) const { return caps_.focusModes.count(m) > 0; }
    CaptureFocusMode focusMode() const;
    void setFocusMode(CaptureFocusMode m);
    Point focusPointOfInterest() const;
    void setFocusPointOfInterest(Point p);
    bool isSubjectAreaChangeMonitoringEnabled() const;
    void setSubjectAreaChangeMonitoringEnabled(bool on);

    bool isExposurePointOfInterestSupported() const { return caps_.exposurePointOfInterest; }
    bool isExposureModeSupported(CaptureExposureMode m) const { return caps_.exposureModes.count(m) > 0; }
    CaptureExposureMode exposureMode() const;
    void setExposureMode(CaptureExposureMode m);
    Point exposurePointOfInterest() const;
    void setExposurePointOfInterest(Point p);

    bool isWhiteBalanceModeSupported(CaptureWhiteBalanceMode m) const { return caps_.whiteBalanceModes.count(m) > 0; }
    CaptureWhiteBalanceMode whiteBalanceMode() const;
    void setWhiteBalanceMode(CaptureWhiteBalanceMode m);

    double videoZoomFactor() const;
    // Clamped to 1..maxZoomFactor; needs the configuration lock.
    void setVideoZoomFactor(double factor);

    // Focus: true from a focus change until kFocusSettleSeconds later.
    bool isAdjustingFocus() const;
    // Called on the main thread with each new "adjustingFocus" value.
    using FocusObserver = std::function<void(bool adjusting)>;
    int addAdjustingFocusObserver(FocusObserver observer);
    void removeAdjustingFocusObserver(int token);
    // The host's or a test's way to move the scene: posts
    // kSubjectAreaDidChangeNotification when monitoring is on.
    void subjectAreaDidChange();

private:
    bool requireLock(const char* what) const;
    void beginFocusAdjustment();
    void setAdjusting(bool adjusting);

    SourceFactory factory_;
    CaptureDeviceCapabilities caps_;
    mutable std::recursive_mutex m_;
    bool locked_ = false, lockAvailable_ = true;
    CaptureTorchMode torch_ = CaptureTorchMode::Off;
    CaptureFocusMode focus_ = CaptureFocusMode::ContinuousAutoFocus;
    CaptureExposureMode exposure_ = CaptureExposureMode::ContinuousAutoExposure;
    CaptureWhiteBalanceMode whiteBalance_ = CaptureWhiteBalanceMode::ContinuousAutoWhiteBalance;
    Point focusPoint_{0.5, 0.5}, exposurePoint_{0.5, 0.5};
    bool subjectMonitoring_ = false;
    double zoom_ = 1.0;
    bool adjusting_ = false;
    unsigned focusGeneration_ = 0;
    int nextObserver_ = 1;
    std::map<int, FocusObserver> observers_;
};

}  // namespace pf
