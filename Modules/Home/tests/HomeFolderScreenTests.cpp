// The screen of one virtual folder, opened from the home grid as a user
// would: selection mode, delete with PINs, share, move, reordering and the
// folder's title.

#include "Modules/Home/Folder/DXHomeFolderViewController.h"
#include "Modules/Home/tests/HomeTestSupport.h"

#include "Model/DXImageFolderPathVal.h"
#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Platform/UI/AlertController.h"

#include <gtest/gtest.h>

namespace hometest {
namespace {

// Each test calls openFolder first, which fills the screen pointer that the other helpers use
// without a check. The folder screen has its own collection view, password panel and selection
// state, separate from those of the home screen below it.
class FolderScreenTest : public HomeTest {
protected:
    // A library of one folder "Box" holding three documents, and the folder
    // screen opened from the home grid.
    void openFolder() {
        samplelib::Options o;
        o.documents = 3;
        o.pagesPerDocument = 1;
        showHome(o);
        // The sample library only has loose documents, so the folder is made here and all three
        // are moved in, in the order of their names.
        auto& library = DXImageFolderArrayAgg::shared();
        auto box = library.createVirtualFolder();
        box->setName("Box");
        library.saveVirtualFolderWithFolder(box);
        std::vector<DXImageFolderItemPtr> docs;
        for (const char* n : {"Scan 1000", "Scan 1001", "Scan 1002"}) docs.push_back(documentNamed(n));
        library.moveWithItems(docs, box);
        settle();
        // Box is the only folder, so this comes down to one tap, wherever the folder stands in the
        // grid.
        for (std::size_t i = 0; i < home->cellModels.size(); ++i)
            if (home->cellModels[i]->folderModel->isFolder()) tapItem(long(i));
        driver.run(1);
        screen = std::dynamic_pointer_cast<DXHomeFolderViewController>(navigation->topViewController());
        // A fatal check leaves only the function it stands in, and it needs one that returns void,
        // which is why the screen is kept in a member and not returned.
        ASSERT_TRUE(screen) << "the home grid opens the folder screen";
        settle();
    }
    // The names come from the cells on screen and not from the library, so they also show whether
    // the screen has reloaded.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> out;
        for (const auto& m : screen->cellModels) out.push_back(m->folderModel->name());
        return out;
    }
    // The tap goes straight to the screen's selection handler, so the item need not be visible.
    void tapFolderItem(long i) { screen->didSelectItem(*screen->collectionView, {0, i}); }
    // A panel counts as shown only while it still waits for an answer. One that has been answered
    // but not yet hidden is left out, so a wait does not end on an old question.
    std::shared_ptr<DXPreviewPasswordView> panelShown() const {
        auto panel = screen->passwordViewLazy();
        return panel && !panel->isHidden() && panel->isAwaitingAnswer() ? panel : nullptr;
    }
    void typeFolderPin(const std::string& pin) {
        auto panel = screen->passwordViewLazy();
        for (char c : pin) panel->insertText(std::string(1, c));
        driver.run(1);
    }

    std::shared_ptr<DXHomeFolderViewController> screen;
};

// One button switches selection mode on and off, and its title changes between Select and Cancel.
// The add and search buttons are hidden in between, and the other actions are enabled only while
// something is chosen.
TEST_F(FolderScreenTest, SelectAndCancelSwitchTheBarTheCountAndTheButtons) {
    openFolder();
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"Scan 1000", "Scan 1001", "Scan 1002"}));
    EXPECT_EQ(screen->documentLabel->attributedText()->string(), "Box");
    screen->clickRightBar();
    settle();
    // The event is sent on each switch, so the count is 1 after entering and 2 after leaving.
    EXPECT_EQ(count(DXHomeFolderViewController::kShowEvent), 1);
    EXPECT_EQ(screen->rightButton->titleForState(pf::ControlStateNormal), std::optional<std::string>("Cancel"));
    EXPECT_TRUE(screen->addButton->isHidden());
    EXPECT_TRUE(screen->searchButton->isHidden());
    EXPECT_EQ(screen->titleSelectLabel->text(), "0 Selected");
    EXPECT_FALSE(screen->deleteButton->isEnabled());
    tapFolderItem(0), tapFolderItem(2);
    EXPECT_EQ(screen->titleSelectLabel->text(), "2 Selected");
    EXPECT_TRUE(screen->moveButton->isEnabled());
    // A second tap on the same items takes the choice back, and the buttons are disabled again at
    // zero.
    tapFolderItem(0), tapFolderItem(2);
    EXPECT_FALSE(screen->shareButton->isEnabled());
    screen->clickRightBar();
    settle();
    EXPECT_EQ(count(DXHomeFolderViewController::kShowEvent), 2);
    EXPECT_EQ(screen->rightButton->titleForState(pf::ControlStateNormal), std::optional<std::string>("Select"));
    EXPECT_FALSE(screen->addButton->isHidden());
    // Leaving the mode must clear the marks. Otherwise old choices would come back with the next
    // selection.
    EXPECT_TRUE(std::none_of(screen->cellModels.begin(), screen->cellModels.end(), [](auto& m) { return m->isChoosed; }));
}

