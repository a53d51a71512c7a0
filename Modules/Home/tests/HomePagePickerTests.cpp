/*
 * Checks the page picker on its own, without a tool around it: row labels, thumbnails, limits,
 * preselection and the back button. The tests hand it documents and limits, tap rows and read the
 * result from the collection view's selection, the title of the next button and the list of chosen
 * pages. Limits and titles come from the picker's config, which has to be set before the view is
 * shown. An index path stands for a page throughout: the section is the document's place among
 * those handed in, the item is the page, both from zero.
 */
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Modules/Home/tests/PickerTestSupport.h"

using namespace hometest;

namespace {

class PagePickerTest : public PickerTest {
protected:
    // Shows a page picker over `documents` of the library, pushed on the home.
    std::shared_ptr<DXFolderImagePickerViewController> push(const std::vector<std::string>& documents,
                                                              DXFolderImagePickerViewController::Config config,
                                                              std::vector<pf::IndexPath> selected = {}) {
        auto picker = std::make_shared<DXFolderImagePickerViewController>();
        picker->config = config;
        std::vector<DXImageFolderAggPtr> folders;
        for (const auto& name : documents) folders.push_back(documentNamed(name));
        // The documents and the selection are handed over before the push, so the picker gets them
        // while its view isn't loaded and has to keep the selection until then.
        picker->setFolders(folders, selected);
        navigation->pushViewController(picker, false);
        settle();
        return picker;
    }
    // A row out of view has no cell, so the row is scrolled in first. The fallback text makes a
    // missing cell readable in the failure message instead of ending in a null pointer.
    std::string rowText(DXFolderImagePickerViewController& picker, pf::IndexPath path) {
        picker.collectionView->scrollToItem(path, pf::ScrollPosition::CenteredVertically);
        auto cell = std::dynamic_pointer_cast<DXFolderImagePickerCollectionViewCell>(picker.collectionView->cellForItem(path));
        return cell ? cell->indexLabel->text() : "<no cell>";
    }
    long selectedCount(DXFolderImagePickerViewController& picker) {
        return long(picker.collectionView->indexPathsForSelectedItems().size());
    }
};

TEST_F(PagePickerTest, RowsNumberPagesByDocumentOnlyWhenThereAreSeveral) {
    auto names = showHome({.documents = 3, .pagesPerDocument = 3});
    auto one = push({names[0]}, {});
    EXPECT_EQ(one->collectionView->numberOfSections(), 1);
    EXPECT_EQ(rowText(*one, {0, 0}), "1");
    EXPECT_EQ(rowText(*one, {0, 2}), "3");
    navigation->popViewControllerAnimated(false);
    // The first number is the document's place in this picker and not in the library: the third
    // document of the library is shown as "2-1" to "2-3" here. With a single document the number
    // would say nothing, so it is left out.
    auto two = push({names[0], names[2]}, {});
    EXPECT_EQ(rowText(*two, {0, 1}), "1-2");
    EXPECT_EQ(rowText(*two, {1, 0}), "2-1");
    EXPECT_EQ(rowText(*two, {1, 2}), "2-3");
    // Each row is as wide as the screen and 96 points high.
    EXPECT_DOUBLE_EQ(two->collectionView->frameForItem({1, 0})->height(), 96);
    EXPECT_DOUBLE_EQ(two->collectionView->frameForItem({1, 0})->width(), DXUIDesign::size().width);
    EXPECT_EQ(two->navigationItem().titleView->subviews().size(), 1u);
}

TEST_F(PagePickerTest, AReusedRowShowsOnlyItsLatestThumbnail) {
    auto names = showHome({.documents = 2, .pagesPerDocument = 2});
    auto first = documentNamed(names[0]), second = documentNamed(names[1]);
    auto cell = std::make_shared<DXFolderImagePickerCollectionViewCell>();
    // Two requests in flight: only the second may land, whatever order they answer in.
    cell->configure(first, 0, 0, false);
    cell->configure(second, 1, 1, false);
    settle();
    ASSERT_TRUE(cell->pageImageView->image());
    // The thumbnails are read again from disk for comparison. The shown image must equal the
    // expected one to the pixel, and it must also differ from the stale one; without that second
    // check, two identical sample pages would let the test pass with the wrong picture.
    auto expected = second->thumbImageWithIndex(1), stale = first->thumbImageWithIndex(0);
    ASSERT_TRUE(expected && stale);
    const cv::Mat shown = cell->pageImageView->image()->uprightBGRA();
    EXPECT_EQ(cv::norm(shown, expected->uprightBGRA(), cv::NORM_INF), 0);
    EXPECT_GT(cv::norm(shown, stale->uprightBGRA(), cv::NORM_INF), 0);
    EXPECT_EQ(cell->indexLabel->text(), "2-2");
    EXPECT_EQ(cell->count, 1);

    // A page without a thumbnail file shows nothing, and the row still selects.
    std::filesystem::remove(second->thumbImagePath(*second->nameWithIndex(0)));
    cell->configure(second, 0, 1, false);
    settle();
    EXPECT_FALSE(cell->pageImageView->image());
}

// The three documents have 15 pages against a maximum of 10. The taps add up as 1, 2, then 5 more
// from the middle document and 3 more from the last, which makes exactly 10. The next button opens
// at 2 and stays closed at 1.
TEST_F(PagePickerTest, MaximumRefusesOneMorePageAndMinimumGatesTheDoneButton) {
    auto names = showHome({.documents = 3, .pagesPerDocument = 5});
    auto picker = push(names, {.maximum = 10, .minimum = 2, .doneTitle = "Merge", .pageTitle = "Select Pages"});
    EXPECT_EQ(nextTitle(*picker), "Merge");
    EXPECT_FALSE(nextEnabled(*picker));
    tapRow(*picker->collectionView, {0, 3});
    EXPECT_EQ(nextTitle(*picker), "Merge(1)");
    EXPECT_FALSE(nextEnabled(*picker));
    tapRow(*picker->collectionView, {2, 4});
    EXPECT_EQ(nextTitle(*picker), "Merge(2)");
    EXPECT_TRUE(nextEnabled(*picker));
    for (long i = 0; i < 5; ++i) tapRow(*picker->collectionView, {1, i});
    for (long i = 0; i < 3; ++i) tapRow(*picker->collectionView, {2, i});
    ASSERT_EQ(selectedCount(*picker), 10);
    EXPECT_FALSE(alertText());

    // The eleventh tap must change nothing but raise the alert: the count stays at 10 and the
    // refused row isn't left looking chosen.
    tapRow(*picker->collectionView, {0, 0});
    ASSERT_TRUE(alertText());
    EXPECT_EQ(*alertText(), "Up to 10 pages");
    EXPECT_EQ(selectedCount(*picker), 10);
    EXPECT_FALSE(picker->collectionView->cellForItem({0, 0})->isSelected());
    closeAlert();

    // At the limit a chosen page can still be let go, and another taken.
    tapRow(*picker->collectionView, {1, 2});
    EXPECT_EQ(selectedCount(*picker), 9);
    EXPECT_EQ(nextTitle(*picker), "Merge(9)");
    tapRow(*picker->collectionView, {0, 0});
    EXPECT_EQ(selectedCount(*picker), 10);
    EXPECT_FALSE(alertText());
    auto cell = std::dynamic_pointer_cast<DXFolderImagePickerCollectionViewCell>(picker->collectionView->cellForItem({0, 0}));
    EXPECT_EQ(cell->iconImageView->image(), pf::Image::named(DXFolderImagePickerCollectionViewCell::kSelectedImageName));
}

TEST_F(PagePickerTest, SelectionHandedInBeforeOrAfterLoadingShowsAndCounts) {
    auto names = showHome({.documents = 2, .pagesPerDocument = 3});
    // Before the view loads; paths outside the documents are skipped.
    auto picker = push(names, {.doneTitle = "Extract"}, {{0, 1}, {1, 2}, {1, 3}, {2, 0}, {-1, 0}});
    EXPECT_EQ(selectedCount(*picker), 2);
    EXPECT_EQ(nextTitle(*picker), "Extract(2)");
    EXPECT_TRUE(picker->selectedBeforeLoaded.empty());
    EXPECT_TRUE(picker->collectionView->cellForItem({0, 1})->isSelected());
    // After loading: applied at once, replacing the list.
    picker->setFolders({documentNamed(names[1])}, {{0, 0}});
    EXPECT_EQ(selectedCount(*picker), 1);
    EXPECT_EQ(nextTitle(*picker), "Extract(1)");
    EXPECT_EQ(rowText(*picker, {0, 2}), "3");
}

// The taps come as document 2, then document 0 with page 4 before page 0. The result is sorted by
// document and then by page, and document 1, where nothing was chosen, is left out and not
// returned with an empty list.
TEST_F(PagePickerTest, SelectedPagesFollowTheDocumentOrderWithPagesAscending) {
    auto names = showHome({.documents = 3, .pagesPerDocument = 6});
    auto picker = push(names, {});
    EXPECT_TRUE(picker->selectedPages().empty());
    tapRow(*picker->collectionView, {2, 1});
    tapRow(*picker->collectionView, {0, 4});
    tapRow(*picker->collectionView, {0, 0});
    auto pages = picker->selectedPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].first->name(), names[0]);
    EXPECT_EQ(pages[0].second, (std::vector<long>{0, 4}));
    EXPECT_EQ(pages[1].first->name(), names[2]);
    EXPECT_EQ(pages[1].second, (std::vector<long>{1}));
}

