// On a nearly full disk the library's records refuse to be written and
// nothing on disk changes: a document's "args.plist", the index
// "config.plist", and a page removal, whose files stay while the record
// still names the page.

#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Gives each test a saved library holding one committed document with one page. It is built while
// no free-space override is set, so record, index and page files are on disk before a test takes
// its first snapshot.
class LowDisk : public ::testing::Test {
protected:
    void SetUp() override {
        doc = DXImageFolderAgg::createWithIsDraft(false, "");
        doc->commitTempDocument();
        library = DXImageFolderArrayAgg::create();
        library->list.push_back(doc);
        library->saveList();
        // Starts empty so that the wait below can tell "not answered yet" from an answer of false.
        // The callback arrives while the main loop is being driven.
        std::optional<bool> added;
        auto image = modeltest::solidImage(24, 16);
        doc->addWithOriginalImage(image, image, std::make_shared<DXImageFolderImageInfoObj>(),
                                  [&](bool ok) { added = ok; });
        ASSERT_TRUE(modeltest::runUntil([&] { return added.has_value(); }));
        ASSERT_TRUE(*added);
        // The page's completion does not mean that all queued work is done. Anything still writing
        // would land after a test's snapshot and look like a change.
        modeltest::settle();
        page = doc->imageNameAry().at(0);
        record = fs::path(doc->folderPath()) / DXImageFolderAgg::modifiedDictName;
        config = fs::path(DXImageFolderPathVal::homeFolderPath()) / DXImageFolderArrayAgg::kConfigName;
    }
    void TearDown() override {
        // Work still queued finishes under the test's free-space value. The override is cleared
        // after that, so it does not reach the next test.
        modeltest::settle();
        pf::file::setFreeSpaceOverride(std::nullopt);
    }
    // Every file of the library with its bytes.
    static std::map<fs::path, std::vector<std::uint8_t>> snapshot() {
        // Comparing two of these maps compares both paths and bytes, so an added, a removed and a
        // rewritten file each count as a change.
        std::map<fs::path, std::vector<std::uint8_t>> files;
        for (const auto& e : fs::recursive_directory_iterator(DXImageFolderPathVal::documentsPath()))
            if (e.is_regular_file()) files[e.path()] = modeltest::fileBytes(e.path());
        return files;
    }

    fwtest::TempSandbox sandbox;
    DXImageFolderAggPtr doc;
    DXImageFolderArrayAggPtr library;
    std::string page;
    fs::path record, config;
};

TEST_F(LowDisk, RecordAndIndexWritesRefuseAtTheThresholdAndWriteAboveIt) {
    ASSERT_TRUE(fs::exists(record));
    ASSERT_TRUE(fs::exists(config));
    struct Case {
        std::uint64_t free;
        // The limit itself still refuses: free space must exceed kMinimumFreeSpace, so one byte
        // more is the smallest value that writes.
        bool writes;
    } cases[] = {{0, false}, {DXImageFolderAgg::kMinimumFreeSpace, false}, {DXImageFolderAgg::kMinimumFreeSpace + 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        const auto before = snapshot();
        pf::file::setFreeSpaceOverride(c.free);
        // A new capture for each case, so a message from an earlier refusal cannot satisfy the
        // checks of a later one.
        pf::ConsoleCapture console;
        // The text differs in each case, so a write that goes through must change the record's
        // bytes. A refused text stays in memory and the next case replaces it.
        doc->modifiedInfoDict["source"] = "changed at " + std::to_string(c.free);
        EXPECT_EQ(doc->saveModifiedInfo(), c.writes);
        library->saveList();
        // Must come before the override is lifted, or a queued write could run with the real free
        // space and succeed in a case that expects a refusal.
        modeltest::settle();
        pf::file::setFreeSpaceOverride(std::nullopt);
        if (c.writes) {
            EXPECT_NE(snapshot(), before);
            EXPECT_EQ(DXImageFolderAgg::loadWithName(doc->name())->source(), "changed at " + std::to_string(c.free));
        } else {
            EXPECT_EQ(snapshot(), before);
            EXPECT_TRUE(console.contains("record of " + doc->name() + " not saved"));
            EXPECT_TRUE(console.contains("config.plist not saved"));
        }
    }
}

TEST_F(LowDisk, RemovingAPageKeepsItsFilesWhileTheRecordStillNamesIt) {
    const auto before = snapshot();
    pf::file::setFreeSpaceOverride(DXImageFolderAgg::kMinimumFreeSpace);
    doc->removeImageWithIndex(0);
    modeltest::settle();
    // Covers the record and the page's files together. Deleting the files after the record was
    // refused would leave a record naming a picture that is gone.
    EXPECT_EQ(snapshot(), before);
    pf::file::setFreeSpaceOverride(std::nullopt);

    // The next load still has the page with its picture.
    auto reloaded = DXImageFolderAgg::loadWithName(doc->name());
    // Stops here if the page is missing, since the next check composes index 0.
    ASSERT_EQ(reloaded->imageNameAry(), std::vector<std::string>{page});
    EXPECT_TRUE(reloaded->composeImageWithIndex(0, false));
}

}  // namespace
