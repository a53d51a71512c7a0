/*
 * Checks the code that keeps data on disk: sandbox folders, user defaults, the keychain and atomic
 * file writes, and also the console capture used to look at log lines. Nearly every test first
 * makes a TempSandbox, and the shared Sandbox, the defaults and the keychain then work under its
 * root. Tests reopen a file through a second object or compare its bytes to see what was really
 * stored. The root, the environment, the umask and the free space override belong to the whole
 * process, so a test that changes one puts it back.
 */
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Keychain.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace pf {
namespace {

// Gives the permission bits alone, as the mask drops the file type. A failed stat gives 0, so a
// missing file cannot pass a check for 0600.
unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

TEST(Sandbox, EveryFolderLiesUnderTheRootAndIsMadeOnRequest) {
    fwtest::TempSandbox sandbox;
    auto& s = Sandbox::shared();
    const auto root = sandbox.root();
    const std::pair<std::filesystem::path, std::filesystem::path> expected[] = {
        {s.documents(), root / "Documents"},
        {s.library(), root / "Library"},
        {s.caches(), root / "Library" / "Caches"},
        {s.tmp(), root / "tmp"},
        {s.preferences(), root / "Library" / "Preferences"},
        {s.appGroupContainer("group.quillstack.app.zaza.widgetkit"),
         root / "AppGroups" / "group.quillstack.app.zaza.widgetkit"},
        {s.ubiquityContainer(), root / "Ubiquity"},
    };
    for (const auto& [got, want] : expected) {
        EXPECT_EQ(got, want);
        // The getters ran while the table was built, and nothing else in the test makes these
        // folders, so asking for a path must have created it.
        EXPECT_TRUE(std::filesystem::is_directory(got)) << got;
    }
    // A group id cannot climb out of the containers folder.
    for (const char* bad : {"..", "../../etc", "a/b", ""}) {
        auto p = s.appGroupContainer(bad);
        // Whatever name is made of a bad id, it must be one component directly below AppGroups.
        // The path "AppGroups/.." has that same parent, so the name ".." needs its own check
        // below.
        EXPECT_EQ(p.parent_path(), root / "AppGroups") << bad;
        EXPECT_NE(p.filename(), "..");
    }
}

TEST(Sandbox, RootComesFromTheEnvironment) {
    fwtest::TempSandbox sandbox;
    auto& s = Sandbox::shared();
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    // Copied because the later setenv and unsetenv calls may invalidate the pointer from getenv.
    std::string xdg = savedXdg ? savedXdg : "";

    // The explicit variable is taken as the root unchanged, while the XDG folder is shared with
    // other programs and gets "foliowright" added.
    setenv("FOLIOWRIGHT_HOME", (sandbox.root() / "explicit").c_str(), 1);
    s.resetFromEnvironment();
    EXPECT_EQ(s.root(), sandbox.root() / "explicit");

    unsetenv("FOLIOWRIGHT_HOME");
    setenv("XDG_DATA_HOME", (sandbox.root() / "xdg").c_str(), 1);
    s.resetFromEnvironment();
    EXPECT_EQ(s.root(), sandbox.root() / "xdg" / "foliowright");

    // A variable that was not set goes back to being unset, which differs from being set to an
    // empty text.
    if (savedXdg)
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    setenv("FOLIOWRIGHT_HOME", sandbox.root().c_str(), 1);
    // Resetting from the environment moved the shared root, so it is set back to the sandbox for
    // whatever runs next.
    s.setRoot(sandbox.root());
}

TEST(UserDefaults, ValuesAreWrittenThroughAndReadByTheNextProcess) {
    fwtest::TempSandbox sandbox;
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.filePath(), sandbox.root() / "Library" / "Preferences" / "quillstack.app.zaza.plist");
    d.setString("en", "current_app_language");
    d.setInteger(7, "count");
    d.setBool(true, "flag");
    d.setDouble(2.5, "ratio");
    d.setObject(Value(Array{Value("a")}), "list");
    d.setString("gone", "temp");
    d.removeObjectForKey("temp");

    // A fresh store on the same file stands for the next run of the app.
    UserDefaults next(d.filePath());
    EXPECT_EQ(next.stringForKey("current_app_language"), "en");
    EXPECT_EQ(next.integerForKey("count"), 7);
    EXPECT_TRUE(next.boolForKey("flag"));
    EXPECT_DOUBLE_EQ(next.doubleForKey("ratio"), 2.5);
    EXPECT_EQ(next.objectForKey("list").at(0).asString(), "a");
    EXPECT_FALSE(next.stringForKey("temp"));
    // The integer 7 can be read as text, but the array under "list" has no text form and gives
    // nothing.
    EXPECT_EQ(next.stringForKey("count"), "7");
    EXPECT_FALSE(next.stringForKey("list"));
    EXPECT_EQ(next.integerForKey("missing"), 0);
    EXPECT_FALSE(next.boolForKey("missing"));
}

TEST(UserDefaults, GroupSuitesLiveInTheGroupContainer) {
    fwtest::TempSandbox sandbox;
    auto widget = UserDefaults::suite("group.quillstack.app.zaza.widgetkit");
    // Asking twice for the same name must give equal handles.
    EXPECT_EQ(widget, UserDefaults::suite("group.quillstack.app.zaza.widgetkit"));
    widget->setString("[]", "dx_widget_data");
    EXPECT_TRUE(file::exists(sandbox.root() / "AppGroups" / "group.quillstack.app.zaza.widgetkit" / "Library" /
                             "Preferences" / "group.quillstack.app.zaza.widgetkit.plist"));
    // A suite name holding path parts must still end up as a file directly in Preferences.
    auto named = UserDefaults::suite("../escape");
    EXPECT_EQ(named->filePath().parent_path(), sandbox.root() / "Library" / "Preferences");
}

TEST(UserDefaults, DamagedFileStartsEmptyAndSynchronizeReloads) {
    fwtest::TempSandbox sandbox;
    auto path = Sandbox::shared().preferences() / "broken.plist";
    // The text breaks off inside a key, so it cannot be read as a property list.
    ASSERT_TRUE(file::writeAtomically(path, std::string("<plist><dict><key>a")));
    // Capturing starts before the store is opened, so the message is caught whenever the file gets
    // loaded.
    ConsoleCapture console;
    UserDefaults d(path);
    EXPECT_TRUE(d.dictionaryRepresentation().empty());
    EXPECT_TRUE(console.contains("broken.plist"));
    // The damaged file is kept aside, not replaced by the next write.
    EXPECT_EQ(file::readText(path.string() + ".damaged"), "<plist><dict><key>a");

    d.setInteger(1, "a");
    ASSERT_TRUE(plist::writeFile(path, Value(Dictionary{{"a", Value(2)}})));  // changed by someone else
    // Reads are answered from memory: the 2 in the file stays unseen until synchronize loads it.
    EXPECT_EQ(d.integerForKey("a"), 1);
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(d.integerForKey("a"), 2);
}

TEST(Keychain, ItemsPerServiceInAnOwnerOnlyFile) {
    fwtest::TempSandbox sandbox;
    mode_t saved = ::umask(0);  // even a permissive umask gives no wider file
    Keychain a("quillstack.app.zaza.keyChainStore");
    Keychain b("other.service");
    EXPECT_FALSE(a.stringForKey("quillstack.app.zaza.uuidKey"));
    EXPECT_TRUE(a.setString("ABC", "quillstack.app.zaza.uuidKey"));
    // The same key under another service. Both services share one file, yet neither may overwrite
    // the other's item.
    EXPECT_TRUE(b.setString("other", "quillstack.app.zaza.uuidKey"));
    EXPECT_TRUE(a.setString("", "empty"));
    ::umask(saved);

    auto file = sandbox.root() / "Library" / "Keychains" / "keychain.plist";
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);

    Keychain again("quillstack.app.zaza.keyChainStore");
    EXPECT_EQ(again.stringForKey("quillstack.app.zaza.uuidKey"), "ABC");
    EXPECT_EQ(again.stringForKey("empty"), "");  // present, though empty
    EXPECT_EQ(b.stringForKey("quillstack.app.zaza.uuidKey"), "other");
    EXPECT_TRUE(a.removeItem("quillstack.app.zaza.uuidKey"));
    // The item is already gone, and removing nothing reports false.
    EXPECT_FALSE(a.removeItem("quillstack.app.zaza.uuidKey"));
    EXPECT_FALSE(a.stringForKey("quillstack.app.zaza.uuidKey"));
    EXPECT_EQ(b.stringForKey("quillstack.app.zaza.uuidKey"), "other");
    // Removal rewrites the file too, and the owner-only mode must survive that.
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(Keychain, DamagedFileIsKeptAsideBeforeTheNextWrite) {
    fwtest::TempSandbox sandbox;
    auto file = sandbox.root() / "Library" / "Keychains" / "keychain.plist";
    // Cut off inside the stored text, so the "A" can serve below to show whether contents reach
    // the log.
    const std::string damaged = "<plist><dict><key>svc</key><dict><key>uuid</key><string>A";
    ASSERT_TRUE(file::writeAtomically(file, damaged));
    ConsoleCapture console;
    Keychain k("svc");
    EXPECT_FALSE(k.stringForKey("uuid"));
    EXPECT_TRUE(k.setString("B", "uuid"));
    EXPECT_EQ(file::readText(file.string() + ".damaged"), damaged);
    EXPECT_TRUE(console.contains("keychain.plist is damaged"));
    // The log may name the damaged file but must not quote it, since a keychain holds secrets.
    EXPECT_FALSE(console.contains("<string>A"));
    EXPECT_EQ(k.stringForKey("uuid"), "B");
    // A second damage keeps the first copy too.
    ASSERT_TRUE(file::writeAtomically(file, std::string("garbage")));
    // This time a read alone sets the damaged file aside. The name ending in ".damaged" is taken,
    // so the copy gets "-2".
    EXPECT_FALSE(k.stringForKey("uuid"));
    EXPECT_EQ(file::readText(file.string() + ".damaged"), damaged);
    EXPECT_EQ(file::readText(file.string() + ".damaged-2"), "garbage");
}

TEST(Keychain, ConcurrentWritersLoseNoItem) {
    fwtest::TempSandbox sandbox;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Each thread has its own object on the one file. A write must keep what the others
            // stored meanwhile, so all 4 x 5 = 20 items, k0_0 to k3_4, have to be there after the
            // joins.
            Keychain k("svc");
            for (int i = 0; i < 5; ++i) k.setString("v", "k" + std::to_string(t) + "_" + std::to_string(i));
        });
    }
    for (auto& t : threads) t.join();
    Keychain k("svc");
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(k.stringForKey("k" + std::to_string(t) + "_" + std::to_string(i)));
}

