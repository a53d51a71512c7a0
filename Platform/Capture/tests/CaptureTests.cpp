// The capture stand-in: bounded frame sources, the session's frame pump and
// its two outputs, the device settings and the camera permission.

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CapturePhotoOutput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Capture/CaptureVideoDataOutput.h"
#include "Platform/Capture/FrameSource.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Image.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <fstream>

namespace {

// Exercises frame sources directly and, through a shared fixture, a session that feeds one still
// image to a video output and a photo output. The fixture puts the main run loop on virtual time
// and turns automatic delivery off, so a test pushes frames with deliverNextFrame() and runs the
// loop until a recorder has seen the outcome. Device and permission settings are static and
// outlive a test, so they are set again in TearDown or at a test's end. solid() takes width before
// height, the reverse of the cv::Mat constructor it calls.
cv::Mat solid(int w, int h, cv::Scalar bgra) { return cv::Mat(h, w, CV_8UC4, bgra); }

// Keeps the delivered buffers in arrival order. The mutex lets the callback run on the delegate's
// queue while the test polls count() from the run loop.
struct FrameRecorder : pf::CaptureVideoDataOutputSampleBufferDelegate {
    std::vector<pf::SampleBufferPtr> frames;
    std::mutex m;
    void captureOutputDidOutputSampleBuffer(pf::CaptureVideoDataOutput&, const pf::SampleBufferPtr& b,
                                            pf::CaptureConnection&) override {
        std::lock_guard lock(m);
        frames.push_back(b);
    }
    std::size_t count() {
        std::lock_guard lock(m);
        return frames.size();
    }
};

struct PhotoRecorder : pf::CapturePhotoCaptureDelegate {
    std::atomic<bool> done{false};
    pf::CapturePhotoPtr photo;
    std::optional<pf::Error> error;
    void captureOutputDidFinishProcessingPhoto(pf::CapturePhotoOutput&, const pf::CapturePhotoPtr& p,
                                               const std::optional<pf::Error>& e) override {
        photo = p;
        error = e;
        // Set last: a test that sees done as true can then read photo and error without a lock.
        done = true;
    }
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RunLoop::main().setVirtualTime(true);
        // With the pump off, a frame moves only when a test calls deliverNextFrame(), so frame
        // counts are exact.
        pf::CaptureSession::setAutomaticFrameDelivery(false);
    }
    void TearDown() override {
        // The session is stopped before automatic delivery comes back, so it cannot start pumping
        // during cleanup. It is null in a test that never called film().
        if (session) session->stopRunning();
        pf::CaptureSession::setAutomaticFrameDelivery(true);
        pf::CaptureDevice::removeDefaultDevice();
        // Lets timers and callbacks still pending on the shared main loop run out here instead of
        // in the next test.
        pf::RunLoop::main().runFor(5);
    }
    // A session filming `frame` with a video output and a photo output.
    void film(cv::Mat frame, pf::CaptureDeviceCapabilities caps = {}) {
        // The lambda holds its own cv::Mat header on the shared pixels, which keeps them alive as
        // long as the factory exists. Each call makes a fresh still source that repeats without
        // end.
        pf::CaptureDevice::setDefaultSourceFactory(
            [frame](std::string&) { return pf::FrameSource::still(frame); }, caps);
        session = pf::CaptureSession::make();
        session->setSessionPreset(pf::CaptureSessionPreset::Photo);
        auto input = pf::CaptureDeviceInput::make(pf::CaptureDevice::defaultVideoDevice());
        ASSERT_TRUE(session->canAddInput(input));
        session->addInput(input);
        video = std::make_shared<pf::CaptureVideoDataOutput>();
        video->setSampleBufferDelegate(recorder, pf::DispatchQueue::serial("VideoQueue"));
        photo = std::make_shared<pf::CapturePhotoOutput>();
        photo->setHighResolutionCaptureEnabled(true);
        session->addOutput(video);
        session->addOutput(photo);
    }

    std::shared_ptr<pf::CaptureSession> session;
    std::shared_ptr<pf::CaptureVideoDataOutput> video;
    std::shared_ptr<pf::CapturePhotoOutput> photo;
    // Made once per test and reused if film() is called again, so its count carries on across
    // sessions.
    std::shared_ptr<FrameRecorder> recorder = std::make_shared<FrameRecorder>();
};

