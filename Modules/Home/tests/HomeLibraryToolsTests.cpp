/*
 * Runs the home's document tools from the button press to the stored or shared result: merging,
 * extracting and making one long image. A tool presents a navigation stack whose first screen
 * picks documents and whose next screen picks pages; the pages chosen there go to the tool, which
 * ends in a preview, a share sheet or an alert. The tests check the files and the library list as
 * well as the screens, so a failed tool must leave no trace on disk. Since the work runs through
 * the main loop, the tests wait by turning that loop until a condition holds.
 */
#include "Cellarbase/Sources/DevKit/Toast/DXTToast2View.h"
#include "Modules/Home/Tools/DXFileTempPath.h"
#include "Modules/Home/tests/PickerTestSupport.h"
#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/SystemSheets.h"

#include <opencv2/imgcodecs.hpp>

using namespace hometest;
namespace fs = std::filesystem;

namespace {

// The helpers look the pickers up anew from whatever is presented at the moment, so a pointer from
// an earlier step is never taken for the current screen. They return null when nothing fitting is
// shown.
class LibraryToolsTest : public PickerTest {
protected:
    void startTool(const std::string& action) {
        // The tools part is opened before its buttons are pressed. The action is matched by name,
        // and a name that no button has presses nothing, which shows up only later as a missing
        // picker.
        home->onGoToToolsPart();
        for (auto& [name, button] : home->toolButtons)
            if (name == action) button->sendActionsForControlEvents(pf::ControlEventTouchUpInside);
        settle();
    }
    // The document picker is the first controller of the stack, so it is found even while the page
    // picker covers it. The page picker is looked for at the top and is found only while it is the
    // screen in front.
    std::shared_ptr<DXFolderPickerViewController> documentPicker() {
        auto nav = presentedNavigation();
        return nav && !nav->viewControllers().empty()
                   ? std::dynamic_pointer_cast<DXFolderPickerViewController>(nav->viewControllers().front())
                   : nullptr;
    }
    std::shared_ptr<DXFolderImagePickerViewController> pagePicker() {
        auto nav = presentedNavigation();
        return nav ? std::dynamic_pointer_cast<DXFolderImagePickerViewController>(nav->topViewController()) : nullptr;
    }
    // Sections and rows are searched by document name and the first match is tapped. An assertion
    // that fails in here ends only this helper and not the calling test, so callers that need the
    // result check the next screen themselves.
    void choose(const std::string& document) {
        auto picker = documentPicker();
        ASSERT_TRUE(picker);
        for (long s = 0; s < long(picker->list.size()); ++s)
            for (long i = 0; i < long(picker->list[s].list.size()); ++i)
                if (picker->list[s].list[i]->name() == document) return tapRow(*picker->collectionView, {s, i});
        FAIL() << "no " << document << " in the picker";
    }
    void tapNext(DXBackNextTitleNaviBarProtocol& bar) {
        ASSERT_TRUE(bar.nextButton());
        ASSERT_TRUE(driver.tap(bar.nextButton().get()));
    }
    // Mean colour of a page, to tell the sample documents' pages apart.
    static cv::Scalar meanOf(const pf::ImagePtr& image) { return image ? cv::mean(image->uprightBGRA()) : cv::Scalar(-1); }
    // These are the folders on disk, whether or not the library lists them. Comparing this set
    // before and after finds a half-made document that the list alone wouldn't show.
    std::set<std::string> documentFolders() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(DXImageFolderPathVal::homeFolderPath()))
            if (e.is_directory()) names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(LibraryToolsTest, MergeOfThreeAndTwoPagesMakesFivePagesInTheOrderOfChoiceWithProgress) {
    showHome({.documents = 2, .pagesPerDocument = 3});
    // The documents are chosen against their library order and have different lengths, 2 and 3
    // pages. A merge that followed the library or mixed up the page counts would then give other
    // colours at some index.
    auto shortOne = documentNamed("Scan 1001"), longOne = documentNamed("Scan 1000");
    shortOne->removeImageWithIndex(2);
    settle();
    ASSERT_EQ(shortOne->pageCount(), 2u);
    std::vector<cv::Scalar> expected;
    // The colours are read before the merge, in the order in which the pages should end up:
    // indexes 0 and 1 from the short document, 2 to 4 from the long one.
    for (long i = 0; i < 2; ++i) expected.push_back(meanOf(shortOne->composeImageWithIndex(i, false)));
    for (long i = 0; i < 3; ++i) expected.push_back(meanOf(longOne->composeImageWithIndex(i, false)));
    const auto before = libraryNames();
    pf::Application::shared().setIdleTimerDisabled(false);

    startTool("onEditMergeDocument");
    ASSERT_TRUE(documentPicker());
    EXPECT_EQ(presentedNavigation()->modalPresentationStyle(), pf::ModalPresentationStyle::FullScreen);
    choose("Scan 1001");
    choose("Scan 1000");
    EXPECT_EQ(nextTitle(*documentPicker()), "Next(2)");
    tapNext(*documentPicker());
    settle();
    auto pages = pagePicker();
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->folders, (std::vector<DXImageFolderAggPtr>{shortOne, longOne}));
    EXPECT_EQ(nextTitle(*pages), "Merge(5)");
    ASSERT_TRUE(nextEnabled(*pages));

