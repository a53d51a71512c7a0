// The app host handed a file as another app would: the real launch imports
// it into the library and ends on the document's preview.

#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Graphics/Image.h"
#include "tests/support/TempSandbox.h"
#include "tools/fwtool/tests/ToolRun.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(FW_SOURCE_DIR) / "Modules" / "Scan" / "Import" / "tests" / "fixtures";

// The page counts of the documents the library lists, in its order.
std::vector<std::size_t> libraryPageCounts(const fs::path& home) {
    std::vector<std::size_t> counts;
    const fs::path folder = home / "Documents" / "HomeFolder";
    auto config = pf::plist::readFile(folder / "config.plist");
    if (!config || !config->isDictionary()) return counts;
    const auto& dict = config->asDictionary();
    auto folders = dict.find("folders");
    if (folders == dict.end() || !folders->second.isArray()) return counts;
    for (const auto& entry : folders->second.asArray()) {
        const auto& e = entry.asDictionary();
        auto args = pf::plist::readFile(folder / e.at("folderPath").asString() / "args.plist");
        counts.push_back(args ? args->asDictionary().at("imageNameAry").asArray().size() : 0);
    }
    return counts;
}

TEST(HostOpensFile, APDFAndAWebPImageEachBecomeADocumentShownInThePreview) {
    const fs::path outside = fwtest::makeTempDir("fwopen");
    auto webp = pf::Image::fromMat(cv::Mat(300, 200, CV_8UC4, cv::Scalar(30, 160, 60, 255)))->webpData(0.9);
    ASSERT_TRUE(pf::file::writeAtomically(outside / "leaf.webp", std::string(webp.begin(), webp.end())));
    struct Case {
        fs::path file;
        std::size_t pages;
    };
    const Case cases[] = {{kFixtures / "two-letter-pages.pdf", 2}, {outside / "leaf.webp", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const fs::path home = fwtest::makeTempDir("fwhost");
        const fs::path shot = home / "preview.png";
        auto run = tooltest::runTool("env FOLIOWRIGHT_HOME=" + tooltest::quoted(home.string()) + " " +
                                     tooltest::quoted(FOLIOWRIGHT_PATH) + " --open " + tooltest::quoted(c.file.string()) +
                                     " --run 3 --tree --screenshot " + tooltest::quoted(shot.string()));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(libraryPageCounts(home), std::vector<std::size_t>{c.pages});
        EXPECT_NE(run.output.find("id=preview.name"), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_regular_file(shot));
        EXPECT_FALSE(fs::exists(home / "AppGroups" / "group.quillstack.app.zaza.shareextension" / "images"))
            << "the opened file's copy leaves the inbox once imported";
        fs::remove_all(home);
    }
    fs::remove_all(outside);
}

}  // namespace
