// The search screen: literal, case-insensitive names and page text, only
// the latest answer shown, locked results behind their PIN.

#include "Modules/Home/Search/DXHomeSearchViewController.h"
#include "Modules/Home/tests/HomeTestSupport.h"
#include "Platform/UI/NavigationController.h"

using hometest::HomeTest;

namespace {

// Opens the search screen from a loaded home, as the user does. ASSERT macros compile only in void
// functions, so openSearch hands the screen over through the search member.
class SearchTest : public HomeTest {
protected:
    void openSearch(const samplelib::Options& o) {
        showHome(o);
        home->clickSearchButton();
        driver.run(1);
        search = std::dynamic_pointer_cast<DXHomeSearchViewController>(navigation->topViewController());
        ASSERT_TRUE(search);
    }
    // Sends one byte per insertText call, so every character triggers its own search. It suits
    // ASCII text only, because a longer UTF-8 character would be split.
    void type(const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) search->searchField->insertText(text.substr(i, 1));
    }
    // Reads the models and not the cells, so hits scrolled off screen are included.
    std::vector<std::string> results() const {
        std::vector<std::string> names;
        for (const auto& m : search->cellModels) names.push_back(m->folderModel->name());
        return names;
    }
    std::shared_ptr<DXHomeSearchViewController> search;
};

samplelib::Options textLibrary(int documents) {
    samplelib::Options o;
    o.documents = documents;
    o.pagesPerDocument = 2;
    o.pageText = true;
    return o;
}

}  // namespace

