/*
 * Exercises language choice, locale direction, table lookup and the .strings parser and loader.
 * The functions under test take their state from the user defaults, the device facts, the
 * environment and the process-wide string tables, so the helpers set these up for a test.
 * LanguageTest resets the device and the tables after each of its tests, and ScopedLocale restores
 * the locale variables when it leaves scope. The LocalizableStrings tests run without that
 * fixture; the one that installs tables empties them itself.
 */
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"

#include "Cellarbase/Sources/DevKit/Language/LocalizableStrings.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void setPreferredLanguages(std::vector<std::string> languages) {
    // Starts from the current facts so that only the language list changes.
    pf::DeviceFacts facts = pf::Device::current();
    facts.preferredLanguages = std::move(languages);
    pf::Device::override(facts);
}

void setInAppLanguage(const std::string& code) {
    pf::UserDefaults::standard().setString(code, DXLanguageTool::kCurrentLanguageKey);
}

class LanguageTest : public ::testing::Test {
protected:
    // Device facts and string tables are process-wide, so without this a value set in one test
    // would reach the next.
    void TearDown() override {
        pf::Device::reset();
        DXLanguageTool::fillLocalizableTableWithTable({});
    }
    // gtest makes a new fixture object for each test, so the sandbox exists before the test body
    // and goes away after TearDown().
    fwtest::TempSandbox sandbox;
};

// Sets the locale variables for one test and puts them back afterwards.
class ScopedLocale {
public:
    // A null lang leaves all three variables unset.
    explicit ScopedLocale(const char* lang) {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // The pointer from getenv may not survive unsetenv, so the value is copied first.
            // nullopt records that the variable was unset, which differs from set but empty.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            // LC_ALL and LC_MESSAGES are read before LANG, so one left over from the shell would
            // hide the value set below.
            unsetenv(name);
        }
        if (lang) setenv("LANG", lang, 1);
    }
    ~ScopedLocale() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

private:
    // Must list each variable that systemLocaleLanguageCode() reads.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(LanguageTest, DetectTakesTheFirstListedCodeThatPrefixesThePreferredLanguage) {
    // "pt-AO" passes over "pt-BR" and "pt-PT" and matches "pt". "zh-HK" and "he-IL" give "en"
    // because neither "zh" nor "he" is listed, and "DE-de" does so because the comparison is
    // case-sensitive. Only the first preference counts, so "de-DE" after "fr-CA" has no effect.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"en-GB"}, "en"},         {{"es-419"}, "es"},       {{"pt-BR"}, "pt-BR"},     {{"pt-PT"}, "pt-PT"},
        {{"pt-AO"}, "pt"},         {{"pt"}, "pt"},           {{"zh-Hans-CN"}, "zh-Hans"}, {{"zh-Hant-TW"}, "zh-Hant"},
        {{"zh-HK"}, "en"},         {{"he-IL"}, "en"},        {{"id-ID"}, "id"},        {{"arn"}, "ar"},
        {{}, "en"},                {{"fr-CA", "de-DE"}, "fr"}, {{"DE-de"}, "en"},
    };
    for (const auto& [preferred, expected] : cases) {
        setInAppLanguage("ko");  // an earlier run's value is replaced
        setPreferredLanguages(preferred);
        DXLanguageTool::detect();
        EXPECT_EQ(DXLanguageTool::currentLanguage(), expected) << (preferred.empty() ? "(none)" : preferred[0]);
        EXPECT_EQ(pf::UserDefaults::standard().stringForKey("current_app_language"), expected);
    }
}

TEST_F(LanguageTest, LanguageQuestionsFollowTheStoredCode) {
    // Nothing has been stored yet, so this is the fallback.
    EXPECT_EQ(DXLanguageTool::currentLanguage(), "en");
    EXPECT_FALSE(DXLanguageTool::isLangRTL());
    EXPECT_FALSE(DXLanguageTool::isChineseLanguage());
    const struct {
        const char* code;
        bool rtl, chinese;
    } cases[] = {{"ar", true, false},       {"pe", true, false},       {"he", true, false}, {"fa", false, false},
                 {"zh-Hans", false, true},  {"zh-Hant", false, true},  {"zh", false, false}, {"de", false, false}};
    for (const auto& c : cases) {
        setInAppLanguage(c.code);
        EXPECT_EQ(DXLanguageTool::isLangRTL(), c.rtl) << c.code;
        EXPECT_EQ(DXLanguageTool::isChineseLanguage(), c.chinese) << c.code;
    }
    EXPECT_EQ(DXLanguageTool::languageList().size(), 18u);
    EXPECT_EQ(DXLanguageTool::languageList().front(), "ar");
    EXPECT_EQ(DXLanguageTool::languageList().back(), "id");
}