TEST_F(CaptureTest, VideoFramesAreReducedWhilePhotosKeepTheSourceResolution) {
    film(solid(4032, 3024, {10, 200, 30, 255}));
    session->startRunning();
    // This frame also serves the photo below: a capture requested before any frame has arrived
    // ends in an error, as the next test shows.
    ASSERT_TRUE(session->deliverNextFrame());
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return recorder->count() == 1; }));
    auto frame = recorder->frames[0];
    // The 4:3 shape is kept: 4032 / 3.15 = 1280 and 3024 / 3.15 = 960.
    EXPECT_EQ(frame->imageBuffer()->width(), 1280);
    EXPECT_EQ(frame->imageBuffer()->height(), 960);
    EXPECT_EQ(frame->imageBuffer()->pixelFormat(), pf::kPixelFormatBGRA);
    EXPECT_EQ(frame->imageBuffer()->baseAddress(), nullptr) << "pixels are readable only while locked";

    auto delegate = std::make_shared<PhotoRecorder>();
    pf::CapturePhotoSettings settings;
    settings.highResolutionPhotoEnabled = true;
    photo->capturePhoto(settings, delegate);
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return delegate->done.load(); }));
    ASSERT_TRUE(delegate->photo) << delegate->error->localizedDescription();
    // Decoding the encoded bytes proves that the file itself has the full resolution, not just
    // some size reported beside it.
    auto image = pf::Image::decode(delegate->photo->fileDataRepresentation());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 4032);
    EXPECT_EQ(image->pixelHeight(), 3024);
}

TEST_F(CaptureTest, PhotoBeforeAnyFrameOrAfterStopFailsWithAReason) {
    film(solid(64, 48, {0, 0, 0, 255}));
    session->startRunning();
    auto early = std::make_shared<PhotoRecorder>();
    // The session runs but no frame has been delivered, and with automatic delivery off none can
    // turn up while the loop waits for the answer.
    photo->capturePhoto({}, early);
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return early->done.load(); }));
    EXPECT_FALSE(early->photo);
    ASSERT_TRUE(early->error);
    EXPECT_NE(early->error->localizedDescription().find("frame"), std::string::npos);

    session->stopRunning();
    // After the stop, the test looks at the connection and at frame delivery rather than asking
    // for another photo.
    EXPECT_FALSE(photo->connection()->isActive());
    EXPECT_FALSE(session->deliverNextFrame());
}

TEST_F(CaptureTest, LateFramesAreDroppedNotQueued) {
    film(solid(320, 240, {1, 2, 3, 255}));
    // The delegate's queue is held busy, so every frame after the first is late.
    auto gate = std::make_shared<pf::Semaphore>(0);
    auto blocked = pf::DispatchQueue::serial("VideoQueue");
    // Has to enter the serial queue before any frame does: the semaphore starts at 0, so this
    // block holds up everything behind it until the signal.
    blocked->async([gate] { gate->wait(); });
    video->setSampleBufferDelegate(recorder, blocked);
    session->startRunning();
    // The first frame waits behind the gate and the next four find it still pending, so 5
    // delivered = 1 received + 4 dropped. A dropped frame still counts as delivered by the
    // session, hence true each time.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(session->deliverNextFrame());
    gate->signal();
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return recorder->count() >= 1; }));
    // Gives any further queued frame a chance to arrive before the exact count is checked.
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->count(), 1u);
    EXPECT_EQ(video->droppedFrameCount(), 4u);
}

TEST_F(CaptureTest, RunningSessionPumpsFramesOnTheLoopClock) {
    film(solid(320, 240, {1, 2, 3, 255}));
    // Undoes the fixture's manual mode before the session starts, so the run loop drives the
    // frames.
    pf::CaptureSession::setAutomaticFrameDelivery(true);
    session->startRunning();
    double start = pf::RunLoop::main().now();
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return recorder->count() >= 10; }));
    // Ten frames at 30 a second take about 0.333 s of virtual time. The tolerance of 0.05 s is one
    // and a half intervals, so it does not matter whether the first frame comes at once or one
    // interval in.
    EXPECT_NEAR(pf::RunLoop::main().now() - start, 10 / 30.0, 0.05) << "one frame per source interval";
    session->stopRunning();
    // Read after the stop; the following half second would have brought some 15 more frames from a
    // running session.
    auto seen = recorder->count();
    pf::RunLoop::main().runFor(0.5);
    EXPECT_EQ(recorder->count(), seen);
}

TEST_F(CaptureTest, FlashModesFollowTheDevice) {
    pf::CaptureDeviceCapabilities noFlash;
    noFlash.hasFlash = false;
    film(solid(32, 32, {0, 0, 0, 255}), noFlash);
    EXPECT_EQ(photo->supportedFlashModes(), std::vector<pf::CaptureFlashMode>{pf::CaptureFlashMode::Off});
    // film() replaces the session, so the first one is stopped while the test still holds it.
    session->stopRunning();
    film(solid(32, 32, {0, 0, 0, 255}));
    EXPECT_EQ(photo->supportedFlashModes().size(), 3u);
}

