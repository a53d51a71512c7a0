/*
 * Checks how device facts are derived from the process environment and how bundle resources are
 * found on disk. The locale tests set variables through a scoped helper, then read the system
 * afresh. The injection and bundle tests change shared objects instead, so they put the earlier
 * state back before they end.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/FileUtil.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace pf {
namespace {

// Sets environment variables for the scope and restores them after.
class ScopedEnv {
public:
    void set(const char* name, const char* value) {
        // Only the first call for a name records the old value, so repeated sets still restore the
        // state before the test. An empty optional means the variable was unset, which differs
        // from set to empty. The text is copied because a later setenv may invalidate getenv's
        // pointer.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Device, PosixLocalesBecomeLanguageTags) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"en_US.UTF-8", "en-US"}, {"pt_BR", "pt-BR"},         {"de", "de"},
        {"zh_CN.UTF-8", "zh-Hans-CN"}, {"zh_TW", "zh-Hant-TW"}, {"sr_RS@latin", "sr-Latn-RS"},
        {"C", std::nullopt},      {"POSIX", std::nullopt},    {"C.UTF-8", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [posix, tag] : cases) {
        EXPECT_EQ(languageTagFromPosixLocale(posix), tag) << posix;
    }
}

TEST(Device, LanguagesAndCountryComeFromTheLocaleEnvironment) {
    ScopedEnv env;
    env.set("LC_ALL", nullptr);
    env.set("LC_MESSAGES", nullptr);
    env.set("LANG", "pt_BR.UTF-8");
    env.set("LANGUAGE", "fr_CA:en_GB:en");
    auto f = Device::readSystem();
    // The LANGUAGE list decides the languages, while the country still comes from LANG: pt_BR
    // gives BR.
    EXPECT_EQ(f.preferredLanguages, (std::vector<std::string>{"fr-CA", "en-GB", "en"}));
    EXPECT_EQ(f.localeCountry, "BR");
    EXPECT_EQ(f.carrierCountry, "");
    EXPECT_FALSE(f.hardwareModel.empty());
    EXPECT_FALSE(f.osVersion.empty());
    EXPECT_GT(f.physicalMemory, 0u);

    env.set("LANGUAGE", nullptr);
    // LC_ALL now outranks LANG, which still says pt_BR.
    env.set("LC_ALL", "es_419.UTF-8");
    EXPECT_EQ(Device::readSystem().preferredLanguages, (std::vector<std::string>{"es-419"}));

    env.set("LC_ALL", "C");  // gettext ignores LANGUAGE under the C locale
    env.set("LANGUAGE", "de");
    f = Device::readSystem();
    // Neither "de" nor LANG's pt_BR shows through: the C locale falls back to English and no
    // country.
    EXPECT_EQ(f.preferredLanguages, (std::vector<std::string>{"en"}));
    EXPECT_EQ(f.localeCountry, "");
}

TEST(Device, TestsCanInjectFacts) {
    DeviceFacts facts;
    facts.preferredLanguages = {"zh-Hant-TW"};
    facts.localeCountry = "TW";
    Device::override(facts);
    EXPECT_EQ(Device::current().preferredLanguages.front(), "zh-Hant-TW");
    EXPECT_EQ(Device::current().localeCountry, "TW");
    Device::reset();
    EXPECT_EQ(Device::current().preferredLanguages, Device::readSystem().preferredLanguages);
}

TEST(Bundle, IdentityAndResources) {
    auto& b = Bundle::main();
    EXPECT_EQ(b.bundleIdentifier(), "quillstack.app.zaza");
    EXPECT_EQ(b.shortVersionString(), "1.0.0");
    EXPECT_FALSE(b.resourcesPath().empty());

    fwtest::TempSandbox sandbox;
    // The main bundle is shared by the process, so its path is put back at the end. The ASSERTs
    // that follow run before the path changes, so an early return leaves nothing to restore.
    auto saved = b.resourcesPath();
    auto res = sandbox.root() / "Resources";
    ASSERT_TRUE(file::writeAtomically(res / "FirebaseRemoteConfig.plist", std::string("<plist/>")));
    ASSERT_TRUE(file::writeAtomically(res / "en.lproj" / "Localizable.strings", std::string("\"a\"=\"b\";")));
    b.setResourcesPath(res);
    EXPECT_EQ(b.pathForResource("FirebaseRemoteConfig", "plist"), res / "FirebaseRemoteConfig.plist");
    EXPECT_EQ(b.pathForResource("Localizable", "strings"), res / "en.lproj" / "Localizable.strings");
    EXPECT_EQ(b.pathForResource("en.lproj/Localizable", "strings"), res / "en.lproj" / "Localizable.strings");
    EXPECT_FALSE(b.pathForResource("missing", "plist"));
    // This path would lead back to a file that exists, so the miss shows that ".." is refused.
    EXPECT_FALSE(b.pathForResource("../Resources/FirebaseRemoteConfig", "plist"));
    b.setResourcesPath(saved);
}

}  // namespace
}  // namespace pf
