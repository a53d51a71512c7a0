// fwtool as a user runs it: exit status 2 only for bad usage or unreadable
// input, 1 for a step that fails with its reason, output only where asked,
// and bounded memory on hostile input.

#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "tests/support/HostileImages.h"
#include "tests/support/TempSandbox.h"
#include "tools/fwtool/tests/ToolRun.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

using tooltest::quoted;
using Run = tooltest::ToolRun;

// Each argument is quoted on its own, so spaces and quotes in paths reach the tool unchanged
// through the shell.
Run fwtool(const std::vector<std::string>& args) {
    std::string command = quoted(FWTOOL_PATH);
    for (const auto& a : args) command += " " + quoted(a);
    return tooltest::runTool(command);
}

// A light, opaque picture with a dark block over its middle half: at 200 x 100 the block runs from
// (50,25) to (150,75). At 1 x 1 both block corners fall on (0,0), so the single pixel is dark. A
// failed assertion here returns only from this helper; the calling test goes on.
void writePng(const fs::path& path, int w, int h) {
    cv::Mat m(h, w, CV_8UC4, cv::Scalar(200, 200, 200, 255));
    cv::rectangle(m, {w / 4, h / 4}, {3 * w / 4, 3 * h / 4}, cv::Scalar(40, 40, 40, 255), cv::FILLED);
    ASSERT_TRUE(pf::Image::fromMat(m)->writePNG(path));
}

// GoogleTest builds a new fixture for each test, so each gets its own folder. Removal takes an
// error code so that a failed clean-up does not throw from the destructor.
class Fwtool : public ::testing::Test {
protected:
    fs::path dir = fwtest::makeTempDir("fwtool");
    ~Fwtool() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(Fwtool, ExitStatusSaysWhetherTheInputOrAStepFailed) {
    writePng(dir / "page.png", 200, 100);
    writePng(dir / "dot.png", 1, 1);
    // 900 million pixels, which is 900 MB even at one byte each; the tool is expected to turn it
    // down by its dimensions.
    ASSERT_TRUE(pf::file::writeAtomically(dir / "huge.png", fwtest::blankGreyPng(30000, 30000)));
    ASSERT_TRUE(pf::file::writeAtomically(dir / "junk.png", std::string("not an image at all")));
    {
        // Needs page.png from above. The first half keeps the PNG header, so the file is
        // recognised as an image and the failure comes from its data.
        auto whole = pf::file::readBytes(dir / "page.png").value_or(std::vector<std::uint8_t>{});
        whole.resize(whole.size() / 2);  // a PNG cut off halfway
        ASSERT_TRUE(pf::file::writeAtomically(dir / "cut.png", whole));
    }
    const std::string page = (dir / "page.png").string(), out = (dir / "out.png").string();
    // The whole 200 x 100 page as x,y pairs going clockwise from the top left. makeDocument takes
    // its corners in another order, with bottom left before bottom right.
    const std::string full = "0,0,200,0,200,100,0,100";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{}, 2, "usage: fwtool"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"warp", page, "--out", out}, 2, "missing --corners"},
        {{"warp", (dir / "missing.png").string(), "--corners", full, "--out", out}, 2, "cannot read image"},
        {{"filter", (dir / "junk.png").string(), "--type", "1", "--out", out}, 2, "cannot decode image"},
        {{"detect", (dir / "huge.png").string()}, 2, "30000 x 30000 png image is above the limit"},
        {{"detect", (dir / "cut.png").string()}, 2, "its data is damaged or cut off"},
        {{"warp", page, "--corners", full, "--out", (dir / "none" / "x.png").string()}, 2, "no folder"},
        {{"render", dir.string(), "0", "--out", (dir / "none" / "x.png").string()}, 2, "no folder"},
        // Sound input whose step gives nothing: exit 1, with the reason.
        {{"filter", (dir / "dot.png").string(), "--type", "1", "--out", out}, 1, "the filter gave no image"},
        {{"warp", page, "--corners", "-20000,-20000,20200,-20000,20200,20100,-20000,20100", "--out", out}, 1,
         "a corner lies far outside the 200 x 100 image"},
        {{"warp", page, "--corners", "20,20,180,80,180,20,20,80", "--out", out}, 1, "the corners cross"},
        {{"warp", page, "--corners", full, "--out", out}, 0, ""},
    };
    // The cases share out.png and run in order; the one expected to succeed comes last, and its
    // picture is what the final check reads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        auto run = fwtool(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    // Two cases ask for output inside this folder, and the tool must refuse rather than create it.
    EXPECT_FALSE(fs::exists(dir / "none"));
    EXPECT_TRUE(pf::Image::fromFile(out));
}

