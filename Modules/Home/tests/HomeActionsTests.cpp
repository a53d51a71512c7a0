// Delete, share, move, rename and new folder from the home screen.

#include "Modules/Home/Main/DXImageFolderRenameAlert.h"
#include "Modules/Home/tests/HomeTestSupport.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextField.h"

using hometest::HomeTest;

namespace {

// Every document gets a single page, which keeps the library small and quick to build. Only the
// document count varies here, so a test that wants folders adds them afterwards with addFolder.
samplelib::Options withFolders(int documents) {
    samplelib::Options o;
    o.documents = documents;
    o.pagesPerDocument = 1;
    return o;
}

// The folder is named and saved before anything moves into it, so the library already holds it
// when moveWithItems runs. A newly saved folder goes to the top: adding "Empty" and then "Three"
// gives the order Three, Empty.
void addFolder(const std::string& name, std::vector<DXImageFolderAggPtr> docs) {
    auto& library = DXImageFolderArrayAgg::shared();
    auto folder = library.createVirtualFolder();
    folder->setName(name);
    library.saveVirtualFolderWithFolder(folder);
    // The move takes a list of the base item type, so the document pointers are copied into one
    // first.
    std::vector<DXImageFolderItemPtr> items(docs.begin(), docs.end());
    // With no documents the move is skipped and the folder simply stays empty.
    if (!items.empty()) library.moveWithItems(items, folder);
}

}  // namespace

// Documents take precedence over folders in the question. With 3 documents and 1 folder the folder
// is not mentioned, and the text asks about 3 documents. Folders are counted only when there are
// no documents, and then 0 and 1 share the singular key while 2 takes the plural one.
TEST(HomeDeleteQuestion, CountsChooseOneOfFourKeys) {
    struct Case { long documents, folders; const char* key; long argument; };
    const Case cases[] = {{3, 1, "delete_documents_format", 3}, {2, 0, "delete_documents_format", 2},
                          {1, 1, "delete_document_format", 1},  {0, 1, "delete_folder_format", 1},
                          {0, 0, "delete_folder_format", 0},    {0, 2, "delete_folder_formats", 2}};
    for (const auto& c : cases) {
        auto [key, argument] = DXHomeViewController::deleteQuestion(c.documents, c.folders);
        EXPECT_EQ(key, c.key) << c.documents << "/" << c.folders;
        EXPECT_EQ(argument, c.argument);
    }
}

// A selected folder counts through the documents inside it. Item 0 is "Three" and asks about 3
// documents. Item 1 is empty, so alone it asks about 1 folder. Items 2 and 1 together are one
// loose document and an empty folder, which asks about 1 document.
TEST_F(HomeTest, DeleteAsksWithTheSelectionsCounts) {
    showHome(withFolders(4));
    addFolder("Empty", {});
    addFolder("Three", {documentNamed("Scan 1000"), documentNamed("Scan 1001"), documentNamed("Scan 1002")});
    settle();
    // Top level now: Three, Empty, Scan 1003.
    ASSERT_EQ(libraryNames(), (std::vector<std::string>{"Three", "Empty", "Scan 1003"}));
    struct Case { std::vector<long> picks; const char* message; };
    const Case cases[] = {{{1}, "Delete 1 folder?"}, {{0}, "Delete 3 documents?"}, {{2, 1}, "Delete 1 document?"}};
    for (const auto& c : cases) {
        // Selection mode is switched on afresh for each case, so picks from the case before cannot
        // add to the counts.
        home->setSelecting(true);
        settle();
        for (long i : c.picks) tapItem(i);
        home->clickDeleteButton();
        auto* alert = driver.topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), c.message);
        // The order matters as well as the titles: Cancel is expected first and Delete second.
        EXPECT_EQ(alert->actions().at(0).title, "Cancel");
        EXPECT_EQ(alert->actions().at(1).title, "Delete");
        driver.tapAlertAction("Cancel");
        driver.run(1);
        EXPECT_TRUE(home->isSelecting) << "cancel keeps selection mode";
        // Cancelling the question leaves selection mode on, so the test has to end it itself
        // before the next round.
        home->setSelecting(false);
        settle();
    }
}

