// The library: "config.plist" with its upgrade, the temporary document,
// virtual folders, moves, deletions and the checked rename.

#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Plist.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using modeltest::NotificationLog;

// Tests count these posts to see whether a call changed the library: an ignored drop posts none, a
// completed one posts one.
const char* kOrder = DXImageFolderArrayAgg::kUpdateOrderNotifcation;

// The path is worked out on each call and not kept, so it follows the home folder in use at that
// moment.
fs::path configFile() { return fs::path(DXImageFolderPathVal::homeFolderPath()) / "config.plist"; }

// A missing or unreadable file becomes an empty dictionary, so a check that a key is absent also
// passes when there is no file.
pf::Dictionary readConfig() {
    auto v = pf::plist::readFile(configFile());
    return v ? v->asDictionary() : pf::Dictionary{};
}

// ASSERT_TRUE marks the test as failed but returns only from this helper, so the calling test
// carries on.
void writeConfig(const pf::Dictionary& d) { ASSERT_TRUE(pf::plist::writeFile(configFile(), pf::Value(d))); }

// The dictionary is taken by value so that an empty page list can be filled in without touching
// the caller's. A list given by the caller is kept.
void writeArgs(const std::string& name, pf::Dictionary d) {
    fs::create_directories(fs::path(DXImageFolderPathVal::homeFolderPath()) / name);
    if (!d.count("imageNameAry")) d["imageNameAry"] = pf::Array{};
    ASSERT_TRUE(pf::plist::writeFile(fs::path(DXImageFolderPathVal::homeFolderPath()) / name / "args.plist", pf::Value(d)));
}

// The "folder:" prefix keeps a folder and a document of the same name apart in the expected lists.
std::vector<std::string> names(const std::vector<DXImageFolderItemPtr>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back((i->isFolder() ? "folder:" : "") + i->name());
    return out;
}

std::vector<std::string> names(const DXImageFolderVirtualPtr& folder) {
    std::vector<std::string> out;
    for (const auto& d : folder->folders) out.push_back(d->name());
    return out;
}

// Version 1 keeps the document out of the migration that an args.plist without a version goes
// through. The document exists on disk but belongs to no library until a test puts it in a list.
DXImageFolderAggPtr document(const std::string& name) {
    writeArgs(name, {{"version", 1}});
    return DXImageFolderAgg::loadWithName(name);
}

// The folder lives only in memory. It reaches "config.plist" as a name with a list of document
// names once the library saves.
DXImageFolderVirtualPtr folder(const std::string& name, std::vector<DXImageFolderAggPtr> docs = {}) {
    auto f = std::make_shared<DXImageFolderVirtual>();
    f->setName(name);
    f->folders = std::move(docs);
    return f;
}

// GoogleTest builds a new fixture for each test, so each one gets its own sandbox.
class LibraryTest : public ::testing::Test {
protected:
    // TearDown runs before the sandbox member is destroyed, so queued work can finish while its
    // files still exist.
    void TearDown() override { modeltest::settle(); }
    fwtest::TempSandbox sandbox;
};

// create() itself writes the file when there is none, with the "folders" array present even though
// it is empty.
TEST_F(LibraryTest, FirstStartWritesAnEmptyVersionThreeFile) {
    auto library = DXImageFolderArrayAgg::create();
    EXPECT_TRUE(library->list.empty());
    auto config = readConfig();
    EXPECT_EQ(config["version"], pf::Value(3));
    EXPECT_EQ(config["folders"], pf::Value(pf::Array{}));
    EXPECT_FALSE(config.count("temp"));
}

