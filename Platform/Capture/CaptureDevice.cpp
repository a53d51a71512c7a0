/*
 * Keeps one process-wide choice of camera and permission, and the adjustable state of the device
 * made from that choice. The environment is consulted lazily, and an explicit setting made first
 * takes its place. A device holds a factory rather than an open source, so frames are opened
 * through makeSource. Changes to torch, focus, exposure, white balance, zoom and monitoring must
 * come between lockForConfiguration and unlockForConfiguration, or they are dropped with a console
 * line. Setting a focus mode other than locked also starts a timed adjusting phase on the main
 * thread, which observers follow.
 */
#include "Platform/Capture/CaptureDevice.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pf {

namespace {

// The two read flags mean that the environment no longer has a say. Setters raise them as well, so
// a later first query cannot overwrite what was set. `m` guards all the other fields.
struct DefaultDeviceState {
    std::mutex m;
    bool environmentRead = false;
    std::shared_ptr<CaptureDevice> device;
    bool permissionRead = false;
    CaptureAuthorizationStatus permission = CaptureAuthorizationStatus::NotDetermined;
    bool answer = true;
};

DefaultDeviceState& state() {
    static DefaultDeviceState s;
    return s;
}

// Opening is put off until makeSource runs the lambda, so a device exists even for a spec that
// cannot be opened; the error appears then. The spec is captured by value because the caller's
// string may be gone by that time.
std::shared_ptr<CaptureDevice> deviceForSpec(const std::string& spec, CaptureDeviceCapabilities caps) {
    return std::make_shared<CaptureDevice>(
        [spec](std::string& error) {
            // The camera films without end: a folder or video loops, a still
            // image repeats.
            return FrameSource::open(spec, FrameSource::Options{}, error);
        },
        std::move(caps));
}

// The caller holds s.m. Matching is exact: "granted" gives Authorized, while "Granted",
// "notDetermined" or an unset variable leaves the status as it is.
void readPermissionLocked(DefaultDeviceState& s) {
    if (s.permissionRead) return;
    s.permissionRead = true;
    const char* env = std::getenv("FOLIOWRIGHT_CAMERA_PERMISSION");
    std::string v = env ? env : "";
    if (v == "granted" || v == "authorized") s.permission = CaptureAuthorizationStatus::Authorized;
    else if (v == "denied") s.permission = CaptureAuthorizationStatus::Denied;
    else if (v == "restricted") s.permission = CaptureAuthorizationStatus::Restricted;
}

}  // namespace

std::shared_ptr<CaptureDevice> CaptureDevice::defaultVideoDevice() {
    auto& s = state();
    std::lock_guard lock(s.m);
    if (!s.environmentRead) {
        s.environmentRead = true;
        // An empty variable counts as unset. The flag is already raised, so a variable set after
        // this first call is not noticed.
        if (const char* env = std::getenv("FOLIOWRIGHT_CAMERA_SOURCE"); env && *env && !s.device) {
            s.device = deviceForSpec(env, {});
        }
    }
    return s.device;
}

void CaptureDevice::setDefaultSource(const std::string& spec, CaptureDeviceCapabilities capabilities) {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.environmentRead = true;
    // An empty spec means no camera, and the flag above keeps the environment from supplying one
    // afterwards. Holders of the previous device keep it alive; only later lookups see the change.
    s.device = spec.empty() ? nullptr : deviceForSpec(spec, std::move(capabilities));
}

void CaptureDevice::setDefaultSourceFactory(SourceFactory factory, CaptureDeviceCapabilities capabilities) {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.environmentRead = true;
    s.device = factory ? std::make_shared<CaptureDevice>(std::move(factory), std::move(capabilities)) : nullptr;
}

void CaptureDevice::removeDefaultDevice() {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.environmentRead = true;
    s.device.reset();
}

// Unlike removeDefaultDevice, this lowers the read flags, so the next lookup may create a device
// from the environment again.
void CaptureDevice::resetForTesting() {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.environmentRead = false;
    s.device.reset();
    s.permissionRead = false;
    s.permission = CaptureAuthorizationStatus::NotDetermined;
    s.answer = true;
}

CaptureAuthorizationStatus CaptureDevice::authorizationStatus() {
    auto& s = state();
    std::lock_guard lock(s.m);
    readPermissionLocked(s);
    return s.permission;
}

void CaptureDevice::setAuthorizationStatus(CaptureAuthorizationStatus status) {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.permissionRead = true;
    s.permission = status;
}