// Scan 1002 has no PIN and is deleted. Scan 1001 is locked and stays once its question is closed,
// and selection mode ends all the same.
TEST_F(FolderScreenTest, DeleteAsksEachLockedPinAndACancelKeepsThatDocument) {
    openFolder();
    documentNamed("Scan 1001")->setPassword(std::string("2222"));
    screen->setSelecting(true);
    tapFolderItem(1), tapFolderItem(2);
    screen->clickDeleteButton();
    auto alert = std::dynamic_pointer_cast<pf::AlertController>(navigation->presentedViewController());
    ASSERT_TRUE(alert);
    // Two chosen documents take the plural text, built here from the same key that the screen
    // uses.
    EXPECT_EQ(alert->message(), std::optional<std::string>(homesupport::formatted("delete_documents_format", "2")));
    driver.tapAlertAction("Delete");
    ASSERT_TRUE(waitFor([&] { return panelShown() != nullptr; }));
    EXPECT_EQ(panelShown()->titleLabel->text(), "Enter PIN");
    EXPECT_EQ(panelShown()->subTitleLabel->text(), "Enter PIN to Delete \"Scan 1001\"");
    panelShown()->closeAction();
    ASSERT_TRUE(waitFor([&] { return !screen->isSelecting; }));
    settle();
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"Scan 1000", "Scan 1001"}));
    EXPECT_FALSE(std::filesystem::exists(DXImageFolderPathVal::homeFolderPath() + "/Scan 1002"));
}

// Three actions run in a row on one screen. A single document goes from its PIN straight to the
// export preview, two documents get the format sheet, and a move opens the folder sheet. Each of
// them ends selection mode at once.
TEST_F(FolderScreenTest, SharingALockedDocumentAsksItsPinAndMovingEndsSelection) {
    openFolder();
    documentNamed("Scan 1000")->setPassword(std::string("1234"));
    screen->setSelecting(true);
    tapFolderItem(0);
    screen->clickShareButton();
    EXPECT_FALSE(screen->isSelecting);
    ASSERT_TRUE(waitFor([&] { return panelShown() != nullptr; }));
    typeFolderPin("1234");
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController()->className() == "DXExportPreviewViewController"; }));
    // The preview is popped so that the next part starts from the folder screen again.
    navigation->popViewControllerAnimated(false);
    settle();

    // Two documents: the "Export as" sheet, selection already ended.
    screen->setSelecting(true);
    tapFolderItem(1), tapFolderItem(2);
    screen->clickShareButton();
    EXPECT_FALSE(screen->isSelecting);
    auto formats = std::dynamic_pointer_cast<pf::AlertController>(navigation->presentedViewController());
    ASSERT_TRUE(formats);
    EXPECT_EQ(formats->alertTitle(), std::optional<std::string>("Export as"));
    EXPECT_EQ(formats->actions().back().title, "Cancel");
    // The format sheet is dismissed without a choice, which frees the screen to present the move
    // sheet.
    navigation->dismissViewController(false);
    settle();

    screen->setSelecting(true);
    tapFolderItem(1);
    screen->clickMoveButton();
    EXPECT_FALSE(screen->isSelecting);
    auto sheet = std::dynamic_pointer_cast<DXHomeFolderMoveViewController>(navigation->presentedViewController());
    ASSERT_TRUE(sheet);
    // In the move sheet this list holds the documents to be moved, not the folders they can go to.
    ASSERT_EQ(sheet->folders.size(), 1u);
    EXPECT_EQ(sheet->folders[0]->name(), "Scan 1001");
}

// The drop point is 400 beyond the last cell both ways, so it hits no item. The first document
// must end up last, both on screen and in the folder's own list, with all three still there.
TEST_F(FolderScreenTest, DraggingPastTheEndMovesToTheLastRowAndTheFolderStoresTheOrder) {
    openFolder();
    auto& drag = *screen->dragInteraction;
    ASSERT_TRUE(drag.beginDrag({0, 0}));
    auto far = screen->collectionView->frameForItem({0, 2});
    ASSERT_TRUE(far);
    drag.moveDrag({far->maxX() + 400, far->maxY() + 400});
    drag.endDrag();
    settle();
    EXPECT_EQ(folderNames().back(), "Scan 1000");
    auto box = screen->virtualModel;
    ASSERT_EQ(box->folders.size(), 3u);
    EXPECT_EQ(box->folders.back()->name(), "Scan 1000");
}

// The library hands back an error only when it refuses the name, so an empty result means success.
// The rename is made behind the open screen, whose title must follow without being opened again.
TEST_F(FolderScreenTest, ARenameOfTheFolderReachesTheTitle) {
    openFolder();
    auto error = DXImageFolderArrayAgg::shared().renameWithName("Receipts", screen->virtualModel);
    ASSERT_FALSE(error);
    settle();
    EXPECT_EQ(screen->documentLabel->attributedText()->string(), "Receipts");
    screen->backAction();
    driver.run(1);
    // Going back must lead to the same home screen object that the folder was opened from.
    EXPECT_EQ(navigation->topViewController(), home);
}

}  // namespace
}  // namespace hometest