// Entries are ordered by the sortIndex in each document's own args.plist: 1, 2, 5. Those without
// one, here Box and None, come after them in file order. Three entries are dropped without failing
// the load: the empty one, the folder whose list holds a number, and the path that leads out of
// the home folder.
TEST_F(LibraryTest, VersionTwoFileLoadsInSortIndexOrderAndIsRewrittenAsVersionThree) {
    writeArgs("Five", {{"sortIndex", 5}, {"version", 1}});
    writeArgs("None", {{"version", 1}});
    writeArgs("Two", {{"sortIndex", 2}, {"version", 1}});
    writeArgs("Legacy", {{"sortIndex", 1}});  // version 0: migrated from its entry
    writeArgs("Inside", {{"version", 1}});
    // An entry with a "folderPath" is read as a document even if it also has a name, so
    // "ReadAsDocument" appears nowhere afterwards. The unknown key "custom" has to survive the
    // rewrite.
    writeConfig({{"version", 2},
                 {"custom", "kept"},
                 {"folders", pf::Array{
                                 pf::Dictionary{{"folderPath", "Five"}, {"tmpDocument", 0}, {"createTime", "2020-01-01 10:00"}},
                                 pf::Dictionary{{"name", "Box"}, {"folders", pf::Array{"Inside"}}},
                                 pf::Dictionary{{"folderPath", "None"}},
                                 pf::Dictionary{},
                                 pf::Dictionary{{"name", "Broken"}, {"folders", pf::Array{"Inside", 3}}},
                                 pf::Dictionary{{"folderPath", "Two"}, {"name", "ReadAsDocument"}},
                                 pf::Dictionary{{"folderPath", "Legacy"}, {"createTime", "2019-02-03 04:05"}},
                                 pf::Dictionary{{"folderPath", "../escape"}},
                             }}});
    auto library = DXImageFolderArrayAgg::create();
    EXPECT_EQ(names(library->list), (std::vector<std::string>{"Legacy", "Two", "Five", "folder:Box", "None"}));
    auto config = readConfig();
    EXPECT_EQ(config["version"], pf::Value(3));
    EXPECT_EQ(config["custom"], pf::Value("kept"));
    // The rewritten entries hold only what finds the item again: a path for a document, or a name
    // and its documents for a folder. The old tmpDocument and createTime fields are gone.
    pf::Array expected{
        pf::Dictionary{{"folderPath", "Legacy"}}, pf::Dictionary{{"folderPath", "Two"}},
        pf::Dictionary{{"folderPath", "Five"}},   pf::Dictionary{{"name", "Box"}, {"folders", pf::Array{"Inside"}}},
        pf::Dictionary{{"folderPath", "None"}},
    };
    EXPECT_EQ(config["folders"], pf::Value(expected));
    // The creation time moves from the old entry into the document's own file. The new entry no
    // longer carries it, so without this step it would be lost.
    auto legacy = pf::plist::readFile(fs::path(DXImageFolderPathVal::homeFolderPath()) / "Legacy" / "args.plist");
    EXPECT_EQ((*legacy)["createTime"], pf::Value("2019-02-03 04:05"));
    EXPECT_EQ((*legacy)["version"], pf::Value(1));
}

TEST_F(LibraryTest, VersionThreeFileIsNotRewrittenWithoutATemporaryDocument) {
    writeArgs("A", {{"version", 1}});
    writeConfig({{"version", 3}, {"folders", pf::Array{pf::Dictionary{{"folderPath", "A"}}}}});
    // Time and content are both compared: a rewrite with the same bytes would show only in the
    // time, and a quick rewrite could fall within the clock's resolution.
    auto before = fs::last_write_time(configFile());
    auto bytes = modeltest::fileBytes(configFile());
    auto library = DXImageFolderArrayAgg::create();
    EXPECT_EQ(names(library->list), (std::vector<std::string>{"A"}));
    EXPECT_EQ(modeltest::fileBytes(configFile()), bytes);
    EXPECT_EQ(fs::last_write_time(configFile()), before);
}

TEST_F(LibraryTest, LoadingNeverDeletesADocumentListedInFolders) {
    // Two listed documents still marked temporary, and a recorded temporary one.
    writeArgs("Scratch", {{"version", 1}, {"tmpDocument", 1}});
    writeArgs("ListedA", {{"version", 1}, {"tmpDocument", 1}});
    writeArgs("ListedB", {{"version", 1}, {"tmpDocument", 1}});
    writeConfig({{"version", 3},
                 {"temp", pf::Dictionary{{"folderPath", "Scratch"}}},
                 {"folders", pf::Array{pf::Dictionary{{"folderPath", "ListedA"}}, pf::Dictionary{{"folderPath", "ListedB"}}}}});
    auto library = DXImageFolderArrayAgg::create();
    // Deletions may still be queued when create() returns. Waiting lets Scratch disappear, and
    // would also bring to light a deletion of a listed document.
    modeltest::settle();
    auto home = fs::path(DXImageFolderPathVal::homeFolderPath());
    EXPECT_TRUE(fs::exists(home / "ListedA" / "args.plist"));
    EXPECT_TRUE(fs::exists(home / "ListedB" / "args.plist"));
    EXPECT_FALSE(fs::exists(home / "Scratch"));  // an unlisted scratch document goes, as before
    // Of the two listed documents still marked temporary, the last one becomes the temporary
    // document and leaves the list. ListedA stays listed, and the file now records ListedB in
    // place of Scratch.
    ASSERT_TRUE(library->temp());
    EXPECT_EQ(library->temp()->name(), "ListedB");
    EXPECT_EQ(names(library->list), (std::vector<std::string>{"ListedA"}));
    EXPECT_EQ(readConfig()["temp"]["folderPath"], pf::Value("ListedB"));
}

