// The document camera: zoom limits, start and stop, frame delivery, still
// capture with flash settling, the focus cursor and the upright correction.

#include "Modules/Scan/Camera/DXCamera.h"
#include "Modules/Scan/Camera/tests/CameraTestSupport.h"
#include "Platform/Foundation/Console.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Checks DXCamera against frames supplied through film(), which the fixture's tests call before
// they make a camera. Where a running camera is needed, a test starts it, has the capture session
// deliver a frame and turns the main run loop until the result shows, because starting, stopping
// and delivery complete later than the call. The focus tests read the cursor view and the device's
// focus point. The orientation tests at the end need no camera and call static functions on plain
// numbers and small images.
class DXCameraTest : public fwtest::CameraTest {
protected:
    std::shared_ptr<DXCamera> makeCamera() {
        auto parent = root->view();
        return DXCamera::cameraWithPreViewFrame(parent->bounds(), parent, true);
    }
    // A failed ASSERT leaves this helper but not the test that called it.
    void startAndWait(const std::shared_ptr<DXCamera>& camera) {
        camera->start();
        ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return camera->isRunning(); }));
    }
    // Waits on hasStopped() instead of a false isRunning(): a camera that was never started is
    // already not running, so that condition would pass before the stop had been carried out.
    void stopAndWait(const std::shared_ptr<DXCamera>& camera) {
        camera->stop();
        ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return camera->hasStopped(); }));
    }
};

TEST_F(DXCameraTest, ZoomOutsideOneToFiveIsIgnored) {
    film(cv::Mat(48, 64, CV_8UC4, cv::Scalar::all(90)));
    auto camera = makeCamera();
    // The cases share one camera and run in order, so a refused factor shows the value set before
    // it. 0.9, 5.01 and -2 leave the initial 0, and 7 leaves the 5 from the case before. That 5.01
    // gives 0 shows that values out of range are refused, not clamped to the nearest limit.
    struct Case {
        double factor;
        double expectedZoom;
    } cases[] = {{0.9, 0}, {5.01, 0}, {-2, 0}, {1, 1}, {5, 5}, {7, 5}, {2.5, 2.5}};
    for (const auto& c : cases) {
        camera->setZoom(c.factor);
        EXPECT_EQ(camera->zoom(), c.expectedZoom) << c.factor;
        // zoom() stays 0 until a factor is accepted, while the device then stands at 1, hence the
        // lower bound of 1 here.
        EXPECT_EQ(camera->device()->videoZoomFactor(), std::max(1.0, c.expectedZoom)) << c.factor;
    }
}

TEST_F(DXCameraTest, StopBeforeStartClearsTheBlockAndASecondStopDoesNothing) {
    film(cv::Mat(48, 64, CV_8UC4, cv::Scalar::all(90)));
    auto camera = makeCamera();
    camera->setOutputBlock([](const pf::SampleBufferPtr&, long) {});
    // Stopping a camera that never ran still goes through: it drops the output block and reports
    // stopped. The start that follows shows that such a stop does not block later use.
    stopAndWait(camera);
    EXPECT_FALSE(camera->outputBlock());
    EXPECT_FALSE(camera->isRunning());
    startAndWait(camera);
    EXPECT_FALSE(camera->hasStopped());
    stopAndWait(camera);
    EXPECT_FALSE(camera->captureSession()->isRunning());
    // Sent without waiting; running the loop until idle lets any work it might have queued take
    // effect before the state is read again.
    camera->stop();
    pf::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(camera->hasStopped());
}

TEST_F(DXCameraTest, FramesReachTheBlockWithTheOrientationOnlyWhileOutputIsOn) {
    film(cv::Mat(3024, 4032, CV_8UC4, cv::Scalar(20, 40, 60, 255)));
    auto camera = makeCamera();
    // Atomic because the block need not run on the main thread, where the test reads these values.
    std::atomic<int> frames{0};
    std::atomic<long> orientation{0};
    camera->setOutputBlock([&](const pf::SampleBufferPtr& b, long o) {
        // The filmed 4032 x 3024 frame reaches the block scaled by 1280 / 4032, which makes the
        // height 3024 x 1280 / 4032 = 960 and keeps the 4:3 shape.
        EXPECT_EQ(b->imageBuffer()->width(), 1280);
        orientation = o;
        ++frames;
    });
    camera->updateOrientation(3, root->view()->bounds());
    startAndWait(camera);
    ASSERT_TRUE(camera->captureSession()->deliverNextFrame());
    // The block raises the count last, so once it reads 1 the orientation has been stored as well.
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return frames == 1; }));
    EXPECT_EQ(orientation, 3);
    EXPECT_EQ(camera->imageSize(), (pf::Size{1280, 960}));

    camera->suspendOutput();
    camera->captureSession()->deliverNextFrame();
    // Nothing signals a dropped frame, so the loop runs for a while to give a wrongly passed one
    // time to reach the block.
    pf::RunLoop::main().runFor(0.1);
    EXPECT_EQ(frames, 1) << "a frame that arrives while output is off is dropped";
    stopAndWait(camera);
}

