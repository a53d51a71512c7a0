#pragma once
// Conversions between property-list values and JSON.

#include "Platform/Foundation/Value.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pf::json {

Value fromJson(const nlohmann::json& j);
nlohmann::json toJson(const Value& v);  // dates as seconds, data as base64
// Parses JSON text; nothing on a syntax error.
std::optional<Value> parse(const std::string& text);
std::string serialize(const Value& v);

}  // namespace pf::json