// Three documents are chosen and each takes a different path. Scan 1000 is locked and its question
// is cancelled, so it stays. Scan 1001 is locked and goes after a wrong and then a right PIN. Scan
// 1002 has no PIN and goes without a question.
TEST_F(HomeTest, DeletingTwoLockedDocumentsAsksEachPinAndCancelKeepsThatOne) {
    showHome(withFolders(3));
    documentNamed("Scan 1000")->setPassword(std::string("1111"));
    documentNamed("Scan 1001")->setPassword(std::string("2222"));
    home->setSelecting(true);
    settle();
    tapItem(0);
    tapItem(1);
    tapItem(2);
    home->clickDeleteButton();
    driver.tapAlertAction("Delete");
    // The library asks for the first locked document's PIN from its queue.
    ASSERT_TRUE(waitFor([&] { return shownPasswordView() != nullptr; }));
    auto panel = shownPasswordView();
    EXPECT_EQ(panel->titleLabel->text(), "Enter PIN");
    EXPECT_EQ(panel->subTitleLabel->text(), "Enter PIN to Delete \"Scan 1000\"");
    panel->closeAction();  // cancel: keep Scan 1000
    // Waiting for any visible panel would not be enough, because the one for Scan 1000 was on
    // screen a moment ago. The subtitle shows that the second question has arrived, and the alpha
    // test holds back the typing until the panel has all but faded in.
    ASSERT_TRUE(waitFor([&] {
        auto p = shownPasswordView();
        return p && p->subTitleLabel->text() == "Enter PIN to Delete \"Scan 1001\"" && p->alpha() > 0.99;
    }));
    typePin("9999");  // wrong: the panel stays
    EXPECT_TRUE(shownPasswordView());
    driver.run(1);
    typePin("2222");
    // Selection mode ends only after the last PIN question is answered, so it serves as the sign
    // that the whole deletion is done.
    ASSERT_TRUE(waitFor([&] { return !home->isSelecting; }));
    settle();
    // The result is checked in the library in memory, in the stored list and in the directories on
    // disk, since a deletion must reach all three.
    EXPECT_EQ(libraryNames(), (std::vector<std::string>{"Scan 1000"}));
    EXPECT_EQ(storedTopLevel(), (std::vector<std::string>{"Scan 1000"}));
    EXPECT_FALSE(std::filesystem::exists(DXImageFolderPathVal::homeFolderPath() + "/Scan 1001"));
    EXPECT_TRUE(std::filesystem::exists(DXImageFolderPathVal::homeFolderPath() + "/Scan 1000"));
}

// One document of the three is unlocked, so two PIN questions are expected. Cancelling the first
// must not stop the second or the share itself: the cancelled document is left out and the others
// go on together.
TEST_F(HomeTest, SharingSeveralDocumentsAsksEachLockedPinInTurnAndLeavesCancelledOnesOut) {
    showHome(withFolders(3));
    documentNamed("Scan 1000")->setPassword(std::string("1111"));
    documentNamed("Scan 1002")->setPassword(std::string("3333"));
    home->setSelecting(true);
    settle();
    for (long i : {0, 1, 2}) tapItem(i);
    home->clickShareButton();
    // Selection mode is already over when the format sheet appears, before a format has been
    // chosen.
    EXPECT_FALSE(home->isSelecting);
    auto* sheet = driver.topAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle(), "Export as");
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"PDF A4", "PDF Letter", "JPG Original", "Cancel"}));
    // The count belongs to the class and keeps running, so the test notes its value here and later
    // compares the difference.
    int sheets = DXShareDocumentViewController::sheetsShown();
    driver.tapAlertAction("PDF A4");
    driver.run(1);
    ASSERT_TRUE(shownPasswordView());
    // The next panel belongs to Scan 1002, because Scan 1001 has no PIN and is passed over. That
    // is why "3333" is the PIN typed below.
    home->passwordView->closeAction();  // Scan 1000 stays out
    driver.run(1);
    ASSERT_TRUE(shownPasswordView());
    typePin("3333");
    driver.run(1);
    // Both remaining documents go out in one share sheet, not one sheet each.
    EXPECT_EQ(DXShareDocumentViewController::sheetsShown() - sheets, 1);
    ASSERT_TRUE(home->shareModels);
    std::vector<std::string> shared;
    for (const auto& d : *home->shareModels) shared.push_back(d->name());
    EXPECT_EQ(shared, (std::vector<std::string>{"Scan 1001", "Scan 1002"}));
}

