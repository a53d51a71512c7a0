/*
 * Turns values into JSON text and reply bodies back into values. Encoding checks the whole tree
 * before it serializes, and the reply reader sorts a body by what the shared parser makes of it.
 */
#include "Platform/Network/JSONBody.h"

#include "Platform/Foundation/Json.h"

#include <cmath>

namespace pf {

namespace {

// Recurses into arrays and dictionary values, so a single date or NaN at any depth rejects the
// whole body.
bool encodable(const Value& value) {
    switch (value.type()) {
    case Value::Type::Date:
    case Value::Type::Data: return false;
    case Value::Type::Real: return std::isfinite(value.asDouble());
    case Value::Type::Array:
        for (const auto& v : value.asArray())
            if (!encodable(v)) return false;
        return true;
    case Value::Type::Dictionary:
        for (const auto& [k, v] : value.asDictionary())
            if (!encodable(v)) return false;
        return true;
    default: return true;
    }
}

}  // namespace

std::optional<std::string> encodeJSONBody(const Value& value) {
    if (!encodable(value)) return std::nullopt;
    try {
        return json::toJson(value).dump();
    } catch (const std::exception&) {
        return std::nullopt;  // invalid UTF-8 in a text
    }
}

std::optional<Value> parseJSONBody(const Data& body) {
    return json::parse(std::string(body.bytes.begin(), body.bytes.end()));
}

JSONReply readJSONReply(long status, const Data& body) {
    JSONReply reply;
    if (status < 200 || status > 399) return reply;
    if (auto parsed = parseJSONBody(body)) {
        // The body [1,2] parses but is no dictionary, so its original bytes become the text,
        // spacing included.
        if (parsed->isDictionary())
            reply.dictionary = parsed->asDictionary();
        else
            reply.text = std::string(body.bytes.begin(), body.bytes.end());
    }
    return reply;
}

}  // namespace pf
