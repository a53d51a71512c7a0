#pragma once
// A property-list value: the one dynamic value type of the app. Property-list
// files ("args.plist", "config.plist"), notification userInfo, user defaults
// and remote configuration all carry it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pf {

class Value;
using Dictionary = std::map<std::string, Value>;
using Array = std::vector<Value>;

// Seconds since 1970-01-01 UTC (property lists store dates against 2001; the
// conversion happens only at the file boundary).
struct Date {
    double secondsSince1970 = 0;
    static Date now();
    bool operator==(const Date&) const = default;
};

struct Data {
    std::vector<std::uint8_t> bytes;
    bool operator==(const Data&) const = default;
};

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Date, Data, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(float d) : v_(static_cast<double>(d)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(pf::Date d) : v_(d) {}
    Value(pf::Data d) : v_(std::move(d)) {}
    Value(pf::Array a) : v_(std::move(a)) {}
    Value(pf::Dictionary d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal() || isBool(); }
    bool isString() const { return type() == Type::String; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Lenient readers in the spirit of the platform's number and string
    // accessors: numbers convert between each other and from numeric strings;
    // anything else gives the fallback.
    bool asBool(bool fallback = false) const;
    std::int64_t asInt(std::int64_t fallback = 0) const;
    double asDouble(double fallback = 0) const;
    std::string asString(const std::string& fallback = {}) const;
    pf::Date asDate(pf::Date fallback = {}) const;

    // Strict accessors: a reference to the held container, or to a shared
    // empty one when this value holds something else.
    const pf::Array& asArray() const;
    const pf::Dictionary& asDictionary() const;
    const pf::Data& asData() const;
    // Mutable access turns a non-container into an empty container first.
    pf::Array& mutableArray();
    pf::Dictionary& mutableDictionary();

    // Dictionary lookup; a missing key or a non-dictionary gives a null value.
    const Value& operator[](const std::string& key) const;
    const Value& operator[](const char* key) const { return (*this)[std::string(key)]; }
    bool contains(const std::string& key) const;
    // Array element; out of range or a non-array gives a null value.
    const Value& at(std::size_t index) const;
    std::size_t size() const;  // element count of an array or dictionary, else 0

    void set(const std::string& key, Value value) { mutableDictionary()[key] = std::move(value); }
    void erase(const std::string& key);
    void push_back(Value value) { mutableArray().push_back(std::move(value)); }

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    static const Value& null();

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, pf::Date, pf::Data, pf::Array,
                 pf::Dictionary>
        v_;
};

}  // namespace pf
