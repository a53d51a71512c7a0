#pragma once
// Skip: a record field kept out of serialisation altogether. It is never
// written, and decoding leaves it empty whatever the input holds. The wrapped
// type needs no coding of its own.

#include "Cellarbase/Sources/DevKit/Serialization/Coding.h"

#include <optional>

template <class T>
struct Skip {
    Skip() = default;
    Skip(std::optional<T> value) : wrappedValue(std::move(value)) {}
    std::optional<T> wrappedValue;
};

template <class T>
struct Coding<Skip<T>> {
    // On its own a Skip writes an empty container.
    static void encode(nlohmann::json& out, const Skip<T>&) { out = nlohmann::json::object(); }
    static Skip<T> decode(const nlohmann::json&) { return {}; }
};

template <class T>
struct FieldCoding<Skip<T>> {
    static void encodeField(nlohmann::json&, const char*, const Skip<T>&) {}
    static void decodeField(const nlohmann::json&, const char*, Skip<T>& s) { s = Skip<T>(); }
};

namespace nlohmann {
template <class T>
struct adl_serializer<Skip<T>, void> {
    static void to_json(json& j, const Skip<T>& s) { Coding<Skip<T>>::encode(j, s); }
    static Skip<T> from_json(const json& j) { return Coding<Skip<T>>::decode(j); }
};
}  // namespace nlohmann
