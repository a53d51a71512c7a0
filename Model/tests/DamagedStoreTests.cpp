// Damaged library index and document records: the damaged file is kept
// aside, the documents stay listed with their pages, and a locked document
// stays locked.

#include "Cellarbase/Sources/DevKit/KeyChain/DXKeyChainStore.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Plist.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Damages the library index or a document's record on disk, loads the library again and checks
// what is recovered. Helpers write real document folders with set ages, spoil one file in a chosen
// way and turn the loaded list into comparable text. The tests keep a copy of the damaged bytes
// before loading, because loading moves the file aside. They then check the pages, the PIN, the
// console output and what a later load reads. A damaged index is rebuilt at once, while a damaged
// record is replaced at the next save.
fs::path home() { return DXImageFolderPathVal::homeFolderPath(); }

// The generator is seeded and its sequence is fixed by the standard, so a failing run can be
// repeated with the same bytes. The low byte of each number is used.
std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = std::uint8_t(rng());
    return out;
}

// The ways a stored file is found damaged.
enum class Damage { RandomBytes, CutInHalf, FlippedByte, DeepNesting };

// Rewrites the file in place and needs it to exist already. The assertions leave just this helper,
// so a test goes on after one of them fails.
void damage(const fs::path& file, Damage how) {
    auto bytes = pf::file::readBytes(file).value();
    switch (how) {
    // Keeps the original length, so the size of the file gives no hint of the damage.
    case Damage::RandomBytes: bytes = randomBytes(bytes.size(), 7); break;
    case Damage::CutInHalf: bytes.resize(bytes.size() / 2); break;
    case Damage::DeepNesting: {
        // 200,000 arrays deep: once a stack overflow while loading.
        std::string xml = "<plist version=\"1.0\"><dict><key>imageNameAry</key>";
        // Every array is closed again below, so the XML is well formed and its depth alone is what
        // the loader has to cope with.
        for (int i = 0; i < 200000; ++i) xml += "<array>";
        for (int i = 0; i < 200000; ++i) xml += "</array>";
        xml += "</dict></plist>";
        bytes.assign(xml.begin(), xml.end());
        break;
    }
    case Damage::FlippedByte: {
        // The '<' opening the record's first key: the XML no longer parses.
        auto at = std::string(bytes.begin(), bytes.end()).find("<key>");
        ASSERT_NE(at, std::string::npos);
        // '<' is 0x3C, and flipping bit 0x40 makes it 0x7C, which is '|'. The file keeps its
        // length and differs in one byte.
        bytes[at] ^= 0x40;
        break;
    }
    }
    ASSERT_TRUE(pf::file::writeAtomically(file, bytes));
}

const char* damageName(Damage how) {
    switch (how) {
    case Damage::RandomBytes: return "random bytes";
    case Damage::CutInHalf: return "cut in half";
    case Damage::FlippedByte: return "flipped byte";
    case Damage::DeepNesting: return "deep nesting";
    }
    // Reached just for a value outside the enumeration, since the switch returns for the four
    // named ones.
    return "";
}

// A committed document with `pages` page images, last changed `age` ago.
DXImageFolderAggPtr makeDocument(const std::string& name, int pages, std::chrono::hours age,
                                 const std::string& source = "") {
    fs::create_directories(home() / name);
    std::vector<std::string> names;
    pf::Dictionary args{{"version", 1}, {"createTime", "2026-01-01 10:00"}};
    for (int i = 0; i < pages; ++i) {
        // The page number is one appended digit, so names have the same length and sort in page
        // order up to ten pages.
        std::string page = "2026010110000000" + std::to_string(i);
        names.push_back(page);
        // Widths run 40, 41, 42 and so on, so the pages of one document can be told apart.
        EXPECT_TRUE(modeltest::solidImage(40 + i, 30)->writePNG(home() / name / (page + ".png")));
        args[page] = pf::Dictionary{{"filterType", 2}, {"topLeft", "{0, 0}"}};
    }
    pf::Array list;
    for (const auto& n : names) list.emplace_back(n);
    args["imageNameAry"] = list;
    // The source is what groups documents when the index is rebuilt: two documents with the source
    // "Trip" end up in one folder of that name.
    if (!source.empty()) args["source"] = source;
    EXPECT_TRUE(pf::plist::writeFile(home() / name / "args.plist", pf::Value(args)));
    // The times are set after the last write, because creating files in the folder would move its
    // time to the present. The rebuilt order rests on these ages.
    const auto when = fs::file_time_type::clock::now() - age;
    fs::last_write_time(home() / name / "args.plist", when);
    fs::last_write_time(home() / name, when);
    return DXImageFolderAgg::loadWithName(name);
}

