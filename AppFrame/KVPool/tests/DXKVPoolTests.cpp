/*
 * Drives the pool through its public calls against a temporary sandbox root, so each test starts
 * with its own store folder. Persistence and damage need a second process: the test binary runs
 * itself with a phase in the environment, and the child test writes or checks the store. The
 * damage cases then edit the closed file's bytes directly, following LMDB's page layout with
 * 4096-byte pages, and open it here for the first time. Console capture has to begin before the
 * first store access, because opening is what reports damage or failure.
 */
#include "AppFrame/KVPool/DXKVPool.h"

#include "Cellarbase/Sources/DevKit/Device/tests/ChildProcess.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Starts with a zero byte and ends with bytes above 0x7F, so stopping at a terminator or mangling
// high bytes would show.
const pf::Data kBytes{{0x00, 0x01, 0xFE, 0xFF}};

// Writes one entry of every type.
void writeEveryType(DXKVPool& pool) {
    // Keys differ per type, so no entry replaces another. The integer limits need their full
    // width, and the fractions are exact in binary, which lets the reader compare with ==.
    pool.setBool(true, "b");
    pool.setInt32(-7, "i32");
    pool.setInt64(std::numeric_limits<std::int64_t>::min(), "i64");
    pool.setUInt32(std::numeric_limits<std::uint32_t>::max(), "u32");
    pool.setUInt64(std::numeric_limits<std::uint64_t>::max(), "u64");
    pool.setFloat(1.5f, "f");
    pool.setDouble(-2.25, "d");
    pool.setString("héllo", "s");
    pool.setDate(pf::Date{1700000000.5}, "date");
    pool.setData(kBytes, "data");
}

// Checks the entries writeEveryType wrote; true when all match.
bool readsEveryType(const DXKVPool& pool) {
    // The flag, number and text defaults differ from what was written, so a missing entry cannot
    // pass for a match.
    return pool.boolForKey("b", false) == true && pool.int32ForKey("i32", 0) == -7 &&
           pool.int64ForKey("i64", 0) == std::numeric_limits<std::int64_t>::min() &&
           pool.uint32ForKey("u32", 0) == std::numeric_limits<std::uint32_t>::max() &&
           pool.uint64ForKey("u64", 0) == std::numeric_limits<std::uint64_t>::max() &&
           pool.floatForKey("f", 0) == 1.5f && pool.doubleForKey("d", 0) == -2.25 &&
           pool.stringForKey("s", "") == "héllo" && pool.dateForKey("date", {}) == pf::Date{1700000000.5} &&
           pool.dataForKey("data", {}) == kBytes;
}

}  // namespace

TEST(DXKVPool, EveryTypeRoundTripsAndContainsSeesEveryWrittenKey) {
    fwtest::TempSandbox sandbox;
    DXKVPool::install();
    auto& pool = DXKVPool::shared();
    writeEveryType(pool);
    EXPECT_TRUE(readsEveryType(pool));
    for (const char* key : {"b", "i32", "i64", "u32", "u64", "f", "d", "s", "date", "data"}) {
        EXPECT_TRUE(pool.contains(key)) << key;
    }
    // An empty text is a present entry, not an absent one, so the getter must return it rather
    // than "dflt".
    pool.setString("", "empty");
    EXPECT_TRUE(pool.contains("empty"));
    EXPECT_EQ(pool.stringForKey("empty", "dflt"), "");
    EXPECT_TRUE(fs::is_regular_file(sandbox.root() / "Library" / "kvpool" / "default.mdb"));
}

TEST(DXKVPool, AbsentKeysGiveTheDefaultFromEveryGetter) {
    fwtest::TempSandbox sandbox;
    // No install() here: the first access opens the store by itself.
    auto& pool = DXKVPool::shared();
    EXPECT_FALSE(pool.contains("never"));
    // The defaults are non-zero and differ between the integer getters, so a getter that returned
    // zero or a fixed value would fail.
    EXPECT_TRUE(pool.boolForKey("never", true));
    EXPECT_EQ(pool.int32ForKey("never", 11), 11);
    EXPECT_EQ(pool.int64ForKey("never", -12), -12);
    EXPECT_EQ(pool.uint32ForKey("never", 13u), 13u);
    EXPECT_EQ(pool.uint64ForKey("never", 14u), 14u);
    EXPECT_EQ(pool.intForKey("never", 15), 15);
    EXPECT_EQ(pool.floatForKey("never", 1.25f), 1.25f);
    EXPECT_EQ(pool.doubleForKey("never", 2.5), 2.5);
    EXPECT_EQ(pool.stringForKey("never", "given"), "given");
    EXPECT_EQ(pool.dateForKey("never", pf::Date{42}), pf::Date{42});
    EXPECT_EQ(pool.dataForKey("never", kBytes), kBytes);
    EXPECT_EQ(pool.stringForKey("", "given"), "given");  // no key at all
}

