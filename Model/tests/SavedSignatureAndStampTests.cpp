// Saved signatures, recent stamps and the app-group hand-over folders.

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXRemoteConfig.h"
#include "Model/DXAppGroupDataCenter.h"
#include "Model/Library/DXEditStampRecordModel.h"
#include "Model/Library/DXSigntureImageModel.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/Sandbox.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Puts raw text under a list's key without going through the list classes, so a test can plant
// records that those classes would not write themselves.
void storeData(const char* key, const std::string& text) {
    DXKVPool::shared().setData(pf::Data{std::vector<std::uint8_t>(text.begin(), text.end())}, key);
}

// A key that was never stored reads as an empty string, because the fallback is empty data.
std::string storedData(const char* key) {
    auto data = DXKVPool::shared().dataForKey(key, pf::Data{});
    return std::string(data.bytes.begin(), data.bytes.end());
}

// The sandbox is a member, so it exists before SetUp installs the pool and is still there when
// TearDown lets queued work finish.
class SavedItemsTest : public ::testing::Test {
protected:
    void SetUp() override { DXKVPool::install(); }
    void TearDown() override { modeltest::settle(); }
    fwtest::TempSandbox sandbox;
};

TEST_F(SavedItemsTest, SignaturesAreKeptNewestFirstAndSurviveABadRecord) {
    storeData(DXSigntureImageModelList::kListKey,
              R"([{"name":"1.png","type":"capture","createTime":1},{"name":"2.png","createTime":2},)"
              R"({"name":"3.png","type":"handwrite","createTime":3}])");
    // The constructor reads the stored list, so the planted text has to be in the pool first.
    DXSigntureImageModelList list;
    ASSERT_EQ(list.list().size(), 2u);  // the record without "type" drops out alone
    EXPECT_EQ(list.list()[0]->name, "1.png");
    EXPECT_EQ(list.list()[1]->name, "3.png");

    auto a = DXSigntureImageModel::createWithImage(modeltest::solidImage(20, 10), "handwrite");
    auto b = DXSigntureImageModel::createWithImage(modeltest::solidImage(20, 10), "capture");
    // The file name comes from createTime, so two signatures made back to back need different
    // times. With equal ones the second would share the first one's file.
    EXPECT_NE(a->name, b->name);
    EXPECT_EQ(a->name, std::to_string(a->createTime) + ".png");
    list.insertSignature(a);
    list.insertSignature(b);
    // The second insert of b adds nothing: two loaded records plus a and b make 4, with b in
    // front.
    list.insertSignature(b);
    ASSERT_EQ(list.list().size(), 4u);
    EXPECT_EQ(list.list()[0]->name, b->name);
    EXPECT_EQ(list.list()[0]->image()->pixelWidth(), 20);

    auto stored = nlohmann::json::parse(storedData(DXSigntureImageModelList::kListKey));
    // Inserting also writes the list back to the pool. The broken record is gone from the stored
    // text as well, or there would be 5 entries.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0]["type"], "capture");
    // Three keys for each record; the picture itself is not in the list but in a file of the
    // signature folder.
    EXPECT_EQ(stored[0].size(), 3u);

    fs::path file = fs::path(DXSigntureImageModel::signatureFolderPath()) / a->name;
    EXPECT_TRUE(fs::exists(file));
    // The result is false for a listed signature and for an unknown one alike, so it does not tell
    // whether anything was removed. The file and the list size do.
    EXPECT_FALSE(list.removeSignature(a));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(list.list().size(), 3u);
    auto ghost = std::make_shared<DXSigntureImageModel>();
    ghost->name = "unknown.png";
    EXPECT_FALSE(list.removeSignature(ghost));
    EXPECT_EQ(list.list().size(), 3u);
    // A signature without a file still returns an image object, of size zero, so callers get no
    // null here.
    EXPECT_EQ(ghost->image()->size(), (pf::Size{0, 0}));
}

