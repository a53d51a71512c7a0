/*
 * Builds error values and words them for display.
 */
#include "Platform/Foundation/Error.h"

namespace pf {

Error Error::make(std::string domain, long code, const std::string& description) {
    Error e;
    e.domain = std::move(domain);
    e.code = code;
    // An empty description adds no entry, so localizedDescription() falls back to text such as
    // "disk error 5".
    if (!description.empty()) e.userInfo[kLocalizedDescriptionKey] = Value(description);
    return e;
}

std::string Error::localizedDescription() const {
    auto it = userInfo.find(kLocalizedDescriptionKey);
    if (it != userInfo.end() && it->second.isString() && !it->second.asString().empty()) return it->second.asString();
    return domain + " error " + std::to_string(code);
}

}  // namespace pf