TEST(LowDiskSettings, UserDefaultsAndKeychainRefuseAtTheThresholdAndChangeNothing) {
    fwtest::TempSandbox sandbox;
    auto& d = UserDefaults::standard();
    Keychain k("quillstack.app.zaza.keyChainStore");
    d.setString("kept", "name");
    ASSERT_TRUE(k.setString("1234", "pin"));
    // The bytes are kept to show later that a refused write did not touch the files at all.
    const auto defaultsBytes = file::readBytes(d.filePath());
    const auto keychainFile = sandbox.root() / "Library" / "Keychains" / "keychain.plist";
    const auto keychainBytes = file::readBytes(keychainFile);

    // The limit itself still refuses: writing needs more than kMinimumFreeSpace, as the step with
    // one extra byte shows.
    for (std::uint64_t free : {std::uint64_t{0}, file::kMinimumFreeSpace}) {
        file::setFreeSpaceOverride(free);
        ConsoleCapture capture;
        d.setString("lost", "name");
        d.removeObjectForKey("name");
        EXPECT_FALSE(k.setString("9999", "pin")) << free;
        EXPECT_FALSE(k.removeItem("pin")) << free;
        file::setFreeSpaceOverride(std::nullopt);
        // The value in memory must stay as well. If "lost" were kept there, the program would show
        // a setting that the next run does not have.
        EXPECT_EQ(d.stringForKey("name"), "kept") << free;
        EXPECT_EQ(file::readBytes(d.filePath()), defaultsBytes) << free;
        EXPECT_EQ(k.stringForKey("pin"), "1234") << free;
        EXPECT_EQ(file::readBytes(keychainFile), keychainBytes) << free;
        EXPECT_TRUE(capture.contains("user defaults write refused")) << free;
        EXPECT_TRUE(capture.contains("keychain write refused")) << free;
    }
    // One byte over the threshold writes again.
    file::setFreeSpaceOverride(file::kMinimumFreeSpace + 1);
    d.setString("next", "name");
    EXPECT_TRUE(k.setString("5678", "pin"));
    file::setFreeSpaceOverride(std::nullopt);
    // A new store reads the file, so this proves that "next" reached the disk and not just the
    // memory of d.
    EXPECT_EQ(UserDefaults(d.filePath()).stringForKey("name"), "next");
    EXPECT_EQ(k.stringForKey("pin"), "5678");
}