TEST_F(PagePickerTest, BackGoesBackByItselfOnlyWithoutAHandler) {
    auto names = showHome({.documents = 1, .pagesPerDocument = 2});
    // Pushed, no handler: popped.
    auto picker = push(names, {});
    ASSERT_TRUE(driver.tap(picker->navigationItem().leftBarButtonItem->customView.get()));
    settle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // A bound handler alone decides; it stays.
    picker = push(names, {});
    int backs = 0, nexts = 0;
    // The handlers take over completely: with one bound, the picker only fires its event and
    // leaves the navigation to the handler, so the stack still holds 2 controllers. The counters
    // are captured by reference and must outlive any event the picker can fire.
    picker->backEvent->bindBlock(home, [&](DXHomeViewController&) { ++backs; return EventVoid{}; });
    picker->nextEvent->bindBlock(home, [&](DXHomeViewController&) { ++nexts; return EventVoid{}; });
    picker->onBackItemClick();
    picker->onNextItemClick();
    settle();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    navigation->popViewControllerAnimated(false);
    settle();

    // The first controller of a presented stack, no handler: the stack is dismissed.
    auto root = std::make_shared<DXFolderImagePickerViewController>();
    // As the first controller of its stack the picker has nothing to pop back to. Going back
    // therefore has to dismiss the whole presented stack, or the user would be stuck on it.
    root->setFolders({documentNamed(names[0])}, {});
    auto modal = std::make_shared<DXBaseNavigationController>(root);
    home->presentViewController(modal, false);
    settle();
    ASSERT_EQ(navigation->presentedViewController(), modal);
    root->onBackItemClick();
    settle();
    EXPECT_FALSE(navigation->presentedViewController());
}

}  // namespace
