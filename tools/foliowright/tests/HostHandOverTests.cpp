// The real launch with a document the sibling edition left in the shared
// container: with no hook replaced, the start-up takes it into the library
// and ends on its preview.

#include "AppFrame/Delegate/AppHostCommandLine.h"
#include "AppFrame/Delegate/tests/AppLaunchFixture.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Model/DXAppGroupDataCenter.h"
#include "Model/DXImageFolderPathVal.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Graphics/Image.h"
#include "tools/foliowright/FoliowrightModules.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class HostHandOverTest : public fwtest::AppLaunchFixture {};

TEST_F(HostHandOverTest, LaunchImportsTheHandedOverDocumentAndShowsItsPreview) {
    const fs::path zaza = DXAppGroupDataCenter::editionFolderURL(true)->filePath();
    fs::create_directories(zaza / "home" / "Lease");
    fs::create_directories(zaza / "original");
    auto page = pf::Image::fromMat(cv::Mat(120, 80, CV_8UC4, cv::Scalar(30, 90, 200, 255)));
    ASSERT_TRUE(page->writePNG(zaza / "original" / "P-lease_original.png"));
    ASSERT_TRUE(page->writePNG(zaza / "home" / "Lease" / "P-lease.png"));
    ASSERT_TRUE(pf::plist::writeFile(zaza / "home" / "Lease" / "args.plist",
                                     pf::Value(pf::Dictionary{{"version", 3}, {"imageNameAry", pf::Array{"P-lease"}},
                                                              {"P-lease", pf::Dictionary{}}})));
    ASSERT_TRUE(pf::plist::writeFile(zaza / "args.plist", pf::Value(pf::Dictionary{{"lead_from", "lock"}})));

    std::ostringstream out, err;
    ASSERT_EQ(AppHostCommandLine::run({"--run", "4", "--tree"}, out, err, foliowrightModules()), AppHostCommandLine::kExitOK)
        << err.str();
    auto config = pf::plist::readFile(fs::path(DXImageFolderPathVal::homeFolderPath()) / "config.plist");
    ASSERT_TRUE(config && config->isDictionary());
    const auto& folders = config->asDictionary().at("folders").asArray();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].asDictionary().at("folderPath").asString(), "Lease");
    EXPECT_TRUE(fs::exists(fs::path(DXImageFolderPathVal::originalFolderPath()) / "P-lease_original.png"));
    EXPECT_FALSE(fs::exists(zaza)) << "the hand-over is consumed";
    EXPECT_NE(out.str().find("id=preview.name \"Lease\""), std::string::npos) << out.str();
    auto names = DXAnalyticsService::shared().eventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "dx_0_zaza2folio_succ"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "dx_0_zaza2folio_first_succ"), 1);
}

}  // namespace