// A document on disk as the app keeps it, one page whose record holds
// `corners` (top left, top right, bottom left, bottom right).
fs::path makeDocument(const fs::path& root, const std::array<pf::Point, 4>& corners, bool withOriginal = true) {
    const fs::path folder = root / "Documents" / "HomeFolder" / "Doc";
    // The same name links three places: the entry in imageNameAry, the key of the page's record,
    // and the file name of the original.
    const std::string page = "20260101100000000";
    fs::create_directories(folder);
    fs::create_directories(root / "Documents" / "OriginalFolder");
    if (withOriginal) writePng(root / "Documents" / "OriginalFolder" / (page + "_original.png"), 800, 600);
    pf::Dictionary record{{"topLeft", pf::toString(corners[0])},
                          {"topRight", pf::toString(corners[1])},
                          {"bottomLeft", pf::toString(corners[2])},
                          {"bottomRight", pf::toString(corners[3])},
                          {"filterType", 0}};
    pf::Dictionary args{{"version", 1}, {"imageNameAry", pf::Array{pf::Value(page)}}, {page, record}};
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(pf::plist::writeFile(folder / "args.plist", pf::Value(args)));
    return folder;
}

TEST_F(Fwtool, RenderSaysWhichInputKeptThePageFromRendering) {
    const auto out = (dir / "page.png").string();
    {
        // These corners cover the 800 x 600 original exactly, so nothing in the record stands in
        // the way of rendering.
        auto folder = makeDocument(dir / "sound", {{{0, 0}, {800, 0}, {0, 600}, {800, 600}}});
        auto run = fwtool({"render", folder.string(), "0", "--out", out});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(pf::Image::fromFile(out));
    }
    {
        // Once this took all memory and the tool was killed.
        auto folder = makeDocument(dir / "far", {{{-9000, -9000}, {9000, -9000}, {-9000, 9000}, {9000, 9000}}});
        // The outline spans 18000 x 18000, or 324 million pixels; at four bytes each that is about
        // 1.3 GB, for an original of only 800 x 600.
        auto run = fwtool({"render", folder.string(), "0", "--out", out});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("the page did not render: its record in"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("a corner lies far outside"), std::string::npos) << run.output;
        rusage children{};
        ::getrusage(RUSAGE_CHILDREN, &children);
        // The peak is that of the largest child waited for so far, not a sum, so it also covers
        // earlier tool runs of this test process. On Linux the unit is kilobytes, which makes the
        // bound 1 GiB.
        EXPECT_LT(children.ru_maxrss, 1024L * 1024) << "kilobytes at the peak of a tool run";
    }
    {
        // The record is the sound one from the first block; only the original's file is left out,
        // so the message must point to that.
        auto folder = makeDocument(dir / "lost", {{{0, 0}, {800, 0}, {0, 600}, {800, 600}}}, false);
        auto run = fwtool({"render", folder.string(), "0", "--out", out});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("_original.png' is missing"), std::string::npos) << run.output;
        // The folder exists even without an original, since makeDocument creates it either way.
        // The bytes open with the PNG signature and then break off, so the file now exists but
        // cannot be decoded, and the reason must change from missing to damaged.
        ASSERT_TRUE(pf::file::writeAtomically(dir / "lost" / "Documents" / "OriginalFolder" / "20260101100000000_original.png",
                                              std::string("\x89PNG\r\n\x1a\n cut off")));
        run = fwtool({"render", folder.string(), "0", "--out", out});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("_original.png' is damaged"), std::string::npos) << run.output;
    }
}

}  // namespace
