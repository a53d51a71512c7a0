#pragma once
// The error object passed to completions: domain, code and userInfo with the
// localised description.

#include "Platform/Foundation/Value.h"

#include <string>

namespace pf {

inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

struct Error {
    std::string domain;
    long code = 0;
    Dictionary userInfo;

    static Error make(std::string domain, long code, const std::string& description = {});
    std::string localizedDescription() const;  // userInfo's description, else "<domain> error <code>"
    bool operator==(const Error& o) const { return domain == o.domain && code == o.code && userInfo == o.userInfo; }
};

}  // namespace pf
