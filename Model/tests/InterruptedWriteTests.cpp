// What a new library finds after a run ended between two of its writes:
// the document folders hold the truth and the index is mended from them.

#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Plist.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Recreates the disk state that an interrupted run leaves behind and checks how a new library
// object repairs it. A test first lets a library finish its writes, then renames folders or puts
// an older index back behind its back, and creates a second library on the same files. The
// document folders decide what exists, and the index is brought into line with them while loading.
// Waiting for pending work before touching the files is essential, because a late write would undo
// the staged state.
class InterruptedWrite : public ::testing::Test {
protected:
    void TearDown() override { modeltest::settle(); }

    // A committed document with one page, and the index as it was then.
    DXImageFolderAggPtr committedDocument(const DXImageFolderArrayAggPtr& library) {
        // Goes through the usual steps: a temporary document, one page, then the commit. The
        // checks here are expectations because a fatal assertion cannot be used in a function that
        // returns a value.
        auto doc = library->createTempFolder();
        auto image = modeltest::solidImage(40, 30);
        std::optional<bool> ok;
        doc->addWithOriginalImage(image, image, std::make_shared<DXImageFolderImageInfoObj>(), [&](bool r) { ok = r; });
        EXPECT_TRUE(modeltest::runUntil([&] { return ok.has_value(); }));
        library->saveTempFolderWithModel(doc);
        // Callers read or replace the index next, so it has to be on disk by the time the document
        // is returned.
        modeltest::settle();
        return doc;
    }

    fs::path configPath() const { return fs::path(DXImageFolderPathVal::homeFolderPath()) / "config.plist"; }
    // Reads the file anew on each call, so it shows what a reload has written. The file has to
    // exist and hold a dictionary.
    pf::Dictionary config() const { return pf::plist::readFile(configPath())->asDictionary(); }
    // Replaces the whole index, so tests start from a copy read with config() to keep the other
    // keys.
    void writeConfig(const pf::Dictionary& d) const { ASSERT_TRUE(pf::plist::writeFile(configPath(), pf::Value(d))); }

    // Lists top-level items alone. A virtual folder appears under its own name, without the
    // documents inside it.
    static std::vector<std::string> names(const DXImageFolderArrayAgg& library) {
        std::vector<std::string> out;
        for (const auto& item : library.list) out.push_back(item->name());
        return out;
    }

    fwtest::TempSandbox sandbox;
};

TEST_F(InterruptedWrite, RenameBeforeTheIndexWasWrittenKeepsTheDocumentUnderItsNewName) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = committedDocument(library);
    const std::string old = doc->name();
    const fs::path home = DXImageFolderPathVal::homeFolderPath();
    // Renamed on disk behind the model, as if the run had ended between moving the folder and
    // saving the index.
    fs::rename(home / old, home / "Contract");  // the index still names `old`

    auto reloaded = DXImageFolderArrayAgg::create();
    EXPECT_EQ(names(*reloaded), std::vector<std::string>{"Contract"});
    EXPECT_FALSE(fs::exists(home / old)) << "no empty folder is made for the stale name";
    EXPECT_EQ(std::dynamic_pointer_cast<DXImageFolderAgg>(reloaded->list[0])->pageCount(), 1u);
    // The reload also writes the mended index back, so the stale name is gone from the file and
    // not just from memory.
    EXPECT_EQ(config()["folders"], pf::Value(pf::Array{pf::Dictionary{{"folderPath", "Contract"}}}));
}

TEST_F(InterruptedWrite, CommitBeforeTheIndexWasWrittenListsTheDocument) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = library->createTempFolder();
    auto image = modeltest::solidImage(40, 30);
    std::optional<bool> ok;
    doc->addWithOriginalImage(image, image, std::make_shared<DXImageFolderImageInfoObj>(), [&](bool r) { ok = r; });
    ASSERT_TRUE(modeltest::runUntil([&] { return ok.has_value(); }));
    auto index = config();  // files the document as the temporary one
    // The commit goes through the document and not the library. Putting the saved index back
    // afterwards pairs a committed record with an index that still calls it temporary.
    doc->commitTempDocument();
    modeltest::settle();
    // Written after the wait, so no write from the commit can replace it.
    writeConfig(index);

    auto reloaded = DXImageFolderArrayAgg::create();
    EXPECT_EQ(names(*reloaded), std::vector<std::string>{doc->name()});
    // The record wins over the index: the document moves to the list, and the temporary entry
    // disappears from memory and from the file.
    EXPECT_FALSE(reloaded->temp());
    EXPECT_EQ(config().count("temp"), 0u);
}

