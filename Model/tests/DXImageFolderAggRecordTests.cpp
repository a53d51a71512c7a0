// The document record: "args.plist", loading with the page-list rebuild,
// the upgrade of old documents, the PIN in the keychain, rename and delete.

#include "Cellarbase/Sources/DevKit/KeyChain/DXKeyChainStore.h"
#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Plist.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using modeltest::NotificationLog;
using modeltest::writeText;

// Each test sets up its own sandbox and then works from two sides: it writes or reads "args.plist"
// directly through writeArgs and readArgs, and it drives DXImageFolderAgg through its public
// calls. Comparing the two shows what a call changes in memory and what reaches the disk.
// Notifications are gathered in a log bound to one document, and settle() is called before the log
// is read where a notification may come late. The sandbox has to exist before anything asks for
// the home folder.
fs::path home() { return DXImageFolderPathVal::homeFolderPath(); }

// A missing file and one that is not a dictionary both come back as an empty dictionary, so a test
// that needs to know the file is absent asks the file system instead.
pf::Dictionary readArgs(const std::string& name) {
    auto v = pf::plist::readFile(home() / name / "args.plist");
    return v && v->isDictionary() ? v->asDictionary() : pf::Dictionary{};
}

// Creates the folder as well, so this call alone is enough to make a document that can be loaded.
// The assertion ends only this helper, not the test that called it.
void writeArgs(const std::string& name, const pf::Dictionary& dict) {
    fs::create_directories(home() / name);
    ASSERT_TRUE(pf::plist::writeFile(home() / name / "args.plist", pf::Value(dict)));
}

TEST(DXImageFolderAggRecord, CreateMakesATemporaryDraftWithItsSourceAndCreationTime) {
    fwtest::TempSandbox sandbox;
    auto doc = DXImageFolderAgg::createWithIsDraft(true, "Receipts");
    auto args = readArgs(doc->name());
    EXPECT_EQ(args["tmpDocument"], pf::Value(1));
    EXPECT_EQ(args["isDraft"], pf::Value(true));
    EXPECT_EQ(args["source"], pf::Value("Receipts"));
    ASSERT_TRUE(args["createTime"].isString());
    EXPECT_EQ(args["createTime"].asString().size(), 16u);  // yyyy-MM-dd HH:mm
    // A new record carries no version; it is the upgrade during a load that writes one.
    EXPECT_FALSE(args.count("version"));
    EXPECT_TRUE(doc->isTemp());
    EXPECT_EQ(doc->subtitle(), args["createTime"].asString());
}

// Of the eight files only three are pages. Derived images (_thumb, _compose, _mark), cutsign.png,
// the .bak file and the signatures folder are left out. Names lose their extension, an upper case
// .JPG is accepted, and the list is sorted by name: the 2023 page is written last but comes first.
TEST(DXImageFolderAggRecord, MissingRecordRebuildsThePageListFromTheFolder) {
    fwtest::TempSandbox sandbox;
    for (const char* file : {"20240101120000000.png", "20240101120000000_thumb.png", "20240101120500000.JPG",
                             "args.plist.bak", "20240101120000000_compose.png", "x_mark.png", "cutsign.png",
                             "20231231000000000.jpeg"})
        writeText(home() / "Doc" / file, "x");
    fs::create_directories(home() / "Doc" / "signatures");
    auto doc = DXImageFolderAgg::loadWithName("Doc");
    std::vector<std::string> expected{"20231231000000000", "20240101120000000", "20240101120500000"};
    EXPECT_EQ(doc->imageNameAry(), expected);
    ASSERT_TRUE(doc->modifiedInfoDict["imageNameAry"].isArray());
    EXPECT_EQ(doc->modifiedInfoDict["imageNameAry"].size(), 3u);
    EXPECT_FALSE(fs::exists(home() / "Doc" / "args.plist"));  // memory only until the next save
    // Without a record the creation time reads as "0" and the source as empty text.
    EXPECT_EQ(doc->createTime(), "0");
    EXPECT_FALSE(doc->isTemp());
    EXPECT_EQ(doc->source(), "");
}

