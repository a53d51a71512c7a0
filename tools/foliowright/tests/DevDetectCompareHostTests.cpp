// The developer comparison screen as the host opens it: the real launch, the
// host's own option, a photo of a page on a desk, both columns filled.

#include "AppFrame/Delegate/AppHostCommandLine.h"
#include "AppFrame/Delegate/tests/AppLaunchFixture.h"
#include "Modules/Scan/Detect/DXCropDebugHostOption.h"
#include "Platform/Graphics/Image.h"
#include "tests/support/TempSandbox.h"
#include "tools/foliowright/FoliowrightModules.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <sstream>

namespace {

class DevDetectCompareHostTest : public fwtest::AppLaunchFixture {
protected:
    // The tests call AppHostCommandLine::run directly, so the option that the host's main installs
    // first has to be installed here.
    void SetUp() override {
        fwtest::AppLaunchFixture::SetUp();
        DXCropDebugHostOption::install();
        photo = sandbox.root() / "desk.png";
        // A light, slightly tilted page on a darker desk. Neither colour falls in the red range
        // searched for below, so the photo itself adds nothing to that count.
        cv::Mat m(1000, 750, CV_8UC4, cv::Scalar(70, 90, 120, 255));
        std::vector<cv::Point> page{{130, 110}, {640, 170}, {600, 880}, {90, 830}};
        cv::fillConvexPoly(m, page, cv::Scalar(236, 234, 230, 255), cv::LINE_AA);
        ASSERT_TRUE(pf::Image::fromMat(m)->writePNG(photo));
    }
    // Built before SetUp and destroyed after TearDown, so the photo and the screenshot exist for
    // the whole test.
    fwtest::TempSandbox sandbox;
    std::filesystem::path photo;
};

// A single run gives both results: the view tree goes to out, the picture of the window to a file.
TEST_F(DevDetectCompareHostTest, OpensTheScreenOnThePhotoAndShowsBothColumns) {
    std::ostringstream out, err;
    auto shot = sandbox.root() / "compare.png";
    ASSERT_EQ(AppHostCommandLine::run({"--dev-detect-methods", "1,5", "--dev-detect-compare", photo.string(), "--tree",
                                       "--screenshot", shot.string()},
                                      out, err, foliowrightModules()),
              AppHostCommandLine::kExitOK)
        << err.str();
    EXPECT_NE(out.str().find("DXImageDebugCollectionViewCell"), std::string::npos);
    auto image = pf::Image::fromFile(shot);
    ASSERT_TRUE(image);
    // Both outlines are stroked in pure red somewhere in the window.
    cv::Mat bgra = image->uprightBGRA(), red;
    // The bounds are in blue, green, red, alpha order: red and alpha at least 200, the others at
    // most 60, which leaves room for softened edges.
    cv::inRange(bgra, cv::Scalar(0, 0, 200, 200), cv::Scalar(60, 60, 255, 255), red);
    int half = bgra.cols / 2;
    // Each half is counted by itself, so an outline drawn in one column only fails the test.
    EXPECT_GT(cv::countNonZero(red.colRange(0, half)), 200);
    EXPECT_GT(cv::countNonZero(red.colRange(half, bgra.cols)), 200);
}

// Covers a missing file, a file that is no image, a method number outside 0..5 and an option
// without its value. The last is a usage error and has its own exit status.
TEST_F(DevDetectCompareHostTest, RefusesWhatItCannotShowWithTheReason) {
    auto text = sandbox.root() / "note.txt";
    { std::ofstream(text) << "not a photo"; }
    const struct { std::vector<std::string> args; const char* reason; int status; } cases[] = {
        {{"--dev-detect-compare", (sandbox.root() / "missing.png").string()}, "no image file", AppHostCommandLine::kExitFailure},
        {{"--dev-detect-compare", text.string()}, "cannot read", AppHostCommandLine::kExitFailure},
        {{"--dev-detect-methods", "1,9"}, "two methods 0..5", AppHostCommandLine::kExitFailure},
        {{"--dev-detect-compare"}, "needs a value", AppHostCommandLine::kExitUsage},
    };
    for (const auto& c : cases) {
        // New streams for each case, so the reason printed by one cannot satisfy the next.
        std::ostringstream out, err;
        EXPECT_EQ(AppHostCommandLine::run(c.args, out, err, foliowrightModules()), c.status) << c.reason;
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
    }
}

}  // namespace
