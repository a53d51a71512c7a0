// Live page detection: the numbers of its rules (moved test, size threshold,
// card quad), the result-keeping and tracking state machines on scripted
// observations, the overlay and hint it draws, and a filmed page moved into
// view and held, end to end through the camera.

#include "Modules/Scan/Camera/DXCamera.h"
#include "Modules/Scan/Camera/tests/CameraTestSupport.h"
#include "Modules/Scan/Detect/DXScanDetectToast.h"
#include "Modules/Scan/Detect/DXScanDetectViewController.h"
#include "Modules/Scan/Detect/DXScanHoldState.h"
#include "Modules/Scan/Detect/tests/SyntheticFrames.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/SystemVersion.h"
#include "Platform/ImageFilter/CIImage.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using Detector = DXScanDetectViewController;

// Vision space: y up. A box from (x, y) of size w × h as an observation.
pf::RectangleObservation observation(double x, double y, double w, double h) {
    // The corners are named for y running up: bottomLeft is the corner with the smaller y, and
    // topLeft lies h above it.
    pf::RectangleObservation o;
    o.bottomLeft = {x, y};
    o.bottomRight = {x + w, y};
    o.topRight = {x + w, y + h};
    o.topLeft = {x, y + h};
    o.boundingBox = pf::Rect{x, y, w, h};
    o.confidence = 1;
    return o;
}

// The quad is null when a status comes without an outline, as the tests below expect for 0 and 3.
struct Report {
    long status;
    QuadrilateralPtr quad;
};

// Keeps the reports in order of arrival, so a test can compare the whole status sequence through
// statuses() and look at a single outline by its index.
struct Recorder : DXScanDetectViewControllerDelegate {
    std::vector<Report> reports;
    void scanController(DXScanDetectViewController&, long status, QuadrilateralPtr quad) override {
        reports.push_back({status, quad});
    }
};

// Runs a detector whose rectangle request is replaced by a script. A test sets `scripted` or
// `failRequest`, pushes frames through frame(), lets time pass with wait(), and then reads what
// the recorder collected.
class DetectorTest : public fwtest::CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        detector = std::make_shared<Detector>();
        detector->delegate = recorder;
        detector->setRectangleRequest([this](const cv::Mat&, const pf::RectangleDetectionOptions&, std::string& error)
                                          -> std::optional<std::vector<pf::RectangleObservation>> {
            // Counted before the failure branch, so `requests` includes failed calls and stays
            // unchanged only when a frame was dropped before reaching the request.
            ++requests;
            if (failRequest) {
                // A failure is nullopt plus an error text; an empty vector is a successful search
                // that found nothing.
                error = "scripted failure";
                return std::nullopt;
            }
            return scripted;
        });
    }
    void TearDown() override {
        // The system version is global state, so a test that sets 15 would otherwise change the
        // size threshold and the tracking path for the tests after it.
        pf::setSystemMajorVersion(pf::kDefaultSystemMajorVersion);
        CameraTest::TearDown();
    }
    // One frame through the detector, its report (if any) delivered.
    void frame() {
        // A black picture 64 wide and 48 high. Its content does not matter, because the scripted
        // request ignores the image it is given.
        detector->onReceiveWithSampleBuffer(pf::SampleBuffer::make(cv::Mat(48, 64, CV_8UC4, cv::Scalar::all(0))), 1);
        // The detector stops being busy before its report has necessarily reached the delegate, so
        // the main loop is drained as well. A failed ASSERT here leaves only frame(), not the
        // calling test.
        ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return !detector->busy(); }));
        pf::RunLoop::main().runUntilIdle();
    }
    void wait(double seconds) { pf::RunLoop::main().runFor(seconds); }
    std::vector<long> statuses() const {
        std::vector<long> s;
        for (auto& r : recorder->reports) s.push_back(r.status);
        return s;
    }

    std::shared_ptr<Detector> detector;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<pf::RectangleObservation> scripted;
    bool failRequest = false;
    int requests = 0;
};