TEST_F(LanguageTest, LocaleDirectionComesFromTheSystemLocaleNotTheInAppLanguage) {
    // With a right-to-left in-app language, the first case would fail if the direction came from
    // there.
    setInAppLanguage("ar");
    {
        ScopedLocale locale("en_US.UTF-8");
        EXPECT_EQ(DXLanguageTool::localeDirection(), LanguageDirection::LeftToRight);
        EXPECT_FALSE(DXLanguageTool::isLocaleRTL());
        EXPECT_TRUE(DXLanguageTool::isLocaleLTR());
    }
    {
        ScopedLocale locale("he_IL.UTF-8");
        EXPECT_EQ(DXLanguageTool::localeDirection(), LanguageDirection::RightToLeft);
        EXPECT_TRUE(DXLanguageTool::isLocaleRTL());
        EXPECT_FALSE(DXLanguageTool::isLocaleLTR());
    }
    // Each of these leaves the locale without a language code, so the direction is absent and
    // left-to-right is the default answer.
    for (const char* none : {"C", "POSIX", static_cast<const char*>(nullptr)}) {
        ScopedLocale locale(none);
        EXPECT_EQ(DXLanguageTool::localeDirection(), std::nullopt);
        EXPECT_FALSE(DXLanguageTool::isLocaleRTL());
        EXPECT_TRUE(DXLanguageTool::isLocaleLTR());
    }
}

TEST_F(LanguageTest, LocalePicksCurrentThenAnyThenEnglishSkippingEmptyTexts) {
    using Table = DXLanguageTool::LocaleTable;
    setInAppLanguage("de");
    // There is no "de" entry, so "any" is tried next and wins over "en".
    EXPECT_EQ(DXLanguageTool::locale(Table{{"en", "E"}, {"any", "A"}}), "A");
    EXPECT_EQ(DXLanguageTool::locale(Table{{"de", ""}, {"en", "E"}}), "E");
    EXPECT_EQ(DXLanguageTool::locale(Table{{"de", "D"}, {"any", "A"}, {"en", "E"}}), "D");
    EXPECT_EQ(DXLanguageTool::locale(Table{}), "");
    EXPECT_EQ(DXLanguageTool::locale(std::nullopt), "");
    EXPECT_EQ(DXLanguageTool::locale(Table{{"de", ""}}, "fallback"), "fallback");
    EXPECT_EQ(DXLanguageTool::locale(std::nullopt, "fallback"), "fallback");
    EXPECT_EQ(DXLanguageTool::locale(Table{{"fr", "F"}}, "fallback"), "fallback");

    // Any present entry counts for localeValue, even an empty one.
    EXPECT_EQ(DXLanguageTool::localeValue<std::string>(Table{{"de", ""}, {"en", "E"}}, "dflt"), "");
    // There is no "de" or "any" entry, so the search reaches "en".
    EXPECT_EQ(DXLanguageTool::localeValue<int>(std::map<std::string, int>{{"en", 3}}, 9), 3);
    EXPECT_EQ(DXLanguageTool::localeValue<int>(std::nullopt, 9), 9);
    EXPECT_EQ(DXLanguageTool::localeValue<int>(std::map<std::string, int>{{"ja", 1}}, 9), 9);
}

TEST_F(LanguageTest, LocaleWithKeyFallsBackToEnglishThenToTheKey) {
    EXPECT_EQ(DXLanguageTool::localeWithKey("Done"), "Done");
    DXLanguageTool::fillLocalizableTableWithTable(
        {{"en", {{"Done", "Done!"}, {"Empty", ""}}}, {"de", {{"Done", "Fertig"}, {"Blank", ""}}}});
    setInAppLanguage("de");
    EXPECT_EQ(DXLanguageTool::localeWithKey("Done"), "Fertig");
    // "Blank" is empty in "de" and absent from "en", so both steps fail.
    EXPECT_EQ(DXLanguageTool::localeWithKey("Blank"), "Blank");
    setInAppLanguage("fr");
    EXPECT_EQ(DXLanguageTool::localeWithKey("Done"), "Done!");
    setInAppLanguage("en");
    // "en" is both the language and the fallback, so an empty text leads straight to the key.
    EXPECT_EQ(DXLanguageTool::localeWithKey("Empty"), "Empty");
    EXPECT_EQ(DXLanguageTool::localeWithKey("Missing"), "Missing");

    // Fill replaces every table.
    DXLanguageTool::fillLocalizableTableWithTable({{"ja", {{"Done", "完了"}}}});
    EXPECT_EQ(DXLanguageTool::localizableTables().size(), 1u);
    // The language is still "en", whose table is gone; "ja" is not consulted.
    EXPECT_EQ(DXLanguageTool::localeWithKey("Done"), "Done");
}

