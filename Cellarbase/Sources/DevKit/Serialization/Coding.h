#pragma once
// Serialisable records on nlohmann::json.
//
// A record lists its fields once, by key and member:
//
//     struct Profile {
//         std::string name;
//         Default<ZeroInt> visits;
//         Skip<Cache> cache;
//         static constexpr auto codingFields() {
//             return std::make_tuple(codingField("name", &Profile::name),
//                                    codingField("visits", &Profile::visits),
//                                    codingField("cache", &Profile::cache));
//         }
//     };
//
// and is then encoded as a JSON object (field key to value) and decoded from
// one. How a field is read and written inside a record is chosen by its type
// (FieldCoding): plain fields require their key; optional fields may be
// missing or null and are left out when empty; Default and Skip fields follow
// their own rules (Default.h, Skip.h). Decoding is strict about primitive
// types: text where a number is wanted fails with a DecodingError.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class R, class M>
struct CodingField {
    const char* key;
    M R::*member;
};

template <class R, class M>
constexpr CodingField<R, M> codingField(const char* key, M R::*member) {
    return {key, member};
}

template <class T>
concept KeyedRecord = requires { T::codingFields(); };

// Single-value coding of one type.
template <class T>
struct Coding {
    static void encode(nlohmann::json& out, const T& value) { out = value; }
    static T decode(const nlohmann::json& in) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!in.is_boolean()) throw DecodingError("Expected to decode Bool but found " + std::string(in.type_name()));
            return in.get<bool>();
        } else if constexpr (std::is_integral_v<T>) {
            if (!in.is_number_integer())
                throw DecodingError("Expected to decode an integer but found " + std::string(in.type_name()));
            return in.get<T>();
        } else if constexpr (std::is_floating_point_v<T>) {
            if (!in.is_number()) throw DecodingError("Expected to decode a number but found " + std::string(in.type_name()));
            return in.get<T>();
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!in.is_string()) throw DecodingError("Expected to decode String but found " + std::string(in.type_name()));
            return in.get<std::string>();
        } else {
            return in.get<T>();
        }
    }
};

// How a field is written into and read from its record's object.
template <class T>
struct FieldCoding {
    static void encodeField(nlohmann::json& object, const char* key, const T& value) {
        Coding<T>::encode(object[key], value);
    }
    static void decodeField(const nlohmann::json& object, const char* key, T& value) {
        auto it = object.find(key);
        if (it == object.end()) throw DecodingError(std::string("No value associated with key \"") + key + "\"");
        value = Coding<T>::decode(*it);
    }
};

template <class T>
struct FieldCoding<std::optional<T>> {
    static void encodeField(nlohmann::json& object, const char* key, const std::optional<T>& value) {
        if (value) Coding<T>::encode(object[key], *value);
    }
    static void decodeField(const nlohmann::json& object, const char* key, std::optional<T>& value) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) {
            value.reset();
            return;
        }
        value = Coding<T>::decode(*it);
    }
};

template <KeyedRecord R>
struct Coding<R> {
    static void encode(nlohmann::json& out, const R& record) {
        out = nlohmann::json::object();
        std::apply([&](const auto&... f) { (encodeOne(out, record, f), ...); }, R::codingFields());
    }
    static R decode(const nlohmann::json& in) {
        if (!in.is_object())
            throw DecodingError("Expected to decode a keyed container but found " + std::string(in.type_name()));
        R record{};
        std::apply([&](const auto&... f) { (decodeOne(in, record, f), ...); }, R::codingFields());
        return record;
    }

private:
    template <class M>
    static void encodeOne(nlohmann::json& out, const R& record, const CodingField<R, M>& f) {
        FieldCoding<M>::encodeField(out, f.key, record.*(f.member));
    }
    template <class M>
    static void decodeOne(const nlohmann::json& in, R& record, const CodingField<R, M>& f) {
        FieldCoding<M>::decodeField(in, f.key, record.*(f.member));
    }
};

// Records also convert with nlohmann's own calls (json(record),
// j.get<Record>()), so they nest in lists, maps and other records.
namespace nlohmann {
template <KeyedRecord R>
struct adl_serializer<R, void> {
    static void to_json(json& j, const R& r) { Coding<R>::encode(j, r); }
    static R from_json(const json& j) { return Coding<R>::decode(j); }
};
}  // namespace nlohmann