TEST(DXScanDetectNumbersTest, MovedTestComparesSummedCornerDistanceAgainstSixteen) {
    auto base = Quadrilateral::make(pf::Rect{0.2, 0.2, 0.5, 0.5});
    // Moves a single corner sideways, so the summed distance is simply dx times the comparison
    // width: 16.5 / 480 gives 16.5 at width 480 but only 12.375 at width 360.
    auto moved = [&](double dx) {
        auto q = Quadrilateral::make(*base);
        q->topLeft.x += dx;
        return q;
    };
    struct Case {
        QuadrilateralPtr a, b;
        bool landscape;
        bool changed;
    } cases[] = {
        {nullptr, base, false, true},
        {base, nullptr, false, true},
        {base, Quadrilateral::make(*base), false, false},
        {base, moved(16.0 / 360), false, false},  // exactly 16: not greater
        {base, moved(16.5 / 360), false, true},
        {base, moved(16.5 / 480), true, true},   // landscape compares in 480 × 360
        {base, moved(16.5 / 480), false, false},
    };
    auto window = pf::Window::make();
    window->makeKeyAndVisible();
    for (const auto& c : cases) {
        // The comparison takes no orientation argument, so each row has to set the application's
        // orientation before the call.
        pf::Application::shared().setInterfaceOrientation(c.landscape ? pf::InterfaceOrientation::LandscapeLeft
                                                                       : pf::InterfaceOrientation::Portrait);
        EXPECT_EQ(Detector::checkFrameRectChangedBefore(c.a, c.b), c.changed)
            << (c.a ? c.a->description() : "none") << " / " << (c.b ? c.b->description() : "none");
    }
    // Put back to portrait, since the orientation is shared by whatever runs next in the process.
    pf::Application::shared().setInterfaceOrientation(pf::InterfaceOrientation::Portrait);
}

// The longer side decides, whichever it is. On 17 a height of 0.45 is enough with a width of 0.3,
// while 0.44 is not; on 13 a height of 0.66 is enough and a width of 0.65 is not. The same 0.5 ×
// 0.4 box passes on 15 and fails on 14, which is where the limit changes.
TEST(DXScanDetectNumbersTest, SizeThresholdFollowsTheSystemVersion) {
    struct Case {
        int version;
        pf::Rect box;
        DXScanDetectStatus status;
    } cases[] = {
        {15, {0.1, 0.1, 0.5, 0.4}, DXScanDetectStatus::holdStill},
        {14, {0.1, 0.1, 0.5, 0.4}, DXScanDetectStatus::moveCloser},
        {17, {0.1, 0.1, 0.3, 0.45}, DXScanDetectStatus::holdStill},  // exactly the threshold
        {17, {0.1, 0.1, 0.44, 0.3}, DXScanDetectStatus::moveCloser},
        {13, {0.1, 0.1, 0.2, 0.66}, DXScanDetectStatus::holdStill},
        {13, {0.1, 0.1, 0.65, 0.2}, DXScanDetectStatus::moveCloser},
    };
    for (const auto& c : cases) {
        pf::setSystemMajorVersion(c.version);
        EXPECT_EQ(Detector::statusForQuad(Quadrilateral(c.box)), c.status) << c.version;
    }
    pf::setSystemMajorVersion(pf::kDefaultSystemMajorVersion);
    // Raw values come in as plain integers; one past the last status converts to no value rather
    // than to a neighbouring status.
    EXPECT_FALSE(DXScanDetectStatusFromRaw(4));
    EXPECT_EQ(DXScanDetectStatusFromRaw(3), DXScanDetectStatus::lost);
}

