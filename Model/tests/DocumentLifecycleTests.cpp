// A document's whole life on disk: created as the temporary document, pages
// added, replaced, reordered and removed, locked, renamed, moved into a
// virtual folder, and read back by a new library object.

#include "Cellarbase/Sources/DevKit/KeyChain/DXKeyChainStore.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Plist.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

using modeltest::NotificationLog;

// Every file below the documents folder with its bytes.
std::map<std::string, std::vector<std::uint8_t>> snapshotFiles() {
    // Keys are paths relative to the documents folder, so comparing two snapshots shows files that
    // were added, removed, renamed or changed. Empty folders leave no trace in it.
    std::map<std::string, std::vector<std::uint8_t>> files;
    fs::path docs = DXImageFolderPathVal::documentsPath();
    for (const auto& e : fs::recursive_directory_iterator(docs)) {
        if (e.is_regular_file()) files[fs::relative(e.path(), docs).string()] = modeltest::fileBytes(e.path());
    }
    return files;
}

// Gives the tests a sandboxed documents folder and a way to wait for page operations, which report
// their outcome through a completion. The library is left to each test, so a test can create a
// second one and read the same files again.
class DocumentLifecycle : public ::testing::Test {
protected:
    void TearDown() override {
        // Work still pending finishes under the free space the test had set. The override is
        // static and would otherwise carry over into the next test.
        modeltest::settle();
        DXImageFolderAgg::setFreeSpaceOverride(std::nullopt);
    }