TEST(DXImageFolderAggRecord, StoredPageListIsTakenAsItIsWithUnsafeNamesSkipped) {
    fwtest::TempSandbox sandbox;
    writeText(home() / "Doc" / "20240101120000000.png", "x");
    // The list is present but empty, so it is believed even though a page image lies in the
    // folder; only a missing list is rebuilt. The value 2 shows that a nonzero tmpDocument does
    // not by itself make a document temporary.
    writeArgs("Doc", {{"imageNameAry", pf::Array{}}, {"tmpDocument", 2}});
    auto doc = DXImageFolderAgg::loadWithName("Doc");
    EXPECT_TRUE(doc->imageNameAry().empty());
    EXPECT_FALSE(doc->isTemp());

    // Names that are empty, are a dot or lead out of the folder are dropped, and the rest keep
    // their order.
    writeArgs("Other", {{"imageNameAry", pf::Array{"A", "../../escape", "", ".", "B"}}});
    EXPECT_EQ(DXImageFolderAgg::loadWithName("Other")->imageNameAry(), (std::vector<std::string>{"A", "B"}));
}

TEST(DXImageFolderAggRecord, UpgradeCopiesEntryFieldsAndMarksCardPages) {
    fwtest::TempSandbox sandbox;
    // The record has no version, which is what starts the upgrade. The three pages cover a filled
    // record, no record and an empty record.
    writeArgs("Old", {{"imageNameAry", pf::Array{"P1", "P2", "P3"}},
                      {"isIdCard", true},
                      {"P1", pf::Dictionary{{"filterType", "2"}}},
                      {"P3", pf::Dictionary{}}});
    auto doc = DXImageFolderAgg::loadWithName("Old", {{"tmpDocument", 1}, {"createTime", "2019-05-01 10:00"}});
    auto args = readArgs("Old");
    EXPECT_EQ(args["version"], pf::Value(1));
    EXPECT_EQ(args["tmpDocument"], pf::Value(1));
    EXPECT_EQ(args["createTime"], pf::Value("2019-05-01 10:00"));
    // The card mark goes into page records that exist, even an empty one like that of P3. P2 has
    // none, and the upgrade does not make one for it.
    EXPECT_EQ(args["P1"]["isCard"], pf::Value(true));
    EXPECT_EQ(args["P3"]["isCard"], pf::Value(true));
    EXPECT_FALSE(args.count("P2"));
    EXPECT_TRUE(doc->hasCardPage());

    // A document of version 1 never looks at the entry.
    writeArgs("New", {{"version", 1}, {"imageNameAry", pf::Array{}}});
    // The entry says temporary and gives a creation time, but version 1 is already stored, so
    // neither is taken over in memory or on disk.
    auto fresh = DXImageFolderAgg::loadWithName("New", {{"tmpDocument", 1}, {"createTime", "x"}});
    EXPECT_FALSE(fresh->isTemp());
    EXPECT_EQ(readArgs("New").count("createTime"), 0u);

    // Without entry fields the upgrade only adds the version.
    writeArgs("Plain", {{"imageNameAry", pf::Array{}}});
    DXImageFolderAgg::loadWithName("Plain", {{"folderPath", "Plain"}});
    auto plain = readArgs("Plain");
    // The two keys are imageNameAry and version; the folderPath of the entry is not copied.
    EXPECT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain["version"], pf::Value(1));
}

// The record stores only a random-looking reference, and the PIN is filed in the keychain under
// that reference rather than under the document's name. This is why a rename, which changes the
// folder, leaves the PIN within reach of a new load.
TEST(DXImageFolderAggRecord, PinLivesInTheKeychainAndSurvivesRename) {
    fwtest::TempSandbox sandbox;
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "");
    NotificationLog log({DXImageFolderAgg::kUpdateDocumentNotification, DXImageFolderAgg::kRenameDocumentNotification},
                        doc.get());
    EXPECT_FALSE(doc->isLocked());
    doc->saveDoucumentPassword("2468");
    EXPECT_TRUE(doc->isLocked());
    EXPECT_EQ(log.names(), (std::vector<std::string>{"UpdateDocument"}));

    auto args = readArgs(doc->name());
    ASSERT_TRUE(args["passwordRef"].isString());
    EXPECT_FALSE(args.count("password"));
    std::string reference = args["passwordRef"].asString();
    EXPECT_EQ(DXKeyChainStore::stringForKey("document.pin." + reference), "2468");
    // The PIN itself is nowhere in the document folder.
    for (const auto& entry : fs::recursive_directory_iterator(home() / doc->name())) {
        auto bytes = modeltest::fileBytes(entry.path());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("2468"), std::string::npos);
    }

    // The call returns an error or nothing, so false means that the rename worked.
    EXPECT_FALSE(doc->renameWithName("Renamed"));
    modeltest::settle();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"UpdateDocument", "RenameDocument"}));
    auto reloaded = DXImageFolderAgg::loadWithName("Renamed");
    EXPECT_EQ(reloaded->password(), "2468");

    // An empty PIN unlocks the document and clears both halves, the keychain item and the
    // reference to it; otherwise the item would stay behind with nothing pointing to it.
    reloaded->setPassword("");
    EXPECT_FALSE(reloaded->isLocked());
    EXPECT_FALSE(DXKeyChainStore::stringForKey("document.pin." + reference));
    EXPECT_FALSE(reloaded->modifiedInfoDict.count("passwordRef"));
}