// Every case makes the same round trip: open the dialog, type a bad name, get a refusal, dismiss
// it, and find the dialog open again with the typed text kept. The three names stand for blank
// input, a forbidden character and a name that another document already has.
TEST_F(HomeTest, RenameRefusalsShowTheLibrarysTextAndReopenTheDialog) {
    showHome(withFolders(2));
    struct Case { const char* typed; const char* refusal; };
    const Case cases[] = {{"   ", "Please input correct name."},
                          {"a/b", "Document name cannot contain special characters."},
                          {"Scan 1001", "This name already exists."}};
    auto doc = documentNamed("Scan 1000");
    for (const auto& c : cases) {
        DXImageFolderRenameAlert::showAlert(doc, home, "home");
        auto* alert = driver.topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), "Rename");
        alert->textFields().front()->setText(c.typed);
        driver.tapAlertAction("OK");
        driver.run(1);
        auto* failure = driver.topAlert();
        ASSERT_TRUE(failure);
        // The refusal may be shown as the title or as the message of the alert, and either place
        // is accepted.
        EXPECT_TRUE(failure->alertTitle() == std::optional<std::string>(c.refusal) || failure->message() == std::optional<std::string>(c.refusal))
            << c.typed;
        // The refusal is closed through its first button, whatever that button is called. Closing
        // it is what brings the rename dialog back.
        driver.tapAlertAction(failure->actions().front().title);
        driver.run(1);
        auto* again = driver.topAlert();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->alertTitle(), "Rename");
        EXPECT_EQ(again->textFields().front()->text(), c.typed) << "reopened with the typed name";
        driver.tapAlertAction("Cancel");
        driver.run(1);
    }
    // Three cases with two events each make 6.
    EXPECT_EQ(count(DXImageFolderRenameAlert::kClickEvent), 6);
    // No refused name may have reached the document, not even for a moment that lasts until the
    // end of the test.
    EXPECT_EQ(doc->name(), "Scan 1000");
}

