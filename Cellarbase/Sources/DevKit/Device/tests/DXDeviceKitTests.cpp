/*
 * Checks that a DXDeviceKit identifier is made once, put in the keychain store and then handed out
 * unchanged to later calls, later objects, parallel threads and a second process. The tests that
 * reach the keychain open a TempSandbox first, and the failure case spoils a path under its root.
 * RecordIdentifier is no test of its own: the last test starts it twice as a child process over
 * one root and compares the two files it writes.
 */
#include "Cellarbase/Sources/DevKit/Device/DXDeviceKit.h"

#include "Cellarbase/Sources/DevKit/Device/tests/ChildProcess.h"
#include "Cellarbase/Sources/DevKit/KeyChain/DXKeyChainStore.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/FileUtil.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Accepts the version 4 layout in capitals: the third group starts with 4 and the fourth with 8,
// 9, A or B. Lower-case digits fail.
bool isCanonicalUpperUUID(const std::string& text) {
    static const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    return std::regex_match(text, form);
}

}  // namespace

TEST(DXDeviceKit, FirstCallMakesAndStoresAnIdentifierThatLaterCallsReturn) {
    fwtest::TempSandbox sandbox;
    DXDeviceKit kit;
    // Freshness comes from the getUUID() call that makes the identifier, so a new object starts as
    // not fresh.
    EXPECT_FALSE(kit.isFreshMan());
    const std::string id = kit.getUUID();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(isCanonicalUpperUUID(id)) << id;
    EXPECT_TRUE(kit.isFreshMan());
    EXPECT_EQ(DXKeyChainStore::stringForKey(DXKeyChainStore::uuidKey()), id);
    EXPECT_EQ(kit.getUUID(), id);
    EXPECT_TRUE(kit.isFreshMan());

    // A new run over the same keychain finds it and is not fresh.
    DXDeviceKit nextRun;
    EXPECT_EQ(nextRun.getUUID(), id);
    EXPECT_FALSE(nextRun.isFreshMan());
}

TEST(DXDeviceKit, StoredEmptyTextCountsAsNoIdentifier) {
    fwtest::TempSandbox sandbox;
    DXKeyChainStore::setStringForKey("", DXKeyChainStore::uuidKey());
    DXDeviceKit kit;
    const std::string id = kit.getUUID();
    EXPECT_TRUE(isCanonicalUpperUUID(id));
    EXPECT_TRUE(kit.isFreshMan());
    EXPECT_EQ(DXKeyChainStore::stringForKey(DXKeyChainStore::uuidKey()), id);
}

TEST(DXDeviceKit, FailedKeychainWriteStillGivesOneIdentifierForTheRun) {
    fwtest::TempSandbox sandbox;
    // A folder where the keychain file belongs makes every write fail.
    fs::create_directories(sandbox.root() / "Library" / "Keychains" / "keychain.plist");
    // Capturing starts before the first getUUID(), which is where the failing write happens.
    pf::ConsoleCapture console;
    DXDeviceKit kit;
    const std::string id = kit.getUUID();
    EXPECT_TRUE(isCanonicalUpperUUID(id));
    EXPECT_EQ(kit.getUUID(), id);
    EXPECT_EQ(kit.getUUID(), id);
    // One line for three calls: the later calls must neither log again nor make another
    // identifier.
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_FALSE(console.contains(id));  // the identifier is never logged
}

TEST(DXDeviceKit, ConcurrentFirstCallsAgreeOnOneIdentifier) {
    fwtest::TempSandbox sandbox;
    DXDeviceKit kit;
    // Sized before the threads start, so each thread writes its own element and nothing
    // reallocates under them.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = kit.getUUID(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(DXKeyChainStore::stringForKey(DXKeyChainStore::uuidKey()), seen.front());
}

TEST(DXDeviceKit, DeviceModelIsTheHardwareModelCode) {
    EXPECT_FALSE(DXDeviceKit::deviceModel().empty());
    pf::DeviceFacts facts = pf::Device::current();
    facts.hardwareModel = "iPhone10,3";
    pf::Device::override(facts);
    EXPECT_EQ(DXDeviceKit::deviceModel(), "iPhone10,3");
    // The override is process-wide and would otherwise reach later tests; a failed EXPECT above
    // does not stop the test, so this still runs.
    pf::Device::reset();
}

// Child half of the test below: records this run's identifier and whether it
// was made in this run.
TEST(DXDeviceKitChild, RecordIdentifier) {
    auto home = kittest::adoptChildHome();
    if (!home) GTEST_SKIP() << "runs only as a child process";
    // getUUID() must come before isFreshMan() below, as it sets the flag.
    const std::string id = DXDeviceKit::shared().getUUID();
    std::ofstream out(*home / std::getenv("FW_KIT_CHILD_OUT"));
    out << id << "\n" << (DXDeviceKit::shared().isFreshMan() ? 1 : 0) << "\n";
}

TEST(DXDeviceKit, IdentifierSurvivesASecondProcessRun) {
    fwtest::TempSandbox sandbox;
    ASSERT_EQ(kittest::runSelf("DXDeviceKitChild.*", sandbox.root(), {{"FW_KIT_CHILD_OUT", "run1.txt"}}), 0);
    ASSERT_EQ(kittest::runSelf("DXDeviceKitChild.*", sandbox.root(), {{"FW_KIT_CHILD_OUT", "run2.txt"}}), 0);
    auto read = [&](const char* name) {
        std::ifstream in(sandbox.root() / name);
        std::string id;
        // If the file is missing both reads fail and -1 stays, which matches neither expected
        // flag.
        int fresh = -1;
        in >> id >> fresh;
        return std::make_pair(id, fresh);
    };
    const auto [first, firstFresh] = read("run1.txt");
    const auto [second, secondFresh] = read("run2.txt");
    EXPECT_TRUE(isCanonicalUpperUUID(first)) << first;
    EXPECT_EQ(second, first);
    EXPECT_EQ(firstFresh, 1);
    EXPECT_EQ(secondFresh, 0);
}
