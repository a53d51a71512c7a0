// The app host launched as a user would, after its stored files were
// damaged between two launches: it still starts, and keeps what it could not
// read aside.

#include "Platform/Foundation/FileUtil.h"
#include "tests/support/TempSandbox.h"
#include "tools/fwtool/tests/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// One run of the host on `home` for two virtual seconds, printing the tree.
tooltest::ToolRun launchHost(const fs::path& home) {
    return tooltest::runTool("env FOLIOWRIGHT_HOME=" + tooltest::quoted(home.string()) + " " +
                             tooltest::quoted(FOLIOWRIGHT_PATH) + " --run 2 --tree");
}

std::string deeplyNestedPlist(int depth) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>k</key>";
    for (int i = 0; i < depth; ++i) xml += "<array>";
    for (int i = 0; i < depth; ++i) xml += "</array>";
    return xml + "</dict></plist>";
}

TEST(HostAfterDamage, LaunchesAgainAndKeepsTheDamagedFilesAside) {
    const fs::path home = fwtest::makeTempDir("fwhost");
    auto first = launchHost(home);
    ASSERT_EQ(first.status, 0) << first.output;
    const fs::path store = home / "Library" / "kvpool" / "default.mdb";
    const fs::path keychain = home / "Library" / "Keychains" / "keychain.plist";
    fs::path defaults;
    for (const auto& e : fs::directory_iterator(home / "Library" / "Preferences"))
        if (e.path().extension() == ".plist") defaults = e.path();
    ASSERT_TRUE(fs::is_regular_file(store));
    ASSERT_TRUE(fs::is_regular_file(keychain));
    ASSERT_FALSE(defaults.empty());

    // The store cut after its meta pages, the defaults nested 200,000 deep,
    // the keychain overwritten with noise.
    fs::resize_file(store, std::min<std::uintmax_t>(fs::file_size(store), 12288));
    ASSERT_TRUE(pf::file::writeAtomically(defaults, deeplyNestedPlist(200000)));
    std::mt19937 rng(11);
    std::string noise(600, '\0');
    for (auto& c : noise) c = char(rng());
    ASSERT_TRUE(pf::file::writeAtomically(keychain, noise));

    auto second = launchHost(home);
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("Window ("), std::string::npos) << second.output;
    for (const auto& damaged : {store, keychain, defaults}) {
        SCOPED_TRACE(damaged.string());
        EXPECT_TRUE(fs::is_regular_file(damaged.string() + ".damaged"));
        EXPECT_NE(second.output.find(damaged.filename().string()), std::string::npos) << second.output;
    }
    // A third launch finds sound files and reports nothing damaged.
    auto third = launchHost(home);
    EXPECT_EQ(third.status, 0) << third.output;
    EXPECT_EQ(third.output.find("is damaged"), std::string::npos) << third.output;
    std::error_code ec;
    fs::remove_all(home, ec);
}

}  // namespace