TEST(DXScanDetectNumbersTest, CardQuadIsTheCentredCardOfAnA4Page) {
    Detector detector;
    auto card = detector.loadCardNormQuad();
    pf::Rect box = card->boundingBox();
    // These numbers centre the box on both axes: 0.2962 + 0.4076 / 2 = 0.5 and 0.3715 + 0.2570 / 2
    // = 0.5.
    EXPECT_NEAR(box.origin.x, 0.2962, 1e-4);
    EXPECT_NEAR(box.origin.y, 0.3715, 1e-4);
    EXPECT_NEAR(box.size.width, 0.4076, 1e-4);
    EXPECT_NEAR(box.size.height, 0.2570, 1e-4);
    // A custom quad takes precedence over the computed card, and the very same object is handed
    // back.
    detector.customNormQuad = Quadrilateral::make(pf::Rect{0, 0, 0.5, 0.5});
    EXPECT_EQ(detector.loadCardNormQuad(), detector.customNormQuad);
    // Each axis is scaled by its own image side: the corner (0.5, 0.5) becomes (0.5 × 200, 0.5 ×
    // 100).
    auto image = Detector::transfromNormQuadToImage(detector.customNormQuad, {200, 100});
    EXPECT_EQ(image->bottomRight, (pf::Point{100, 50}));
}

TEST_F(DetectorTest, NothingInViewIsReportedOnceAndABusyDetectorDropsFrames) {
    frame();
    wait(0.1);
    frame();
    wait(0.1);
    frame();
    EXPECT_EQ(statuses(), std::vector<long>{}) << "status 0 is already the status: not reported again";
    scripted = {observation(0.1, 0.1, 0.8, 0.8)};
    wait(0.1);
    frame();
    scripted = {};
    // Longer than a found page is kept, so the empty result now shows as 0 instead of repeating
    // the page.
    wait(1.5);
    frame();
    ASSERT_EQ(statuses(), (std::vector<long>{2, 0}));
    wait(0.1);
    frame();
    EXPECT_EQ(statuses().size(), 2u);

    // The count is taken here so that the three kinds of dropped frame below can be shown never to
    // reach the rectangle request.
    int before = requests;
    detector->onReceiveWithSampleBuffer(pf::SampleBuffer::make(cv::Mat()), 1);
    EXPECT_FALSE(detector->busy()) << "a frame without a bitmap is dropped and the detector freed";
    detector->onReceiveWithSampleBuffer(nullptr, 1);
    EXPECT_FALSE(detector->busy());
    // Gives a request that had been queued by mistake the time to run and be counted.
    pf::RunLoop::main().runFor(0.1);
    EXPECT_EQ(requests, before);

    // The flag is set by hand, so no running detection will clear it. That it is still set at the
    // end shows that dropping a frame does not release somebody else's work.
    detector->setBusy(true);
    detector->onReceiveWithSampleBuffer(pf::SampleBuffer::make(cv::Mat(8, 8, CV_8UC4)), 1);
    pf::RunLoop::main().runFor(0.1);
    EXPECT_EQ(requests, before) << "a frame arriving while busy is dropped";
    EXPECT_TRUE(detector->busy());
}

TEST_F(DetectorTest, KeptResultStandsInForMissingDetectionsThenZeroOnce) {
    scripted = {observation(0.1, 0.1, 0.8, 0.8)};
    frame();
    scripted = {};
    // These frames come 0.2, 0.4, 0.6 and 0.8 s after the detection, all within the keep time, so
    // each one reports 2 again with the stored outline. Together with the first report that makes
    // the five 2s expected below.
    for (int i = 0; i < 4; ++i) {
        wait(0.2);
        frame();
    }
    wait(0.3);  // 1.1 s after the last result
    frame();
    // One more empty frame after the 0, to show that the 0 is not repeated.
    wait(0.1);
    frame();
    EXPECT_EQ(statuses(), (std::vector<long>{2, 2, 2, 2, 2, 0}));
    EXPECT_EQ(recorder->reports[3].quad->topLeft, recorder->reports[0].quad->topLeft);
    EXPECT_FALSE(recorder->reports[5].quad);
}

