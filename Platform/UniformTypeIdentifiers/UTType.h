#pragma once
// Uniform type identifiers of file-name extensions, as the platform answers
// them: "png" is "public.png", "pdf" is "com.adobe.pdf". Extensions are
// matched without regard to case; an unknown extension has no identifier.

#include <optional>
#include <string>

namespace pf {

class UTType {
public:
    UTType() = delete;
    static std::optional<std::string> preferredIdentifierForFilenameExtension(const std::string& extension);
};

}  // namespace pf