void CaptureDevice::setAccessRequestAnswer(bool grant) {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.answer = grant;
}

// The first request turns NotDetermined into a lasting status. With the answer set to false it
// stores Denied, and setting the answer to true afterwards still yields false; only
// setAuthorizationStatus or a reset changes that.
void CaptureDevice::requestAccess(std::function<void(bool)> completion) {
    bool granted;
    {
        auto& s = state();
        std::lock_guard lock(s.m);
        readPermissionLocked(s);
        if (s.permission == CaptureAuthorizationStatus::NotDetermined) {
            s.permission = s.answer ? CaptureAuthorizationStatus::Authorized : CaptureAuthorizationStatus::Denied;
        }
        granted = s.permission == CaptureAuthorizationStatus::Authorized;
    }
    // The status has been stored by now, so a request without a completion still counts as the one
    // time the user is asked.
    if (!completion) return;
    DispatchQueue::global()->async([completion = std::move(completion), granted] { completion(granted); });
}

CaptureDevice::CaptureDevice(SourceFactory factory, CaptureDeviceCapabilities capabilities)
    : factory_(std::move(factory)), caps_(std::move(capabilities)) {}

std::unique_ptr<FrameSource> CaptureDevice::makeSource(std::string& error) const {
    if (!factory_) {
        error = "the camera has no source";
        return nullptr;
    }
    // An exception from the factory becomes a null source with a message, so callers have one kind
    // of failure to handle for a throwing factory and a missing one.
    try {
        return factory_(error);
    } catch (const std::exception& e) {
        error = std::string("the camera source failed: ") + e.what();
        return nullptr;
    }
}

// The lock is a flag, not a count or an owner: after two successful calls a single unlock ends it.
// The mutex is held only while the flag changes, not for the whole configuration.
bool CaptureDevice::lockForConfiguration() {
    std::lock_guard lock(m_);
    if (!lockAvailable_) return false;
    locked_ = true;
    return true;
}

void CaptureDevice::unlockForConfiguration() {
    std::lock_guard lock(m_);
    locked_ = false;
}

void CaptureDevice::setConfigurationLockAvailable(bool available) {
    std::lock_guard lock(m_);
    lockAvailable_ = available;
}

// Reads locked_ without taking m_, so the caller must hold it already.
bool CaptureDevice::requireLock(const char* what) const {
    if (locked_) return true;
    // The platform raises here; the stand-in refuses the change and says why.
    consoleLine(std::string("capture device: ") + what + " changed without the configuration lock; ignored");
    return false;
}

CaptureTorchMode CaptureDevice::torchMode() const {
    std::lock_guard lock(m_);
    return torch_;
}

void CaptureDevice::setTorchMode(CaptureTorchMode m) {
    std::lock_guard lock(m_);
    // The lock is tested first, so a missing lock is reported on the console while an unsupported
    // mode is dropped silently.
    if (!requireLock("torch mode") || !isTorchModeSupported(m)) return;
    torch_ = m;
}

CaptureFocusMode CaptureDevice::focusMode() const {
    std::lock_guard lock(m_);
    return focus_;
}

void CaptureDevice::setFocusMode(CaptureFocusMode m) {
    {
        std::lock_guard lock(m_);
        if (!requireLock("focus mode") || !isFocusModeSupported(m)) return;
        focus_ = m;
    }
    // Runs after the scope above has released m_, so observers are not called under it. Setting
    // the mode it already has starts a new adjusting phase too.
    if (m != CaptureFocusMode::Locked) beginFocusAdjustment();
}

Point CaptureDevice::focusPointOfInterest() const {
    std::lock_guard lock(m_);
    return focusPoint_;
}

