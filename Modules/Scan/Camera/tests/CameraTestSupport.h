#pragma once
// A UI test whose camera films frames the test chooses, delivered one at a
// time with deliverFrame() (the session's own pump is off).

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <opencv2/core.hpp>

namespace fwtest {

class CameraTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        pf::CaptureSession::setAutomaticFrameDelivery(false);
        pf::CaptureDevice::setAuthorizationStatus(pf::CaptureAuthorizationStatus::Authorized);
    }
    void TearDown() override {
        UITest::TearDown();
        pf::CaptureSession::setAutomaticFrameDelivery(true);
        pf::CaptureDevice::removeDefaultDevice();
    }
    // Waits until `session` runs. Cameras start their session on their own
    // queue, and a frame pulled before that is refused; virtual-time runFor()
    // does not wait for that queue, so a test pulling frames waits here.
    static bool waitUntilRunning(const std::shared_ptr<pf::CaptureSession>& session) {
        return session && pf::RunLoop::main().runUntil([&] { return session->isRunning(); }, 10);
    }
    // The camera films `frames` in turn (the last one again when they end).
    static void filmFrames(std::vector<cv::Mat> frames, pf::CaptureDeviceCapabilities caps = {}) {
        pf::CaptureDevice::setDefaultSourceFactory(
            [frames](std::string&) { return pf::FrameSource::sequence(frames, false); }, std::move(caps));
    }
    static void film(const cv::Mat& frame, pf::CaptureDeviceCapabilities caps = {}) {
        pf::CaptureDevice::setDefaultSourceFactory([frame](std::string&) { return pf::FrameSource::still(frame); },
                                                   std::move(caps));
    }
};

}  // namespace fwtest
