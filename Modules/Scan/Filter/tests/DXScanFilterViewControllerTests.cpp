// The filter-choice screen: its preview cache, the render window, the page
// and strip views, and the screen driven on a real document (apply-to-all
// saving every page, cached previews served without rendering again).

#include "Modules/Scan/Crop/tests/CropTestSupport.h"
#include "Modules/Scan/Filter/DXScanFilterViewController.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <gtest/gtest.h>

namespace {

// cv::Mat takes rows before columns, so the height goes first. The grey level only varies the
// pixels; the cache tests below tell previews apart by comparing image pointers.
pf::ImagePtr solid(int w, int h, int grey = 128) { return pf::Image::fromMat(cv::Mat(h, w, CV_8UC4, cv::Scalar(grey, grey, grey, 255))); }

// The stored position is compared with the current one. Storing 6 while on page 2 is a move
// forward, so position 0 goes; storing 6 while on 6, or 5 while on 7, drops position 4 from the
// high end. Equality therefore counts with the backward side.
TEST(DXScanFilterPreviewCacheTest, EvictsOnTheSideAwayFromTheStoredPage) {
    struct Case {
        const char* name;
        long current, stored;
        long evicted;  // position that leaves a full cache of 0..4
    };
    const Case cases[] = {
        {"after the current page evicts the lowest", 2, 6, 0},
        {"the current page evicts the highest", 6, 6, 4},
        {"before the current page evicts the highest", 7, 5, 4},
    };
    for (const auto& c : cases) {
        DXScanFilterPreviewCache cache(5);
        // Fills the cache exactly to its limit with positions 0 to 4 under filter 1, so the next
        // new position has to push one out.
        for (long q = 0; q < 5; ++q) cache.storePreview(solid(4, 4), q, 1, 0);
        // Position 5 is not in the cache for the third case: use 5 only
        // when nothing stored it yet.
        auto image = solid(4, 4, 10);
        // Filter 3 differs from the preloaded filter 1, so the two lookups below cannot confuse
        // the new preview with an old one.
        cache.storePreview(image, c.stored, 3, c.current);
        EXPECT_EQ(cache.size(), 5u) << c.name;
        EXPECT_EQ(cache.lookup(1, c.evicted), nullptr) << c.name;
        EXPECT_EQ(cache.lookup(3, c.stored), image) << c.name;
    }
}

// A position holds one preview at a time. Storing the same position and filter again leaves the
// first image in place, while another filter for that position removes the old entry, even though
// the limit of 7 is far from reached.
TEST(DXScanFilterPreviewCacheTest, SameKeyKeepsFirstImageAndNewFilterReplacesOld) {
    DXScanFilterPreviewCache cache(7);
    auto first = solid(4, 4, 1), second = solid(4, 4, 2), other = solid(4, 4, 3);
    cache.storePreview(first, 2, 4, 0);
    cache.storePreview(second, 2, 4, 0);
    EXPECT_EQ(cache.lookup(4, 2), first);
    cache.storePreview(other, 2, 6, 0);
    EXPECT_EQ(cache.lookup(4, 2), nullptr);
    EXPECT_EQ(cache.lookup(6, 2), other);
    EXPECT_EQ(cache.size(), 1u);
    ASSERT_EQ(cache.keys().size(), 1u);
    // The key text carries both filter and position, and the key list must shrink together with
    // the image map, or evictions would work from stale entries.
    EXPECT_EQ(cache.keys()[0].second, "scan_filter_image_cache_key_filter6_index2");
}

// The window start is clamped at 0 but its end is simply cut off at the page count. With current
// 9, count 10 and limit 7 the start is 9 - 3 = 6, which leaves four pages, 6 to 9, not seven. With
// current 1 the start would be -2 and becomes 0.
TEST(DXScanFilterViewControllerTest, PreviewWindowStartsAtTheFirstPageAndIsNotShiftedBackAtTheEnd) {
    struct Case {
        long current, count, limit;
        std::vector<long> window;
    };
    const Case cases[] = {
        {0, 10, 7, {0, 1, 2, 3, 4, 5, 6}},
        {9, 10, 7, {6, 7, 8, 9}},
        {5, 10, 5, {3, 4, 5, 6, 7}},
        {1, 3, 7, {0, 1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DXScanFilterViewController::previewWindow(c.current, c.count, c.limit), c.window) << c.current;
}

TEST(DXScanFilterCellTest, FitsTheImageToTheLimitingSide) {
    struct Case {
        int iw, ih;
        pf::Size expected;
    };
    // The smaller of the two side ratios sets the scale. In a 200x300 box, 400x100 scales by
    // min(0.5, 3) = 0.5 to 200x50, and 100x400 by min(2, 0.75) = 0.75 to 75x300.
    const Case cases[] = {{400, 100, {200, 50}}, {100, 400, {75, 300}}, {200, 300, {200, 300}}};
    for (const auto& c : cases) {
        DXScanFilterCell cell;
        cell.image = solid(c.iw, c.ih);
        cell.fitContent({200, 300});
        EXPECT_EQ(cell.contentSize(), c.expected) << c.iw << "x" << c.ih;
    }
}

// Without content the completion callback is dropped, not called early, so callers must not hang
// required work on it.
TEST(DXScanFilterCellTest, RevealOnAnEmptyContentHidesTheLineAndNeverCompletes) {
    auto cell = std::make_shared<DXScanFilterCell>();
    bool completed = false;
    cell->startScanAnimation([&] { completed = true; });
    EXPECT_FALSE(cell->isAnimating);
    EXPECT_TRUE(cell->lineImageView()->isHidden());
    EXPECT_FALSE(completed);
}

TEST(DXScanFilterViewFlowLayoutTest, SnapsOnePageAndReportsEveryDecision) {
    struct Recorder : DXScanFilterIndexChangeDelegate {
        std::vector<long> seen;
        void indexChanged(long index) override { seen.push_back(index); }
    };
    auto layout = std::make_shared<DXScanFilterViewFlowLayout>();
    // Item width 100 plus spacing 20 makes a page step of 120, which is where the expected offsets
    // 0, 120 and 240 come from.
    layout->itemSize = {100, 100};
    layout->minimumInteritemSpacing = 20;
    auto cv = std::make_shared<pf::CollectionView>(pf::Rect{0, 0, 140, 100}, layout);
    struct Three : pf::CollectionViewDataSource {
        long numberOfItems(pf::CollectionView&, long) override { return 3; }
        pf::CollectionViewCellPtr cellForItem(pf::CollectionView&, pf::IndexPath) override {
            return std::make_shared<pf::CollectionViewCell>();
        }
    };
    auto source = std::make_shared<Three>();
    cv->setDataSource(source);
    cv->layoutIfNeeded();
    auto recorder = std::make_shared<Recorder>();
    layout->delegate = recorder;
    // The steps share one layout, so each starts from the index the previous one left, and their
    // order matters. A velocity of 5.0 still moves a single page, 0.2 is too slow to move, and
    // moves past page 2 or page 0 stay where they are.
    const struct { double velocity; long index; double x; } steps[] = {
        {2.0, 1, 120}, {5.0, 2, 240}, {5.0, 2, 240}, {0.2, 2, 240}, {-0.5, 1, 120}, {-3, 0, 0}, {-3, 0, 0}};
    for (const auto& s : steps) {
        // The proposed x of 999 must have no effect on the result, while the y of 7 has to come
        // back unchanged.
        auto offset = layout->targetContentOffsetForProposedContentOffset({999, 7}, {s.velocity, 0});
        EXPECT_EQ(layout->currentIndex, s.index) << s.velocity;
        EXPECT_EQ(offset.x, s.x);
        EXPECT_EQ(offset.y, 7);
    }
    // The delegate hears about all seven decisions, including the three that leave the index as it
    // was, so a listener must cope with repeated values.
    EXPECT_EQ(recorder->seen.size(), std::size(steps));
}

TEST(DXScanFilterItemCellTest, SelectionShowsTheFrame) {
    DXScanFilterItemCell cell;
    cell.configure(DXFilterItemViewData("Colour", nullptr, nullptr, 3), solid(8, 8));
    EXPECT_EQ(cell.nameLabel()->text(), "Colour");
    cell.setSelected(true);
    EXPECT_FALSE(cell.selectedCoverView()->isHidden());
    cell.setSelected(false);
    EXPECT_TRUE(cell.selectedCoverView()->isHidden());
}

struct FlowRecorder : DXScanFilterViewControllerDelegate {
    int finished = 0;
    void onScanFlowFinished() override { ++finished; }
};

class FilterScreenTest : public croptest::CropScreenTest {
protected:
    // The switch is static state that outlives a test. Resetting it here keeps a test that stopped
    // early from sending later crop tests into the filter step.
    void TearDown() override {
        DXScanCropViewController::filterStepEnabled() = false;
        croptest::CropScreenTest::TearDown();
    }
    // Pages must be in the document before this call, since the screen is built on it. The
    // delegate is set before the push, and the helper returns once the first preview pass is over.
    void showFilter(long initialCount = 0) {
        first = std::make_shared<pf::ViewController>();
        nav = std::make_shared<DXBaseNavigationController>(first);
        window->setRootViewController(nav);
        filter = std::make_shared<DXScanFilterViewController>(doc, initialCount);
        filter->jumpDelegate = flow;
        nav->pushViewController(filter, false);
        driver.settle();
        ASSERT_TRUE(waitForPass());
    }
    // The finished flag alone is not enough, because single-page renders may still be showing
    // their indicator. If the flag wait fails, the second wait is skipped.
    bool waitForPass() {
        return modeltest::runUntil([&] { return filter->isUpdateFinished(); }) && waitForLoadingToEnd();
    }
    // Page renders run on real background threads; the indicator goes once
    // the last of them has been delivered.
    bool waitForLoadingToEnd() {
        // Each poll first lets the interface run, then looks for a remaining loading view; the
        // result is kept so that the final settle happens on a timeout too.
        bool ok = modeltest::runUntil([&] {
            driver.run(0.3);
            return driver.findAll([](pf::View& v) { return v.className() == "DXTLoadingView"; }).empty();
        });
        driver.settle();
        return ok;
    }
    // Filters are identified by type, but the strip is addressed by position, so tests translate
    // here. A type that is not offered gives -1, which must not be used as an item index.
    long stripIndexOf(long type) const {
        const auto& items = filter->filterItems();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].first.type == type) return long(i);
        return -1;
    }
    std::shared_ptr<DXScanFilterViewController> filter;
    // The screen holds its delegate through a weak pointer, so the fixture has to own the recorder
    // or the callback would be lost.
    std::shared_ptr<FlowRecorder> flow = std::make_shared<FlowRecorder>();
};

TEST_F(FilterScreenTest, ApplyToAllSavesEveryPageWithTheChosenFilter) {
    addPages(3);
    long chosen = 4;
    showFilter();
    ASSERT_GE(stripIndexOf(chosen), 0);
    EXPECT_FALSE(filter->applyButton()->isHidden());
    // A filter chosen for one page before the mode goes on is overridden.
    filter->didSelectItem(*filter->thumbCollectionView(), {0, stripIndexOf(2)});
    ASSERT_TRUE(waitForLoadingToEnd());
    // The first visit shows the tip once; choosing a filter hides it with
    // its backdrop, so the controls underneath take taps again.
    ASSERT_TRUE(filter->tipView());
    EXPECT_TRUE(DXKVPool::shared().boolForKey(DXScanFilterViewController::kTipShownKey, false));
    EXPECT_TRUE(filter->tipView()->backView()->isHidden());
    ASSERT_TRUE(driver.tap(filter->applyButton().get()));
    ASSERT_TRUE(filter->isApplyAll());
    ASSERT_TRUE(waitForPass());
    filter->didSelectItem(*filter->thumbCollectionView(), {0, stripIndexOf(chosen)});
    // Page 0 was given filter 2 earlier, and the mode now replaces it along with the other two.
    EXPECT_EQ(filter->selectedFilters(), (std::vector<long>{chosen, chosen, chosen}));
    ASSERT_TRUE(waitForPass());
    ASSERT_TRUE(driver.tap(filter->nextButton().get()));
    ASSERT_TRUE(modeltest::runUntil([&] { return flow->finished == 1; }));
    modeltest::settle();
    // Checks the document itself and not the screen: each page record must hold the chosen filter,
    // and a composed image must exist for it.
    for (long i = 0; i < 3; ++i) {
        auto info = doc->imageModifiedInfoWithIndex(i);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->filterType(), chosen) << i;
        EXPECT_TRUE(pf::hasBitmap(doc->composeImageWithIndex(i, false))) << i;
    }
    expectOneEvent("dx_1_4_filter_done", {{"style", pf::Value(std::to_string(chosen))}, {"applyall", pf::Value(std::string("1"))}});
}

