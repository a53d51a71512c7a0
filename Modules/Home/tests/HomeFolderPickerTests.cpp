/*
 * Exercises the screen on which a tool such as PDF merge lets the user choose documents. Each test
 * fills a sample library, presents the picker over the home screen with its own config, and taps
 * documents by name. A tap changes the picker's map of chosen documents, and the title and state
 * of the Next item follow from that map. Locked documents go through the PIN panel first, and the
 * picker remembers which ones have been unlocked.
 */
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Home/Picker/DXFolderPickerTitleCollectionReusableView.h"
#include "Modules/Home/Picker/DXFolderPickerViewController.h"
#include "Modules/Home/tests/PickerTestSupport.h"

using namespace hometest;

namespace {

// The helpers find documents by name, so tests do not depend on the section or row a document is
// sorted into.
class FolderPickerTest : public PickerTest {
protected:
    // The config is set before the picker is presented, so it is already in place when the screen
    // builds itself. The navigation controller around it supplies the bar that holds the title and
    // the Next item.
    std::shared_ptr<DXFolderPickerViewController> present(DXFolderPickerViewController::Config config) {
        auto picker = std::make_shared<DXFolderPickerViewController>();
        picker->config = config;
        home->presentViewController(std::make_shared<DXBaseNavigationController>(picker), false);
        settle();
        return picker;
    }
    std::vector<std::string> sectionItems(DXFolderPickerViewController& picker, long section) {
        std::vector<std::string> names;
        for (const auto& d : picker.list.at(section).list) names.push_back(d->name());
        return names;
    }
    std::string header(DXFolderPickerViewController& picker, long section) {
        if (auto f = picker.collectionView->frameForHeader(section)) picker.collectionView->setContentOffset({0, f->minY()});
        picker.collectionView->layoutIfNeeded();
        auto view = std::dynamic_pointer_cast<DXFolderPickerTitleCollectionReusableView>(
            picker.collectionView->supplementaryView(pf::kCollectionElementKindSectionHeader, {section, 0}));
        return view ? view->titleLabel->text() : "<none>";
    }
    // The first match wins. If the name is missing, the failure is recorded and a default path is
    // returned, so the calling test goes on but is already marked as failed.
    pf::IndexPath pathOf(DXFolderPickerViewController& picker, const std::string& name) {
        for (long s = 0; s < long(picker.list.size()); ++s)
            for (long i = 0; i < long(picker.list[s].list.size()); ++i)
                if (picker.list[s].list[i]->name() == name) return {s, i};
        ADD_FAILURE() << "no " << name;
        return {};
    }
    void tapDocument(DXFolderPickerViewController& picker, const std::string& name) {
        tapRow(*picker.collectionView, pathOf(picker, name));
    }
    // Null covers both a panel that was never created and one that is hidden, so callers can use
    // the result as a plain yes or no.
    std::shared_ptr<DXPreviewPasswordView> shownPanel(DXFolderPickerViewController& picker) {
        return picker.passwordView && !picker.passwordView->isHidden() ? picker.passwordView : nullptr;
    }
    // The panel receives one character at a time, as from a keypad. The driver then runs so that
    // the panel can act on the complete PIN.
    void type(const std::shared_ptr<DXPreviewPasswordView>& panel, const std::string& pin) {
        for (char c : pin) panel->insertText(std::string(1, c));
        driver.run(1);
    }
};

TEST_F(FolderPickerTest, SectionsAreTopLevelByNameDescendingThenEachFolderThatHoldsDocuments) {
    samplelib::Options o;
    o.documents = 7;
    o.folderEvery = 3;  // the third slot: a folder of two documents
    showHome(o);
    // This folder holds nothing, so it must not get a section of its own.
    auto empty = DXImageFolderArrayAgg::shared().createVirtualFolder();
    DXImageFolderArrayAgg::shared().saveVirtualFolderWithFolder(empty);
    settle();
    auto picker = present({.title = "PDF Merge", .minimum = 2});
    std::vector<std::string> top;
    std::vector<DXImageFolderVirtualPtr> folders;
    // The expected sections are worked out from the library itself: loose documents go into the
    // first one, and each folder with content follows in library order.
    for (const auto& item : DXImageFolderArrayAgg::shared().list) {
        if (auto d = std::dynamic_pointer_cast<DXImageFolderAgg>(item)) top.push_back(d->name());
        if (auto f = std::dynamic_pointer_cast<DXImageFolderVirtual>(item); f && !f->folders.empty()) folders.push_back(f);
    }
    // Sorting through reverse iterators puts the names in descending order.
    std::sort(top.rbegin(), top.rend());
    ASSERT_EQ(picker->list.size(), 1 + folders.size());
    EXPECT_EQ(sectionItems(*picker, 0), top);
    EXPECT_EQ(header(*picker, 0), "My Documents");
    for (std::size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(picker->list[i + 1].model, folders[i]);
        EXPECT_EQ(header(*picker, long(i + 1)), folders[i]->name());
        std::vector<std::string> stored;
        // Inside a folder the stored order is kept, without the sorting by name that the first
        // section has.
        for (const auto& d : folders[i]->folders) stored.push_back(d->name());
        EXPECT_EQ(sectionItems(*picker, long(i + 1)), stored);
    }
    EXPECT_EQ(picker->navigationItem().titleView->subviews().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<pf::Label>(picker->navigationItem().titleView->subviews()[0])->text(), "PDF Merge");

    // Turning the device: four columns from 600 points.
    picker->viewWillTransitionToSize({800, 390});
    // Each row has one gap of 16 more than it has columns, and a further 8 comes off the width.
    // Four columns at 800 give (800 - 8 - 80) / 4 = 178, and two at 390 give (390 - 8 - 48) / 2 =
    // 167.
    EXPECT_DOUBLE_EQ(picker->collectionView->collectionViewLayout()->itemSize.width, (800 - 8 - 16 * 5) / 4.0);
    picker->viewWillTransitionToSize({390, 800});
    EXPECT_DOUBLE_EQ(picker->collectionView->collectionViewLayout()->itemSize.width, (390 - 8 - 16 * 3) / 2.0);
}

// The first section stays even when there is nothing to put in it, while an empty folder gets
// none.
TEST_F(FolderPickerTest, AnEmptyLibraryStillShowsMyDocuments) {
    showHome({.documents = 0});
    auto picker = present({});
    ASSERT_EQ(picker->list.size(), 1u);
    EXPECT_TRUE(picker->list[0].list.empty());
    EXPECT_EQ(header(*picker, 0), "My Documents");
}

// A maximum of 0 sets no upper limit, as the third choice shows. Next is enabled from the minimum
// of 2 and shows the count in brackets, which disappears when nothing is chosen.
TEST_F(FolderPickerTest, MergeChoiceCountsInTheNextItemAndKeepsTheOrderOfChoice) {
    auto names = showHome({.documents = 4, .pagesPerDocument = 1});
    auto picker = present({.title = "PDF Merge", .maximum = 0, .minimum = 2});
    int fired = 0;
    picker->nextEvent->bindBlock(home, [&](DXHomeViewController&) { ++fired; return EventVoid{}; });
    struct Step { const char* document; const char* title; bool enabled; };
    // Scan 1001 is chosen first, dropped by a second tap and chosen again at the end. It loses its
    // first place that way, so the final order is Scan 1003, Scan 1000, Scan 1001.
    const Step steps[] = {{nullptr, "Next", false},          {"Scan 1001", "Next(1)", false}, {"Scan 1003", "Next(2)", true},
                          {"Scan 1001", "Next(1)", false},   {"Scan 1000", "Next(2)", true},  {"Scan 1001", "Next(3)", true}};
    for (const auto& s : steps) {
        if (s.document) tapDocument(*picker, s.document);
        EXPECT_EQ(nextTitle(*picker), s.title) << (s.document ? s.document : "start");
        EXPECT_EQ(nextEnabled(*picker), s.enabled) << (s.document ? s.document : "start");
    }
    // Taps alone never fire the event when several documents may be chosen. That takes the Next
    // item.
    EXPECT_EQ(fired, 0);
    std::vector<std::string> order;
    for (const auto& d : picker->chosenDocuments()) order.push_back(d->name());
    EXPECT_EQ(order, (std::vector<std::string>{"Scan 1003", "Scan 1000", "Scan 1001"}));
    // The cells' marks follow the choice; the grid itself keeps no selection.
    auto cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(
        picker->collectionView->cellForItem(pathOf(*picker, "Scan 1002")));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->selectState, SelectStatus::unselect);
    cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(
        picker->collectionView->cellForItem(pathOf(*picker, "Scan 1003")));
    EXPECT_EQ(cell->selectState, SelectStatus::selected);
    EXPECT_TRUE(picker->collectionView->indexPathsForSelectedItems().empty());
    picker->onNextItemClick();
    EXPECT_EQ(fired, 1);
}

