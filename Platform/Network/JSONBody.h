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

}  // namespace pf