TEST_F(SavedItemsTest, LimitsComeFromRemoteConfigurationWithFiveAsDefault) {
    struct Case {
        std::optional<std::string> remote;
        long limit;
    };
    // The remote value is text. Missing, empty or non-numeric text falls back to 5, while a number
    // is taken as it stands, so 0 and -2 come through without clamping.
    const Case cases[] = {{std::nullopt, 5}, {"3", 3}, {"abc", 5}, {"", 5}, {"0", 0}, {"-2", -2}};
    for (const auto& c : cases) {
        pf::Dictionary defaults;
        if (c.remote) {
            defaults[DXSigntureImageModelList::kLimitNumberKey] = *c.remote;
            defaults[DXEditStampRecordList::kLimitNumberKey] = *c.remote;
        }
        DXRemoteConfig::shared().setDefaults(defaults);
        EXPECT_EQ(DXSigntureImageModelList().limitNumber(), c.limit) << c.remote.value_or("none");
        EXPECT_EQ(DXEditStampRecordList().limitedCount(), c.limit) << c.remote.value_or("none");
    }
    // The configuration object is shared by the whole process, so the last case's value would
    // otherwise reach later tests.
    DXRemoteConfig::shared().setDefaults({});
    EXPECT_EQ(DXSigntureImageModel().saveImage(nullptr)->localizedDescription(), "create png data failed");
}

TEST_F(SavedItemsTest, StampsAreKeptNewestFirstWithTheirFiles) {
    // The second record lacks createTime and is dropped on its own; the first one still loads.
    storeData(DXEditStampRecordList::kListKey,
              R"([{"name":"1.png","type":"capture","createTime":1},{"name":"2.png","type":"capture"}])");
    DXEditStampRecordList list;
    ASSERT_EQ(list.list().size(), 1u);
    EXPECT_EQ(list.limitedCount(), 5);

    auto record = std::make_shared<DXEditStampRecordModel>();
    bool saved = false;
    // Saving finishes later and reports on the main thread, so the test has to drive the main loop
    // to see the callback. Blocking this thread instead would never let it run.
    record->saveImage(modeltest::solidImage(16, 16), "capture", [&] {
        EXPECT_TRUE(pf::RunLoop::isMainThread());
        saved = true;
    });
    ASSERT_TRUE(modeltest::runUntil([&] { return saved; }));
    EXPECT_TRUE(fs::exists(record->filePath()));
    list.insertRecord(record);
    list.insertRecord(record);
    ASSERT_EQ(list.list().size(), 2u);
    // The list keeps the same object that was inserted, and inserting it twice leaves a single
    // entry.
    EXPECT_EQ(list.list()[0], record);
    auto stored = nlohmann::json::parse(storedData(DXEditStampRecordList::kListKey));
    EXPECT_EQ(stored[0]["name"], record->name);

    // A second list built from the pool proves that the insert was stored, and that the picture
    // can be read again from its file.
    DXEditStampRecordList reloaded;
    ASSERT_EQ(reloaded.list().size(), 2u);
    EXPECT_EQ(reloaded.list()[0]->image()->pixelWidth(), 16);

    std::string path = record->filePath();
    list.removeRecord(record);
    pf::Semaphore done(0);
    // The stamp's file is removed by a queued image task, so the check has to wait for that queue.
    // wait() blocks the main thread, which means this callback must not depend on the main loop.
    DXEditStampRecordModel::afterPendingImageTasks([&] { done.signal(); });
    done.wait();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(list.list().size(), 1u);
    auto missing = std::make_shared<DXEditStampRecordModel>();
    missing->name = "gone.png";
    EXPECT_EQ(missing->image()->size(), (pf::Size{0, 0}));
    list.removeRecord(missing);
    EXPECT_EQ(list.list().size(), 1u);
}

// The flag picks one of two folder trees, and true is the one under "zaza". Each tree holds "home"
// and "original", and removing one must leave the other in place.
TEST_F(SavedItemsTest, EditionFoldersAreIndependent) {
    DXAppGroupDataCenter::removeEditionFolder(true);  // nothing there: no effect
    DXAppGroupDataCenter::createEditionFolders(true);
    DXAppGroupDataCenter::createEditionFolders(false);
    auto zaza = DXAppGroupDataCenter::editionFolderURL(true);
    auto free = DXAppGroupDataCenter::editionFolderURL(false);
    ASSERT_TRUE(zaza && free);
    EXPECT_EQ(zaza->filePath().parent_path().filename(), "zaza");
    // A file three levels down means that the removal has to be recursive, and it lets the
    // emptiness check below tell a fresh folder from one that was left standing.
    modeltest::writeText(free->filePath() / "home" / "Doc" / "args.plist", "x");
    DXAppGroupDataCenter::removeEditionFolder(false);
    DXAppGroupDataCenter::createEditionFolders(false);
    EXPECT_TRUE(fs::is_empty(free->filePath() / "home"));
    EXPECT_TRUE(fs::is_directory(free->filePath() / "original"));
    EXPECT_TRUE(fs::is_directory(zaza->filePath() / "home"));
    EXPECT_TRUE(fs::is_directory(zaza->filePath() / "original"));
}

}  // namespace