TEST(DXKVPool, WordSizeIntSharesTheInt32EntryAndIsClampedToItsRange) {
    fwtest::TempSandbox sandbox;
    auto& pool = DXKVPool::shared();
    pool.setInt(7, "a");
    EXPECT_EQ(pool.int32ForKey("a", 0), 7);
    pool.setInt32(8, "b");
    EXPECT_EQ(pool.intForKey("b", 0), 8);
    // 2^40 is far above 2147483647. Cutting it to its low 32 bits would give 0, so the expected
    // maximum shows clamping rather than truncation.
    pool.setInt(1L << 40, "big");
    EXPECT_EQ(pool.int32ForKey("big", 0), std::numeric_limits<std::int32_t>::max());
    pool.setInt(-(1L << 40), "small");
    EXPECT_EQ(pool.intForKey("small", 0), std::numeric_limits<std::int32_t>::min());
    // The default is clamped too, not just stored values.
    EXPECT_EQ(pool.intForKey("absent", 1L << 40), std::numeric_limits<std::int32_t>::max());
    // An entry of another type reads as absent.
    pool.setString("7", "text");
    EXPECT_EQ(pool.int32ForKey("text", -1), -1);
    // "a" holds an Int32 entry, and the 64-bit getter does not widen it.
    EXPECT_EQ(pool.int64ForKey("a", -1), -1);
}

TEST(DXKVPool, NamedPoolsShareTheirStoreAndStayInsideTheStoreFolder) {
    fwtest::TempSandbox sandbox;
    auto one = DXKVPool::poolWithName("widget");
    auto two = DXKVPool::poolWithName("widget");
    // The two pools are separate objects; what they share is the store underneath, as the next
    // write and read show.
    EXPECT_NE(one, two);
    one->setInt32(5, "n");
    EXPECT_EQ(two->int32ForKey("n", 0), 5);
    EXPECT_FALSE(DXKVPool::shared().contains("n"));

    auto odd = DXKVPool::poolWithName("../../escape");
    odd->setBool(true, "x");
    EXPECT_TRUE(odd->boolForKey("x", false));
    // Taken literally from the store folder, the name would climb two levels and land here; the
    // next check covers a climb of one level.
    EXPECT_FALSE(fs::exists(sandbox.root() / "escape.mdb"));
    EXPECT_FALSE(fs::exists(sandbox.root() / "Library" / "escape.mdb"));
    for (const auto& entry : fs::directory_iterator(sandbox.root() / "Library" / "kvpool")) {
        EXPECT_EQ(entry.path().parent_path(), sandbox.root() / "Library" / "kvpool");
    }
}

TEST(DXKVPool, EachSandboxRootHasItsOwnStore) {
    {
        // The inner scope ends the first sandbox before the second begins. The same shared pool
        // must then move to the new root's file instead of keeping the one it had open.
        fwtest::TempSandbox first;
        DXKVPool::shared().setBool(true, "flag");
        EXPECT_TRUE(DXKVPool::shared().contains("flag"));
    }
    fwtest::TempSandbox second;
    EXPECT_FALSE(DXKVPool::shared().contains("flag"));
}

TEST(DXKVPool, ConcurrentWritersAllLand) {
    fwtest::TempSandbox sandbox;
    auto& pool = DXKVPool::shared();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The four threads write 200
        // distinct keys, "t0_0" to "t3_49", so no write hides another.
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 50; ++i) pool.setInt32(i, "t" + std::to_string(t) + "_" + std::to_string(i));
        });
    }
    for (auto& t : threads) t.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 50; ++i) {
            // The default -1 is never written, so a lost write cannot look like a value.
            EXPECT_EQ(pool.int32ForKey("t" + std::to_string(t) + "_" + std::to_string(i), -1), i);
        }
    }
}