TEST_F(CaptureTest, DeviceSettingsNeedTheLockAndZoomIsClamped) {
    film(solid(32, 32, {0, 0, 0, 255}));
    auto device = pf::CaptureDevice::defaultVideoDevice();
    pf::ConsoleCapture console;
    // Without the lock the setter leaves the zoom at 1 and only writes a console line, which the
    // capture above collects.
    device->setVideoZoomFactor(3);
    EXPECT_EQ(device->videoZoomFactor(), 1.0);
    EXPECT_TRUE(console.contains("without the configuration lock"));
    ASSERT_TRUE(device->lockForConfiguration());
    device->setVideoZoomFactor(50);
    EXPECT_EQ(device->videoZoomFactor(), device->capabilities().maxZoomFactor);
    std::vector<bool> seen;
    device->addAdjustingFocusObserver([&](bool v) { seen.push_back(v); });
    // Focusing begins here and ends on the loop clock. runUntilIdle() does not reach the settle
    // time, so the device still reports adjusting; running just past kFocusSettleSeconds ends it,
    // and the observer has seen true, then false.
    device->setFocusMode(pf::CaptureFocusMode::AutoFocus);
    device->unlockForConfiguration();
    pf::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(device->isAdjustingFocus());
    pf::RunLoop::main().runFor(pf::CaptureDevice::kFocusSettleSeconds + 0.01);
    EXPECT_FALSE(device->isAdjustingFocus());
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    device->setConfigurationLockAvailable(false);
    EXPECT_FALSE(device->lockForConfiguration());
}

TEST_F(CaptureTest, PermissionIsAskedOnceAndThenRemembered) {
    pf::CaptureDevice::setAuthorizationStatus(pf::CaptureAuthorizationStatus::NotDetermined);
    pf::CaptureDevice::setAccessRequestAnswer(false);
    std::atomic<int> answers{0};
    // Starts as true so that the expected false can only come from the callback.
    std::atomic<bool> granted{true};
    // The comma operator stores granted before it raises answers, so a wait on the count finds the
    // matching answer.
    pf::CaptureDevice::requestAccess([&](bool g) { granted = g, ++answers; });
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return answers == 1; }));
    EXPECT_FALSE(granted);
    EXPECT_EQ(pf::CaptureDevice::authorizationStatus(), pf::CaptureAuthorizationStatus::Denied);
    // A new prompt would now be granted, so the second refusal must come from the remembered
    // Denied status.
    pf::CaptureDevice::setAccessRequestAnswer(true);
    pf::CaptureDevice::requestAccess([&](bool g) { granted = g, ++answers; });
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return answers == 2; }));
    EXPECT_FALSE(granted) << "a refusal stands until the user changes it in the settings";
    pf::CaptureDevice::setAuthorizationStatus(pf::CaptureAuthorizationStatus::Authorized);
}

TEST(FrameSourceTest, OpensEachKindOfSourceAndSaysWhyOneFails) {
    fwtest::TempSandbox sandbox;
    auto dir = sandbox.root() / "frames";
    std::filesystem::create_directories(dir);
    // The two images differ in width, 30 here and 40 for a.jpg, so a frame's cols tells which file
    // it came from. b.png is written first to show that names, not creation order, decide.
    cv::imwrite((dir / "b.png").string(), cv::Mat(20, 30, CV_8UC3, cv::Scalar(0, 0, 255)));
    cv::imwrite((dir / "a.jpg").string(), cv::Mat(10, 40, CV_8UC3, cv::Scalar(255, 0, 0)));
    std::ofstream(dir / "notes.txt") << "not an image";

    std::string error;
    auto folder = pf::FrameSource::open(dir.string(), {.loop = false}, error);
    ASSERT_TRUE(folder) << error;
    EXPECT_EQ(folder->nextFrame().cols, 40);  // name order: a.jpg first
    EXPECT_EQ(folder->nextFrame().cols, 30);
    // Empty after two frames: notes.txt was skipped rather than treated as an error, and loop is
    // off.
    EXPECT_TRUE(folder->nextFrame().empty());

    auto still = pf::FrameSource::open((dir / "b.png").string(), {.stillFrameCount = 3}, error);
    ASSERT_TRUE(still) << error;
    // The file has three channels; the source adds alpha, so each frame is 8UC4.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(still->nextFrame().type(), CV_8UC4);
    EXPECT_TRUE(still->nextFrame().empty());

    struct Case {
        std::string spec;
        std::string because;
    } cases[] = {
        {(dir / "missing.png").string(), "no such file"},
        {(dir / "notes.txt").string(), "not a PNG, JPEG, WebP or BMP"},
        {"device:x", "bad camera device"},
        {"", "no frame source"},
    };
    // All cases share one error string, so each failing open() has to replace the text left by the
    // one before.
    for (const auto& c : cases) {
        EXPECT_FALSE(pf::FrameSource::open(c.spec, {}, error)) << c.spec;
        EXPECT_NE(error.find(c.because), std::string::npos) << c.spec << ": " << error;
    }
}

