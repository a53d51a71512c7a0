/*
 * Keeps the in-app language as a code in the user defaults and answers language, direction and
 * text questions from it. detect() writes that code from the device's first preferred language;
 * later calls read it back each time, so a change takes effect at the next lookup. The direction
 * of the system locale is a separate path that reads environment variables instead. The string
 * tables are process-wide state behind one mutex, filled or merged by callers and then searched by
 * localeWithKey().
 */
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cstdlib>
#include <mutex>
#include <set>

namespace {

constexpr const char* kFallbackLanguage = "en";

// Languages the platform writes right to left.
const std::set<std::string>& rightToLeftCodes() {
    // Holds bare language codes, so a tag with a region such as "ar-EG" would not match.
    static const std::set<std::string> codes = {"ar", "arc", "ckb", "dv", "fa", "he", "iw", "ks",
                                                "ps", "sd",  "syr", "ug", "ur", "yi"};
    return codes;
}

// Guards tablesStorage(). It is not recursive, so code holding it must not call another function
// here that locks it.
std::mutex& tablesMutex() {
    static std::mutex m;
    return m;
}

DXLanguageTool::LocalizableTables& tablesStorage() {
    static DXLanguageTool::LocalizableTables tables;
    return tables;
}

// Treats a missing key and an empty text alike. The pointer refers into the table, so it is valid
// only while that entry stays in place.
const std::string* nonEmptyEntry(const std::map<std::string, std::string>& table, const std::string& key) {
    auto it = table.find(key);
    if (it == table.end() || it->second.empty()) return nullptr;
    return &it->second;
}

}  // namespace

const std::vector<std::string>& DXLanguageTool::languageList() {
    static const std::vector<std::string> list = {"ar", "de", "en",    "es", "fr", "hi",      "it",      "ja", "ko",
                                                  "pl", "pt-BR", "pt-PT", "pt", "ru", "th", "zh-Hans", "zh-Hant", "id"};
    return list;
}

std::string DXLanguageTool::languageForPreferredLanguage(const std::string& tag) {
    // A plain prefix test in list order: "pt-BR" is listed before "pt", and
    // no separator is required after the code ("arn" gives "ar").
    for (const auto& code : languageList()) {
        if (tag.compare(0, code.size(), code) == 0) return code;
    }
    return kFallbackLanguage;
}

void DXLanguageTool::detect() {
    const auto& preferred = pf::Device::current().preferredLanguages;
    // The empty tag matches no listed code, so a device without preferences gets "en".
    const std::string first = preferred.empty() ? std::string() : preferred.front();
    pf::UserDefaults::standard().setString(languageForPreferredLanguage(first), kCurrentLanguageKey);
}

std::string DXLanguageTool::currentLanguage() {
    return pf::UserDefaults::standard().stringForKey(kCurrentLanguageKey).value_or(kFallbackLanguage);
}

std::optional<std::string> DXLanguageTool::systemLocaleLanguageCode() {
    std::string locale;
    // The first variable that is set and not empty wins, so LC_ALL hides LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // "pt_BR.UTF-8@euro" → "pt"
    const auto end = locale.find_first_of("_.@-");
    std::string code = locale.substr(0, end);
    // "C.UTF-8" has been cut to "C" by now, so it also counts as no language.
    if (code.empty() || code == "C" || code == "POSIX") return std::nullopt;
    return code;
}

LanguageDirection DXLanguageTool::characterDirection(const std::string& languageCode) {
    if (languageCode.empty()) return LanguageDirection::Unknown;
    return rightToLeftCodes().count(languageCode) ? LanguageDirection::RightToLeft
                                                  : LanguageDirection::LeftToRight;
}

std::optional<LanguageDirection> DXLanguageTool::localeDirection() {
    auto code = systemLocaleLanguageCode();
    if (!code) return std::nullopt;
    return characterDirection(*code);
}

bool DXLanguageTool::isLangRTL() {
    const std::string language = currentLanguage();
    return language == "ar" || language == "pe" || language == "he";
}

bool DXLanguageTool::isLocaleRTL() {
    auto direction = localeDirection();
    return direction && *direction == LanguageDirection::RightToLeft;
}

bool DXLanguageTool::isLocaleLTR() {
    // Also true when the locale names no language, since this is the negation of isLocaleRTL() and
    // not a test for LeftToRight.
    return !isLocaleRTL();
}

bool DXLanguageTool::isChineseLanguage() {
    const std::string language = currentLanguage();
    return language == "zh-Hans" || language == "zh-Hant";
}

std::string DXLanguageTool::locale(const std::optional<LocaleTable>& table) {
    return locale(table, std::string());
}

std::string DXLanguageTool::locale(const std::optional<LocaleTable>& table, const std::string& defaultValue) {
    if (!table) return defaultValue;
    for (const std::string& code : {currentLanguage(), std::string("any"), std::string("en")}) {
        if (const std::string* text = nonEmptyEntry(*table, code)) return *text;
    }
    return defaultValue;
}

void DXLanguageTool::fillLocalizableTableWithTable(const LocalizableTables& tables) {
    std::lock_guard lock(tablesMutex());
    tablesStorage() = tables;
}

void DXLanguageTool::mergeLocalizableTableWithTable(const StringTable& table, const std::string& language) {
    std::lock_guard lock(tablesMutex());
    // The lookup creates an empty table for a language not yet present.
    auto& target = tablesStorage()[language];
    for (const auto& [key, text] : table) target[key] = text;
}

std::string DXLanguageTool::localeWithKey(const std::string& key) {
    // Read before locking, so the mutex is held only for the table search.
    const std::string language = currentLanguage();
    std::lock_guard lock(tablesMutex());
    const auto& tables = tablesStorage();
    if (auto it = tables.find(language); it != tables.end()) {
        // The text is copied into the result before the lock is released.
        if (const std::string* text = nonEmptyEntry(it->second, key)) return *text;
    }
    // With "en" as the language, its table has just been searched.
    if (language != kFallbackLanguage) {
        if (auto it = tables.find(kFallbackLanguage); it != tables.end()) {
            if (const std::string* text = nonEmptyEntry(it->second, key)) return *text;
        }
    }
    return key;
}

DXLanguageTool::LocalizableTables DXLanguageTool::localizableTables() {
    // Returns a copy, so the caller can read it without the lock.
    std::lock_guard lock(tablesMutex());
    return tablesStorage();
}
