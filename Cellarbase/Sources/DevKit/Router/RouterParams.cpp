/*
 * Looks parameters up by key and converts their text. Each typed read goes through string() first,
 * so an absent key and an unconvertible text both come back as nullopt.
 */
#include "Cellarbase/Sources/DevKit/Router/RouterParams.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

locale_t cLocale() {
    // Created once and kept; parsing with it keeps '.' as the decimal point whatever locale the
    // process has set.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// What strtod refuses to start on in this reader: NUL and white space.
bool startsBadly(const std::string& text) {
    return text.empty() || std::strchr("\t\n\v\f\r ", text.front()) != nullptr || text.front() == '\0';
}

}  // namespace

std::optional<std::string> RouterParams::string(const std::string& key) const {
    auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

std::optional<std::int64_t> RouterParams::int64(const std::string& key) const {
    auto text = string(key);
    if (!text || text->empty()) return std::nullopt;
    const char* begin = text->data();
    const char* end = begin + text->size();
    if (*begin == '+') ++begin;  // from_chars takes '-' only
    // "+5" continues as "5"; a lone "+" and "+-5" stop here, the latter because from_chars would
    // accept the remaining "-5".
    if (begin == end || *begin == '-' && text->front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    // "1a" leaves ptr short of the end, and a number beyond 64 bits sets ec.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<double> RouterParams::double64(const std::string& key) const {
    auto text = string(key);
    if (!text || startsBadly(*text)) return std::nullopt;
    char* end = nullptr;
    double value = strtod_l(text->c_str(), &end, cLocale());
    // Comparing with size() refuses "1.5 " and also text with an embedded NUL, where strtod_l
    // stops early.
    if (end != text->c_str() + text->size()) return std::nullopt;
    return value;
}

std::optional<float> RouterParams::float32(const std::string& key) const {
    auto text = string(key);
    if (!text || startsBadly(*text)) return std::nullopt;
    char* end = nullptr;
    float value = strtof_l(text->c_str(), &end, cLocale());
    if (end != text->c_str() + text->size()) return std::nullopt;
    return value;
}

std::optional<bool> RouterParams::boolean(const std::string& key) const {
    auto text = string(key);
    if (!text) return std::nullopt;
    if (*text == "true") return true;
    if (*text == "false") return false;
    return std::nullopt;
}
