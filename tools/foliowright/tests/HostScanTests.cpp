// The app's main job as scripts/run.sh does it: the built host films the
// bundled sample photo, the quick action opens the scanner, the sample script
// takes one shot in single-page mode and presses done on the crop screen.

#include "Platform/Graphics/Image.h"
#include "tests/support/TempSandbox.h"
#include "tools/fwtool/tests/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(HostScan, TheSampleScriptSavesTheCorrectedSamplePageInANewDocument) {
    // The host's data root, removed however the test ends so that no run
    // leaves a library behind in the temporary folder.
    struct RemovedAtEnd {
        fs::path path;
        ~RemovedAtEnd() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } const root{fwtest::makeTempDir("fwscan")};
    const fs::path& home = root.path;
    const fs::path shot = home / "scan.png";
    const std::string samples = FOLIOWRIGHT_SAMPLES_DIR;
    auto run = tooltest::runTool("env FOLIOWRIGHT_HOME=" + tooltest::quoted(home.string()) + " " +
                                 tooltest::quoted(FOLIOWRIGHT_PATH) + " --camera " +
                                 tooltest::quoted(samples + "/page-on-desk-1.jpg") +
                                 " --camera-permission granted --shortcut photo_capture --script " +
                                 tooltest::quoted(samples + "/scan-sample.script") + " --screenshot " +
                                 tooltest::quoted(shot.string()));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("scan: saved the document"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_regular_file(shot));

    // One document with one page image: the corrected page, not the photo.
    std::vector<fs::path> pages;
    for (const auto& e : fs::recursive_directory_iterator(home / "Documents" / "HomeFolder")) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".png" && name.find("_thumb") == std::string::npos) pages.push_back(e.path());
    }
    ASSERT_EQ(pages.size(), 1u) << run.output;
    auto page = pf::Image::fromFile(pages.front());
    ASSERT_TRUE(page);
    auto photo = pf::Image::fromFile(samples + "/page-on-desk-1.jpg");
    ASSERT_TRUE(photo);
    EXPECT_LT(page->pixelWidth(), photo->pixelWidth());
    EXPECT_LT(page->pixelHeight(), photo->pixelHeight());
    // The page is light paper, the desk around it was wood.
    cv::Scalar mean = cv::mean(page->uprightBGRA());
    EXPECT_GT(mean[1], 150);
}
