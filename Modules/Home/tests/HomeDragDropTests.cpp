// Drag and drop on the home grid: reorder, drop into a folder, drops past
// the end, drags from outside and refused drops, checked in "config.plist".

#include "Modules/Home/tests/HomeTestSupport.h"

using hometest::HomeTest;

namespace {

// Each test starts from six single-page documents, Scan 1000 to Scan 1005, shown at items 0 to 5.
// The helpers drive the grid's drag interaction step by step, so a test can do a whole drag in one
// call or stop halfway to look at the proposal.
class DragTest : public HomeTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, since showHome builds on what it prepares.
        HomeTest::SetUp();
        samplelib::Options o;
        o.documents = 6;
        o.pagesPerDocument = 1;
        showHome(o);
    }
    // The frame is optional and is read without a check, so the item must exist in the grid.
    pf::Point centre(long item) const {
        auto f = home->collectionView->frameForItem({0, item});
        return {f->midX(), f->midY()};
    }
    // Drags item `from` to the point and lifts the finger there.
    bool drag(long from, pf::Point to) {
        // False means either that the drag could not start or that the drop was not accepted. A
        // test that needs to tell these apart calls the steps itself.
        auto& i = *home->dragInteraction;
        if (!i.beginDrag({0, from})) return false;
        i.moveDrag(to);
        return i.endDrag();
    }
    // The new folder takes item 0, so the items already in the grid move down by one.
    void makeFolder(const std::string& name) {
        auto& library = DXImageFolderArrayAgg::shared();
        auto folder = library.createVirtualFolder();
        folder->setName(name);
        library.saveVirtualFolderWithFolder(folder);
        settle();
    }
};

}  // namespace

// Scan 1001 is taken out of place 1 and ends at place 4, and the three documents in between each
// move up by one.
TEST_F(DragTest, ReorderMovesTheItemInTheGridAndTheStoredLibrary) {
    ASSERT_TRUE(drag(1, centre(4)));
    settle();
    std::vector<std::string> expected{"Scan 1000", "Scan 1002", "Scan 1003", "Scan 1004", "Scan 1001", "Scan 1005"};
    EXPECT_EQ(gridNames(), expected);
    EXPECT_EQ(storedTopLevel(), expected);
    EXPECT_EQ(count("dx_3_3_folder_move_succ") + count("dx_3_2_doc_main_move_succ"), 0) << "a reorder sends no event";
}

// The point lies to the right of and below the last cell, where there is no item to aim at. The
// drop must still be accepted and must neither lose nor duplicate a document.
TEST_F(DragTest, ADropPastTheEndLandsOnTheLastPlace) {
    auto last = home->collectionView->frameForItem({0, 5});
    ASSERT_TRUE(drag(0, {last->maxX() + 5, last->maxY() + 300}));
    settle();
    EXPECT_EQ(storedTopLevel(),
              (std::vector<std::string>{"Scan 1001", "Scan 1002", "Scan 1003", "Scan 1004", "Scan 1005", "Scan 1000"}));
    EXPECT_EQ(home->cellModels.size(), 6u);
}