// The library holds one temporary document at a time, so creating the second removes the first
// one's folder from disk. The commit then clears "temp" both in memory and in the file.
TEST_F(LibraryTest, TemporaryDocumentIsReplacedAndCommittedIntoItsSourceFolder) {
    auto library = DXImageFolderArrayAgg::create();
    auto box = folder("Box");
    // The source is given as a name, so Box must be in the list by the time of the commit for the
    // document to land in it.
    library->list.push_back(box);
    auto first = library->createTempFolderWithSource("Box");
    auto second = library->createTempFolderWithSource("Box");
    modeltest::settle();
    auto home = fs::path(DXImageFolderPathVal::homeFolderPath());
    EXPECT_FALSE(fs::exists(home / first->name()));
    EXPECT_EQ(readConfig()["temp"]["folderPath"], pf::Value(second->name()));

    // Both logs start only now, so posts from creating the two documents are not counted. The
    // second log is limited to this one document.
    NotificationLog log({kOrder});
    NotificationLog added({DXImageFolderAgg::kAddDocumentNotification}, second.get());
    auto before = fs::last_write_time(configFile());
    library->saveTempFolderWithModel(second);
    modeltest::settle();
    EXPECT_EQ(names(box), (std::vector<std::string>{second->name()}));
    EXPECT_FALSE(library->temp());
    EXPECT_FALSE(readConfig().count("temp"));
    EXPECT_EQ(log.names().size(), 1u);
    EXPECT_EQ(added.names().size(), 1u);
    EXPECT_FALSE(second->isTemp());
    EXPECT_NE(fs::last_write_time(configFile()), before);

    // A document that is not temporary changes nothing in the library.
    log.clear();
    // The first commit cleared the temporary state, so a repeated call neither files the document
    // twice nor posts an order change.
    library->saveTempFolderWithModel(second);
    modeltest::settle();
    EXPECT_TRUE(log.names().empty());
    EXPECT_EQ(names(box).size(), 1u);
}

// When no folder has the source name, the document goes to the front of the top level, ahead of
// "Old", and is not lost.
TEST_F(LibraryTest, CommitWithAMissingSourceFolderFilesAtTheTop) {
    auto library = DXImageFolderArrayAgg::create();
    library->list.push_back(document("Old"));
    auto temp = library->createTempFolderWithSource("Gone");
    library->saveTempFolderWithModel(temp);
    EXPECT_EQ(names(library->list), (std::vector<std::string>{temp->name(), "Old"}));
}

TEST_F(LibraryTest, CommitDraftsFilesSharedDraftsAndCountsSkipDrafts) {
    auto library = DXImageFolderArrayAgg::create();
    auto temp = library->createTempFolder();
    auto draft = document("Draft");
    draft->setIsDraft(true);
    auto plain = document("Plain");
    // The temporary document is left out of the list on purpose, because only the commit should
    // bring it in.
    library->list = {draft, folder("Box", {document("InBox")})};
    NotificationLog log({kOrder});
    // A list without drafts leaves the library alone and posts nothing.
    library->commitDrafts({plain});
    EXPECT_TRUE(log.names().empty());
    // The two drafts take different paths: the temporary one is filed at the front, while the one
    // already listed keeps its place and only loses its draft mark.
    library->commitDrafts({temp, draft});
    modeltest::settle();
    EXPECT_FALSE(temp->isDraft());
    EXPECT_FALSE(draft->isDraft());
    EXPECT_EQ(names(library->list), (std::vector<std::string>{temp->name(), "Draft", "folder:Box"}));
    EXPECT_EQ(log.names().size(), 2u);  // the commit's own save, then one more at the end
    auto inBoxDraft = document("InBoxDraft");
    inBoxDraft->setIsDraft(true);
    // Box is at index 2 because the commit put the temporary document in front. The new draft
    // inside it is not counted, so the total is 3: the filed document, "Draft" and "InBox".
    std::dynamic_pointer_cast<DXImageFolderVirtual>(library->list[2])->folders.push_back(inBoxDraft);
    EXPECT_EQ(library->calculateFileCount(), 3);
    EXPECT_EQ(library->calculateFolderCount(), 1);
}

