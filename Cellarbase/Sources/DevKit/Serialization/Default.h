#pragma once
// Default: a record field with a fixed default, used when the field's key is
// missing or null. The default comes from a provider type named in the
// field's declaration (`Default<ZeroInt> count;`). Inside a record the field
// is written as its bare value; a present, non-null value of the wrong type
// still fails the record's decoding.

#include "Cellarbase/Sources/DevKit/Serialization/Coding.h"
#include "Platform/Graphics/Geometry.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A provider names `Value` and offers `static Value defaultValue()`.
template <class P>
concept DefaultValueProvider = requires {
    typename P::Value;
    { P::defaultValue() } -> std::convertible_to<typename P::Value>;
};

template <DefaultValueProvider Provider>
struct Default {
    using Value = typename Provider::Value;

    Default() : wrappedValue(Provider::defaultValue()) {}
    Default(Value value) : wrappedValue(std::move(value)) {}

    Value wrappedValue;

    bool operator==(const Default& other) const
        requires std::equality_comparable<Value>
    {
        return wrappedValue == other.wrappedValue;
    }
};

// Types that supply their own default for CustomDefault.
template <class T>
concept CustomDefaultCodable = requires {
    { T::customDefaultValue() } -> std::convertible_to<T>;
};

// Enumerations that list their cases for FirstCase:
//     template <> struct CaseIterable<Color> {
//         static constexpr std::array cases{Color::red, Color::green};
//     };
template <class T>
struct CaseIterable;

// Providers.
struct False {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct True {
    using Value = bool;
    static Value defaultValue() { return true; }
};
template <class T>
struct Empty {
    using Value = T;
    static Value defaultValue() { return T{}; }
};
template <class K, class V>
struct EmptyDictionary {
    using Value = std::map<K, V>;
    static Value defaultValue() { return {}; }
};
template <class T>
struct EmptyArray {
    using Value = std::vector<T>;
    static Value defaultValue() { return {}; }
};
template <class T>
struct FirstCase {
    using Value = T;
    static Value defaultValue() {
        static_assert(CaseIterable<T>::cases.size() > 0, "FirstCase needs a type with at least one case");
        return CaseIterable<T>::cases[0];
    }
};
struct ZeroInt {
    using Value = std::int64_t;
    static Value defaultValue() { return 0; }
};
struct OneInt {
    using Value = std::int64_t;
    static Value defaultValue() { return 1; }
};
struct ZeroDouble {
    using Value = double;
    static Value defaultValue() { return 0.0; }
};
struct OneDouble {
    using Value = double;
    static Value defaultValue() { return 1.0; }
};
struct ZeroCGPoint {
    using Value = pf::Point;
    static Value defaultValue() { return {0, 0}; }
};
struct ZeroCGRect {
    using Value = pf::Rect;
    static Value defaultValue() { return {0, 0, 0, 0}; }
};
template <CustomDefaultCodable T>
struct CustomDefault {
    using Value = T;
    static Value defaultValue() { return T::customDefaultValue(); }  // asked anew each time
};
// A new random UUID text (upper-case 8-4-4-4-12) at each use.
struct Identifier {
    using Value = std::string;
    static Value defaultValue();
};
// The current value of a class-level text, empty at start and reassignable.
struct EmptyString {
    using Value = std::string;
    static std::string& value();
    static Value defaultValue() { return value(); }
};

// A new random version-4 UUID in upper-case text form.
std::string makeUUIDString();

// Single-value coding: null gives the default; on its own a Default is
// written as {"wrappedValue": value}.
template <class P>
struct Coding<Default<P>> {
    static void encode(nlohmann::json& out, const Default<P>& d) {
        out = nlohmann::json::object();
        Coding<typename P::Value>::encode(out["wrappedValue"], d.wrappedValue);
    }
    static Default<P> decode(const nlohmann::json& in) {
        if (in.is_null()) return Default<P>();
        return Default<P>(Coding<typename P::Value>::decode(in));
    }
};

// Inside a record: a missing or null key gives the default, the value is
// written bare under the key (also when it equals the default).
template <class P>
struct FieldCoding<Default<P>> {
    static void encodeField(nlohmann::json& object, const char* key, const Default<P>& d) {
        Coding<typename P::Value>::encode(object[key], d.wrappedValue);
    }
    static void decodeField(const nlohmann::json& object, const char* key, Default<P>& d) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) {
            d = Default<P>();
            return;
        }
        d = Coding<Default<P>>::decode(*it);
    }
};

template <class P>
struct std::hash<Default<P>> {
    std::size_t operator()(const Default<P>& d) const { return std::hash<typename P::Value>{}(d.wrappedValue); }
};

namespace nlohmann {
template <class P>
struct adl_serializer<Default<P>, void> {
    static void to_json(json& j, const Default<P>& d) { Coding<Default<P>>::encode(j, d); }
    static Default<P> from_json(const json& j) { return Coding<Default<P>>::decode(j); }
};

// Points, sizes and rectangles as the platform's serialisation writes them:
// [x, y], [w, h] and [[x, y], [w, h]].
template <>
struct adl_serializer<pf::Point, void> {
    static void to_json(json& j, const pf::Point& p) { j = json::array({p.x, p.y}); }
    static pf::Point from_json(const json& j) {
        if (!j.is_array() || j.size() != 2) throw DecodingError("Expected to decode a point");
        return {Coding<double>::decode(j[0]), Coding<double>::decode(j[1])};
    }
};
template <>
struct adl_serializer<pf::Size, void> {
    static void to_json(json& j, const pf::Size& s) { j = json::array({s.width, s.height}); }
    static pf::Size from_json(const json& j) {
        if (!j.is_array() || j.size() != 2) throw DecodingError("Expected to decode a size");
        return {Coding<double>::decode(j[0]), Coding<double>::decode(j[1])};
    }
};
template <>
struct adl_serializer<pf::Rect, void> {
    static void to_json(json& j, const pf::Rect& r) { j = json::array({json(r.origin), json(r.size)}); }
    static pf::Rect from_json(const json& j) {
        if (!j.is_array() || j.size() != 2) throw DecodingError("Expected to decode a rectangle");
        return {j[0].get<pf::Point>(), j[1].get<pf::Size>()};
    }
};
}  // namespace nlohmann