TEST(DXKVPool, DamagedStoreStartsEmptyWithOneLine) {
    fwtest::TempSandbox sandbox;
    const fs::path folder = sandbox.root() / "Library" / "kvpool";
    fs::create_directories(folder);
    {
        // The block closes the stream, so all 4096 bytes are in the file before the store looks at
        // it. The file must not be empty, since an empty one skips the damage check.
        std::ofstream out(folder / "default.mdb", std::ios::binary);
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(i * 37));
    }
    pf::ConsoleCapture console;
    // Capture is already running here, as this call may open the store and print the line counted
    // below.
    DXKVPool::install();
    auto& pool = DXKVPool::shared();
    EXPECT_FALSE(pool.contains("anything"));
    EXPECT_EQ(pool.int32ForKey("anything", 3), 3);
    // The replacement store has to accept writes, not merely answer with defaults.
    pool.setInt32(9, "after");
    EXPECT_EQ(pool.int32ForKey("after", 0), 9);
    // The line about moving the file is the only one: later calls use the environment already
    // opened.
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.contains("damaged"));
    EXPECT_TRUE(fs::is_regular_file(folder / "default.mdb.damaged"));
}

TEST(DXKVPool, UnopenableStoreGivesDefaultsAndDropsWrites) {
    fwtest::TempSandbox sandbox;
    // A folder where the store file belongs cannot be opened as a store.
    fs::create_directories(sandbox.root() / "Library" / "kvpool" / "default.mdb");
    pf::ConsoleCapture console;
    auto& pool = DXKVPool::shared();
    pool.setBool(true, "x");
    EXPECT_FALSE(pool.contains("x"));
    EXPECT_FALSE(pool.boolForKey("x", false));
    // Three calls but one line, because the store remembers the path it failed to open and does
    // not try again.
    EXPECT_EQ(console.lines().size(), 1u);
}

// Child half of the restart test: the phase "write" stores every type, the
// phase "read" checks them (its exit status tells the parent).
TEST(DXKVPoolChild, WriteOrRead) {
    // In an ordinary run of the whole suite this test skips itself.
    if (!kittest::adoptChildHome()) GTEST_SKIP() << "runs only as a child process";
    // getenv gives null for an unset variable, and a string must not be built from null. Any phase
    // without a branch of its own falls to the reading one.
    const std::string phase = std::getenv("FW_KVPOOL_PHASE") ? std::getenv("FW_KVPOOL_PHASE") : "";
    DXKVPool::install();
    if (phase == "write") {
        writeEveryType(DXKVPool::shared());
        // A second store in the same process, so the restart also covers a named file next to the
        // default one.
        DXKVPool::poolWithName("other")->setString("kept", "s");
    } else if (phase == "empty") {
        // The store file made, nothing written.
        EXPECT_FALSE(DXKVPool::shared().contains("x"));
    } else if (phase == "fill") {
        // Enough entries for the store to span many pages.
        for (int i = 0; i < 400; ++i) DXKVPool::shared().setString(std::string(200, char('a' + i % 26)), "k" + std::to_string(i));
    } else {
        EXPECT_TRUE(readsEveryType(DXKVPool::shared()));
        EXPECT_EQ(DXKVPool::poolWithName("other")->stringForKey("s", ""), "kept");
    }
}

TEST(DXKVPool, ValuesWrittenByOneProcessAreReadByTheNext) {
    fwtest::TempSandbox sandbox;
    // Fatal on failure, since reading means nothing without the written file. Exit status 0 means
    // the child's checks passed.
    ASSERT_EQ(kittest::runSelf("DXKVPoolChild.*", sandbox.root(), {{"FW_KVPOOL_PHASE", "write"}}), 0);
    EXPECT_EQ(kittest::runSelf("DXKVPoolChild.*", sandbox.root(), {{"FW_KVPOOL_PHASE", "read"}}), 0);
    // And by this process too.
    EXPECT_TRUE(readsEveryType(DXKVPool::shared()));
}

