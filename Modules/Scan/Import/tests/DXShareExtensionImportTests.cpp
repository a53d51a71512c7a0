// The import of the inbox and of picked files: which files are read and in
// what order, what pages they give, the end in the library and the preview,
// and what is left in the inbox.

#include "Modules/Scan/Import/tests/ImportTestSupport.h"

#include "Modules/Preview/Password/DXPreviewPasswordView.h"
#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "Modules/Scan/Import/DXImportFileManager.h"
#include "Model/DXImageFolderPathVal.h"
#include "Platform/Graphics/ImageHeader.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"

#include <gtest/gtest.h>

#include <set>

namespace importtest {
namespace {

// Fills the inbox folder or hands file URLs to the manager, starts an import, turns the main run
// loop until isImporting() is false, and then looks at the library list, the presented controller
// and the inbox folder. importInbox() does this in one call; tests that watch progress, answer the
// password panel or add a file midway start the import themselves. A few tests call the page
// drawing, the copying of opened files or the link handling directly. The library, the decode
// limit and the queued launch task are process-wide, so changes to them outlive a test unless
// undone.
class InboxImportTest : public ImportTest {
public:
    void put(const std::string& name, const fs::path& from) {
        // A finished import removes the inbox, and copy_file makes no parent folders, so the
        // folder has to be made again here.
        fs::create_directories(inbox());
        fs::copy_file(from, inbox() / name, fs::copy_options::overwrite_existing);
    }
    void putImage(const std::string& name, int w = 30, int h = 20) { writeImage(inbox() / name, w, h, "png"); }

    // Recognises the imported document by the list having grown, so it can be called repeatedly in
    // one test: with one document before and two after, it returns the front one, where new
    // documents go. Null when nothing was added.
    DXImageFolderAggPtr importInbox() {
        const auto before = documents().size();
        DXShareExtensionManager::importFromShareExtension();
        EXPECT_TRUE(finishImport());
        auto after = documents();
        return after.size() > before ? after.front() : nullptr;
    }

    // The alert belongs to the root's presentation, so use the pointer before dismissing it. Null
    // when nothing, or something else, is presented.
    pf::AlertController* failureAlert() const {
        return dynamic_cast<pf::AlertController*>(root->presentedViewController().get());
    }
};

TEST_F(InboxImportTest, ReadsConsecutiveIndicesWithThePDFFirstAndRemovesWhatItTook) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;  // inbox name, "image" or a fixture PDF
        std::size_t pages;
    };
    // In the first case 0.jpg gives 1 page and the PDF 2, so 3; reading 3.jpg too would make 4. In
    // the second, reading the image as well would make 3.
    const Case cases[] = {
        // A gap ends the list: 3.jpg is not read.
        {{{"0.jpg", "image"}, {"1.pdf", "two-letter-pages.pdf"}, {"3.jpg", "image"}}, 3},
        // At one index the PDF is read and the image is not.
        {{{"0.pdf", "two-letter-pages.pdf"}, {"0.jpg", "image"}}, 2},
        // Images are decoded by content: a PNG under .jpg is one page.
        {{{"0.jpg", "image"}, {"1.jpg", "image"}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.front().first + " … " + std::to_string(c.pages));
        for (const auto& [name, what] : c.files) {
            if (what == "image") putImage(name);
            else put(name, fixture(what));
        }
        auto doc = importInbox();
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->pageCount(), c.pages);
        EXPECT_FALSE(doc->isTemp());
        EXPECT_FALSE(doc->isDraft());
        EXPECT_FALSE(fs::exists(inbox())) << "the inbox goes once its files are taken";
    }
}