TEST_F(DetectorTest, SmallNewObservationReplacesAtOnceALargerOneOnlyAfterHalfTheKeepTime) {
    // A side of 0.8 gives an area of 0.64. The tiny box has sides of about 0.179 and an area of
    // 0.032, the half box sides of about 0.126 and an area of 0.016.
    const auto kept = observation(0.1, 0.1, 0.8, 0.8);
    scripted = {kept};
    frame();
    // 5 % of the kept area: replaces it at once.
    const auto tiny = observation(0.4, 0.4, 0.8 * std::sqrt(0.05), 0.8 * std::sqrt(0.05));
    scripted = {tiny};
    wait(0.1);
    frame();
    ASSERT_EQ(recorder->reports.size(), 2u);
    // The width tells which observation was reported, and it is the same whether y runs up or
    // down.
    EXPECT_NEAR(recorder->reports[1].quad->boundingBox().size.width, tiny.boundingBox.size.width, 1e-9);
    // 50 % of the kept (tiny) area: ignored until half the keep time passed.
    const auto half = observation(0.45, 0.45, tiny.boundingBox.size.width * std::sqrt(0.5),
                                  tiny.boundingBox.size.height * std::sqrt(0.5));
    scripted = {half};
    wait(0.1);
    frame();
    EXPECT_NEAR(recorder->reports[2].quad->boundingBox().size.width, tiny.boundingBox.size.width, 1e-9);
    // The age counts from when the tiny box was taken, not from its last repeat: 0.1 + 0.45 = 0.55
    // s, which is past half the keep time.
    wait(0.45);
    frame();
    EXPECT_NEAR(recorder->reports[3].quad->boundingBox().size.width, half.boundingBox.size.width, 1e-9);
}

TEST_F(DetectorTest, NearestObservationToTheKeptOneWinsOverTheLargest) {
    scripted = {observation(0.2, 0.2, 0.6, 0.6)};
    frame();
    wait(0.6);  // past half the keep time, so a new observation is taken
    pf::ConsoleCapture console;
    // The first candidate is the largest, and the other two lie 0.03 and 0.01 from the kept box.
    // The closest comes last in the list, so neither size nor list order can explain its choice.
    scripted = {observation(0.0, 0.0, 0.99, 0.99), observation(0.23, 0.2, 0.6, 0.6), observation(0.21, 0.2, 0.6, 0.6)};
    frame();
    EXPECT_NEAR(recorder->reports.back().quad->topLeft.x, 0.21, 1e-9);
    EXPECT_TRUE(console.contains("testing > 1"));
    wait(0.6);
    // The kept box is now the one at 0.21, and neither candidate is close to it, so size decides
    // between 0.3 and 0.7.
    scripted = {observation(0.6, 0.6, 0.3, 0.3), observation(0.0, 0.0, 0.7, 0.7)};
    frame();
    EXPECT_NEAR(recorder->reports.back().quad->boundingBox().size.width, 0.7, 1e-9) << "none near: the largest";
}

TEST_F(DetectorTest, BeforeSixteenLosingThePageReportsThreeThenZeroAfterTheMissingInterval) {
    pf::setSystemMajorVersion(15);
    scripted = {observation(0.1, 0.1, 0.8, 0.8)};
    bool lose = false;
    // The tracker succeeds in both cases; losing the page means returning true without writing a
    // new observation into `r`. `lose` is captured by reference so the test can flip it between
    // frames.
    detector->setTrackingRequest([&](pf::RectangleTracker&, const cv::Mat&, std::optional<pf::RectangleObservation>& r,
                                     std::string&) {
        if (!lose) r = observation(0.12, 0.1, 0.8, 0.8);
        return true;
    });
    frame();
    frame();  // tracked at once, no detection interval
    EXPECT_EQ(statuses(), (std::vector<long>{2, 2}));
    EXPECT_NEAR(recorder->reports[1].quad->topLeft.x, 0.12, 1e-9) << "the detection's shape follows the tracked box";
    lose = true;
    // Emptied together with the tracker, otherwise a fresh detection could find the page again and
    // hide the loss.
    scripted = {};
    frame();
    ASSERT_EQ(statuses().back(), 3);
    // A lost page carries no outline, unlike a missed detection within the keep time, which
    // repeats the stored one.
    EXPECT_FALSE(recorder->reports.back().quad);
    wait(0.1);
    frame();
    EXPECT_EQ(statuses().size(), 3u) << "still within the missing interval: 3 stands, not reported again";
    // With the 0.1 s before it this makes 0.4 s since the loss, enough for 3 to give way to 0.
    wait(0.3);
    frame();
    EXPECT_EQ(statuses(), (std::vector<long>{2, 2, 3, 0}));

    // A failed request is logged and counts as nothing found.
    pf::ConsoleCapture console;
    // The status is already 0 at this point, so the failure brings no new report and the log line
    // is the visible trace of it.
    failRequest = true;
    wait(0.3);
    frame();
    EXPECT_TRUE(console.contains("scanDetect handle failed: scripted failure"));
}