TEST_F(DragTest, DroppingADocumentOnAFolderPutsItAtTheTopOfTheFolder) {
    makeFolder("Bills");  // top level: Bills, Scan 1000 … Scan 1005
    auto& library = DXImageFolderArrayAgg::shared();
    // Scan 1005 is the last item at the top level, so adding it to the folder and then removing
    // the last entry moves it without leaving a copy. The folder then has one document, which lets
    // the test see on which side of it the dropped one lands.
    std::dynamic_pointer_cast<DXImageFolderVirtual>(library.list.front())->folders.push_back(documentNamed("Scan 1005"));
    library.list.pop_back();
    library.saveList();
    settle();
    auto& i = *home->dragInteraction;
    ASSERT_TRUE(i.beginDrag({0, 3}));  // Scan 1002
    auto proposal = i.moveDrag(centre(0));
    ASSERT_TRUE(proposal);
    EXPECT_EQ(proposal->intent, pf::DropIntent::InsertIntoDestinationIndexPath);
    EXPECT_EQ(home->collectionView->cellForItem({0, 0})->backgroundColor(), pf::Color::named("fill_secondary_20"));
    proposal = i.moveDrag(centre(2));  // over a document: the folder gets its own colour back
    EXPECT_EQ(proposal->intent, pf::DropIntent::InsertAtDestinationIndexPath);
    EXPECT_EQ(home->collectionView->cellForItem({0, 0})->backgroundColor(), pf::Color::named("fill_secondary_5"));
    // The finger goes back over the folder before it is lifted, because the drop follows the last
    // position.
    i.moveDrag(centre(0));
    ASSERT_TRUE(i.endDrag());
    settle();
    auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(library.list.front());
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->folders.size(), 2u);
    EXPECT_EQ(folder->folders.front()->name(), "Scan 1002");
    auto stored = pf::plist::readFile(library.configPath());
    ASSERT_TRUE(stored);
    // The stored file nests a folder's documents as a list of names inside the folder's own entry.
    EXPECT_EQ((*stored)["folders"].asArray().front()["folders"].asArray().front().asString(), "Scan 1002");
    EXPECT_EQ(storedTopLevel(), (std::vector<std::string>{"Bills", "Scan 1000", "Scan 1001", "Scan 1003", "Scan 1004"}));
    const auto& performed = i.lastCoordinator()->performed;
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_TRUE(performed.front().intoItem);
    auto cellFrame = *home->collectionView->frameForItem({0, 0});
    // A drop into a folder shrinks the item to a point in the middle of the cell. The height is
    // reckoned with a fixed 55 taken off first, so a cell 155 high would give (155 - 55) / 2 = 50.
    EXPECT_DOUBLE_EQ(performed.front().targetRect.width(), 0);
    EXPECT_DOUBLE_EQ(performed.front().targetRect.minX(), cellFrame.width() / 2);
    EXPECT_DOUBLE_EQ(performed.front().targetRect.minY(), (cellFrame.height() - 55) / 2);
    // The two event names are added up, so the test asks for exactly one event and does not mind
    // which.
    EXPECT_EQ(count("dx_3_3_folder_move_succ") + count("dx_3_2_doc_main_move_succ"), 1);
    auto folderCell = std::dynamic_pointer_cast<DXHomeFolderCell>(home->collectionView->cellForItem({0, 0}));
    ASSERT_TRUE(folderCell);
    EXPECT_EQ(folderCell->subTitleLabel->text(), "2 Files");
}

// B is held over the centre of A, the spot where a document would go into the folder. The proposal
// must still be to insert beside it, and the drop just swaps the two.
TEST_F(DragTest, FoldersOnlyReorderAndNeverNest) {
    makeFolder("A");
    makeFolder("B");  // B, A, Scan 1000 …
    auto& i = *home->dragInteraction;
    ASSERT_TRUE(i.beginDrag({0, 0}));
    auto proposal = i.moveDrag(centre(1));
    EXPECT_EQ(proposal->intent, pf::DropIntent::InsertAtDestinationIndexPath);
    ASSERT_TRUE(i.endDrag());
    settle();
    EXPECT_EQ(storedTopLevel().at(0), "A");
    EXPECT_EQ(storedTopLevel().at(1), "B");
}

// A drag inside the grid is refused while selecting. A single item from outside is offered a copy,
// yet dropping it leaves the library as it was.
TEST_F(DragTest, DropsAreRefusedInSelectionModeAndOutsideDragsChangeNothing) {
    home->setSelecting(true);
    settle();
    auto before = storedTopLevel();
    EXPECT_FALSE(drag(0, centre(3)));
    home->setSelecting(false);
    settle();
    auto item = std::make_shared<pf::DragItem>();
    item->providedText = "photo from another app";
    auto& i = *home->dragInteraction;
    ASSERT_TRUE(i.beginExternalDrop({item}, centre(2)));
    auto proposal = i.moveDrag(centre(2));
    ASSERT_TRUE(proposal);
    EXPECT_EQ(proposal->operation, pf::DropOperation::Copy);
    i.endDrag();
    settle();
    EXPECT_EQ(storedTopLevel(), before);
    // Two items may still start a session. The refusal comes only with the proposal, and the
    // session is then cancelled so that it does not stay open.
    ASSERT_TRUE(i.beginExternalDrop({item, item}, centre(2)));
    EXPECT_EQ(i.moveDrag(centre(2))->operation, pf::DropOperation::Cancel) << "more than one item";
    i.cancelDrag();
}