TEST_F(InboxImportTest, PDFPagesAreDrawnAtTheScreenScaleWithTheirRotation) {
    auto letter = DXPDFDocument::open(fixture("two-letter-pages.pdf"));
    ASSERT_TRUE(letter);
    // Page numbers count from 1. A Letter page is 612 × 792 points, which at scale 3 gives 1836 ×
    // 2376 pixels.
    auto page = DXImportFileManager::pageImage(*letter, 1, 3.0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mat().cols, 1836);
    EXPECT_EQ(page->mat().rows, 2376);
    // The first page's red block sits bottom left; its top-left corner is white.
    cv::Mat px = page->uprightBGRA();
    EXPECT_EQ(px.at<cv::Vec4b>(5, 5), cv::Vec4b(255, 255, 255, 255));
    // at() takes the row first, and the channels are blue, green, red, alpha. Row 2316, column 60
    // lies 20 points in from the bottom and left edges at scale 3.
    EXPECT_EQ(px.at<cv::Vec4b>(2376 - 60, 60), cv::Vec4b(0, 0, 255, 255));
    EXPECT_FALSE(DXImportFileManager::pageImage(*letter, 3, 3.0)) << "no third page";
    EXPECT_FALSE(DXImportFileManager::pageImage(*letter, 0, 3.0));

    // A 200 × 100 box at (50, 50), turned a quarter: 100 × 200 points.
    auto rotated = DXPDFDocument::open(fixture("rotated-offset.pdf"));
    ASSERT_TRUE(rotated);
    auto turned = DXImportFileManager::pageImage(*rotated, 1, 1.0);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->mat().cols, 100);
    EXPECT_EQ(turned->mat().rows, 200);

    // A page larger than the image type decodes is skipped, not drawn.
    auto limit = pf::ImageHeader::maxDecodePixels();
    // One pixel less than the 4,362,336 this page needs at scale 3, so the page that was drawn
    // above now just exceeds the limit.
    pf::ImageHeader::setMaxDecodePixels(1836 * 2376 - 1);
    EXPECT_FALSE(DXImportFileManager::pageImage(*letter, 1, 3.0));
    pf::ImageHeader::setMaxDecodePixels(limit);
}

TEST_F(InboxImportTest, ShowsFileAndPageProgressThenSuccessAndThePreviewASecondLater) {
    put("0.pdf", fixture("ten-pages.pdf"));
    std::vector<std::string> shown;
    DXShareExtensionManager::importFromShareExtension();
    // The predicate doubles as a sampler: it notes the loading text whenever it differs from the
    // last one noted. importInbox() would run past these texts unseen.
    pf::RunLoop::main().runUntil([&] {
        auto text = loadingText();
        if (!text.empty() && (shown.empty() || shown.back() != text)) shown.push_back(text);
        return !DXShareExtensionManager::isImporting();
    });
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Importing... 0");
    // The number shown is the page's zero-based index, so ten pages run from 0/10 to 9/10.
    for (int page = 0; page < 10; ++page) {
        std::string text = "Importing... " + std::to_string(page) + "/10";
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
    }
    ASSERT_EQ(documents().size(), 1u);
    auto doc = documents().front();
    EXPECT_EQ(doc->pageCount(), 10u);
    EXPECT_EQ(DXToast2::successView()->textLabel()->text(), "Import images success!");
    EXPECT_TRUE(DXToast2::successView()->superview());

    // The checks at 0.9 and 1.1 seconds stand on either side of the one-second delay.
    pf::RunLoop::main().runFor(0.9);
    EXPECT_FALSE(root->presentedViewController()) << "the preview waits a second after the toast";
    pf::RunLoop::main().runFor(0.2);
    auto navigation = std::dynamic_pointer_cast<pf::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(navigation);
    auto preview = std::dynamic_pointer_cast<DXPreviewController>(navigation->topViewController());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->viewType(), 4);
    EXPECT_EQ(preview->model(), doc);
}

