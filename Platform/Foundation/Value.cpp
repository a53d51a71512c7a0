/*
 * Reads, converts and edits property-list values held in one variant. Scalar readers switch on the
 * held type, and the numeric ones parse text with the helpers at the top; types they cannot
 * convert give the caller's fallback. Container readers return references into the value itself,
 * or shared empty objects, so lookups can be chained without null checks. The mutable accessors
 * instead replace a value of another type, losing what it held. Equality treats integers and reals
 * as one kind of number, inside nested containers too.
 */
#include "Platform/Foundation/Value.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pf {

namespace {

// Skips leading white space the way the platform's numeric string readers do.
const char* skipSpace(const char* p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Reads the longest numeric prefix and ignores what follows: "2.5kg" gives 2.5. Text with no
// number at its start gives no value, which lets asDouble tell it from a real 0.
std::optional<double> parseDouble(const std::string& s) {
    const char* start = skipSpace(s.c_str());
    char* end = nullptr;
    double d = std::strtod(start, &end);
    if (end == start) return std::nullopt;
    return d;
}

// Base 10 only, so "0x10" stops after the first digit and gives 0, and "1e3" gives 1.
std::optional<std::int64_t> parseInt(const std::string& s) {
    const char* start = skipSpace(s.c_str());
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(start, &end, 10);
    if (end == start) return std::nullopt;
    // "3.7" reads as 3, as the platform's integer reader does; out-of-range
    // text saturates (strtoll already clamps).
    return static_cast<std::int64_t>(v);
}

// The maximum, 2^63 - 1, has no exact double and rounds up to 2^63, so >= also catches 2^63
// itself. Casting a double outside the range is undefined behaviour, hence the limits and NaN are
// handled before the cast, which drops the fraction: -3.9 gives -3.
std::int64_t clampToInt(double d) {
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    if (d <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::string formatDouble(double d) {
    char buf[64];
    // Shortest text that reads back as the same double, so 3.0 gives "3". to_chars writes no
    // terminating zero; r.ptr marks the end.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

const Array kEmptyArray;
const Dictionary kEmptyDictionary;
const Data kEmptyData;

}  // namespace

Date Date::now() {
    using namespace std::chrono;
    auto t = system_clock::now().time_since_epoch();
    return Date{duration_cast<duration<double>>(t).count()};
}

bool Value::asBool(bool fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<std::int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0;
    case Type::String: {
        // Like the platform's string boolValue: after white space and an
        // optional sign, "Y", "y", "T", "t" or a non-zero digit mean true.
        const char* p = skipSpace(std::get<std::string>(v_).c_str());
        if (*p == '+' || *p == '-') ++p;
        while (*p == '0') ++p;
        // Text that does not match is false, not the fallback: "-007" skips to 7 and is true,
        // "0.5" stops at the point and is false.
        return *p == 'Y' || *p == 'y' || *p == 'T' || *p == 't' || (*p >= '1' && *p <= '9');
    }
    default: return fallback;
    }
}

std::int64_t Value::asInt(std::int64_t fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<std::int64_t>(v_);
    case Type::Real: return clampToInt(std::get<double>(v_));
    case Type::String: {
        const auto& s = std::get<std::string>(v_);
        if (auto i = parseInt(s)) return *i;
        return fallback;
    }
    default: return fallback;
    }
}

double Value::asDouble(double fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    case Type::String: {
        if (auto d = parseDouble(std::get<std::string>(v_))) return *d;
        return fallback;
    }
    case Type::Date: return std::get<pf::Date>(v_).secondsSince1970;
    default: return fallback;
    }
}

std::string Value::asString(const std::string& fallback) const {
    switch (type()) {
    case Type::String: return std::get<std::string>(v_);
    case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
    case Type::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Type::Real: return formatDouble(std::get<double>(v_));
    default: return fallback;
    }
}

pf::Date Value::asDate(pf::Date fallback) const {
    switch (type()) {
    case Type::Date: return std::get<pf::Date>(v_);
    // Numbers count as seconds since 1970. Booleans and numeric strings give the fallback here,
    // although asDouble would convert them.
    case Type::Integer:
    case Type::Real: return pf::Date{asDouble()};
    default: return fallback;
    }
}

const pf::Array& Value::asArray() const {
    if (auto* a = std::get_if<pf::Array>(&v_)) return *a;
    return kEmptyArray;
}

const pf::Dictionary& Value::asDictionary() const {
    if (auto* d = std::get_if<pf::Dictionary>(&v_)) return *d;
    return kEmptyDictionary;
}

const pf::Data& Value::asData() const {
    if (auto* d = std::get_if<pf::Data>(&v_)) return *d;
    return kEmptyData;
}

pf::Array& Value::mutableArray() {
    // Replacing the held value ends the life of references taken from it earlier.
    if (!isArray()) v_ = pf::Array{};
    return std::get<pf::Array>(v_);
}

pf::Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) v_ = pf::Dictionary{};
    return std::get<pf::Dictionary>(v_);
}

const Value& Value::operator[](const std::string& key) const {
    if (auto* d = std::get_if<pf::Dictionary>(&v_)) {
        auto it = d->find(key);
        if (it != d->end()) return it->second;
    }
    return null();
}

bool Value::contains(const std::string& key) const {
    if (auto* d = std::get_if<pf::Dictionary>(&v_)) return d->count(key) != 0;
    return false;
}

const Value& Value::at(std::size_t index) const {
    if (auto* a = std::get_if<pf::Array>(&v_)) {
        if (index < a->size()) return (*a)[index];
    }
    return null();
}

std::size_t Value::size() const {
    if (auto* a = std::get_if<pf::Array>(&v_)) return a->size();
    if (auto* d = std::get_if<pf::Dictionary>(&v_)) return d->size();
    return 0;
}

void Value::erase(const std::string& key) {
    if (auto* d = std::get_if<pf::Dictionary>(&v_)) d->erase(key);
}

bool Value::operator==(const Value& other) const {
    // Integers and reals compare by value, as platform numbers do, so a
    // whole real read back from a file equals the integer it was written from.
    bool lhsNum = isInteger() || isReal();
    bool rhsNum = other.isInteger() || other.isReal();
    // Only an integer against a real needs the conversion; 3 equals 3.0 this way. A boolean is no
    // number here, so true differs from 1.
    if (lhsNum && rhsNum && type() != other.type()) {
        if (isInteger()) return static_cast<double>(std::get<std::int64_t>(v_)) == std::get<double>(other.v_);
        return std::get<double>(v_) == static_cast<double>(std::get<std::int64_t>(other.v_));
    }
    // Variants of different types are unequal; containers compare element by element through this
    // operator again, so [3] equals [3.0].
    return v_ == other.v_;
}

const Value& Value::null() {
    static const Value kNull;
    return kNull;
}

}  // namespace pf