TEST(FileUtil, AtomicWriteReplacesOrLeavesTheOldFile) {
    fwtest::TempSandbox sandbox;
    auto path = sandbox.root() / "a" / "b" / "file.bin";
    // The folders a and b do not exist yet, so the write has to make them.
    ASSERT_TRUE(file::writeAtomically(path, std::string("old")));
    EXPECT_EQ(file::readText(path), "old");
    ASSERT_TRUE(file::writeAtomically(path, std::vector<std::uint8_t>{'n', 'e', 'w'}, 0640u));
    EXPECT_EQ(file::readText(path), "new");
    EXPECT_EQ(modeOf(path), 0640u);

    // A write that cannot complete (a folder stands at the path) reports
    // failure and leaves neither a changed target nor a temporary file.
    auto folder = sandbox.root() / "target";
    std::filesystem::create_directories(folder / "inside");
    EXPECT_FALSE(file::writeAtomically(folder, std::string("lost")));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(sandbox.root())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2);  // "a" and "target"
    EXPECT_FALSE(file::writeAtomically(path / "child", std::string("x")));  // parent is a file

    EXPECT_FALSE(file::readBytes(sandbox.root() / "missing"));
    EXPECT_FALSE(file::readBytes(sandbox.root()));  // a folder is not a file
    EXPECT_GT(file::freeSpace(sandbox.root()), 0u);
    // A path that does not exist counts as having no space.
    EXPECT_EQ(file::freeSpace(sandbox.root() / "missing"), 0u);
}

TEST(Console, CaptureCollectsLinesFromEveryThread) {
    ConsoleCapture capture;
    consoleLine("orirignal write error: x");
    std::thread t([] { consoleLine("from thread"); });
    // Joined before the checks, so the thread's line has arrived by then.
    t.join();
    EXPECT_TRUE(capture.contains("orirignal write error"));
    EXPECT_EQ(capture.lines().size(), 2u);
    {
        // Captures nest: the inner one takes the lines while it lives, and the outer one collects
        // again once it is gone.
        ConsoleCapture inner;
        consoleLine("inner");
        EXPECT_TRUE(inner.contains("inner"));
    }
    EXPECT_FALSE(capture.contains("inner"));
    consoleLine("after");
    EXPECT_TRUE(capture.contains("after"));
}

}  // namespace
}  // namespace pf