// Renaming from the cell's title must change four things together: the library, the grid, the
// directory on disk and the analytics events.
TEST_F(HomeTest, RenameSucceedsThroughATitleTapAndReloadsTheGrid) {
    showHome(withFolders(2));
    // The lookup gives a cell only while the item is laid out, and the cast fails for a folder
    // cell, so the pointer is checked before use.
    auto cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(home->collectionView->cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    cell->onTitleTapWithSender();
    auto* alert = driver.topAlert();
    ASSERT_TRUE(alert);
    alert->textFields().front()->setText("Tax 2026");
    driver.tapAlertAction("OK");
    settle();
    EXPECT_EQ(libraryNames().front(), "Tax 2026");
    EXPECT_EQ(gridNames().front(), "Tax 2026");
    // The document's directory carries its name, so the rename has to move the directory along
    // with its args.plist.
    EXPECT_TRUE(std::filesystem::exists(DXImageFolderPathVal::homeFolderPath() + "/Tax 2026/args.plist"));
    // Documents and folders report a successful rename under different event names, and only the
    // document's one may be sent here.
    EXPECT_EQ(count(DXImageFolderRenameAlert::kSuccessEvent), 1);
    EXPECT_EQ(count(DXImageFolderRenameAlert::kFolderSuccessEvent), 0);
}

// The rows are the folders plus one more, so an empty list still has one row and 2 folders give 3.
// The fixed 112 is added after the rows have been capped at half the screen: with 30 folders on a
// screen 844 high that is 422 + 112 = 534. The width is the screen's less 40, so 390 gives 350.
TEST_F(HomeTest, MoveSheetHeightFollowsItsRowsUpToHalfTheScreen) {
    showHome(withFolders(1));
    pf::Size screen{390, 844};
    struct Case { int folders; double height; };
    const Case cases[] = {{0, DXHomeFolderMoveViewController::kRowHeight + 112},
                          {2, 3 * DXHomeFolderMoveViewController::kRowHeight + 112},
                          {30, 844 * 0.5 + 112}};
    for (const auto& c : cases) {
        DXHomeFolderMoveViewController sheet;
        // The entries are left at their default value, because only their number goes into the
        // height.
        sheet.list.resize(std::size_t(c.folders));
        sheet.updateContentSize(screen);
        EXPECT_DOUBLE_EQ(sheet.viewHeight, c.height) << c.folders;
        EXPECT_DOUBLE_EQ(sheet.viewWidth, 350);
    }
}

// The documents are tapped in the reverse of their grid order to show which order survives. The
// folder ends up with Scan 1002 before Scan 1000, which is the order of the taps.
TEST_F(HomeTest, MovingDocumentsIntoAFolderFromTheSheet) {
    showHome(withFolders(3));
    addFolder("Bills", {});
    settle();
    home->setSelecting(true);
    settle();
    // Bills sits at item 0 and pushes each document down by one, so Scan 1000 is item 1 and Scan
    // 1002 is item 3.
    tapItem(3);  // Scan 1002
    tapItem(1);  // Scan 1000
    home->clickMoveButton();
    EXPECT_FALSE(home->isSelecting);
    auto sheet = std::dynamic_pointer_cast<DXHomeFolderMoveViewController>(navigation->presentedViewController());
    ASSERT_TRUE(sheet);
    driver.run(1);
    // Nothing can be confirmed until a destination is picked.
    EXPECT_FALSE(sheet->confirmButton->isEnabled());
    EXPECT_EQ(sheet->list.size(), 1u);
    // The one folder in the list is at section 1, row 0. The table's selection and the sheet's own
    // handler are driven one after the other, as both would be by a real tap.
    sheet->tableView->selectItem(pf::IndexPath{1, 0});
    sheet->didSelectRow(*sheet->tableView, {1, 0});
    EXPECT_TRUE(sheet->confirmButton->isEnabled());
    sheet->onConfirmButtonClick();
    settle();
    auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(DXImageFolderArrayAgg::shared().list.front());
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->folders.size(), 2u);
    EXPECT_EQ(folder->folders[0]->name(), "Scan 1002");
    EXPECT_EQ(folder->folders[1]->name(), "Scan 1000");
    // The event is sent once for the whole move, not once for each of the two documents.
    EXPECT_EQ(count(DXHomeFolderMoveViewController::kDocumentMoveEvent), 1);
    EXPECT_EQ(gridNames(), (std::vector<std::string>{"Bills", "Scan 1001"}));
}

// Pressing OK without typing keeps the name the dialog offers, "Untitled folder". The folder must
// lead both the grid and the stored list.
TEST_F(HomeTest, NewFolderGoesToTheTopOfTheGrid) {
    showHome(withFolders(1));
    home->clickAddFolderButton();
    auto* alert = driver.topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "New Folder");
    driver.tapAlertAction("OK");
    settle();
    EXPECT_EQ(gridNames().front(), "Untitled folder");
    EXPECT_EQ(storedTopLevel().front(), "Untitled folder");
    ASSERT_EQ(DXAnalyticsService::shared().events().back().name, "dx_3_3_folder_create_succ");
}