// Gives one string per top-level item. A document is its name, and a virtual folder is written
// with its documents behind it, such as "folder:Trip Receipt Ticket", so one comparison covers
// order and nesting.
std::vector<std::string> names(const std::vector<DXImageFolderItemPtr>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) {
        std::string n = (i->isFolder() ? "folder:" : "") + i->name();
        if (auto f = std::dynamic_pointer_cast<DXImageFolderVirtual>(i))
            for (const auto& d : f->folders) n += " " + d->name();
        out.push_back(n);
    }
    return out;
}

class DamagedLibraryIndex : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedLibraryIndex, IsKeptAsideAndRebuiltFromTheDocumentFolders) {
    fwtest::TempSandbox sandbox;
    makeDocument("Old letter", 1, std::chrono::hours(72));
    makeDocument("Receipt", 2, std::chrono::hours(5), "Trip");
    makeDocument("Ticket", 1, std::chrono::hours(48), "Trip");
    makeDocument("Newest", 3, std::chrono::hours(1));
    // This folder must not turn up in the list or in the count of four.
    fs::create_directories(home() / "Empty");  // holds no document
    {
        auto library = DXImageFolderArrayAgg::create();
        // Saved in an order that differs from the expected one, so the order after the rebuild
        // cannot come from the old index.
        for (const char* n : {"Old letter", "Receipt", "Ticket", "Newest"})
            library->list.push_back(DXImageFolderAgg::loadWithName(n));
        library->saveList();
    }
    const fs::path config = home() / "config.plist";
    damage(config, GetParam() == Damage::FlippedByte ? Damage::CutInHalf : GetParam());
    // Read before the library is created, since creating it renames this file and writes a new one
    // in its place.
    const auto damagedBytes = pf::file::readBytes(config);

    // Opened after the setup, so the single line expected below can come from the rebuild alone.
    pf::ConsoleCapture console;
    auto library = DXImageFolderArrayAgg::create();
    // Newest first by age: "Newest" is 1 hour old, the Trip documents 5 and 48 hours, "Old letter"
    // 72 hours. Inside the folder the newer "Receipt" also precedes "Ticket".
    std::vector<std::string> expected{"Newest", "folder:Trip Receipt Ticket", "Old letter"};
    EXPECT_EQ(names(library->list), expected);
    EXPECT_EQ(library->calculateFileCount(), 4);
    // The damaged file is kept beside the rebuilt one.
    EXPECT_EQ(pf::file::readBytes(home() / "config.plist.damaged"), damagedBytes);
    auto rebuilt = pf::plist::readFile(config);
    ASSERT_TRUE(rebuilt && rebuilt->isDictionary());
    EXPECT_EQ((*rebuilt)["version"].asInt(), 3);
    // Four documents make three entries, because the two from "Trip" share one.
    EXPECT_EQ((*rebuilt)["folders"].size(), 3u);
    EXPECT_EQ((*rebuilt)["folders"].at(0)["folderPath"].asString(), "Newest");
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.contains("rebuilt from 4 document folders"));
    // The pages still open.
    auto newest = std::dynamic_pointer_cast<DXImageFolderAgg>(library->list.front());
    ASSERT_TRUE(newest);
    ASSERT_EQ(newest->pageCount(), 3u);
    EXPECT_TRUE(newest->composeImageWithIndex(2, false));

    // The next launch reads the rebuilt index as it is.
    auto again = DXImageFolderArrayAgg::create();
    EXPECT_EQ(names(again->list), expected);
}

class DamagedDocumentRecord : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDocumentRecord, KeepsPagesAndPinAndIsNeverRewritten) {
    fwtest::TempSandbox sandbox;
    auto locked = makeDocument("Passport", 2, std::chrono::hours(2));
    // The PIN is set while the record is still sound. After the damage the link to it must be
    // found without reading the record.
    locked->saveDoucumentPassword("2468");
    makeDocument("Open", 1, std::chrono::hours(3));
    {
        auto library = DXImageFolderArrayAgg::create();
        library->list = {DXImageFolderAgg::loadWithName("Passport"), DXImageFolderAgg::loadWithName("Open")};
        // The index is saved in good order, so the damaged record is the sole fault in this
        // library.
        library->saveList();
    }
    const fs::path record = home() / "Passport" / "args.plist";
    damage(record, GetParam());
    const auto damagedBytes = pf::file::readBytes(record);