    // Pressed without turning the run loop, so the first step is seen too.
    pages->nextButton()->sendActionsForControlEvents(pf::ControlEventTouchUpInside);
    EXPECT_TRUE(pf::Application::shared().isIdleTimerDisabled());
    // The label is fetched once, right after the press, and kept by pointer for the whole wait.
    // The predicate stores a text only when it differs from the last one stored, so repeated looks
    // at "2 / 5" count once.
    auto label = dxt_loadingView(*presentedNavigation()->view())->textLabel();
    std::vector<std::string> progress;
    // Looked at after every main-queue task, so no step of the progress is missed.
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] {
        if (!label->text().empty() && (progress.empty() || progress.back() != label->text())) progress.push_back(label->text());
        auto nav = presentedNavigation();
        return nav && std::dynamic_pointer_cast<DXPreviewController>(nav->topViewController()) != nullptr;
    }, 60));
    EXPECT_EQ(progress, (std::vector<std::string>{"1 / 5", "2 / 5", "3 / 5", "4 / 5", "5 / 5"}));
    settle();
    auto nav = presentedNavigation();
    // The preview is the only controller left in the stack: both pickers are gone, so going back
    // can't return to them.
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    auto preview = std::dynamic_pointer_cast<DXPreviewController>(nav->viewControllers().front());
    EXPECT_EQ(preview->viewType(), 4);
    EXPECT_FALSE(pf::Application::shared().isIdleTimerDisabled());

    // The new document is first in the library, with the pages as chosen, unfiltered.
    auto names = libraryNames();
    ASSERT_EQ(names.size(), before.size() + 1);
    auto merged = documentNamed(names.front());
    ASSERT_EQ(merged->pageCount(), 5u);
    EXPECT_FALSE(merged->isTemp());
    EXPECT_FALSE(merged->isDraft());
    for (long i = 0; i < 5; ++i) {
        auto page = merged->composeImageWithIndex(i, false);
        ASSERT_TRUE(page) << i;
        // The three colour channels are compared with a tolerance of 1 level; alpha is left out.
        // The modified info below must describe the whole page, with the bottom right corner at
        // the page's full size, so no crop is carried into the merged document.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(meanOf(page)[c], expected[i][c], 1.0) << "page " << i;
        auto info = merged->imageModifiedInfoWithIndex(i);
        EXPECT_EQ(info->filterType(), 1);
        EXPECT_EQ(info->bottomRight(), (pf::Point{page->size().width, page->size().height}));
    }
    EXPECT_EQ(storedTopLevel().front(), names.front());
}

TEST_F(LibraryToolsTest, ExtractStartsWithNothingChosenAndAPageThatCannotBeReadFailsWithoutADocument) {
    showHome({.documents = 2, .pagesPerDocument = 3});
    startTool("onEditExtractDocument");
    choose("Scan 1000");  // one document: the picker moves on by itself
    settle();
    auto pages = pagePicker();
    ASSERT_TRUE(pages);
    // The picker lets go of its choice when it moves on by itself. Otherwise coming back to it
    // would show a document still chosen.
    EXPECT_TRUE(documentPicker()->selectedMap.empty());
    EXPECT_EQ(nextTitle(*pages), "Extract");
    EXPECT_FALSE(nextEnabled(*pages));
    tapRow(*pages->collectionView, {0, 1});
    EXPECT_EQ(nextTitle(*pages), "Extract(1)");
    ASSERT_TRUE(nextEnabled(*pages));

    // Every file of the chosen page is gone.
    auto source = documentNamed("Scan 1000");
    const std::string page = *source->nameWithIndex(1);
    for (const auto& e : fs::directory_iterator(source->folderPath()))
        if (e.path().filename().string().rfind(page, 0) == 0) fs::remove(e.path());
    fs::remove(DXImageFolderAgg::originalBackupPath(page));
    // Both snapshots are taken after the files are deleted and just before the tool runs, so a
    // difference found later can only come from the failed extraction.
    const auto folders = documentFolders();
    const auto names = libraryNames();
    tapNext(*pages);
    // The condition itself runs the driver for 0.05 seconds at each look, which keeps the
    // interface moving while the test waits for the alert.
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { driver.run(0.05); return alertText().has_value(); }, 60));
    EXPECT_EQ(*alertText(), "some errors happened");
    settle();
    EXPECT_EQ(libraryNames(), names);
    EXPECT_EQ(documentFolders(), folders);
    EXPECT_EQ(pagePicker(), pages);  // still on the page picker
    closeAlert();

    // Back on the page picker returns to the document picker; back there closes the tool.
    pages->onBackItemClick();
    settle();
    EXPECT_EQ(presentedNavigation()->viewControllers().size(), 1u);
    documentPicker()->onBackItemClick();
    settle();
    EXPECT_FALSE(presentedNavigation());
}