TEST_F(DetectorTest, OverlayAndHintFollowTheReportedStatus) {
    auto host = pf::makeView<pf::View>(pf::Rect{0, 0, 300, 400});
    root->view()->addSubview(host);
    detector->installTo(host, host->bounds());
    root->view()->layoutTree();
    auto toast = DXScanDetectToast::shared();
    auto quad = Quadrilateral::make(pf::Rect{0.1, 0.1, 0.5, 0.5});
    // Status and drawing are set separately: updateDetectStatusUI draws the hint and outline,
    // while the quad getters checked below are read with the detector's own status set to match.
    detector->setStatus(2);
    detector->updateDetectStatusUI(2, quad);
    EXPECT_EQ(toast->messageLabel()->text(), "Hold still");
    EXPECT_FALSE(toast->isHidden());
    EXPECT_EQ(toast->center().y, 200);
    // The unit rectangle ends at 0.1 + 0.5 = 0.6 on both axes, which in the 300 × 400 host is
    // (180, 240).
    EXPECT_EQ(detector->quadView()->quad()->bottomRight, (pf::Point{180, 240}));
    EXPECT_FALSE(detector->isDetectEmpty());
    EXPECT_EQ(detector->loadCurrentNormQuad(), quad);
    EXPECT_EQ(detector->loadDetectedImageQuadWithImageSize({1000, 1000})->topLeft, (pf::Point{100, 100}));

    detector->setStatus(3);
    detector->updateDetectStatusUI(3, nullptr);
    EXPECT_EQ(toast->messageLabel()->text(), "Fit document inside screen");
    EXPECT_FALSE(detector->quadView()->quadLayer()->hidden) << "status 3 leaves the outline";
    EXPECT_NE(detector->loadCurrentNormQuad(), quad);
    // With the page lost, the current quad falls back to one reaching the far corner of the unit
    // square instead of the last page found.
    EXPECT_EQ(detector->loadCurrentNormQuad()->bottomRight, (pf::Point{1, 1}));

    detector->updateDetectStatusUI(7, quad);
    EXPECT_EQ(toast->messageLabel()->text(), "Fit document inside screen") << "not a status: ignored";

    auto card = detector->loadCardNormQuad();
    // The custom form stores the card as customNormQuad, which from then on is also the current
    // quad, and makes the stroke clear.
    detector->updateCustomDetectStatusUI(card, "", 0.1);
    EXPECT_TRUE(toast->isHidden());
    EXPECT_EQ(detector->customNormQuad, card);
    EXPECT_EQ(detector->loadCurrentNormQuad(), card);
    EXPECT_EQ(*detector->quadView()->strokeColor(), pf::Color::clear());
    // Going back to an ordinary status has to restore both the hint and the stroke colour that the
    // custom form took away.
    detector->setStatus(1);
    detector->updateDetectStatusUI(1, quad);
    EXPECT_EQ(toast->messageLabel()->text(), "Move closer");
    EXPECT_EQ(*detector->quadView()->strokeColor(), pf::Color::namedOr("fill_primary"));
    detector->resetDetectStatusUIWithQuadHidden(true);
    EXPECT_TRUE(toast->isHidden());
    EXPECT_TRUE(detector->quadView()->quadLayer()->hidden);
}