TEST_F(DXCameraTest, StillRequestWhileSuspendedIsRefusedWithoutCallingTheHandler) {
    film(cv::Mat(48, 64, CV_8UC4, cv::Scalar::all(90)));
    auto camera = makeCamera();
    startAndWait(camera);
    camera->suspendOutput();
    pf::ConsoleCapture console;
    bool called = false;
    EXPECT_FALSE(camera->captureStillImage([&](pf::ImagePtr) { called = true; }));
    EXPECT_TRUE(console.contains("AVCaptureConnection is nil or outputEnable is NO"));
    // Output is switched on again before the stop, so that the second refusal comes from the
    // stopped session and not from the suspended output. The two causes log different messages.
    camera->resumeOutput();
    stopAndWait(camera);
    EXPECT_FALSE(camera->captureStillImage([&](pf::ImagePtr) { called = true; }));
    EXPECT_TRUE(console.contains("AVCaptureConnection is neither enable nor active"));
    pf::RunLoop::main().runFor(1);
    EXPECT_FALSE(called);
}

TEST_F(DXCameraTest, PhotoComesAtFullResolutionAndFlashIsOnlySetWhereSupported) {
    // Requests 0, 1 and 2 stand for off, on and auto. The first case asks for on without a flash,
    // and the settings must still say off.
    struct Case {
        bool hasFlash;
        int requested;
        pf::CaptureFlashMode expected;
    } cases[] = {{false, 1, pf::CaptureFlashMode::Off}, {true, 1, pf::CaptureFlashMode::On},
                 {true, 2, pf::CaptureFlashMode::Auto}, {true, 0, pf::CaptureFlashMode::Off}};
    for (const auto& c : cases) {
        pf::CaptureDeviceCapabilities caps;
        caps.hasFlash = c.hasFlash;
        film(cv::Mat(3024, 4032, CV_8UC4, cv::Scalar(200, 210, 220, 255)), caps);
        auto camera = makeCamera();
        EXPECT_EQ(camera->isSupportedFlashModes(), c.hasFlash);
        startAndWait(camera);
        // The still is cut from the last frame delivered, so one has to pass through the session
        // before the request.
        ASSERT_TRUE(camera->captureSession()->deliverNextFrame());
        pf::ImagePtr photo;
        bool done = false;
        ASSERT_TRUE(camera->captureStillImageWithMode(c.requested, [&](pf::ImagePtr image) {
            EXPECT_TRUE(pf::RunLoop::isMainThread());
            photo = image;
            done = true;
        }));
        ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return done; }));
        ASSERT_TRUE(photo);
        // The photo keeps the filmed size, unlike the frames handed to the output block, which are
        // reduced to 1280 wide.
        EXPECT_EQ(photo->pixelWidth(), 4032);
        EXPECT_EQ(photo->pixelHeight(), 3024);
        EXPECT_EQ(camera->photoOutput()->lastRequestedSettings()->flashMode, c.expected)
            << "flash " << c.hasFlash << " mode " << c.requested;
        stopAndWait(camera);
    }
}

TEST_F(DXCameraTest, OnlyTheLastTapsTimerHidesTheFocusCursor) {
    film(cv::Mat(48, 64, CV_8UC4, cv::Scalar::all(90)));
    auto camera = makeCamera();
    auto cursor = camera->focusView();
    EXPECT_TRUE(cursor->isHidden());
    camera->focusAtPoint({100, 200});
    EXPECT_FALSE(cursor->isHidden());
    EXPECT_EQ(cursor->center(), (pf::Point{100, 200}));
    pf::RunLoop::main().runFor(1.0);
    camera->focusAtPoint({50, 60});
    // The first tap's fade would have started 1.3 s after it and ended by 1.6 s.
    pf::RunLoop::main().runFor(0.7);
    EXPECT_FALSE(cursor->isHidden());
    EXPECT_EQ(cursor->alpha(), 1);
    // The second tap came at 1.0 s, so its fade starts at 2.3 s and is over by 2.6 s. This run
    // brings the clock to 2.7 s.
    pf::RunLoop::main().runFor(1.0);
    EXPECT_TRUE(cursor->isHidden());
    EXPECT_EQ(cursor->alpha(), 1) << "alpha is reset once the cursor is hidden";
}