TEST_F(SearchTest, OnlyTheAnswerToTheLatestTextIsShown) {
    openSearch(textLibrary(12));
    EXPECT_TRUE(search->searchField->isFirstResponder()) << "the keyboard comes up";
    type("scan 1011");
    // "scan 1011" has nine characters, the space included. The count is read before settling, so
    // searches are counted when they start, not when they answer.
    EXPECT_EQ(search->searchCount, 9) << "one search per keystroke";
    settle();
    EXPECT_EQ(search->searchText, "scan 1011");
    EXPECT_EQ(results(), (std::vector<std::string>{"Scan 1011"}));
    auto cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(search->collectionView->cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    // Covers are read off the main thread once the cell is laid out.
    EXPECT_TRUE(waitFor([&] { return cell->coverImageView->image() != nullptr; })) << "results show their thumbnails";
    driver.settle();
    auto shot = driver.screenshot();
    // Converts the cover to window coordinates in points. The screenshot has three pixels per
    // point, hence the factor 3, and the matrix is addressed by row first, so y comes before x. A
    // grey pixel would have equal colour channels.
    pf::Rect cover = cell->coverImageView->convertRectTo(cell->coverImageView->bounds(), nullptr);
    auto px = shot->mat().at<cv::Vec4b>(int((cover.minY() + 40) * 3), int((cover.minX() + 5) * 3));
    EXPECT_FALSE(px[0] == px[1] && px[1] == px[2]) << "the thumbnail is drawn, not the grey placeholder";
    EXPECT_EQ(count(DXHomeSearchViewController::kEnterEvent), 1);
    // An answer for a text that is no longer the latest is dropped.
    search->search("Scan 1003");
    // Changed before the queues run, so the answer for "Scan 1003" finds a different latest text
    // and the old result stays.
    search->searchText = "something newer";
    settle();
    EXPECT_EQ(results(), (std::vector<std::string>{"Scan 1011"}));
    search->clearAction();
    settle();
    EXPECT_TRUE(results().empty());
    EXPECT_FALSE(search->emptyLabel->isHidden());
}

TEST_F(SearchTest, NamesMatchLiterallyAndPageTextFindsDocuments) {
    samplelib::Options o = textLibrary(12);
    openSearch(o);
    struct Case { const char* text; std::vector<std::string> found; };
    // The twelve names run from Scan 1000 to Scan 1011. Read as patterns, "Scan 10.1" would find
    // 1001 and 1011, "Scan 10[01]" would find all twelve, and so would "%". Taken literally they
    // find nothing.
    const Case cases[] = {
        {"SCAN 100", {"Scan 1000", "Scan 1001", "Scan 1002", "Scan 1003", "Scan 1004", "Scan 1005", "Scan 1006",
                      "Scan 1007", "Scan 1008", "Scan 1009"}},
        {"Scan 10.1", {}},              // "." is a character, not a pattern
        {"Scan 10[01]", {}},
        {"receipt", {"Scan 1000", "Scan 1010"}},  // page text
        {"total 14", {"Scan 1002"}},    // page 0 of document 2: "total 14"
        {"%", {}},                      // LIKE wildcards are literal
        {"_", {}},
    };
    for (const auto& c : cases) {
        search->search(c.text);
        settle();
        EXPECT_EQ(results(), c.found) << c.text;
    }
}

TEST_F(SearchTest, AHighlightShowsOnlyForAnExactNameMatch) {
    openSearch(textLibrary(2));
    search->search("Scan");
    settle();
    auto cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(search->collectionView->cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->titleLabel->attributedText());
    // The matched part has its own attributes, so "Scan" in "Scan 1000" splits the title into at
    // least two runs.
    EXPECT_GE(cell->titleLabel->attributedText()->runs().size(), 2u);
    search->search("scan");
    settle();
    // Looked up again, because the cell held from the first search need not be the one showing the
    // new answer.
    cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(search->collectionView->cellForItem({0, 0}));
    ASSERT_TRUE(cell && cell->titleLabel->attributedText());
    EXPECT_EQ(cell->titleLabel->attributedText()->runs().size(), 1u) << "differs in case: no highlight";
}

TEST_F(SearchTest, DeletingAfterATwoUnitCharacterSearchesWhatRemains) {
    openSearch(textLibrary(1));
    search->searchField->insertText("a");
    search->searchField->insertText("\xF0\x9F\x93\x84");  // U+1F4C4, two UTF-16 units
    // One delete has to remove both units. Taking only the last would leave half a surrogate pair
    // in the search text.
    search->searchField->deleteBackward();
    EXPECT_EQ(search->searchText, "a");
}

TEST_F(SearchTest, LockedResultAsksForItsPinAndCancelBringsTheKeyboardBack) {
    openSearch(textLibrary(2));
    // Locked after the search screen is open, so the result has to reflect the document's present
    // state.
    documentNamed("Scan 1001")->setPassword(std::string("2468"));
    search->search("Scan 1001");
    settle();
    ASSERT_EQ(results(), (std::vector<std::string>{"Scan 1001"}));
    search->selectResult({0, 0});
    driver.run(1);
    EXPECT_FALSE(search->searchField->isFirstResponder());
    // The panel is found by tag from the window, so it need not be a subview of the search screen.
    auto* found = dynamic_cast<DXPreviewPasswordView*>(window->viewWithTag(DXPreviewPasswordView::kViewTag));
    ASSERT_TRUE(found);
    auto panel = std::static_pointer_cast<DXPreviewPasswordView>(found->shared_from_this());
    ASSERT_FALSE(panel->isHidden());
    panel->closeAction();
    driver.run(1);
    EXPECT_TRUE(search->searchField->isFirstResponder());
    // The digits below go to the panel found the first time, so choosing the result again has to
    // bring back that same view.
    search->selectResult({0, 0});
    driver.run(1);
    for (char c : std::string("2468")) panel->insertText(std::string(1, c));
    driver.run(1);
    auto presented = std::dynamic_pointer_cast<pf::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->topViewController()->className(), "DXPreviewController");
}

TEST_F(SearchTest, TheGridBottomInsetFollowsTheKeyboard) {
    openSearch(textLibrary(1));
    pf::Rect keyboard = pf::keyboard::frame();
    ASSERT_TRUE(pf::keyboard::isVisible());
    search->keyboardDidChangeFrame(keyboard);
    pf::Rect grid = search->collectionView->convertRectTo(search->collectionView->bounds(), nullptr);
    // Both rectangles are in window coordinates. The inset is the height of the grid under the
    // keyboard plus 10: a grid ending at 800 with a keyboard starting at 500 would get 310.
    EXPECT_DOUBLE_EQ(search->collectionView->contentInset().bottom, grid.maxY() - keyboard.minY() + 10);
    search->searchField->resignFirstResponder();
    EXPECT_DOUBLE_EQ(search->collectionView->contentInset().bottom, DXHomeSearchViewController::kBottomInsetWithoutKeyboard);
}
