#pragma once
// The in-app language, direction questions, and texts picked out of tables
// keyed by language code (remote-configuration dictionaries and the app's
// localised string tables).

#include <map>
#include <optional>
#include <string>
#include <vector>

// Character direction of a language, as the platform reports it.
enum class LanguageDirection { Unknown, LeftToRight, RightToLeft, TopToBottom, BottomToTop };

class DXLanguageTool {
public:
    using LocaleTable = std::map<std::string, std::string>;             // language code → text
    using StringTable = std::map<std::string, std::string>;             // key → text
    using LocalizableTables = std::map<std::string, StringTable>;       // language code → table

    DXLanguageTool() = delete;

    // User default holding the in-app language code.
    static constexpr const char* kCurrentLanguageKey = "current_app_language";

    // Chooses the in-app language from the first preferred system language
    // and stores it under "current_app_language".
    static void detect();
    // The code `detect` would choose for one preferred-language tag.
    static std::string languageForPreferredLanguage(const std::string& tag);

    // The stored code, else "en".
    static std::string currentLanguage();

    // Direction of the system locale's language (not the in-app language);
    // nothing when the locale has no language code.
    static std::optional<LanguageDirection> localeDirection();
    // Direction that the platform gives a language code.
    static LanguageDirection characterDirection(const std::string& languageCode);
    // Language code of the system locale (LC_ALL, LC_MESSAGES, LANG);
    // nothing for the C/POSIX locale or none.
    static std::optional<std::string> systemLocaleLanguageCode();

    static bool isLangRTL();
    static bool isLocaleRTL();
    static bool isLocaleLTR();
    static const std::vector<std::string>& languageList();
    static bool isChineseLanguage();

    // The text for the in-app language, else "any", else "en" (empty texts
    // skipped); the empty text when nothing is found.
    static std::string locale(const std::optional<LocaleTable>& table);
    // The same, with `defaultValue` where `locale` would give the empty text.
    static std::string locale(const std::optional<LocaleTable>& table, const std::string& defaultValue);

    // Any present entry counts, empty or not.
    template <class T>
    static T localeValue(const std::optional<std::map<std::string, T>>& table, T defaultValue) {
        if (!table) return defaultValue;
        for (const std::string& code : {currentLanguage(), std::string("any"), std::string("en")}) {
            if (auto it = table->find(code); it != table->end()) return it->second;
        }
        return defaultValue;
    }

    static void fillLocalizableTableWithTable(const LocalizableTables& tables);
    static void mergeLocalizableTableWithTable(const StringTable& table, const std::string& language);
    // The text for `key` in the in-app language's table, else in the "en"
    // table, else the key itself.
    static std::string localeWithKey(const std::string& key);
    static LocalizableTables localizableTables();
};