TEST_F(InboxImportTest, AnImportWithoutPagesFailsAndDeletesItsDocument) {
    struct Case {
        const char* name;
        std::function<void(InboxImportTest&)> fill;
    };
    const Case cases[] = {
        {"unreadable image", [](InboxImportTest& t) { pf::file::writeAtomically(inbox() / "0.jpg", "not a picture"); }},
        {"image above the pixel limit",
         [](InboxImportTest& t) {
             // A PNG header claiming 60000 × 60000 pixels and no data.
             std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\xea\x60\0\0\xea\x60\x08\x06\0\0\0", 29);
             fs::create_directories(inbox());
             // The explicit length 29 above keeps the zero bytes, at the first of which a plain
             // literal would end. 0xEA60 is 60000. The four zero bytes here fill the chunk's
             // checksum field.
             pf::file::writeAtomically(inbox() / "0.jpg", png + std::string(4, '\0'));
         }},
        {"only an unreadable PDF", [](InboxImportTest& t) { pf::file::writeAtomically(inbox() / "0.pdf", "%PDF-1.4 broken"); }},
        {"image after pages",
         [](InboxImportTest& t) {
             // The first file gives a page before the second breaks: a broken image ends the whole
             // import and takes earlier pages with it, while a cancelled PDF is merely skipped.
             t.putImage("0.jpg");
             pf::file::writeAtomically(inbox() / "1.jpg", "broken");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(inbox());
        c.fill(*this);
        const auto homeFolders = [] {
            std::set<std::string> names;
            for (const auto& e : fs::directory_iterator(DXImageFolderPathVal::homeFolderPath()))
                if (e.is_directory()) names.insert(e.path().filename().string());
            return names;
        };
        // Compared on disk as well as in the library, because a working folder left behind would
        // not show in the document list.
        auto before = homeFolders();
        EXPECT_FALSE(importInbox());
        EXPECT_TRUE(documents().empty());
        EXPECT_EQ(homeFolders(), before) << "the working document is deleted";
        auto* alert = failureAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), std::optional<std::string>("Import images failed!"));
        // The alert has to go before the next case, or failureAlert() could find this one again.
        root->dismissViewController(false);
        driver.run(1);
        EXPECT_FALSE(fs::exists(inbox()));
    }
}