TEST(DXScanHoldStateTest, HoldComesOnTheSecondSteadyReportAndAnythingElseRestartsIt) {
    auto page = Quadrilateral::make(pf::Rect{0.2, 0.2, 0.6, 0.6});
    auto shifted = Quadrilateral::make(pf::Rect{0.3, 0.2, 0.6, 0.6});
    DXScanHoldState hold;
    struct Step {
        long status;
        QuadrilateralPtr quad;
        bool isHold;
    } steps[] = {{2, page, false}, {2, page, true}, {2, page, true}, {1, page, false}, {2, page, false},
                 {2, shifted, false}, {2, shifted, true}, {0, nullptr, false}, {2, page, false}, {2, page, true}};
    double t = 1;
    for (const auto& s : steps) EXPECT_EQ(hold.updateHoldState(s.status, s.quad, t += 0.1), s.isHold) << t;
}

// A page slides in from outside the frame, grows as the camera comes
// closer, then is held: the camera films it, the live detector reports, and
// the hold test turns the second steady report into a hold.
TEST_F(DetectorTest, FilmedPageMovedIntoViewThenHeld) {
    const cv::Size size(1280, 720);
    // Fourteen frames in four stages: four with the page outside, three sliding in at 250 px, two
    // growing, and five held at 620 px. Against the 720 px frame 250 is 0.35, below both size
    // limits tested above, and 560 is 0.78, above both.
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(fwtest::pageFrame(size, fwtest::pageAt(-400, 360, 300), fwtest::Desk::Wood, i));
    for (float cx : {200.f, 400.f, 640.f}) frames.push_back(fwtest::pageFrame(size, fwtest::pageAt(cx, 360, 250)));
    for (float h : {400.f, 560.f}) frames.push_back(fwtest::pageFrame(size, fwtest::pageAt(640, 360, h)));
    for (int i = 0; i < 5; ++i) frames.push_back(fwtest::pageFrame(size, fwtest::pageAt(640, 360, 620), fwtest::Desk::Dark, 40 + i));
    filmFrames(frames);

    auto camera = DXCamera::cameraWithPreViewFrame(root->view()->bounds(), root->view(), true);
    auto live = std::make_shared<Detector>();  // the real rectangle request
    // The recorder is shared with the fixture's scripted detector, but that one gets no frames
    // here, so statuses() holds the live detector's reports alone.
    live->delegate = recorder;
    live->installTo(root->view(), root->view()->bounds());
    root->view()->layoutTree();
    std::atomic<int> handed{0};
    camera->setOutputBlock([&](const pf::SampleBufferPtr& buffer, long orientation) {
        if (!live->busy()) live->onReceiveWithSampleBuffer(buffer, orientation);
        // Counted after the hand-over. Were it counted first, the wait below could see the new
        // count before the detector became busy and move on too early.
        ++handed;
    });
    camera->start();
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return camera->isRunning(); }));

    DXScanHoldState hold;
    std::vector<bool> holds;
    std::vector<std::string> hints;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(camera->captureSession()->deliverNextFrame());
        ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return handed == int(i + 1) && !live->busy(); }));
        pf::RunLoop::main().runUntilIdle();
        // A frame may bring no report at all, so `seen` walks over the new ones. `hints` and
        // `holds` therefore get one entry per report and share their indexes with statuses(), not
        // with the frames.
        for (; seen < recorder->reports.size(); ++seen) {
            const auto& r = recorder->reports[seen];
            live->updateDetectStatusUI(r.status, r.quad);
            hints.push_back(DXScanDetectToast::shared()->messageLabel()->text());
            holds.push_back(hold.updateHoldState(r.status, r.quad, Detector::now()));
        }
        // Past half the keep time, so every detection may replace the last.
        pf::RunLoop::main().runFor(0.6);
    }
    // The output block refers to `live` and `handed` by reference, so the camera is stopped and
    // waited for while both still exist.
    camera->stop();
    pf::RunLoop::main().runUntil([&] { return camera->hasStopped(); });

    auto s = statuses();
    ASSERT_FALSE(s.empty());
    // Nothing while the page is outside the frame (0 is the status already),
    // then "Move closer" while small, then "Hold still" once it is big.
    auto firstTwo = std::find(s.begin(), s.end(), 2);
    ASSERT_NE(firstTwo, s.end()) << "the held page is found";
    // The search ends at firstTwo, and getting firstTwo back means that no 1 came before it.
    EXPECT_NE(std::find(s.begin(), firstTwo, 1), firstTwo) << "a small page asks to move closer first";
    EXPECT_TRUE(std::all_of(firstTwo, s.end(), [](long v) { return v == 2; }));
    EXPECT_EQ(hints.back(), "Hold still");
    // Without any hold this index equals the size of the list, which the next check catches before
    // it is used.
    std::size_t firstHold = std::find(holds.begin(), holds.end(), true) - holds.begin();
    ASSERT_LT(firstHold, holds.size()) << "the held page ends in a hold";
    EXPECT_GE(firstHold, std::size_t(firstTwo - s.begin()) + 1) << "never on the first steady report";
    EXPECT_EQ(s[firstHold - 1], 2);
    // The held outline is the page: 620 px high, centred.
    auto last = recorder->reports.back().quad->boundingBox();
    EXPECT_NEAR(last.midX(), 0.5, 0.02);
    // 620 / 720 is 0.861, and the tolerance of 0.03 allows about 22 px of the frame's height.
    EXPECT_NEAR(last.size.height, 620.0 / 720, 0.03);
}

}  // namespace