TEST(FrameSourceTest, VideoFramesComeInOrderAndEndOrLoop) {
    fwtest::TempSandbox sandbox;
    auto path = (sandbox.root() / "clip.avi").string();
    {
        // The inner scope destroys the writer, which finishes the file before it is opened for
        // reading.
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        // Grey levels 40, 120 and 200. MJPG is lossy, so the checks below compare their order and
        // not exact values.
        for (int i = 0; i < 3; ++i) writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(40 + 80 * i)));
    }
    std::string error;
    auto once = pf::FrameSource::open(path, {.loop = false}, error);
    ASSERT_TRUE(once) << error;
    EXPECT_NEAR(once->frameRate(), 10, 0.5);
    std::vector<double> levels;
    for (cv::Mat f; !(f = once->nextFrame()).empty();) levels.push_back(cv::mean(f)[0]);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_LT(levels[0], levels[1]);
    EXPECT_LT(levels[1], levels[2]);
    auto looping = pf::FrameSource::open(path, {.loop = true}, error);
    // Seven frames from a clip of three pass its end twice: 3 + 3 + 1.
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(looping->nextFrame().empty()) << i;
}

TEST(FrameSourceTest, HugeImagesAreRefusedFromTheirHeaderBeforeDecoding) {
    fwtest::TempSandbox sandbox;
    // A PNG header that declares 60000 x 60000 pixels and no image data.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60, 8, 6, 0, 0, 0};
    auto path = sandbox.root() / "bomb.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    std::string error;
    // 0xEA60 is 60000, so the header declares 3.6 billion pixels against a limit of 50 million.
    // The file is only 29 bytes long, so the byte limit cannot be what refuses it.
    EXPECT_TRUE(pf::loadBoundedImage(path, error).empty());
    EXPECT_NE(error.find("60000 x 60000"), std::string::npos) << error;
    int w = 0, h = 0;
    std::vector<std::uint8_t> jpeg;
    // Unequal sides, 33 rows by 77 columns, would reveal swapped width and height.
    cv::imencode(".jpg", cv::Mat(33, 77, CV_8UC3, cv::Scalar::all(128)), jpeg);
    ASSERT_TRUE(pf::probeImageSize(jpeg, w, h));
    EXPECT_EQ(w, 77);
    EXPECT_EQ(h, 33);
}

}  // namespace

namespace {

// What the host's --camera and --camera-permission set is what the camera
// films and what the permission answers.
TEST(CaptureHostSettingsTest, EnvironmentChoosesSourceAndPermission) {
    fwtest::TempSandbox sandbox;
    auto still = sandbox.root() / "page.png";
    cv::imwrite(still.string(), cv::Mat(90, 120, CV_8UC3, cv::Scalar(10, 20, 30)));
    setenv("FOLIOWRIGHT_CAMERA_SOURCE", still.c_str(), 1);
    setenv("FOLIOWRIGHT_CAMERA_PERMISSION", "denied", 1);
    // Comes after the variables are set, so that the device and the permission are taken from
    // them; the same order is used below once they are unset.
    pf::CaptureDevice::resetForTesting();
    auto device = pf::CaptureDevice::defaultVideoDevice();
    ASSERT_TRUE(device);
    std::string error;
    auto source = device->makeSource(error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->nextFrame().cols, 120);
    EXPECT_EQ(pf::CaptureDevice::authorizationStatus(), pf::CaptureAuthorizationStatus::Denied);

    unsetenv("FOLIOWRIGHT_CAMERA_SOURCE");
    unsetenv("FOLIOWRIGHT_CAMERA_PERMISSION");
    pf::CaptureDevice::resetForTesting();
    EXPECT_FALSE(pf::CaptureDevice::defaultVideoDevice()) << "no source chosen: no camera";
    EXPECT_EQ(pf::CaptureDevice::authorizationStatus(), pf::CaptureAuthorizationStatus::NotDetermined);
}

}  // namespace