TEST_F(InboxImportTest, AnEmptyInboxImportsNothingAndShowsNothing) {
    DXShareExtensionManager::importFromShareExtension();
    EXPECT_FALSE(DXShareExtensionManager::isImporting());
    driver.run(2);
    EXPECT_TRUE(documents().empty());
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(InboxImportTest, AScanInProgressKeepsItsTemporaryDocument) {
    auto& library = DXImageFolderArrayAgg::shared();
    auto scan = library.createTempFolder();
    putImage("0.jpg");
    // The scan already holds the library's temporary document, so the import has to gather its
    // pages in another one, or they would mix with the unfinished scan.
    auto doc = importInbox();
    ASSERT_TRUE(doc);
    EXPECT_NE(doc->name(), scan->name());
    ASSERT_TRUE(library.temp());
    EXPECT_EQ(library.temp()->name(), scan->name());
    EXPECT_TRUE(fs::exists(scan->folderPath()));
}

TEST_F(InboxImportTest, OpenedFilesQueueBehindEachOtherAndAFileArrivingDuringAnImportWaitsForTheNext) {
    const fs::path outside = sandbox->root() / "outside";
    writeImage(outside / "first.png", 30, 20, "png");
    writeImage(outside / "second.JPG", 30, 20, "jpg");
    writeImage(outside / "third.webp", 24, 16, "webp");
    ASSERT_TRUE(DXImportFileManager::copyOpenedFile(pf::URL::fileURL(outside / "first.png")));
    ASSERT_TRUE(DXImportFileManager::copyOpenedFile(pf::URL::fileURL(outside / "second.JPG")));
    // Opened images are stored under the next index as .jpg: first.png becomes 0.jpg and
    // second.JPG becomes 1.jpg.
    EXPECT_TRUE(fs::exists(inbox() / "0.jpg"));
    EXPECT_TRUE(fs::exists(inbox() / "1.jpg"));

    DXShareExtensionManager::importFromShareExtension();
    ASSERT_TRUE(DXShareExtensionManager::isImporting());
    // Arrives while the first import runs: not taken by it, not removed by it.
    ASSERT_TRUE(DXImportFileManager::copyOpenedFile(pf::URL::fileURL(outside / "third.webp")));
    DXShareExtensionManager::importFromShareExtension();
    // The waiting import starts as soon as the first has ended.
    ASSERT_TRUE(finishImport());
    // One finishImport() covers both imports, so isImporting() must not be seen false between
    // them; otherwise only one document would be here.
    ASSERT_EQ(documents().size(), 2u);
    EXPECT_EQ(documents()[1]->pageCount(), 2u);
    auto last = documents().front();
    ASSERT_EQ(last->pageCount(), 1u);
    auto page = last->originalImageWithIndex(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mat().cols, 24) << "the WebP file's page";
    EXPECT_FALSE(fs::exists(inbox()));
}

TEST_F(InboxImportTest, OpenedFilesAreAcceptedByTheirTypeIdentifier) {
    const std::pair<const char*, bool> cases[] = {
        {"scan.png", true}, {"scan.jpeg", true}, {"scan.JPG", true}, {"scan.webp", true}, {"scan.pdf", true},
        {"scan.heic", false}, {"scan.gif", false}, {"scan.txt", false}, {"scan", false},
    };
    for (const auto& [name, accepted] : cases) {
        SCOPED_TRACE(name);
        const fs::path file = sandbox->root() / "outside" / name;
        fs::create_directories(file.parent_path());
        // The content is the same non-image text for each name, so the answer can only come from
        // the extension, in either case.
        pf::file::writeAtomically(file, "bytes");
        EXPECT_EQ(DXImportFileManager::copyOpenedFile(pf::URL::fileURL(file)), accepted);
        // Emptied so that an accepted file does not raise the next one's index, and the last check
        // finds no 0.jpg from this loop.
        DXShareExtensionDataCenter::clearImagesFolder();
    }
    EXPECT_FALSE(DXImportFileManager::copyOpenedFile(pf::URL::fileURL(sandbox->root() / "missing.png")));
    EXPECT_FALSE(fs::exists(inbox() / "0.jpg"));
}

TEST_F(InboxImportTest, TheShareExtensionLinkQueuesTheInboxImport) {
    // This scheme only adds a 2 to the accepted one, so a mere prefix comparison would let it
    // through.
    EXPECT_FALSE(DXShareExtensionManager::handleOpenURL(*pf::URL::parse("foliowright.zaza-ext2://x")));
    EXPECT_FALSE(DXShareExtensionManager::handleOpenURL(*pf::URL::parse("dxwidget://preview?name=a")));
    EXPECT_FALSE(AppDeployer::hasCustomTask());
    EXPECT_TRUE(DXShareExtensionManager::handleOpenURL(*pf::URL::parse("foliowright.zaza-ext://anything?at=all")));
    EXPECT_TRUE(AppDeployer::hasCustomTask());
    // The queued task is process-wide and is not run here; left in place it could reach a later
    // test.
    AppDeployer::resetCustomTask();
}

class LockedPDFImportTest : public InboxImportTest {
protected:
    // Held, so a panel the import removes can still be asked where it is.
    std::shared_ptr<DXPreviewPasswordView> waitForPanel() {
        // Stays null if the loop gives up before a visible panel awaits an answer, so callers
        // assert it before use.
        std::shared_ptr<DXPreviewPasswordView> panel;
        pf::RunLoop::main().runUntil([&] {
            for (auto* v : driver.findAll([](pf::View& view) { return dynamic_cast<DXPreviewPasswordView*>(&view); })) {
                auto* p = static_cast<DXPreviewPasswordView*>(v);
                if (p->isAwaitingAnswer() && !p->isHidden())
                    panel = std::static_pointer_cast<DXPreviewPasswordView>(p->shared_from_this());
            }
            return panel != nullptr;
        });
        driver.run(0.5);
        return panel;
    }
};

TEST_F(LockedPDFImportTest, APasswordTypedIntoThePanelUnlocksThePDF) {
    put("0.pdf", fixture("locked-secret7.pdf"));
    DXShareExtensionManager::importFromShareExtension();
    auto panel = waitForPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->titleLabel->text(), "Unlock Document");
    EXPECT_EQ(panel->subTitleLabel->text(), "Enter PIN to unlock");
    // The characters go in one at a time and no confirming step follows: the right password takes
    // effect once its last character is in.
    for (char c : std::string("secret7")) panel->insertText(std::string(1, c));
    ASSERT_TRUE(finishImport());
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents().front()->pageCount(), 1u);
    EXPECT_FALSE(panel->superview());
}