TEST_F(DXCameraTest, TapMovesTheFocusPointOfInterestWithAspectFillTakenIntoAccount) {
    film(cv::Mat(720, 1280, CV_8UC4, cv::Scalar::all(90)));
    auto camera = makeCamera();
    startAndWait(camera);
    camera->setOutputBlock([](const pf::SampleBufferPtr&, long) {});
    ASSERT_TRUE(camera->captureSession()->deliverNextFrame());
    // imageSize() is empty until a frame has come through, and the aspect-fill mapping tested
    // below depends on the frame's shape.
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return !camera->imageSize().isEmpty(); }));
    pf::Size view = camera->preview()->bounds().size;
    camera->focusAtPoint({view.width / 2, view.height / 2});
    EXPECT_NEAR(camera->device()->focusPointOfInterest().x, 0.5, 1e-9);
    EXPECT_NEAR(camera->device()->focusPointOfInterest().y, 0.5, 1e-9);
    // A 16:9 frame filling a tall view shows only its middle columns, so the
    // view's left edge is well inside the frame.
    camera->focusAtPoint({0, view.height / 2});
    // Share of the frame's width that is visible once the frame is scaled to the view's height.
    // For a 390 x 844 view the scaled frame is 1280 x 844 / 720 = 1500.4 wide, so 390 / 1500.4 =
    // 0.26 of it shows and the left edge lies at 0.5 - 0.13 = 0.37.
    double shown = view.width / (1280 * view.height / 720);
    EXPECT_NEAR(camera->device()->focusPointOfInterest().x, 0.5 - shown / 2, 1e-9);
    stopAndWait(camera);
}

TEST_F(DXCameraTest, SceneChangeRefocusesAtThePreviewCentre) {
    film(cv::Mat(48, 64, CV_8UC4, cv::Scalar::all(90)));
    auto camera = makeCamera();
    startAndWait(camera);
    camera->focusAtPoint({10, 10});
    // Three seconds outlast the cursor's delay and fade, so a cursor seen later must come from the
    // scene change and not from this tap.
    driver.run(3);
    ASSERT_TRUE(camera->focusView()->isHidden());
    // Capturing begins after the tap's own focusing, so the log line looked for below belongs to
    // the refocus.
    pf::ConsoleCapture console;
    camera->device()->subjectAreaDidChange();
    pf::RunLoop::main().runUntilIdle();
    pf::Size view = camera->preview()->bounds().size;
    EXPECT_EQ(camera->focusView()->center(), (pf::Point{view.width / 2, view.height / 2}));
    EXPECT_FALSE(camera->focusView()->isHidden());
    EXPECT_EQ(camera->device()->focusMode(), pf::CaptureFocusMode::ContinuousAutoFocus);
    driver.run(0.5);
    EXPECT_TRUE(console.contains("adjusting_focus_")) << "focus changes are logged";
    stopAndWait(camera);
}

TEST_F(DXCameraTest, PreviewShowsTheFilmedFrame) {
    cv::Mat frame(720, 1280, CV_8UC4, cv::Scalar(0, 0, 255, 255));
    // The region shares the frame's pixels, so this paints the upper half in place. Channels are
    // in BGRA order: the first value is blue, the third red.
    frame(cv::Rect(0, 0, 1280, 360)).setTo(cv::Scalar(255, 0, 0, 255));
    film(frame);
    auto camera = makeCamera();
    startAndWait(camera);
    ASSERT_TRUE(camera->captureSession()->deliverNextFrame());
    auto shot = driver.screenshot();
    ASSERT_TRUE(shot);
    cv::Mat px = shot->mat();
    // Aspect fill: the frame covers the whole tall window, blue above red.
    EXPECT_GT(px.at<cv::Vec4b>(px.rows / 4, px.cols / 2)[0], 200);
    EXPECT_GT(px.at<cv::Vec4b>(px.rows * 3 / 4, px.cols / 2)[2], 200);
    // Column 2 is close to the window's left edge, where a frame fitted inside the window instead
    // of filling it could leave a bar.
    EXPECT_GT(px.at<cv::Vec4b>(px.rows * 3 / 4, 2)[2], 200);
    stopAndWait(camera);
}

