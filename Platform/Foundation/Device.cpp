/*
 * Gathers facts about the machine once from the environment, uname and /proc, and hands out one
 * process-wide copy. readSystem() builds a fresh set without touching the shared state; current()
 * caches its result on first use. override() and reset() act on that same cache under the same
 * mutex, so a test can plant facts and later have the system read again. Locale names all pass
 * through splitLocale(), which decides what counts as a usable language.
 */
#include "Platform/Foundation/Device.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace pf {

namespace {

struct State {
    std::mutex mutex;
    bool loaded = false;
    DeviceFacts facts;
};

// Never deleted, so the references current() returns stay valid while static objects are being
// destroyed at exit.
State& state() {
    static State* s = new State();
    return *s;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Parts of a POSIX locale name "ll_CC.codeset@modifier".
struct PosixLocale {
    std::string language, country, modifier;
};

std::optional<PosixLocale> splitLocale(const std::string& name) {
    if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return std::nullopt;
    PosixLocale out;
    std::string rest = name;
    // The suffixes come off from the right: the modifier first, then the codeset, then the
    // country. "sr_RS.UTF-8@latin" gives modifier "latin", then "sr_RS", then country "RS" and
    // language "sr", which ends up as "sr-Latn-RS".
    if (auto at = rest.find('@'); at != std::string::npos) {
        out.modifier = rest.substr(at + 1);
        rest.erase(at);
    }
    if (auto dot = rest.find('.'); dot != std::string::npos) rest.erase(dot);
    if (auto us = rest.find('_'); us != std::string::npos) {
        out.country = rest.substr(us + 1);
        rest.erase(us);
    }
    out.language = rest;
    if (out.language.empty()) return std::nullopt;
    for (char c : out.language) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
    }
    for (auto& c : out.language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : out.country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// BCP-47 script subtag for the locale, where the language needs one to be
// told apart (Chinese by region, "@latin" and the like by modifier).
std::string scriptFor(const PosixLocale& l) {
    // A modifier is tested before the region, so it wins for any language. Chinese without a
    // country gets no script and stays plain "zh".
    if (l.modifier == "latin") return "Latn";
    if (l.modifier == "cyrillic") return "Cyrl";
    if (l.language == "zh") {
        if (l.country == "TW" || l.country == "HK" || l.country == "MO") return "Hant";
        if (!l.country.empty()) return "Hans";
    }
    return {};
}

}  // namespace

// "pt_BR.UTF-8" → "pt-BR", "zh_CN" → "zh-Hans-CN", "C" → nothing.
std::optional<std::string> languageTagFromPosixLocale(const std::string& name) {
    auto l = splitLocale(name);
    if (!l) return std::nullopt;
    std::string tag = l->language;
    if (auto script = scriptFor(*l); !script.empty()) tag += "-" + script;
    if (!l->country.empty()) tag += "-" + l->country;
    return tag;
}

DeviceFacts Device::readSystem() {
    DeviceFacts f;
    // LANGUAGE is a priority list ("fr:en_GB:en"); otherwise the one locale
    // of the message category decides.
    std::string messagesLocale;
    // The first variable that is set and not empty wins, even if its value then proves unusable as
    // a locale.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messagesLocale = env(name);
        if (!messagesLocale.empty()) break;
    }
    std::string list = env("LANGUAGE");
    // A C, unset or malformed message locale switches the LANGUAGE list off: with LANG=C,
    // "fr:en_GB:en" is ignored and the result is "en".
    bool cLocale = !splitLocale(messagesLocale);
    if (!list.empty() && !cLocale) {
        std::stringstream ss(list);
        std::string item;
        while (std::getline(ss, item, ':')) {
            // Unusable items are skipped and the order of the rest is kept, since it is the user's
            // order of preference.
            if (auto tag = languageTagFromPosixLocale(item)) f.preferredLanguages.push_back(*tag);
        }
    }
    if (f.preferredLanguages.empty()) {
        if (auto tag = languageTagFromPosixLocale(messagesLocale)) f.preferredLanguages.push_back(*tag);
    }
    // The platform always reports at least one language.
    if (f.preferredLanguages.empty()) f.preferredLanguages.push_back("en");

    if (auto l = splitLocale(messagesLocale)) f.localeCountry = l->country;

    struct utsname u {};
    if (::uname(&u) == 0) {
        f.osVersion = u.release;
        f.hardwareModel = u.machine;
        f.deviceName = u.nodename;
    }

    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    std::string unit;
    while (meminfo >> key >> kb >> unit) {
        if (key == "MemTotal:") {
            f.physicalMemory = kb * 1024;
            break;
        }
    }
    // Still zero when /proc/meminfo could not be read or had no total; page count times page size
    // then stands in.
    if (f.physicalMemory == 0) {
        long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && size > 0) f.physicalMemory = static_cast<std::uint64_t>(pages) * size;
    }
    return f;
}

const DeviceFacts& Device::current() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.loaded) {
        s.facts = readSystem();
        s.loaded = true;
    }
    return s.facts;
}

void Device::override(const DeviceFacts& facts) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.facts = facts;
    // Marking the facts as loaded keeps current() from replacing them with the system's.
    s.loaded = true;
}

void Device::reset() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Only the flag is cleared; the old facts stay in place until the next current() reads the
    // system over them.
    s.loaded = false;
}

}  // namespace pf
