/*
 * Looks an extension up in a fixed table that is built on the first call and shared by later ones.
 */
#include "Platform/UniformTypeIdentifiers/UTType.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace pf {

std::optional<std::string> UTType::preferredIdentifierForFilenameExtension(const std::string& extension) {
    static const std::map<std::string, std::string> identifiers = {
        {"png", "public.png"},          {"jpg", "public.jpeg"},           {"jpeg", "public.jpeg"},
        {"jpe", "public.jpeg"},         {"pdf", "com.adobe.pdf"},         {"heic", "public.heic"},
        {"heif", "public.heif"},        {"gif", "com.compuserve.gif"},    {"webp", "org.webmproject.webp"},
        {"tif", "public.tiff"},         {"tiff", "public.tiff"},          {"bmp", "com.microsoft.bmp"},
        {"txt", "public.plain-text"},   {"doc", "com.microsoft.word.doc"}, {"docx", "org.openxmlformats.wordprocessingml.document"},
    };
    // The whole string is the key: "PNG" finds public.png, but ".png" with its dot, or an empty
    // string, finds nothing.
    std::string key = extension;
    // The parameter is unsigned because std::tolower is undefined for the negative values a plain
    // char may hold.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto it = identifiers.find(key);
    if (it == identifiers.end()) return std::nullopt;
    return it->second;
}

}  // namespace pf