TEST(DXCameraOrientationTest, OrientationTables) {
    const double pi = std::numbers::pi;
    // The image column holds EXIF orientation values: 1 upright, 3 upside down, 6 and 8 the
    // quarter turns. Orientations 0 and 7 lie outside 1 to 4 and get the same results as portrait.
    struct Case {
        long orientation;
        double angle;
        long capture;
        int image;
    } cases[] = {{1, 0, 1, 1}, {2, pi, 2, 3}, {3, pi / 2, 3, 6}, {4, -pi / 2, 4, 8}, {0, 0, 1, 1}, {7, 0, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DXCamera::angleFromOrientation(c.orientation), c.angle) << c.orientation;
        EXPECT_EQ(DXCamera::toCaptureOrienntation(c.orientation), c.capture) << c.orientation;
        EXPECT_EQ(DXCamera::toImageOrientation(c.orientation), c.image) << c.orientation;
        // The transformed rectangle always starts at the origin.
        pf::Rect r = DXCamera::transformForOirentation(c.orientation, {40, 30}).apply(pf::Rect{0, 0, 40, 30});
        // A bare turn about the origin would move the rectangle to negative coordinates; half a
        // turn puts x between -40 and 0. The transform must therefore also shift it back, here by
        // 40 and 30.
        EXPECT_NEAR(r.minX(), 0, 1e-9);
        EXPECT_NEAR(r.minY(), 0, 1e-9);
    }
    using O = pf::ImageOrientation;
    std::pair<O, int> properties[] = {{O::Up, 1}, {O::Down, 3}, {O::Left, 8}, {O::Right, 6}, {O::UpMirrored, 2},
                                      {O::DownMirrored, 4}, {O::LeftMirrored, 5}, {O::RightMirrored, 7}};
    for (auto [o, v] : properties) EXPECT_EQ(DXCamera::orientationToCoreImageOrientation(o), v);
}

TEST(DXCameraOrientationTest, UprightCorrectionKeepsUpImagesAndSwapsSidesInLandscape) {
    cv::Mat pixels(30, 40, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    pixels(cv::Rect(0, 0, 5, 5)).setTo(cv::Scalar(0, 0, 255, 255));  // a red mark at the top left
    auto up = pf::Image::fromMat(pixels);
    // The same pointer comes back even for a landscape orientation: an image already marked Up is
    // neither redrawn nor turned.
    EXPECT_EQ(DXCamera::fixOrientationByCoreImage(up, 3), up);
    EXPECT_EQ(DXCamera::fixOrientationByCoreGraphic(up, 3), up);
    EXPECT_EQ(DXCamera::fixOrientationByCoreImage(nullptr, 1), nullptr);

    // Stored sideways: "right" shows it turned a quarter clockwise, 30 wide.
    auto sideways = pf::Image::fromMat(pixels, 1.0, pf::ImageOrientation::Right);
    for (long orientation : {1L, 2L, 3L, 4L}) {
        auto ci = DXCamera::fixOrientationByCoreImage(sideways, orientation);
        auto cg = DXCamera::fixOrientationByCoreGraphic(sideways, orientation);
        ASSERT_TRUE(ci && cg);
        EXPECT_EQ(ci->orientation(), pf::ImageOrientation::Up);
        // In landscape the result has the stored 40 x 30 shape, while in portrait and upside down
        // it has the displayed one, 30 wide.
        bool landscape = orientation == 3 || orientation == 4;
        EXPECT_EQ(ci->pixelWidth(), landscape ? 40 : 30) << orientation;
        EXPECT_EQ(cg->pixelWidth(), ci->pixelWidth());
        // The infinity norm is the largest difference in any channel of any pixel, so 0 means the
        // two results are identical.
        EXPECT_EQ(cv::norm(ci->mat(), cg->mat(), cv::NORM_INF), 0) << "both paths agree, " << orientation;
    }
    // Portrait: the image as displayed, so the red mark moves to the top right.
    auto portrait = DXCamera::fixOrientationByCoreImage(sideways, 1);
    // The 5 x 5 mark ends up in columns 25 to 29 of the 30-wide result, rows 0 to 4; row 1, column
    // 28 lies inside it.
    EXPECT_EQ(portrait->mat().at<cv::Vec4b>(1, portrait->pixelWidth() - 2)[2], 255);
}

}  // namespace