void CaptureDevice::setFocusPointOfInterest(Point p) {
    std::lock_guard lock(m_);
    if (!requireLock("focus point") || !caps_.focusPointOfInterest) return;
    // Coordinates are fractions, so (1.2, -0.1) is stored as (1, 0). Moving the point does not
    // start focusing by itself; setting the focus mode does.
    focusPoint_ = {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
}

bool CaptureDevice::isSubjectAreaChangeMonitoringEnabled() const {
    std::lock_guard lock(m_);
    return subjectMonitoring_;
}

void CaptureDevice::setSubjectAreaChangeMonitoringEnabled(bool on) {
    std::lock_guard lock(m_);
    if (!requireLock("subject area monitoring")) return;
    subjectMonitoring_ = on;
}

CaptureExposureMode CaptureDevice::exposureMode() const {
    std::lock_guard lock(m_);
    return exposure_;
}

void CaptureDevice::setExposureMode(CaptureExposureMode m) {
    std::lock_guard lock(m_);
    if (!requireLock("exposure mode") || !isExposureModeSupported(m)) return;
    exposure_ = m;
}

Point CaptureDevice::exposurePointOfInterest() const {
    std::lock_guard lock(m_);
    return exposurePoint_;
}

void CaptureDevice::setExposurePointOfInterest(Point p) {
    std::lock_guard lock(m_);
    if (!requireLock("exposure point") || !caps_.exposurePointOfInterest) return;
    exposurePoint_ = {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
}

CaptureWhiteBalanceMode CaptureDevice::whiteBalanceMode() const {
    std::lock_guard lock(m_);
    return whiteBalance_;
}

void CaptureDevice::setWhiteBalanceMode(CaptureWhiteBalanceMode m) {
    std::lock_guard lock(m_);
    if (!requireLock("white balance mode") || !isWhiteBalanceModeSupported(m)) return;
    whiteBalance_ = m;
}

double CaptureDevice::videoZoomFactor() const {
    std::lock_guard lock(m_);
    return zoom_;
}

void CaptureDevice::setVideoZoomFactor(double factor) {
    std::lock_guard lock(m_);
    // NaN would pass through std::clamp unchanged, so non-finite factors are refused first. With a
    // maximum of 10, 0.5 becomes 1 and 25 becomes 10. The maximum must be at least 1, as
    // std::clamp needs ordered bounds.
    if (!requireLock("zoom") || !std::isfinite(factor)) return;
    zoom_ = std::clamp(factor, 1.0, caps_.maxZoomFactor);
}

bool CaptureDevice::isAdjustingFocus() const {
    std::lock_guard lock(m_);
    return adjusting_;
}

// The observer hears of later changes only; it is not told the current value on registration.
int CaptureDevice::addAdjustingFocusObserver(FocusObserver observer) {
    std::lock_guard lock(m_);
    int token = nextObserver_++;
    observers_[token] = std::move(observer);
    return token;
}

void CaptureDevice::removeAdjustingFocusObserver(int token) {
    std::lock_guard lock(m_);
    observers_.erase(token);
}

void CaptureDevice::setAdjusting(bool adjusting) {
    std::vector<FocusObserver> toCall;
    {
        std::lock_guard lock(m_);
        if (adjusting_ == adjusting) return;
        adjusting_ = adjusting;
        // Observers are copied and called after the mutex is released, so one may add or remove
        // observers without disturbing this loop. One removed during a round can still receive
        // that round's call.
        for (auto& [token, o] : observers_) toCall.push_back(o);
    }
    for (auto& o : toCall) o(adjusting);
}

void CaptureDevice::beginFocusAdjustment() {
    unsigned generation;
    {
        std::lock_guard lock(m_);
        // Each change takes a new number, and only the timer with the newest one may end the
        // phase. With changes at 0 and 0.15 s, the timer due at 0.2 s finds 2 instead of 1 and
        // returns; the one due at 0.35 s ends it. Observers get one true and one false.
        generation = ++focusGeneration_;
    }
    // The lens settles a moment after each change; the latest change decides
    // when focusing ends.
    std::weak_ptr<CaptureDevice> weak = weak_from_this();
    // The blocks hold the device weakly, so a pending timer does not keep a dropped camera alive.
    runOnMain([weak, generation] {
        auto self = weak.lock();
        if (!self) return;
        self->setAdjusting(true);
        RunLoop::main().asyncAfter(kFocusSettleSeconds, [weak, generation] {
            auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->m_);
                if (generation != self->focusGeneration_) return;
            }
            self->setAdjusting(false);
        });
    });
}

void CaptureDevice::subjectAreaDidChange() {
    if (!isSubjectAreaChangeMonitoringEnabled()) return;
    // The strong reference keeps the device alive until the notification is posted. It requires a
    // device owned by a shared_ptr; otherwise shared_from_this throws. Monitoring was tested at
    // the time of the call, so switching it off before the block runs does not stop the post.
    auto self = shared_from_this();
    runOnMain([self] {
        NotificationCenter::defaultCenter().post(kSubjectAreaDidChangeNotification, std::static_pointer_cast<void>(self));
    });
}

}  // namespace pf