TEST_F(FilterScreenTest, CachedPreviewsServeRepeatedCellsWithoutRendering) {
    addPages(3);
    // The counter is static and shared by all screens in the process, so the test works with
    // differences, not absolute values.
    long before = DXScanFilterViewController::renderCount();
    showFilter();
    long afterFirstPass = DXScanFilterViewController::renderCount();
    EXPECT_EQ(afterFirstPass - before, 3);  // every page of a short document, once
    EXPECT_EQ(filter->previewCache().size(), 3u);

    // Cells asked again, the current page re-rendered, moving away and back:
    // everything comes from the cache.
    filter->collectionView()->reloadData();
    filter->renderPage(0, true);
    filter->moveToPage(1, true);
    ASSERT_TRUE(waitForPass());
    filter->moveToPage(0, true);
    ASSERT_TRUE(waitForPass());
    EXPECT_EQ(DXScanFilterViewController::renderCount(), afterFirstPass);
    auto cell = std::dynamic_pointer_cast<DXScanFilterCell>(filter->collectionView()->cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    // The cell must show the very image object held in the cache for page 0, which a fresh render
    // would not give.
    EXPECT_EQ(cell->contenImageView()->image(), filter->previewCache().lookup(filter->selectedFilters()[0], 0));

    // A new filter for the current page renders that page once.
    long other = filter->filterItems().back().first.type == filter->selectedFilters()[0]
                     ? filter->filterItems().front().first.type
                     : filter->filterItems().back().first.type;
    filter->didSelectItem(*filter->thumbCollectionView(), {0, stripIndexOf(other)});
    ASSERT_TRUE(modeltest::runUntil([&] { return DXScanFilterViewController::renderCount() == afterFirstPass + 1; }));
    ASSERT_TRUE(waitForLoadingToEnd());
}

TEST_F(FilterScreenTest, OnePageScanHidesApplyAndArrows) {
    addPages(1);
    showFilter();
    EXPECT_TRUE(filter->applyButton()->isHidden());
    EXPECT_TRUE(filter->checkLeft()->isHidden());
    EXPECT_TRUE(filter->checkRight()->isHidden());
    EXPECT_EQ(filter->indexLabel()->text(), "1/1");
}

TEST_F(FilterScreenTest, NoPageBeyondTheInitialCountSavesNothingAndStays) {
    addPages(2);
    showFilter(2);
    // Both pages fall within the initial count, yet the list still holds one entry, filter 1, so
    // its length is not a count of pages to save.
    EXPECT_EQ(filter->selectedFilters(), std::vector<long>{1});
    ASSERT_TRUE(driver.tap(filter->nextButton().get()));
    // The save job reads page records through the main queue: serve it
    // until its indicator goes.
    ASSERT_TRUE(waitForLoadingToEnd());
    modeltest::settle();
    EXPECT_EQ(flow->finished, 0);
    EXPECT_EQ(nav->topViewController(), filter);
}

}  // namespace

