// The crop page cell: the reduced display image and its scale, corners in
// original-image coordinates, stale loads, magnetic points per page, and
// the pager's paging rule.

#include "Modules/Scan/Crop/tests/CropTestSupport.h"

#include "Modules/Scan/Crop/DXScanCropCollectionView.h"

#include <gtest/gtest.h>

namespace {

using croptest::CropScreenTest;

// Pages are added to the document before a cell is given a model, and the cell joins the root view
// so that a drag made in window coordinates can reach its editor.
class CropCellTest : public CropScreenTest {
protected:
    std::shared_ptr<DXScanCropCell> makeCell() {
        auto cell = std::make_shared<DXScanCropCell>(pf::Rect{0, 0, 318, 562});
        root->view()->addSubview(cell);
        cell->layoutTree();
        return cell;
    }
};

TEST_F(CropCellTest, WideOriginalIsShownAtTheScreensPixelWidthAndCornersComeBackInOriginalPixels) {
    // Corners run row by row: top left, top right, bottom left, bottom right.
    const croptest::Corners corners{{{400, 300}, {3600, 350}, {450, 2700}, {3500, 2650}}};
    ASSERT_TRUE(croptest::addPage(doc, croptest::pagePhoto(4032, 3024, corners), croptest::recordWithCorners(corners)));
    auto cell = makeCell();
    auto entry = std::make_shared<DXScanCropCellModel>(doc, 0);
    cell->setCellModel(entry, 0, doc);
    cell->setShowCropView(true);
    ASSERT_TRUE(modeltest::runUntil([&] { return cell->zoomableView()->image() != nullptr; }));
    EXPECT_EQ(cell->zoomableView()->image()->pixelWidth(), 1170);  // 390 pt at scale 3
    // 1170 / 4032 is about 0.290, the factor from original pixels to pixels of the reduced image.
    EXPECT_NEAR(cell->scale(), 1170.0 / 4032, 1e-3);

    auto editor = cell->cropView();
    pf::Point tl = editor->topLeft();
    // scalePoint turns an editor point into original pixels, and convertPoint goes the other way.
    EXPECT_NEAR(cell->scalePoint(tl).x, 400, 0.01);
    // Drag the top-left corner 10 pt right and 10 pt down.
    driver.drag(editor->convertPointTo(tl, nullptr), editor->convertPointTo(tl + pf::Point{10, 10}, nullptr));
    pf::Point written = entry->info->topLeft();
    // Original pixels per editor point. Were the editor 318 points wide, this would be about 12.7,
    // so the 10 point drag would move the record by about 127 pixels.
    double perPoint = 4032.0 / editor->bounds().width();
    EXPECT_NEAR(written.x, 400 + 10 * perPoint, 1);
    EXPECT_NEAR(written.y, 300 + 10 * perPoint, 1);

    // A corner dragged off the image is written back on its edge.
    pf::Point br = editor->bottomRight();
    driver.drag(editor->convertPointTo(br, nullptr), editor->convertPointTo(br + pf::Point{200, 200}, nullptr));
    EXPECT_LE(entry->info->bottomRight().x, 4032);
    EXPECT_LE(entry->info->bottomRight().y, 3024);
    // The corner started at x 3500, so the lower bound shows that it went to the edge rather than
    // being left where it was.
    EXPECT_GT(entry->info->bottomRight().x, 4000);
}

TEST_F(CropCellTest, ReusedCellIgnoresTheLateLoadOfItsEarlierPage) {
    addPages(1, {235, 235, 235, 255});
    addPages(1, {40, 40, 220, 255});
    auto cell = makeCell();
    cell->setCellModel(std::make_shared<DXScanCropCellModel>(doc, 0), 0, doc);
    auto second = std::make_shared<DXScanCropCellModel>(doc, 1);
    // The model changes with no turn of the loop in between, so the first page's load is still to
    // be delivered when the cell moves on.
    cell->setCellModel(second, 1, doc);
    ASSERT_TRUE(modeltest::runUntil([&] { return cell->zoomableView()->image() != nullptr; }));
    modeltest::settle();
    driver.run(0.1);  // virtual time moves on only once background loads have ended
    cv::Scalar mean = cv::mean(cell->zoomableView()->image()->uprightBGRA());
    // Channels are in BGRA order, so index 2 is red and index 0 is blue. The grey page of position
    // 0 has them equal on its paper and would not reach the margin.
    EXPECT_GT(mean[2], mean[0] + 40);  // the red page of position 1
    EXPECT_EQ(cell->cellModel(), second);
}

TEST_F(CropCellTest, MagneticPointsBelongToThePageShown) {
    const croptest::Corners a{{{100, 100}, {1100, 120}, {120, 1500}, {1080, 1480}}};
    const croptest::Corners b{{{300, 400}, {900, 420}, {320, 1200}, {880, 1180}}};
    ASSERT_TRUE(croptest::addPage(doc, croptest::pagePhoto(1200, 1600, a), croptest::recordWithCorners(a)));
    ASSERT_TRUE(croptest::addPage(doc, croptest::pagePhoto(1200, 1600, b), croptest::recordWithCorners(b)));
    auto cell = makeCell();
    cell->setCellModel(std::make_shared<DXScanCropCellModel>(doc, 0), 0, doc);
    ASSERT_TRUE(modeltest::runUntil([&] { return cell->zoomableView()->image() != nullptr; }));
    // Kept to tell the two pages' images apart, as a wait for a non-null image could end on the
    // first page's.
    auto firstImage = cell->zoomableView()->image();
    // The same cell reused for the next page of the same document.
    cell->setCellModel(std::make_shared<DXScanCropCellModel>(doc, 1), 1, doc);
    ASSERT_TRUE(modeltest::runUntil([&] { return cell->zoomableView()->image() != firstImage; }));
    const auto& points = cell->cropView()->magneticPoints();
    ASSERT_GE(points.size(), 4u);
    // Both photos have the same size, so only the corners differ: the first page's points would
    // start from (100, 100) instead of (300, 400).
    pf::Point expected = cell->convertPoint(b[0]);
    EXPECT_NEAR(points[0].x, expected.x, 1e-6);
    EXPECT_NEAR(points[0].y, expected.y, 1e-6);
}

TEST_F(CropCellTest, PagingMovesOnePageAboveTheVelocityAndStaysInTheList) {
    auto layout = std::make_shared<DXScanCropViewLayout>();
    auto pager = pf::makeView<DXScanCropCollectionView>(pf::Rect{0, 0, 390, 600}, layout);
    struct Source : pf::CollectionViewDataSource {
        long numberOfItems(pf::CollectionView&, long) override { return 3; }
        pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath p) override {
            return cv.dequeueReusableCell("c", p);
        }
    };
    auto source = std::make_shared<Source>();
    // The data source dequeues under this identifier, so the class is registered before the source
    // is set and laid out.
    pager->registerClass<pf::CollectionViewCell>("c");
    pager->setDataSource(source);
    pager->layoutTree();
    long reported = -1;
    layout->indexChangedBack = [&](long p) { reported = p; };
    // One page step is the item width plus the 20 point gap.
    double page = layout->itemSize.width + 20;
    struct Case {
        double offset, velocity;
        long target;
    };
    // A velocity of 0.3 stays and 0.31 moves on. At rest, 0.6 of a page goes to the nearer page,
    // 1. The last two cases push past the first and the last page and are held at 0 and 2.
    const Case cases[] = {{0, 0.3, 0}, {0, 0.31, 1}, {page * 0.6, 0, 1}, {page, -0.5, 0}, {0, -1, 0}, {page * 2, 2, 2}};
    for (const auto& c : cases) {
        // The current and the proposed offset are made equal, so the target does not depend on
        // which of them the layout starts from.
        pager->setContentOffset({c.offset, 0});
        pf::Point target = layout->targetContentOffsetForProposedContentOffset({c.offset, 0}, {c.velocity, 0});
        EXPECT_EQ(reported, c.target) << c.offset << " " << c.velocity;
        EXPECT_DOUBLE_EQ(target.x, page * double(c.target));
    }
}

}  // namespace