TEST_F(LanguageTest, MergeReplacesSharedKeysAndKeepsTheRest) {
    DXLanguageTool::fillLocalizableTableWithTable({{"en", {{"a", "old"}, {"b", "kept"}}}, {"de", {{"a", "alt"}}}});
    DXLanguageTool::mergeLocalizableTableWithTable({{"a", "new"}}, "en");
    // No "it" table exists before this, so the merge has to create it.
    DXLanguageTool::mergeLocalizableTableWithTable({{"x", "neu"}}, "it");
    const auto tables = DXLanguageTool::localizableTables();
    EXPECT_EQ(tables.at("en"), (DXLanguageTool::StringTable{{"a", "new"}, {"b", "kept"}}));
    EXPECT_EQ(tables.at("de"), (DXLanguageTool::StringTable{{"a", "alt"}}));
    EXPECT_EQ(tables.at("it"), (DXLanguageTool::StringTable{{"x", "neu"}}));
}

TEST(LocalizableStrings, ParsesEntriesCommentsAndEscapes) {
    const std::string text =
        "\xEF\xBB\xBF/* header\n spanning lines */\n"
        "\"OK\" = \"OK\";\n"
        "// a line comment\n"
        "\"quote\"=\"say \\\"hi\\\"\\n\\tnow\\\\\" ;\n"
        "\"unicode\" = \"\\U00e9\\u4e2d\";\n"
        "\"multi\nline key\" = \"v\";\n"
        "\"%d / %d\" = \"%1$d of %2$d\";\n"
        "\"OK\" = \"Okay\";\n";
    // Starts at -1 so that a 0 shows parse() wrote the count.
    int bad = -1;
    const auto table = LocalizableStrings::parse(text, &bad);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(table.at("OK"), "Okay");
    EXPECT_EQ(table.at("quote"), "say \"hi\"\n\tnow\\");
    // U+00E9 takes two bytes and U+4E2D three: 0xE0 | 4, 0x80 | 0x38 and 0x80 | 0x2D.
    EXPECT_EQ(table.at("unicode"), "\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(table.at("multi\nline key"), "v");
    EXPECT_EQ(table.at("%d / %d"), "%1$d of %2$d");
}

TEST(LocalizableStrings, SkipsBadStatementsAndKeepsTheRest) {
    int bad = 0;
    const auto table =
        LocalizableStrings::parse("\"a\" = \"1\";\nbroken line;\n\"b\" \"2\";\n\"c\" = \"3\";\n\"d\" = \"open", &bad);
    // The three are the line without quotes, "b" without "=", and "d" with no closing quote before
    // the end of the text.
    EXPECT_EQ(bad, 3);
    EXPECT_EQ(table, (DXLanguageTool::StringTable{{"a", "1"}, {"c", "3"}}));
}

TEST(LocalizableStrings, LoadsOneTablePerLanguageFolder) {
    const fs::path root = fwtest::makeTempDir("strings");
    fs::create_directories(root / "en.lproj");
    fs::create_directories(root / "pt-BR.lproj");
    // Gets a strings file but lacks the .lproj suffix, so it must not become a table.
    fs::create_directories(root / "notes");
    std::ofstream(root / "en.lproj" / "Localizable.strings") << "\"Hello\" = \"Hello\";";
    // The trailing oops has no ";", so the parser skips to the end; the entry before it stays.
    std::ofstream(root / "pt-BR.lproj" / "Localizable.strings") << "\"Hello\" = \"Olá\"; oops";
    std::ofstream(root / "notes" / "Localizable.strings") << "\"x\" = \"y\";";
    pf::ConsoleCapture console;
    const auto tables = LocalizableStrings::loadFolder(root);
    EXPECT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables.at("en").at("Hello"), "Hello");
    EXPECT_EQ(tables.at("pt-BR").at("Hello"), "Olá");
    EXPECT_EQ(console.lines().size(), 1u);  // the skipped statement of pt-BR
    fs::remove_all(root);
}

TEST(LocalizableStrings, BundledEnglishTableHasTheSharedTexts) {
    const auto tables = LocalizableStrings::loadBundled();
    // ASSERT stops the test here if "en" is missing, before at() would throw.
    ASSERT_TRUE(tables.count("en"));
    EXPECT_EQ(tables.at("en").at("OK"), "OK");

    LocalizableStrings::installBundled();
    EXPECT_EQ(DXLanguageTool::localeWithKey("OK"), "OK");
    EXPECT_EQ(DXLanguageTool::localizableTables(), tables);
    DXLanguageTool::fillLocalizableTableWithTable({});
}