TEST_F(LockedPDFImportTest, AWrongPasswordKeepsThePanelAndACancelSkipsTheFile) {
    put("0.pdf", fixture("locked-secret7.pdf"));
    putImage("1.jpg");
    DXShareExtensionManager::importFromShareExtension();
    auto panel = waitForPanel();
    ASSERT_TRUE(panel);
    // As long as the right password and different only in the last character, so it is complete at
    // the point where the right one is accepted.
    for (char c : std::string("secret8")) panel->insertText(std::string(1, c));
    driver.run(1);
    EXPECT_TRUE(panel->isAwaitingAnswer()) << "a wrong password leaves the panel open";
    panel->closeAction();
    ASSERT_TRUE(finishImport());
    ASSERT_EQ(documents().size(), 1u);
    // The locked PDF has one page too, so a count of 2 would mean it was read after all.
    EXPECT_EQ(documents().front()->pageCount(), 1u) << "only the image after the skipped PDF";
}

TEST_F(LockedPDFImportTest, AnEmptyUserPasswordOpensWithoutAsking) {
    put("0.pdf", fixture("empty-user-password.pdf"));
    DXShareExtensionManager::importFromShareExtension();
    // A panel would hold the import up with nobody to answer it, and this wait would run out.
    ASSERT_TRUE(finishImport());
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents().front()->pageCount(), 1u);
    for (auto* v : driver.findAll([](pf::View& view) { return dynamic_cast<DXPreviewPasswordView*>(&view); }))
        EXPECT_FALSE(static_cast<DXPreviewPasswordView*>(v)->isAwaitingAnswer());
}

TEST_F(InboxImportTest, PickedFilesImportIntoTheReturnedDocument) {
    const fs::path outside = sandbox->root() / "picked";
    writeImage(outside / "a.png", 30, 20, "png");
    writeImage(outside / "b.jpg", 40, 20, "jpg");
    std::optional<bool> result;
    auto doc = DXShareExtensionManager::importFiles({pf::URL::fileURL(outside / "a.png"), pf::URL::fileURL(outside / "b.jpg")},
                                                    DXShareExtensionManager::PageType::jpg, [&](bool ok) { result = ok; });
    ASSERT_TRUE(doc);
    ASSERT_TRUE(finishImport());
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_EQ(doc->pageCount(), 2u);
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents().front(), doc);

    // An empty list fails and leaves nothing behind.
    result.reset();
    root->dismissViewController(false);
    driver.run(1);
    // A document is returned even for an empty list. Its folder goes when the import fails, but
    // the object can still be asked for its path.
    auto none = DXShareExtensionManager::importFiles({}, DXShareExtensionManager::PageType::pdf, [&](bool ok) { result = ok; });
    ASSERT_TRUE(finishImport());
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_EQ(documents().size(), 1u);
    EXPECT_FALSE(fs::exists(none->folderPath()));
}

// One argument counts files; two give a page index and the page total.
TEST(ImportProgressText, FileAndPageLevels) {
    EXPECT_EQ(DXShareExtensionManager::progressText(3), "Importing... 3");
    EXPECT_EQ(DXShareExtensionManager::progressText(0, 10), "Importing... 0/10");
}

}  // namespace
}  // namespace importtest
