// The comparison screen's methods on a photo of a page, and the checks that
// keep late results of an older generation out of the rows.

#include "Modules/Scan/Crop/tests/CropTestSupport.h"
#include "Modules/Scan/Detect/DXCropDebugViewController.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

int redPixels(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return 0;
    cv::Mat red;
    cv::inRange(image->uprightBGRA(), cv::Scalar(0, 0, 200, 200), cv::Scalar(60, 60, 255, 255), red);
    return cv::countNonZero(red);
}

// Runs one method and waits (real time) for its answer.
std::optional<pf::ImagePtr> runMethod(const DXCropDebugViewController::DXImageDebugItem& m, const pf::ImagePtr& photo,
                                      double wait = 10) {
    std::mutex mu;
    std::optional<pf::ImagePtr> got;
    m.filterBlock(photo, [&](pf::ImagePtr r) {
        std::lock_guard g(mu);
        got = r;
    });
    modeltest::runUntil([&] {
        std::lock_guard g(mu);
        return got.has_value();
    }, wait);
    std::lock_guard g(mu);
    return got;
}

class CropDebugTest : public croptest::CropScreenTest {};

TEST_F(CropDebugTest, SixMethodsOutlineThePageAndNamesAreFixed) {
    auto methods = DXCropDebugViewController::methods();
    std::vector<std::string> names;
    for (const auto& m : methods) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"原图", "识别2.0", "苹果边界", "CoreImage", "Vision", "混合"}));
    auto photo = croptest::pagePhoto(900, 1200, {{{150, 190}, {750, 225}, {190, 980}, {710, 1010}}});
    for (std::size_t i = 0; i < methods.size(); ++i) {
        auto result = runMethod(methods[i], photo);
        ASSERT_TRUE(result.has_value()) << names[i];
        ASSERT_TRUE(*result) << names[i];
        EXPECT_EQ((*result)->pixelWidth(), 900) << names[i];
        if (i == 0)
            EXPECT_EQ(*result, photo);
        else
            EXPECT_GT(redPixels(*result), 1000) << names[i];
    }
    // Methods that read pixels stay silent for a photo without them; the
    // one-shot detector answers nothing.
    for (std::size_t i = 2; i < methods.size(); ++i)
        EXPECT_FALSE(runMethod(methods[i], pf::emptyImage(), 0.3).has_value()) << names[i];
    auto once = runMethod(methods[1], pf::emptyImage());
    ASSERT_TRUE(once.has_value());
    EXPECT_FALSE(*once);
}

TEST_F(CropDebugTest, APickerChangeDropsResultsOfTheOldMethod) {
    auto path = sandbox->root() / "desk.png";
    ASSERT_TRUE(croptest::pagePhoto(600, 800, {{{100, 120}, {500, 140}, {120, 650}, {480, 670}}})->writePNG(path));
    auto screen = std::make_shared<DXCropDebugViewController>();
    window->setRootViewController(std::make_shared<pf::NavigationController>(screen));
    driver.settle();
    EXPECT_EQ(screen->leftFilterIndex(), 3);
    EXPECT_EQ(screen->rightFilterIndex(), 4);
    screen->setPaths({path.string()});
    driver.settle();  // the row loads with the default methods
    // Before those results arrive, the left column becomes the photo.
    screen->leftPickerView()->selectRow(0);
    screen->pickerViewDidSelectRow(*screen->leftPickerView(), 0);
    ASSERT_TRUE(modeltest::runUntil([&] {
        driver.settle();
        return screen->deliveredCount() >= 2;
    }));
    modeltest::settle();
    driver.run(1);
    EXPECT_EQ(screen->deliveredCount(), 2);
    auto cell = std::dynamic_pointer_cast<DXImageDebugCollectionViewCell>(screen->collectionView()->cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(redPixels(cell->first()->image()), 0);
    EXPECT_GT(redPixels(cell->second()->image()), 1000);

    // Reload clears the rows and starts a new generation.
    long generation = screen->current();
    screen->reloadList();
    EXPECT_EQ(screen->current(), generation + 1);
    EXPECT_TRUE(screen->list().empty());
}

}  // namespace