// A reference without its keychain item leaves the document open instead of locked with a PIN that
// nobody could match.
TEST(DXImageFolderAggRecord, MissingKeychainItemReadsAsNoPin) {
    fwtest::TempSandbox sandbox;
    writeArgs("Doc", {{"passwordRef", "0000-MISSING"}, {"imageNameAry", pf::Array{}}});
    auto doc = DXImageFolderAgg::loadWithName("Doc");
    EXPECT_FALSE(doc->password());
    EXPECT_FALSE(doc->isLocked());
}

TEST(DXImageFolderAggRecord, LegacyPinMovesIntoTheKeychainOnLoad) {
    fwtest::TempSandbox sandbox;
    // Version 1 is already set, so this shows that the PIN is moved whether or not the upgrade has
    // work to do.
    writeArgs("Old", {{"password", "1357"}, {"imageNameAry", pf::Array{}}, {"version", 1}});
    auto doc = DXImageFolderAgg::loadWithName("Old");
    EXPECT_TRUE(doc->isLocked());
    EXPECT_EQ(doc->password(), "1357");
    // Read from disk without any explicit save: the load itself writes the record back with the
    // plain PIN removed.
    auto args = readArgs("Old");
    EXPECT_FALSE(args.count("password"));
    ASSERT_TRUE(args["passwordRef"].isString());
    ASSERT_FALSE(doc->renameWithName("Moved"));
    EXPECT_EQ(DXImageFolderAgg::loadWithName("Moved")->password(), "1357");
}

// Every refused name must leave the object, its folder and the log as they were. The targets cover
// a folder that exists, paths that leave the home folder, a separator inside the name and an empty
// name.
TEST(DXImageFolderAggRecord, RenameRefusesAnExistingFolderAndUnsafeNames) {
    fwtest::TempSandbox sandbox;
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "");
    std::string original = doc->name();
    fs::create_directories(home() / "Taken");  // an empty folder still counts
    NotificationLog log({DXImageFolderAgg::kRenameDocumentNotification}, doc.get());
    for (const char* target : {"Taken", "../outside", "a/b", "..", ""}) {
        auto error = doc->renameWithName(target);
        ASSERT_TRUE(error) << target;
        EXPECT_FALSE(error->localizedDescription().empty());
        EXPECT_EQ(doc->name(), original);
    }
    // Only the existing folder has its code pinned; for the other names a readable description is
    // enough.
    EXPECT_EQ(doc->renameWithName("Taken")->code, 516);
    // Lets a late notification arrive first, so that the empty log really proves none was posted.
    modeltest::settle();
    EXPECT_TRUE(log.names().empty());
    EXPECT_TRUE(fs::exists(home() / original / "args.plist"));
}

// Works on objects in memory only, without files. With two pages the valid indexes are 0 and 1, so
// -1 and 2 are the nearest on either side. The cover comes from the first page, and a document
// without pages gives an empty path.
TEST(DXImageFolderAggRecord, IndexLookupsRefuseOutOfRange) {
    fwtest::TempSandbox sandbox;
    auto doc = std::make_shared<DXImageFolderAgg>();
    doc->setName("Doc");
    doc->setImageNameAry({"A", "B"});
    EXPECT_EQ(doc->nameWithIndex(1), "B");
    EXPECT_FALSE(doc->nameWithIndex(-1));
    EXPECT_FALSE(doc->nameWithIndex(2));
    EXPECT_EQ(doc->coverImagePath(), (home() / "Doc" / "A_thumb.png").string());
    EXPECT_TRUE(std::make_shared<DXImageFolderAgg>()->coverImagePath().empty());
}

TEST(DXImageFolderAggRecord, CommitClearsTheTemporaryFlagAndAnnouncesTheDocument) {
    fwtest::TempSandbox sandbox;
    auto doc = DXImageFolderAgg::createWithIsDraft(true, "");
    NotificationLog log({DXImageFolderAgg::kAddDocumentNotification}, doc.get());
    doc->commitTempDocument();
    // The flag is set to 0 rather than removed, and it is on disk by the time the call returns,
    // before the notification is delivered.
    EXPECT_EQ(readArgs(doc->name())["tmpDocument"], pf::Value(0));
    EXPECT_TRUE(log.names().empty());  // posted asynchronously
    modeltest::settle();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"AddDocument"}));
}

}  // namespace