    // Runs the operation and keeps the run loop going until its completion reports. If no report
    // comes, the result is false as well, but the expectation fails, so a caller that expects a
    // refusal cannot mistake silence for one.
    bool store(const std::function<void(DXImageFolderAgg::Completion)>& op) {
        std::optional<bool> result;
        op([&](bool ok) { result = ok; });
        EXPECT_TRUE(modeltest::runUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }

    fwtest::TempSandbox sandbox;
};

TEST_F(DocumentLifecycle, PagesLockRenameMoveAndReload) {
    auto library = DXImageFolderArrayAgg::create();
    auto box = library->createVirtualFolder();
    library->saveVirtualFolderWithFolder(box);
    auto doc = library->createTempFolder();
    // Listens to this document alone and starts after its creation, so the list compared below
    // begins with the first added page.
    NotificationLog log({DXImageFolderAgg::kAddDocumentNotification, DXImageFolderAgg::kRenameDocumentNotification,
                         DXImageFolderAgg::kUpdateDocumentNotification, DXImageFolderAgg::kManageDocumentNotification,
                         DXImageFolderAgg::kDeleteDocumentNofication},
                        doc.get());
    NotificationLog order({DXImageFolderArrayAgg::kUpdateOrderNotifcation});

    // Three pages; the second is replaced, then the order is changed and the
    // first page removed.
    std::vector<pf::ImagePtr> originals;
    for (int i = 0; i < 3; ++i) {
        auto original = modeltest::solidImage(600, 800, cv::Scalar(50 * i, 80, 120, 255));
        auto modified = modeltest::solidImage(300, 400, cv::Scalar(50 * i, 200, 20, 255));
        // The first corner (1, 2) is looked for again in the stored record as "topLeft", written
        // "{1, 2}".
        auto info = std::make_shared<DXImageFolderImageInfoObj>(Quadrilateral({1, 2}, {599, 3}, {598, 797}, {2, 799}));
        // The filter types are 0, 1 and 2 for the three pages, so the stored info shows which page
        // it belongs to after the reordering.
        info->setFilterType(i);
        ASSERT_TRUE(store([&](auto done) { doc->addWithOriginalImage(original, modified, info, done); }));
    }
    // A copy taken in the order of adding. Below, pages[0] stays the first page added, wherever
    // the document has moved it.
    auto pages = doc->imageNameAry();
    ASSERT_EQ(pages.size(), 3u);
    auto replacement = modeltest::solidImage(640, 480, cv::Scalar(0, 0, 255, 255));
    // The page's existing info is changed and handed back, so the replacement keeps filter type 1
    // and gains the rotation. Both are checked in the stored record.
    auto info = doc->imageModifiedInfoWithIndex(1);
    info->setRotate(90);
    ASSERT_TRUE(store([&](auto done) { doc->replaceWithIndex(1, replacement, replacement, info, done); }));
    modeltest::settle();
    // The order becomes third, second, first, so index 2 now holds the first page added, and
    // removing it leaves the third and the second.
    doc->updatePageOrder({pages[2], pages[1], pages[0]});
    doc->removeImageWithIndex(2);  // pages[0]
    modeltest::settle();
    std::vector<std::string> expectedPages{pages[2], pages[1]};
    ASSERT_EQ(doc->imageNameAry(), expectedPages);

    // Locked while still temporary, so the PIN has to survive the commit, the rename and the move
    // that follow.
    doc->saveDoucumentPassword("8080");
    library->saveTempFolderWithModel(doc);
    ASSERT_FALSE(library->renameWithName("Tax 2026", doc));
    library->moveWithItems({doc}, box);
    modeltest::settle();

    // The exact sequence matters. Committing reports the document as added before the rename is
    // reported, and the move into the virtual folder adds nothing after that.
    EXPECT_EQ(log.names(), (std::vector<std::string>{"UpdateDocument", "UpdateDocument", "UpdateDocument",
                                                     "UpdateDocument", "UpdateDocument", "ManageDocument",
                                                     "UpdateDocument", "UpdateDocument", "AddDocument",
                                                     "RenameDocument"}));
    EXPECT_GE(order.names().size(), 3u);

    // The files of each page, and nothing of the removed one.
    fs::path home = DXImageFolderPathVal::homeFolderPath();
    fs::path folder = home / "Tax 2026";
    for (const auto& page : expectedPages) {
        EXPECT_TRUE(fs::exists(folder / (page + ".png"))) << page;
        EXPECT_TRUE(fs::exists(folder / (page + "_thumb.png"))) << page;
        // Backups are found by page name alone, so renaming the document does not affect their
        // paths.
        EXPECT_TRUE(fs::exists(DXImageFolderAgg::originalBackupPath(page))) << page;
    }
    // The replacement was passed as both the original and the modified picture, so the page file
    // and its backup must hold the same bytes.
    EXPECT_EQ(modeltest::fileBytes(folder / (pages[1] + ".png")),
              modeltest::fileBytes(DXImageFolderAgg::originalBackupPath(pages[1])));
    EXPECT_FALSE(fs::exists(DXImageFolderAgg::originalBackupPath(pages[0])));
    EXPECT_FALSE(fs::exists(folder / (pages[0] + ".png")));

    // A corrected image is written beside the page and read back.
    ASSERT_TRUE(store([&](auto done) { doc->updateWithIndex(0, modeltest::solidImage(60, 80), done); }));
    modeltest::settle();
    EXPECT_TRUE(fs::exists(folder / (expectedPages[0] + "_corrected.png")));

    // "args.plist" as stored.
    auto args = pf::plist::readFile(folder / "args.plist")->asDictionary();
    EXPECT_EQ(args["imageNameAry"], pf::Value(pf::Array{expectedPages[0], expectedPages[1]}));
    EXPECT_EQ(args["tmpDocument"], pf::Value(0));
    EXPECT_EQ(args["isDraft"], pf::Value(true));
    EXPECT_EQ(args["source"], pf::Value(""));
    // The record holds a reference to the keychain item. The PIN itself must not appear under the
    // "password" key.
    EXPECT_TRUE(args["passwordRef"].isString());
    EXPECT_FALSE(args.count("password"));
    // The rotation is stored as a number but the filter type as text, and the comparison is strict
    // about that difference.
    EXPECT_EQ(args[pages[1]]["rotate"], pf::Value(90));
    EXPECT_EQ(args[pages[1]]["filterType"], pf::Value("1"));
    EXPECT_EQ(args[pages[2]]["topLeft"], pf::Value("{1, 2}"));
    EXPECT_FALSE(args.count(pages[0]));

    // "config.plist" as stored.
    auto config = pf::plist::readFile(home / "config.plist")->asDictionary();
    EXPECT_EQ(config["version"], pf::Value(3));
    // The commit has to clear the temporary entry, or the next library would take the document for
    // an unfinished one.
    EXPECT_FALSE(config.count("temp"));
    // The document is listed inside the virtual folder and not a second time at the top level.
    EXPECT_EQ(config["folders"],
              pf::Value(pf::Array{pf::Dictionary{{"name", box->name()}, {"folders", pf::Array{"Tax 2026"}}}}));

    // A new library object reads the same library back.
    auto reloaded = DXImageFolderArrayAgg::create();
    ASSERT_EQ(reloaded->list.size(), 1u);
    auto reloadedBox = std::dynamic_pointer_cast<DXImageFolderVirtual>(reloaded->list[0]);
    ASSERT_TRUE(reloadedBox);
    ASSERT_EQ(reloadedBox->folders.size(), 1u);
    auto again = reloadedBox->folders[0];
    EXPECT_EQ(again->name(), "Tax 2026");
    EXPECT_EQ(again->imageNameAry(), expectedPages);
    EXPECT_TRUE(again->isLocked());
    EXPECT_EQ(again->password(), "8080");
    EXPECT_FALSE(again->isTemp());
    auto page = again->composeImageWithIndex(1);
    ASSERT_TRUE(page);
    // The width is that of the 640 × 480 replacement even though the rotation is 90, so the turn
    // is kept as page info and not applied to this picture.
    EXPECT_EQ(page->pixelWidth(), 640);
    EXPECT_EQ(again->imageModifiedInfoWithIndex(1)->rotate(), 90);

    // Deleting the document removes its files, originals and PIN.
    std::string reference = args["passwordRef"].asString();
    // Deleted through the reloaded library, so the cleanup must work from what was read from disk.
    // The reference was taken from the record beforehand, because the record goes with the folder.
    reloaded->deleteWithModel(again);
    modeltest::settle();
    EXPECT_FALSE(fs::exists(folder));
    for (const auto& p : expectedPages) EXPECT_FALSE(fs::exists(DXImageFolderAgg::originalBackupPath(p)));
    EXPECT_FALSE(DXKeyChainStore::stringForKey("document.pin." + reference));
}

TEST_F(DocumentLifecycle, WithThirtyTwoMebibytesFreeEveryFileStaysAsItWas) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = library->createTempFolder();
    auto image = modeltest::solidImage(200, 300);
    ASSERT_TRUE(store([&](auto done) { doc->addWithOriginalImage(image, image, std::make_shared<DXImageFolderImageInfoObj>(), done); }));
    modeltest::settle();
    // Taken after pending writes have settled, since a late one would look like a change made by a
    // refused operation.
    auto before = snapshotFiles();