namespace {

// The crop screen opens the filter step only when it is switched on, and
// the flow's end still reaches the crop screen's delegate.
TEST_F(FilterScreenTest, CropDoneOpensTheFilterStepWhenSwitchedOn) {
    addPages(2);
    DXScanCropViewController::filterStepEnabled() = true;
    showCrop(2);
    ASSERT_TRUE(tapBottom(DXScanCropViewController::Done));
    ASSERT_TRUE(modeltest::runUntil([&] { return nav->topViewController() != crop; }));
    // The switch has done its work once the filter screen is open, so it is turned off before any
    // check below can end the test.
    DXScanCropViewController::filterStepEnabled() = false;
    filter = std::dynamic_pointer_cast<DXScanFilterViewController>(nav->topViewController());
    ASSERT_TRUE(filter);
    // With the filter step in between, finishing the crop must not report the end of the flow; the
    // crop delegate hears it after Next on the filter screen.
    EXPECT_EQ(recorder->finished, 0);
    ASSERT_TRUE(waitForPass());
    ASSERT_TRUE(driver.tap(filter->nextButton().get()));
    ASSERT_TRUE(modeltest::runUntil([&] { return recorder->finished == 1; }));
    // The delegate call and the change of screen are awaited separately, since the first does not
    // prove the second has happened.
    ASSERT_TRUE(modeltest::runUntil([&] { return nav->topViewController() != filter; }));
    EXPECT_EQ(nav->topViewController()->title(), doc->name());
}

}  // namespace
