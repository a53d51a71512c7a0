#pragma once
// JSON request and reply bodies with the platform serializer's strictness:
// only dictionaries, arrays, text, numbers, Booleans and null can be encoded;
// dates, raw bytes, non-finite numbers and invalid UTF-8 make encoding fail
// instead of being converted.

#include "Platform/Foundation/Value.h"

#include <optional>
#include <string>

namespace pf {

std::optional<std::string> encodeJSONBody(const Value& value);
// Parses a whole body; nothing when it is not JSON.
std::optional<Value> parseJSONBody(const Data& body);

// What a JSON client reads from a reply: for a status of 200 to 399, a body
// that is a JSON dictionary comes back as `dictionary`, any other JSON body
// as its raw `text`; other statuses and non-JSON bodies give neither.
struct JSONReply {
    std::optional<Dictionary> dictionary;
    std::optional<std::string> text;
};
JSONReply readJSONReply(long status, const Data& body);

}  // namespace pf