TEST_F(LibraryToolsTest, PagesToLongImagePreselectsUpToThreePagesAndSharesOneJPEG) {
    showHome({.documents = 2, .pagesPerDocument = 7});
    // The arguments are a start and a length: from 7 pages, five are removed beginning at index 2,
    // which leaves 2. The two documents then cover both sides of the limit, with 2 pages
    // preselected out of 2 and 3 out of 7.
    documentNamed("Scan 1001")->removeImagesWithRange(2, 5);
    settle();
    struct Case { const char* document; long preselected; };
    for (const Case& c : {Case{"Scan 1001", 2}, Case{"Scan 1000", 3}}) {
        startTool("onEditToLongImage");
        choose(c.document);
        settle();
        auto pages = pagePicker();
        ASSERT_TRUE(pages) << c.document;
        auto selected = pages->selectedPages();
        ASSERT_EQ(selected.size(), 1u);
        std::vector<long> first;
        for (long i = 0; i < c.preselected; ++i) first.push_back(i);
        EXPECT_EQ(selected[0].second, first) << c.document;
        tapNext(*pages);
        auto shown = [&] { return presentedNavigation()->presentedViewController(); };
        ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { driver.run(0.05); return shown() != nullptr; }, 60)) << c.document;
        auto sheet = std::dynamic_pointer_cast<pf::ActivityViewController>(shown());
        ASSERT_TRUE(sheet);
        const fs::path file = DXFileTempPath::path() + "/" + std::string(c.document) + "-Quirebloom.jpg";
        ASSERT_EQ(sheet->activityItems().size(), 1u);
        cv::Mat image = cv::imread(file.string());
        ASSERT_FALSE(image.empty()) << file;
        auto thumb = documentNamed(c.document)->composeImageWithIndex(0, false);
        // The image is as wide as the first page but at most 960 pixels, and the pages are stacked
        // at that width. Three pages of 1200 by 1600 would give 3 * 1600 * 960 / 1200 = 3840 rows.
        // The tolerance allows one pixel of rounding per page.
        EXPECT_EQ(image.cols, std::min<int>(960, int(thumb->size().width)));
        EXPECT_NEAR(image.rows, c.preselected * thumb->size().height * image.cols / thumb->size().width, c.preselected);
        if (c.preselected == 2) {
            // Cancelling the sheet keeps the picker and its choice.
            sheet->cancel();
            settle();
            EXPECT_EQ(pagePicker(), pages);
            EXPECT_EQ(pages->selectedPages().size(), 1u);
            // After a cancel the tool is still open, so the test walks back through both pickers
            // by hand before the next case starts the tool again.
            pages->onBackItemClick();
            settle();
            documentPicker()->onBackItemClick();
        } else {
            // Sharing closes the whole tool.
            sheet->complete("com.apple.UIKit.activity.Mail");
        }
        settle();
        EXPECT_FALSE(presentedNavigation()) << c.document;
    }
}

// The document name is put before the suffix with a dash. With an empty name the dash goes too, so
// the file doesn't begin with one.
TEST_F(LibraryToolsTest, LongImageFileNameFallsBackWhenTheDocumentHasNoName) {
    EXPECT_EQ(DXHomeViewController::longImageFileName("Invoice 04-03-24 01"), "Invoice 04-03-24 01-Quirebloom.jpg");
    EXPECT_EQ(DXHomeViewController::longImageFileName(""), "Quirebloom.jpg");
}

}  // namespace

namespace {

TEST_F(LibraryToolsTest, ALongImageWhoseFirstPageCannotBeReadSharesNothing) {
    showHome({.documents = 1, .pagesPerDocument = 3});
    auto source = documentNamed("Scan 1000");
    const std::string page = *source->nameWithIndex(0);
    // The thumbnail is kept on purpose: the page still looks normal in the picker, and the failure
    // appears only when the tool reads the page itself. The tool must then report an error and
    // neither leave a JPEG behind nor open the share sheet.
    for (const auto& e : fs::directory_iterator(source->folderPath()))
        if (e.path().filename().string().rfind(page, 0) == 0 && e.path().string().find("_thumb") == std::string::npos)
            fs::remove(e.path());
    startTool("onEditToLongImage");
    choose("Scan 1000");
    settle();
    auto pages = pagePicker();
    ASSERT_TRUE(pages);
    tapNext(*pages);
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { driver.run(0.05); return alertText().has_value(); }, 60));
    EXPECT_EQ(*alertText(), "some errors happened");
    EXPECT_FALSE(fs::exists(DXFileTempPath::path() + "/Scan 1000-Quirebloom.jpg"));
    EXPECT_FALSE(std::dynamic_pointer_cast<pf::ActivityViewController>(presentedNavigation()->presentedViewController()));
    closeAlert();
}

}  // namespace