namespace {

// The ways a store file is found damaged after a launch wrote it.
enum class StoreDamage { Truncated, ScrambledPages, LeafWithoutRoom, FreeListNamesAMetaPage, LastPageBeforeData, LastPageWraps };

// Carries no state; it only turns each kind of damage into a test of its own.
class DamagedStore : public ::testing::TestWithParam<StoreDamage> {};

TEST_P(DamagedStore, IsSetAsideAndTheNextLaunchStartsEmpty) {
    fwtest::TempSandbox sandbox;
    // The two last-page cases need a store with nothing but its meta pages; the others need many
    // data pages.
    const bool empty = GetParam() == StoreDamage::LastPageBeforeData || GetParam() == StoreDamage::LastPageWraps;
    // A child makes the file so that this process has no mapping of it while the bytes are
    // changed, and its first open meets the damage. Filling commits 400 texts of 200 characters
    // one by one, 80000 bytes in all, which spans many pages and leaves freed ones on the free
    // list.
    ASSERT_EQ(kittest::runSelf("DXKVPoolChild.*", sandbox.root(), {{"FW_KVPOOL_PHASE", empty ? "empty" : "fill"}}), 0);
    const fs::path file = sandbox.root() / "Library" / "kvpool" / "default.mdb";
    // 12288 is three pages of 4096 bytes, so the truncation below is sure to cut something off.
    if (!empty) ASSERT_GT(fs::file_size(file), 12288u);
    if (GetParam() == StoreDamage::Truncated) {
        // Both meta pages survive and still name a last page beyond the three left, which the
        // check reports as a file that is too short.
        fs::resize_file(file, 12288);
    } else if (empty) {
        // An empty store whose meta pages say page 0 is the last in use, or
        // the page 2^64 - 1 (its size check wrapped to zero): the first
        // write allocated page 1 or page 0, a meta page, for its data, and
        // the next one asserted.
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        // For a file of two pages, 0 passes the size check and is caught by the separate test for
        // a last page below 1, while 2^64 - 1 already fails the size check.
        const std::uint64_t last = GetParam() == StoreDamage::LastPageBeforeData ? 0 : ~std::uint64_t(0);
        // Both meta pages are changed because LMDB uses the newer one. The field is at 136: a
        // 16-byte page header, 24 bytes of leading fields and two 48-byte database records come
        // before it.
        for (int m = 0; m < 2; ++m) {
            io.seekp(std::streamoff(m * 4096 + 136));
            io.write(reinterpret_cast<const char*>(&last), sizeof last);
        }
    } else if (GetParam() == StoreDamage::FreeListNamesAMetaPage) {
        // The free list's first entry offers page 1, a meta page: the next
        // write reused it for data, and a later one failed an assertion.
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        // v starts at 0, so a read past the end yields 0 and the check on the root stops the test.
        auto read64 = [&](std::uintmax_t at) {
            std::uint64_t v = 0;
            io.seekg(std::streamoff(at));
            io.read(reinterpret_cast<char*>(&v), sizeof v);
            return v;
        };
        // The newer of the two meta pages; its free-list record's root.
        const std::uintmax_t meta = read64(4096 + 144) > read64(144) ? 4096 : 0;
        // The free list's record begins at byte 40 of the meta page and its root is the last 8 of
        // its 48 bytes, hence 80.
        const std::uint64_t root = read64(meta + 80);
        // Pages 0 and 1 are meta pages and cannot be a root. LMDB marks an empty tree with an
        // all-ones root, which the upper bound below rejects.
        ASSERT_GT(root, 1u);
        ASSERT_LT(root, fs::file_size(file) / 4096) << "the filled store has a free list";
        unsigned char node[8];
        std::uint16_t first = 0;
        // The 2-byte node offsets follow the 16-byte page header and count from the start of the
        // page. This takes the root to be a leaf, with the entry directly in it.
        io.seekg(std::streamoff(root * 4096 + 16));
        io.read(reinterpret_cast<char*>(&first), sizeof first);
        io.seekg(std::streamoff(root * 4096 + first));
        io.read(reinterpret_cast<char*>(node), sizeof node);
        // The key size is the last 2-byte field of the 8-byte node header, low byte first.
        const unsigned keySize = node[6] | node[7] << 8;
        const std::uint64_t metaPage = 1;
        // Skips the node header, the key and the 8-byte count, arriving at the first page number;
        // with an 8-byte key that is first + 24. The count stays valid, so only the page number
        // can give the damage away.
        io.seekp(std::streamoff(root * 4096 + first + 8 + keySize + 8));
        io.write(reinterpret_cast<const char*>(&metaPage), sizeof metaPage);
    } else if (GetParam() == StoreDamage::LeafWithoutRoom) {
        // Every leaf's free space ends before it starts: reads still work,
        // and the first write into a leaf failed an LMDB assertion, which
        // aborted the app at every launch that changed a setting.
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        const std::uintmax_t pages = fs::file_size(file) / 4096;
        // Starts at 2 to leave the meta pages intact, so the file still opens and the damage shows
        // only in the walk over its entries.
        for (std::uintmax_t p = 2; p < pages; ++p) {
            unsigned char header[16];
            io.seekg(std::streamoff(p * 4096));
            io.read(reinterpret_cast<char*>(header), sizeof header);
            const unsigned flags = header[10] | header[11] << 8, lower = header[12] | header[13] << 8;
            // Only leaves holding at least one node are changed: the 16-byte header plus one
            // 2-byte offset makes 18.
            if (!(flags & 0x02) || lower < 18) continue;
            // With lower at 40, upper becomes 38 and the free space is -2 bytes. The node offsets
            // are untouched, so lookups still find their entries.
            const unsigned upper = lower - 2;
            io.seekp(std::streamoff(p * 4096 + 14));
            io.put(char(upper & 0xFF));
            io.put(char(upper >> 8));
        }
    } else {
        // Flags and node bounds of every page after the two meta pages.
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        const std::uintmax_t pages = fs::file_size(file) / 4096;
        for (std::uintmax_t p = 2; p < pages; ++p) {
            // The six bytes from 10 on are flags, lower and upper. Each pair then reads 0xF7F7, or
            // 63479, far beyond a 4096-byte page.
            io.seekp(std::streamoff(p * 4096 + 10));
            for (int i = 0; i < 6; ++i) io.put(char(0xF7));
        }
    }
    // Measured after the damage, because truncation changes the size; the comparison at the end
    // shows the file was moved away at the same length.
    const std::uintmax_t damagedSize = fs::file_size(file);

    // Before, this launch died with SIGBUS, SIGSEGV or SIGABRT inside LMDB.
    pf::ConsoleCapture console;
    DXKVPool::install();
    auto& pool = DXKVPool::shared();
    // In the filled cases "k1" held 200 letters b, so the default shows that nothing was carried
    // over.
    EXPECT_EQ(pool.stringForKey("k1", "none"), "none");
    // Writing matters as much as reading here, since several of these kinds of damage leave reads
    // working and only break a write.
    pool.setInt32(9, "after");
    EXPECT_EQ(pool.int32ForKey("after", 0), 9);
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.contains("default.mdb is damaged"));
    // Fatal on failure, because file_size throws when the file is missing.
    ASSERT_TRUE(fs::is_regular_file(file.string() + ".damaged"));
    EXPECT_EQ(fs::file_size(file.string() + ".damaged"), damagedSize);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedStore,
                         ::testing::Values(StoreDamage::Truncated, StoreDamage::ScrambledPages, StoreDamage::LeafWithoutRoom,
                                           StoreDamage::FreeListNamesAMetaPage, StoreDamage::LastPageBeforeData,
                                           StoreDamage::LastPageWraps),
                         [](const auto& info) {
                             // A new kind of damage needs an entry both in the list of values and
                             // here. Without one it gets the empty name below, which GoogleTest
                             // does not accept.
                             switch (info.param) {
                             case StoreDamage::Truncated: return std::string("Truncated");
                             case StoreDamage::ScrambledPages: return std::string("ScrambledPages");
                             case StoreDamage::LeafWithoutRoom: return std::string("LeafWithoutRoom");
                             case StoreDamage::FreeListNamesAMetaPage: return std::string("FreeListNamesAMetaPage");
                             case StoreDamage::LastPageBeforeData: return std::string("LastPageBeforeData");
                             case StoreDamage::LastPageWraps: return std::string("LastPageWraps");
                             }
                             return std::string();
                         });

}  // namespace