namespace {

// The frame the rectangle request receives holds, in BGR, exactly the
// colours of the frame reduced by area and run through the unsharp filter:
// the three-channel preparation changes speed, never what is found.
TEST(DXScanDetectPreparation, MatchesTheAreaReductionAndTheUnsharpFilterExactly) {
    // The first three are reduced to 640 × 360, 640 × 480 and 640 × 448. The last two are within
    // 640 already and keep their size; 639 × 481 also brings odd sides.
    const cv::Size sizes[] = {{1280, 720}, {1280, 960}, {1000, 700}, {639, 481}, {320, 240}};
    // A fixed seed gives the same noise on each run, so a mismatch can be reproduced.
    cv::RNG rng(11);
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size);
        cv::Mat frame(size, CV_8UC4);
        rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(frame, frame, cv::Size(0, 0), 1.5);  // edges of all strengths, not only noise
        // Shares the frame's pixels for now. A resize to another size allocates new ones, so
        // `frame` reaches preparedFrame unchanged.
        cv::Mat reduced = frame;
        const double longer = std::max(size.width, size.height);
        if (longer > 640)
            cv::resize(frame, reduced, cv::Size(int(std::lround(size.width * 640 / longer)), int(std::lround(size.height * 640 / longer))),
                       0, 0, cv::INTER_AREA);
        cv::Mat expected;
        // The reference filters all four channels and drops alpha afterwards, while the prepared
        // frame has to arrive at the same colours in three.
        cv::cvtColor(pf::CIImage::withMat(reduced)->applyingFilter("CIUnsharpMask")->pixels(), expected, cv::COLOR_BGRA2BGR);
        const cv::Mat prepared = Detector::preparedFrame(frame);
        // Type and size are asserted first because cv::norm throws on matrices that do not match.
        ASSERT_EQ(prepared.type(), CV_8UC3);
        ASSERT_EQ(prepared.size(), expected.size());
        // The infinity norm is the largest single difference, so 0 means that not one byte
        // differs.
        EXPECT_EQ(cv::norm(prepared, expected, cv::NORM_INF), 0);
    }
    EXPECT_TRUE(Detector::preparedFrame(cv::Mat()).empty());
}

}  // namespace