    // The limit is a reserve and not the room for the picture: 32 MiB is 33,554,432 bytes, while a
    // 120 × 90 picture is 43,200 bytes even uncompressed.
    DXImageFolderAgg::setFreeSpaceOverride(32u * 1024 * 1024);
    NotificationLog log({DXImageFolderAgg::kUpdateDocumentNotification}, doc.get());
    auto other = modeltest::solidImage(120, 90, cv::Scalar(0, 255, 0, 255));
    auto info = std::make_shared<DXImageFolderImageInfoObj>();
    EXPECT_FALSE(store([&](auto done) { doc->addWithOriginalImage(other, other, info, done); }));
    EXPECT_FALSE(store([&](auto done) { doc->insertWithIndex(0, other, other, info, done); }));
    EXPECT_FALSE(store([&](auto done) { doc->replaceWithIndex(0, other, other, info, done); }));
    EXPECT_FALSE(store([&](auto done) { doc->updateWithIndex(0, other, info, done); }));
    modeltest::settle();
    // Covers more than the page pictures: a record, thumbnail or index rewritten by a refused call
    // would show up here too.
    EXPECT_EQ(snapshotFiles(), before);
    EXPECT_EQ(doc->pageCount(), 1u);
    // A refused change must not be announced, or listeners would reload a document that is still
    // the same.
    EXPECT_TRUE(log.names().empty());
}

}  // namespace
