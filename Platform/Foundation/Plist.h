#pragma once
// Property-list files on libplist: XML and binary reading, XML writing.

#include "Platform/Foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pf::plist {

// Containers nested deeper than this make a file count as damaged: the app
// never writes more than a few levels, and libplist recurses per level.
inline constexpr int kMaxNesting = 512;

// Parses XML or binary property-list bytes; nothing when they are neither,
// or when they nest deeper than kMaxNesting.
std::optional<Value> parse(const std::vector<std::uint8_t>& bytes);
std::optional<Value> parse(const std::string& text);
// Reads a property-list file; nothing when missing or unreadable.
std::optional<Value> readFile(const std::filesystem::path& path);
// XML property-list text of a value (null values inside containers are
// skipped, as a property list cannot hold them).
std::string toXml(const Value& value);
// Binary property-list bytes; empty when a text or key is not UTF-8.
std::vector<std::uint8_t> toBinary(const Value& value);
// Writes the XML form through a temporary file and a rename, so a reader
// never sees half a file. False on any failure (the old file stays).
bool writeFile(const std::filesystem::path& path, const Value& value);

}  // namespace pf::plist