TEST_F(InterruptedWrite, RepeatedAndVanishedEntriesAreDroppedAndHalfDeletedFoldersFinished) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = committedDocument(library);
    const fs::path home = DXImageFolderPathVal::homeFolderPath();
    auto index = config();
    // The document is listed twice, at the top level and in "Box", and two names have no folder.
    // The first mention is kept, so "Box" loses both of its entries but stays in the list as an
    // empty folder.
    index["folders"] = pf::Array{pf::Dictionary{{"folderPath", doc->name()}}, pf::Dictionary{{"folderPath", "Gone"}},
                                 pf::Dictionary{{"name", "Box"}, {"folders", pf::Array{doc->name(), "Gone too"}}}};
    writeConfig(index);
    // The prefix marks a folder whose deletion had begun. Loading has to finish that deletion and
    // must not list the folder as a document.
    const fs::path halfDeleted = home / (std::string(DXImageFolderAgg::kDeletingPrefix) + "Old-1");
    modeltest::writeText(halfDeleted / "args.plist", "<plist/>");

    auto reloaded = DXImageFolderArrayAgg::create();
    EXPECT_EQ(names(*reloaded), (std::vector<std::string>{doc->name(), "Box"}));
    auto box = std::dynamic_pointer_cast<DXImageFolderVirtual>(reloaded->list[1]);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->folders.empty());
    // Looking up a vanished name must not create a folder for it.
    EXPECT_FALSE(fs::exists(home / "Gone"));
    EXPECT_FALSE(fs::exists(halfDeleted));
}

TEST_F(InterruptedWrite, DeleteTakesTheFolderOutOfTheLibraryBeforeEmptyingIt) {
    auto library = DXImageFolderArrayAgg::create();
    // A second document that has to survive, which shows that the deletion stays within its own
    // folder.
    auto keep = committedDocument(library);
    auto doc = committedDocument(library);
    const fs::path home = DXImageFolderPathVal::homeFolderPath();
    library->deleteWithModel(doc);
    modeltest::settle();
    EXPECT_FALSE(fs::exists(home / doc->name()));
    // No folder set aside under a hidden name may remain once the pending work is done.
    for (const auto& e : fs::directory_iterator(home)) EXPECT_NE(e.path().filename().string()[0], '.');
    EXPECT_EQ(names(*DXImageFolderArrayAgg::create()), std::vector<std::string>{keep->name()});
}

TEST_F(InterruptedWrite, APageListedFromItsFolderReadsAsAnUneditedPage) {
    // A record without a page list: the pages are listed from the folder.
    const fs::path folder = fs::path(DXImageFolderPathVal::homeFolderPath()) / "Scan";
    fs::create_directories(folder);
    ASSERT_TRUE(pf::plist::writeFile(folder / "args.plist", pf::Value(pf::Dictionary{{"version", 1}})));
    // The file name without its extension becomes the page name, and the record holds no entry for
    // it.
    ASSERT_TRUE(modeltest::solidImage(20, 20)->writePNG((folder / "20260101000000000.png").string()));
    auto doc = DXImageFolderAgg::loadWithName("Scan");
    ASSERT_EQ(doc->pageCount(), 1u);
    auto info = doc->imageModifiedInfoWithIndex(0);
    ASSERT_TRUE(info);
    // A page without stored info gives an empty info object, while index 1, past the last page,
    // gives null. Callers can tell an unedited page from a missing one.
    EXPECT_TRUE(info->modifiedInfo.empty());
    EXPECT_FALSE(doc->imageModifiedInfoWithIndex(1));
}

}  // namespace