TEST_F(LibraryTest, UntitledFolderNamesCountOnlyFolders) {
    auto library = DXImageFolderArrayAgg::create();
    EXPECT_EQ(library->generateName(), "Untitled folder");
    // Two folders take the plain name and number 1, so the next is 2. The document called
    // "Untitled folder 2" does not stand in the way.
    library->list = {folder("Untitled folder"), folder("Untitled folder 1"), document("Untitled folder 2")};
    EXPECT_EQ(library->generateName(), "Untitled folder 2");
    // Creating and saving are separate steps: only saveVirtualFolderWithFolder puts the folder at
    // the front of the list and writes it to the file.
    auto created = library->createVirtualFolder();
    EXPECT_EQ(created->name(), "Untitled folder 2");
    EXPECT_EQ(library->list.size(), 3u);  // not in the library until saved
    library->saveVirtualFolderWithFolder(created);
    EXPECT_EQ(library->list.front(), created);
    EXPECT_EQ(readConfig()["folders"].at(0)["name"], pf::Value("Untitled folder 2"));
}

// Only counts above one take the plural, so an empty folder reads "0 File". It has no document to
// take a cover from either.
TEST_F(LibraryTest, FolderSubtitleAndCover) {
    auto f = folder("F");
    EXPECT_EQ(f->subtitle(), "0 File");
    EXPECT_FALSE(f->coverImage());
    f->folders = {document("A")};
    EXPECT_EQ(f->subtitle(), "1 File");
    f->folders.push_back(document("B"));
    EXPECT_EQ(f->subtitle(), "2 Files");
    EXPECT_TRUE(f->isFolder());
}

// The rows follow the order of the checks: blank, special characters, length, then a name in use.
// "  .  " is not blank, so it falls to the second check. "Inner" is refused although it lies
// inside Box, because a document's name is compared with those in folders too.
TEST_F(LibraryTest, RenameRefusalsComeInTheirOrderWithTheirTexts) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "");
    auto box = folder("Box", {document("Inner")});
    library->list = {doc, box, document("Other")};
    // 200 characters is the shortest refused length tried here; a name of 199 is accepted below.
    std::string longName(200, 'x');
    // The text is 18 bytes and five code points, three people linked by two joiners. Together with
    // 198 letters it must count as 199 characters, so the limit cannot be checked on bytes.
    std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // one character
    struct Case {
        std::string name;
        DXImageFolderItemPtr item;
        const char* message;
    };
    const Case cases[] = {
        {"   ", doc, "Please input correct name."},
        {"\n\t", box, "Please input correct name."},
        {"a.b", doc, "Document name cannot contain special characters."},
        {".a", box, "Document name cannot contain special characters."},
        {"a/b", doc, "Document name cannot contain special characters."},
        {"  .  ", doc, "Document name cannot contain special characters."},
        {longName, doc, "The new name is too long."},
        {"Other", doc, "This name already exists."},
        {"Box", box, "This name already exists."},
        {"Inner", doc, "This name already exists."},
    };
    for (const auto& c : cases) {
        // The call returns an error when it refuses and nothing when it succeeds, so EXPECT_FALSE
        // in the lines below means that the rename went through.
        auto error = library->renameWithName(c.name, c.item);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->localizedDescription(), c.message) << c.name;
        EXPECT_EQ(error->domain, "");
        EXPECT_EQ(error->code, 0);
    }
    EXPECT_TRUE(library->renameWithName(doc->name(), doc));  // its own name exists already
    EXPECT_EQ(DXImageFolderArrayAgg::characterCount(family), 1u);
    EXPECT_FALSE(library->renameWithName(std::string(198, 'y') + family, box));
    // Surrounding spaces matter only for the blank check; the name is stored as typed.
    EXPECT_FALSE(library->renameWithName(" a ", box));
    EXPECT_EQ(box->name(), " a ");
    EXPECT_FALSE(library->renameWithName("Other", box));  // a folder may take a document's name
    // "Other " with a trailing space is a different name from "Other", so it passes. A document's
    // name is also its directory name, so the directory and the library file have to change along
    // with it.
    EXPECT_FALSE(library->renameWithName("Other ", doc));
    EXPECT_EQ(doc->name(), "Other ");
    EXPECT_TRUE(fs::exists(fs::path(DXImageFolderPathVal::homeFolderPath()) / "Other " / "args.plist"));
    EXPECT_EQ(readConfig()["folders"].at(0)["folderPath"], pf::Value("Other "));
}

