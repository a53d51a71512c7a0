#pragma once
// The query parameters of a routed URL, with typed reads that answer nothing
// when the key is absent or its text does not convert.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct RouterParams {
    std::map<std::string, std::string> params;

    std::optional<std::string> string(const std::string& key) const;
    // Base 10: an optional sign and digits only.
    std::optional<std::int64_t> int64(const std::string& key) const;
    // The whole text must be a C-locale floating-point number; leading white
    // space is refused.
    std::optional<double> double64(const std::string& key) const;
    std::optional<float> float32(const std::string& key) const;
    // Exactly "true" or "false".
    std::optional<bool> boolean(const std::string& key) const;
};
