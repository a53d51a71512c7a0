// The camera screens' photo-picker entry: one request at a time, an empty
// answer without a navigation stack or on close, the picked photos in order.

#include "Utils/KPImagePicker/DXScanImportModuleApi.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/tests/UITestFixture.h"
#include "Utils/KPImagePicker/KPImageManager.h"

#include <gtest/gtest.h>

namespace {

// Runs the shared import entry against a window whose root is a navigation stack, and reads what
// its callback delivers. SetUp builds that stack with one plain controller, and the tests then act
// on currentPicker directly instead of tapping cells. The entry is a singleton that refuses a
// request while another is pending, so a test has to see its own request answered before it ends.
class ImportEntryTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        DXKVPool::install();
        DXAnalyticsService::shared().reset();
        first = std::make_shared<pf::ViewController>();
        nav = std::make_shared<pf::NavigationController>(first);
        window->setRootViewController(nav);
        driver.settle();
    }
    static pf::PHAssetPtr photo(const std::string& id) {
        // cv::Mat takes rows first, so this is 30 wide and 20 high.
        return pf::PHAsset::makeImage(id, pf::Image::fromMat(cv::Mat(20, 30, CV_8UC4, cv::Scalar::all(90))));
    }
    std::shared_ptr<pf::ViewController> first;
    std::shared_ptr<pf::NavigationController> nav;
};

TEST_F(ImportEntryTest, AnswersOnceWithThePickedPhotosAndRefusesASecondRequestMeanwhile) {
    auto& api = DXScanImportModuleApi::shared();
    // An empty optional means no answer yet, which is different from an answer that holds an empty
    // list.
    std::optional<std::vector<pf::PHAssetPtr>> answer, second;
    api.showAlbumImportPageFrom(*first, 2, [&](std::vector<pf::PHAssetPtr> a) { answer = std::move(a); });
    driver.run(1);
    EXPECT_EQ(nav->topViewController()->className(), "KPAlbumImagesController");
    api.showAlbumImportPageFrom(*first, 2, [&](std::vector<pf::PHAssetPtr> a) { second = std::move(a); });
    // The event loop has not run since the second request, so the refusal has to come within the
    // call.
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->empty());

    auto video = pf::PHAsset::makeVideo("movie", {1, 2, 3});
    // Four items against a limit of 2: the video drops out, b and a fill the limit, and c is left
    // over.
    api.currentPicker()->importSelection({photo("b"), video, photo("a"), photo("c")});
    driver.run(1);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 2u);  // images only, at most the limit, in pick order
    EXPECT_EQ((*answer)[0]->localIdentifier(), "b");
    EXPECT_EQ((*answer)[1]->localIdentifier(), "a");
    EXPECT_EQ(nav->topViewController(), first);
    EXPECT_EQ(DXAnalyticsService::shared().events().back().name, "dx_1_2_import_import");
    EXPECT_FALSE(api.isPending());
}

TEST_F(ImportEntryTest, ClosingOrNoNavigationStackGivesAnEmptyList) {
    auto& api = DXScanImportModuleApi::shared();
    std::optional<std::vector<pf::PHAssetPtr>> closed, alone;
    api.showAlbumImportPageFrom(*first, 1, [&](std::vector<pf::PHAssetPtr> a) { closed = std::move(a); });
    driver.run(1);
    api.currentPicker()->close();
    driver.run(1);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->empty());
    pf::ViewController loose;
    api.showAlbumImportPageFrom(loose, 1, [&](std::vector<pf::PHAssetPtr> a) { alone = std::move(a); });
    ASSERT_TRUE(alone);
    EXPECT_TRUE(alone->empty());
}

TEST(KPImageManagerTest, CompressesOnlyImagesBeyondTheLimits) {
    auto big = pf::Image::fromMat(cv::Mat(3000, 4000, CV_8UC4, cv::Scalar::all(1)));
    // The width needs a factor of 1000 / 4000 = 0.25 and the height 1000 / 3000 = 0.33; the
    // smaller one decides, giving 1000 by 750.
    auto small = KPImageManager::compressSizeWithImage(big, 1000, 1000);
    EXPECT_EQ(small->pixelWidth(), 1000);
    EXPECT_EQ(small->pixelHeight(), 750);
    // Comparing pointers shows that the same image object comes back, here for a limit of 0 and
    // below for an exact fit.
    EXPECT_EQ(KPImageManager::compressSizeWithImage(big, 0, 1000), big);
    EXPECT_EQ(KPImageManager::compressSizeWithImage(big, 4000, 3000), big);
}

}  // namespace