// This document never had a directory, so its new name passes the checks and the move on disk then
// fails. The old name must stay, or the object would no longer match what is stored.
TEST_F(LibraryTest, RenameReportsAFailedMoveAsRenameFailed) {
    auto library = DXImageFolderArrayAgg::create();
    auto ghost = std::make_shared<DXImageFolderAgg>();
    ghost->setName("NoFolder");
    library->list = {ghost};
    auto error = library->renameWithName("Elsewhere", ghost);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Rename Failed!");
    EXPECT_EQ(ghost->name(), "NoFolder");
}

// Moving a folder means moving its documents, and the target among the items is ignored. The
// arrivals A and D go in front of C, which was already there. Emptied folders stay in the list.
TEST_F(LibraryTest, MovesKeepEachDocumentOnceAndLeaveEmptiedFolders) {
    auto library = DXImageFolderArrayAgg::create();
    auto a = document("A"), b = document("B"), c = document("C"), d = document("D");
    auto target = folder("T", {c});
    // A is both at the top level and in this folder, so the move has to take it out of both places
    // and still add it once.
    auto other = folder("O", {d, a});
    library->list = {a, b, target, other};
    library->moveWithItems({a, c, other, target}, target);
    EXPECT_EQ(names(target), (std::vector<std::string>{"A", "D", "C"}));
    EXPECT_TRUE(other->folders.empty());
    EXPECT_EQ(names(library->list), (std::vector<std::string>{"B", "folder:T", "folder:O"}));

    // The documents go to the front of the top level in the order given: first the folder's A, D
    // and C, then B.
    library->moveToRootWithItems({target, b});
    EXPECT_TRUE(target->folders.empty());
    EXPECT_EQ(names(library->list), (std::vector<std::string>{"A", "D", "C", "B", "folder:T", "folder:O"}));
}

// moveWithIndex drops one item onto another, while moveFrom changes an item's place. Indexes refer
// to the list as it stands at each call, so every successful move shifts those that follow.
TEST_F(LibraryTest, DropsOntoFoldersAndReorders) {
    auto library = DXImageFolderArrayAgg::create();
    auto a = document("A"), b = document("B"), c = document("C");
    auto f = folder("F", {c});
    auto g = folder("G");
    library->list = {a, f, b, g};
    NotificationLog log({kOrder});
    library->moveWithIndex(1, 1);  // a folder onto itself stays as it is
    library->moveWithIndex(0, 2);  // onto a document: nothing
    // A source index past the end is ignored, like the two drops above, so none of the three calls
    // posts.
    library->moveWithIndex(9, 1);
    EXPECT_TRUE(log.names().empty());
    library->moveWithIndex(2, 3);  // B into G
    EXPECT_EQ(names(g), (std::vector<std::string>{"B"}));
    // B has left the top level, so F is now at 1 and G at 2. Folders do not nest: C comes out to
    // the front and both folders remain.
    library->moveWithIndex(1, 2);  // F onto G: its documents go to the top level
    EXPECT_EQ(names(library->list), (std::vector<std::string>{"C", "A", "folder:F", "folder:G"}));
    // The list has four items, so source 5 is ignored and the count stays at the two posts from
    // the drops. Only the target index is clamped, not the source.
    library->moveFrom(5, 0);
    EXPECT_EQ(log.names().size(), 2u);
    library->moveFrom(0, 99);  // clamped to the end
    EXPECT_EQ(names(library->list), (std::vector<std::string>{"A", "folder:F", "folder:G", "C"}));
    library->moveFrom(0, -4);  // clamped to the start
    EXPECT_EQ(names(library->list).front(), "A");
    g->folders = {b, c};
    // With a folder as third argument, the indexes refer to that folder's documents and not to the
    // top level.
    library->moveFrom(1, 0, g);
    EXPECT_EQ(names(g), (std::vector<std::string>{"C", "B"}));
}