// With room for only one document there is nothing to confirm, so the tap itself fires the event.
// The choice is there while the handler runs and is cleared afterwards, which leaves Next as it
// was at the start.
TEST_F(FolderPickerTest, WithMaximumOneATapFiresNextWithThatDocumentAndThenChoosesNothing) {
    auto names = showHome({.documents = 3, .pagesPerDocument = 1});
    auto picker = present({.title = "To Long Image", .maximum = 1, .minimum = 1});
    std::vector<std::vector<std::string>> seen;
    picker->nextEvent->bindBlock(home, [&](DXHomeViewController&) {
        // The names are copied inside the handler, because the map is empty again once the tap has
        // been dealt with.
        std::vector<std::string> chosen;
        for (const auto& [name, choice] : picker->selectedMap) chosen.push_back(choice.document->name());
        seen.push_back(chosen);
        return EventVoid{};
    });
    tapDocument(*picker, "Scan 1002");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"Scan 1002"}));
    EXPECT_TRUE(picker->selectedMap.empty());
    EXPECT_EQ(nextTitle(*picker), "Next");
    EXPECT_FALSE(nextEnabled(*picker));
}

// Each way through the panel is tried in turn: closing it, a wrong PIN and the right one. Only the
// last one may choose the document or mark it as unlocked.
TEST_F(FolderPickerTest, ALockedDocumentAsksItsPinOncePerPicker) {
    auto names = showHome({.documents = 2, .pagesPerDocument = 1});
    documentNamed("Scan 1000")->setPassword(std::string("4321"));
    auto picker = present({.title = "PDF Merge", .minimum = 2});
    // Closing the panel, then a wrong PIN: still not chosen.
    tapDocument(*picker, "Scan 1000");
    // This pointer is used for all the later typing, so the test relies on the picker showing the
    // same panel again.
    auto panel = shownPanel(*picker);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->titleLabel->text(), "Unlock Document");
    EXPECT_EQ(panel->subTitleLabel->text(), "Enter PIN to unlock");
    panel->closeAction();
    driver.run(1);
    EXPECT_FALSE(shownPanel(*picker));
    EXPECT_TRUE(picker->selectedMap.empty());
    tapDocument(*picker, "Scan 1000");
    ASSERT_TRUE(shownPanel(*picker));
    type(panel, "1111");
    EXPECT_TRUE(picker->selectedMap.empty());
    EXPECT_TRUE(picker->unlockedMap.empty());
    // The right PIN chooses it at once; later taps never ask again.
    if (!shownPanel(*picker)) tapDocument(*picker, "Scan 1000");
    ASSERT_TRUE(shownPanel(*picker));
    type(panel, "4321");
    EXPECT_FALSE(shownPanel(*picker));
    EXPECT_EQ(picker->selectedMap.count("Scan 1000"), 1u);
    // The second tap drops the choice and the third brings it back, both without a question,
    // because being unlocked outlasts being chosen.
    tapDocument(*picker, "Scan 1000");
    EXPECT_FALSE(shownPanel(*picker));
    EXPECT_TRUE(picker->selectedMap.empty());
    tapDocument(*picker, "Scan 1000");
    EXPECT_FALSE(shownPanel(*picker));
    EXPECT_EQ(picker->selectedMap.count("Scan 1000"), 1u);
    EXPECT_EQ(nextTitle(*picker), "Next(1)");
}

// Nothing is bound to the picker's back event here, so the back button must dismiss the picker by
// itself.
TEST_F(FolderPickerTest, BackWithoutAHandlerClosesThePicker) {
    showHome({.documents = 1});
    auto picker = present({});
    ASSERT_TRUE(presentedNavigation());
    // The button is a custom view inside the bar item, so the tap goes to that view.
    ASSERT_TRUE(driver.tap(picker->navigationItem().leftBarButtonItem->customView.get()));
    settle();
    EXPECT_FALSE(navigation->presentedViewController());
}

}  // namespace