    pf::ConsoleCapture console;
    auto library = DXImageFolderArrayAgg::create();
    ASSERT_EQ(library->list.size(), 2u);
    auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(library->list.front());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->name(), "Passport");
    EXPECT_TRUE(doc->recordWasDamaged());
    // The page list was in the damaged record, so these two pages have to come from the picture
    // files in the folder.
    ASSERT_EQ(doc->pageCount(), 2u);
    EXPECT_TRUE(doc->composeImageWithIndex(1, false));
    // Still locked, and the PIN still opens it.
    EXPECT_TRUE(doc->isLocked());
    EXPECT_EQ(doc->password(), "2468");
    // Kept aside and never upgraded or rewritten in place.
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(pf::file::readBytes(home() / "Passport" / "args.plist.damaged"), damagedBytes);
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.contains("Passport"));
    // The message may name the document but must not reveal its PIN.
    EXPECT_FALSE(console.contains("2468"));

    // A later save writes a sound record that keeps the PIN reference.
    doc->saveModifiedInfo();
    // Loaded as a new object, so the answers come from the saved record and the keychain, not from
    // the state of the first object.
    auto reloaded = DXImageFolderAgg::loadWithName("Passport");
    EXPECT_FALSE(reloaded->recordWasDamaged());
    EXPECT_EQ(reloaded->password(), "2468");
    EXPECT_EQ(reloaded->pageCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedLibraryIndex,
                         ::testing::Values(Damage::RandomBytes, Damage::CutInHalf),
                         [](const auto& info) { return std::string(info.param == Damage::RandomBytes ? "RandomBytes" : "CutInHalf"); });
INSTANTIATE_TEST_SUITE_P(Damages, DamagedDocumentRecord,
                         ::testing::Values(Damage::RandomBytes, Damage::CutInHalf, Damage::FlippedByte,
                                           Damage::DeepNesting),
                         [](const auto& info) {
                             std::string n = damageName(info.param);
                             // GoogleTest accepts no spaces in a parameter name, so "flipped byte"
                             // becomes "flippedbyte".
                             std::erase(n, ' ');
                             return n;
                         });

// Can share its suite name with the parameterised test, because that one is registered as
// "Damages/DamagedDocumentRecord".
TEST(DamagedDocumentRecord, PinStoredBeforeOwnerEntriesIsFoundAfterDamage) {
    fwtest::TempSandbox sandbox;
    // A record and keychain item as earlier versions stored them: only the
    // record names the reference.
    makeDocument("Bank", 1, std::chrono::hours(1));
    auto args = pf::plist::readFile(home() / "Bank" / "args.plist")->asDictionary();
    args[DXImageFolderAgg::kPasswordRefKey] = "REF-1";
    ASSERT_TRUE(pf::plist::writeFile(home() / "Bank" / "args.plist", pf::Value(args)));
    ASSERT_TRUE(DXKeyChainStore::setStringForKey("1357", std::string(DXImageFolderAgg::kPinKeyPrefix) + "REF-1"));

    // This load has to come before the damage: it finds the PIN through the record and, as a side
    // effect, stores which reference belongs to "Bank". Without that entry nothing would lead from
    // the folder to REF-1 once the record is unreadable.
    EXPECT_EQ(DXImageFolderAgg::loadWithName("Bank")->password(), "1357");
    EXPECT_EQ(DXKeyChainStore::stringForKey(std::string(DXImageFolderAgg::kPinOwnerKeyPrefix) + "Bank"), "REF-1");

    ASSERT_TRUE(pf::file::writeAtomically(home() / "Bank" / "args.plist", randomBytes(300, 3)));
    auto doc = DXImageFolderAgg::loadWithName("Bank");
    EXPECT_TRUE(doc->isLocked());
    EXPECT_EQ(doc->password(), "1357");

    // Renaming and removing the PIN carry the owner entry along.
    doc->saveModifiedInfo();
    // A false result means that the rename worked.
    ASSERT_FALSE(doc->renameWithName("Bank 2024"));
    EXPECT_FALSE(DXKeyChainStore::stringForKey(std::string(DXImageFolderAgg::kPinOwnerKeyPrefix) + "Bank"));
    EXPECT_EQ(DXKeyChainStore::stringForKey(std::string(DXImageFolderAgg::kPinOwnerKeyPrefix) + "Bank 2024"), "REF-1");
    // An empty password removes the lock, and the owner entry has to go with it, or it would still
    // point to the removed PIN.
    doc->saveDoucumentPassword("");
    EXPECT_FALSE(DXKeyChainStore::stringForKey(std::string(DXImageFolderAgg::kPinOwnerKeyPrefix) + "Bank 2024"));
    // There is no fixture to wait for pending work here, so the test does it before the sandbox is
    // destroyed.
    modeltest::settle();
}

}  // namespace