// The delete posts come before the order post, and each call posts the order change once. Removing
// Box therefore gives two delete posts, for its two documents, and then a single order post.
TEST_F(LibraryTest, DeletingOneDocumentOrAFolderPostsDeleteForEach) {
    auto library = DXImageFolderArrayAgg::create();
    auto a = DXImageFolderAgg::createWithIsDraft(false, "");
    auto b = DXImageFolderAgg::createWithIsDraft(false, "");
    auto c = DXImageFolderAgg::createWithIsDraft(false, "");
    auto box = folder("Box", {b, c});
    library->list = {a, box};
    NotificationLog log({DXImageFolderAgg::kDeleteDocumentNofication, kOrder});
    library->deleteWithIndex(0);
    library->deleteVirtualFolderWithFolder(box);
    modeltest::settle();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"DeleteDocument", kOrder, "DeleteDocument", "DeleteDocument", kOrder}));
    EXPECT_TRUE(library->list.empty());
    for (const auto& d : {a, b, c}) EXPECT_FALSE(fs::exists(fs::path(DXImageFolderPathVal::homeFolderPath()) / d->name()));
}

// Documents inside a folder are asked about as well. A folder goes once nothing is left in it, so
// "Empty" disappears while Box stays with the one document whose deletion was refused.
TEST_F(LibraryTest, DeletingSeveralItemsAsksForPinsAndKeepsRefusedOnes) {
    auto library = DXImageFolderArrayAgg::create();
    auto open = DXImageFolderAgg::createWithIsDraft(false, "");
    auto lockedYes = DXImageFolderAgg::createWithIsDraft(false, "");
    auto lockedNo = DXImageFolderAgg::createWithIsDraft(false, "");
    auto inBox = DXImageFolderAgg::createWithIsDraft(false, "");
    lockedYes->saveDoucumentPassword("1111");
    lockedNo->saveDoucumentPassword("2222");
    auto box = folder("Box", {inBox, lockedNo});
    auto empty = folder("Empty");
    library->list = {open, lockedYes, box, empty};
    NotificationLog log({DXImageFolderAgg::kDeleteDocumentNofication, kOrder});
    std::vector<std::string> asked;
    // The end is reported through a callback that may come after deleteItems returns, so the test
    // waits for this flag before it checks anything.
    std::atomic<bool> finished{false};
    library->deleteItems(
        {open, lockedYes, box, empty},
        [&](const std::string& pin, const std::string& name, std::function<void(bool)> result) {
            asked.push_back(pin);
            // Only the first PIN is accepted. Answering false keeps that document but does not
            // stop the rest of the deletion.
            result(pin == "1111");
        },
        [&] { finished = true; });
    ASSERT_TRUE(modeltest::runUntil([&] { return finished.load(); }));
    modeltest::settle();
    EXPECT_EQ(asked, (std::vector<std::string>{"1111", "2222"}));
    EXPECT_EQ(names(library->list), (std::vector<std::string>{"folder:Box"}));
    EXPECT_EQ(names(box), (std::vector<std::string>{lockedNo->name()}));
    // Unlike the single deletions in the test above, this path posts no "DeleteDocument" at all,
    // only one order change for the whole batch.
    EXPECT_EQ(log.names(), (std::vector<std::string>{kOrder}));
    auto home = fs::path(DXImageFolderPathVal::homeFolderPath());
    EXPECT_FALSE(fs::exists(home / open->name()));
    EXPECT_FALSE(fs::exists(home / lockedYes->name()));
    EXPECT_FALSE(fs::exists(home / inBox->name()));
    EXPECT_TRUE(fs::exists(home / lockedNo->name()));
}

}  // namespace