// The camera entry must do three things: close the menu, present the scanner and report where the
// scan was started from.
TEST_F(HomeTest, ImportMenuCameraPresentsTheScannerThroughTheAppServices) {
    showHome(withFolders(1));
    home->clickAddButton(false);
    ASSERT_TRUE(home->importMenu);
    driver.run(1);
    auto* camera = driver.findByIdentifier("import.camera");
    ASSERT_TRUE(camera);
    driver.tap(camera);
    driver.run(1);
    // A menu without a superview has been taken off the screen.
    EXPECT_FALSE(home->importMenu->superview()) << "the menu closed itself";
    // The scanner is presented inside its own navigation controller, so its class is read from the
    // controller on top of that one.
    auto presented = std::dynamic_pointer_cast<pf::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->topViewController()->className(), "DXScanMainCameraViewController");
    EXPECT_FALSE(home->rightButtonsView->isShowSelect) << "withdrawn until the next reload";
    auto e = DXAnalyticsService::shared().events();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e.back().name, "dx_1_1_scan_start");
    EXPECT_EQ(e.back().parameters.at("from").asString(), "Home");
}

// A text file, or two images picked together, counts as a cancelled pick, while PDF and PPTX files
// count as a selection. "DOC.PDF" is there to show that capital letters in the suffix make no
// difference.
TEST_F(HomeTest, PickedFilesAreCheckedByTheirLowerCasedSuffix) {
    showHome(withFolders(1));
    struct Case { std::vector<std::string> files; const char* event; };
    const Case cases[] = {{{"/tmp/a.txt"}, "dx_1_2_import_file_cancel"},
                          {{"/tmp/a.png", "/tmp/b.png"}, "dx_1_2_import_file_cancel"},
                          {{"/tmp/DOC.PDF"}, "dx_1_2_import_file_select"},
                          {{"/tmp/slides.pptx"}, "dx_1_2_import_file_select"}};
    for (const auto& c : cases) {
        // Clearing the events first makes the front one belong to this case.
        DXAnalyticsService::shared().reset();
        std::vector<pf::URL> urls;
        for (const auto& f : c.files) urls.push_back(pf::URL::fileURL(f));
        home->handlePickedFiles(urls);
        settle();
        ASSERT_FALSE(events().empty());
        EXPECT_EQ(events().front(), c.event);
        // A case may leave an alert open. It is dismissed here so that it cannot cover the next
        // one.
        if (auto* a = driver.topAlert()) driver.tapAlertAction(a->actions().front().title);
        driver.run(1);
    }
    // No list at all is what arrives when the user picks nothing, and it is reported as a cancel
    // too.
    home->handlePickedFiles(std::nullopt);
    EXPECT_EQ(events().back(), "dx_1_2_import_file_cancel");
}

// Unlike the suffix test, this one follows a pick to its end, with a real image on disk and a
// document of one page as the result.
TEST_F(HomeTest, APickedImageBecomesANewDocumentAtTheTopOfTheGrid) {
    showHome(withFolders(1));
    auto picture = sandbox->root() / "receipt.PNG";
    // The file needs real image data because the import reads it. OpenCV chooses the format from
    // the suffix, so this writes a PNG.
    cv::imwrite(picture.string(), samplelib::thumbnail(7, 0, 300, 400));
    ASSERT_TRUE(std::filesystem::exists(picture));
    home->handlePickedFiles(std::vector<pf::URL>{pf::URL::fileURL(picture)});
    // The import ends some time after the call returns, so the test waits for its closing event
    // before it looks at the grid.
    ASSERT_TRUE(waitFor([&] { return count("dx_1_2_import_file_improt") == 1; }));
    settle();
    ASSERT_EQ(home->cellModels.size(), 2u);
    auto added = std::dynamic_pointer_cast<DXImageFolderAgg>(home->cellModels.front()->folderModel);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->pageCount(), 1u);
    // The new document must be complete at once, not left as a draft.
    EXPECT_FALSE(added->isDraft());
    EXPECT_EQ(DXAnalyticsService::shared().events().back().parameters.at("total").asString(), "1");
    EXPECT_EQ(storedTopLevel().front(), added->name());
}