namespace {

TEST(DXKVPool, WritesOnANearlyFullDiskAreRefusedAndChangeNothing) {
    fwtest::TempSandbox sandbox;
    auto& pool = DXKVPool::shared();
    // Gives the refused writes existing entries of two types to leave alone, next to the new key
    // tried later.
    pool.setString("before", "s");
    pool.setInt32(1, "n");
    const fs::path file = sandbox.root() / "Library" / "kvpool" / "default.mdb";
    ASSERT_TRUE(fs::is_regular_file(file));
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Free space exactly equal to the minimum already counts as too little; the last part of the
    // test shows one byte more is enough.
    pf::file::setFreeSpaceOverride(pf::file::kMinimumFreeSpace);
    pf::ConsoleCapture console;
    pool.setString("after", "s");
    pool.setInt32(2, "n");
    pool.setBool(true, "new");
    // Lifted before the checks, so that the false disk state does not outlast the writes it is
    // meant for.
    pf::file::setFreeSpaceOverride(std::nullopt);

    EXPECT_EQ(pool.stringForKey("s", ""), "before");
    EXPECT_EQ(pool.int32ForKey("n", 0), 1);
    EXPECT_FALSE(pool.contains("new"));
    std::ifstream again(file, std::ios::binary);
    // Any commit that changes the store also updates a meta page, so identical bytes show that
    // none took place.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), bytes);
    // Each refused write prints its own line, unlike a failed open, which is reported once.
    EXPECT_EQ(console.lines().size(), 3u);
    EXPECT_TRUE(console.contains("almost full"));

    // One byte above the threshold writes again.
    pf::file::setFreeSpaceOverride(pf::file::kMinimumFreeSpace + 1);
    pool.setString("after", "s");
    pf::file::setFreeSpaceOverride(std::nullopt);
    EXPECT_EQ(pool.stringForKey("s", ""), "after");
}

}  // namespace
