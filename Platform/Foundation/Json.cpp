/*
 * Converts between Value trees and nlohmann::json trees, and between Value and JSON text. Reading
 * goes from text to a library tree and then recursively to Values; writing builds a library tree
 * first and dumps it as one string. The trip is not symmetric: a date comes back as a number and
 * binary data as a base64 string, since JSON has no type for either.
 */
#include "Platform/Foundation/Json.h"

#include <cmath>
#include <cstdint>

namespace pf::json {

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every three bytes become four characters, and a shorter tail is padded to four. Four input bytes
// reserve (4 + 2) / 3 * 4 = 8 characters: the loop encodes the first three bytes and the tail
// branch the last one.
std::string base64(const std::vector<std::uint8_t>& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Adding to i rather than subtracting from size() matters: the size is unsigned, so size() - 2
    // would wrap on an empty or one-byte input.
    for (; i + 2 < in.size(); i += 3) {
        std::uint32_t n = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
    }
    if (i + 1 == in.size()) {
        // A single byte 0x4D gives n = 0x4D0000, whose top two six-bit groups are 19 and 16, so
        // the result is "TQ==".
        std::uint32_t n = in[i] << 16;
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        std::uint32_t n = (in[i] << 16) | (in[i + 1] << 8);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

Value fromJsonDepth(const nlohmann::json& j, int depth) {
    // The root is depth 0, so values down to depth 512 are converted. Anything deeper becomes null
    // while the rest of the tree is kept.
    if (depth > 512) return Value();
    switch (j.type()) {
    case nlohmann::json::value_t::null: return Value();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return Value(j.get<long long>());
    case nlohmann::json::value_t::number_unsigned: {
        // Beyond the signed range a whole number is kept as a real rather
        // than wrapping to a negative integer.
        auto u = j.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(INT64_MAX)) return Value(static_cast<double>(u));
        return Value(static_cast<long long>(u));
    }
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
        Array a;
        a.reserve(j.size());
        for (const auto& item : j) a.push_back(fromJsonDepth(item, depth + 1));
        return Value(std::move(a));
    }
    case nlohmann::json::value_t::object: {
        Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d[it.key()] = fromJsonDepth(it.value(), depth + 1);
        return Value(std::move(d));
    }
    case nlohmann::json::value_t::binary: {
        Data d;
        d.bytes.assign(j.get_binary().begin(), j.get_binary().end());
        return Value(std::move(d));
    }
    default: return Value();
    }
}

}  // namespace

Value fromJson(const nlohmann::json& j) { return fromJsonDepth(j, 0); }

nlohmann::json toJson(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return v.asBool();
    case Value::Type::Integer: return v.asInt();
    case Value::Type::Real: {
        double d = v.asDouble();
        // JSON has no NaN or infinity; they become null.
        if (!std::isfinite(d)) return nullptr;
        return d;
    }
    case Value::Type::String: return v.asString();
    case Value::Type::Date: return v.asDate().secondsSince1970;
    case Value::Type::Data: return base64(v.asData().bytes);
    case Value::Type::Array: {
        auto a = nlohmann::json::array();
        for (const auto& item : v.asArray()) a.push_back(toJson(item));
        return a;
    }
    case Value::Type::Dictionary: {
        auto o = nlohmann::json::object();
        for (const auto& [k, item] : v.asDictionary()) o[k] = toJson(item);
        return o;
    }
    }
    return nullptr;
}

std::optional<Value> parse(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    // A discarded result means a syntax error. The valid text "null" is not discarded and returns
    // a Value holding null, so callers can tell the two apart.
    if (j.is_discarded()) return std::nullopt;
    return fromJson(j);
}

std::string serialize(const Value& v) {
    // Invalid UTF-8 in strings is replaced rather than throwing out of here.
    return toJson(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace pf::json
