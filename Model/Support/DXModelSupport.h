#pragma once
// Small helpers shared by the document store: safe path components, the
// collision-free millisecond clock behind page, signature and stamp names,
// local date texts and the thumbnail fitting of page images.

#include "Platform/Graphics/Image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace dxmodel {

// True when `name` can stand as one path component: not empty, no "/" or
// NUL, and not "." or "..". Names read from stored files that fail this are
// skipped, so a damaged or crafted file can never point outside its folder.
bool isSafePathComponent(const std::string& name);

// Milliseconds since 1970 for a new name. Two calls never return the same
// value in one run: a call in the same millisecond as the previous one (or a
// clock that went back) takes the previous value plus one.
std::int64_t uniqueMilliseconds();
std::int64_t currentMilliseconds();

// Local date text of a moment (milliseconds since 1970) in the given pattern
// ("yyyyMMddHHmmssSSS", "yyyy-MM-dd HH:mm", "MM-dd-yy").
std::string formatLocalDate(std::int64_t millis, const std::string& pattern);

// The image fitted into mw × mh pixels keeping its aspect ratio, redrawn at
// scale 1 and recompressed the way stored pages are (JPEG 0.99, stepped down
// for large results). Null without pixels.
pf::ImagePtr fitImage(const pf::ImagePtr& image, double maxWidth, double maxHeight);

// The upright form of an image (orientation applied); the image itself when
// already upright; null without pixels.
pf::ImagePtr fixOrientation(const pf::ImagePtr& image);

// A new random UUID as upper-case hexadecimal text with hyphens.
std::string makeUUID();

// Removes a file, ignoring every error.
void removeQuietly(const std::filesystem::path& path);

// Writes bytes to a temporary file beside `path` and renames it into place,
// so a crash never leaves a half-written only copy. Returns an error text, or
// the empty string on success.
std::string writeFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The picture in an image file, or nullptr when the path is empty or the
// file is missing, empty or not an image.
pf::ImagePtr decodeImageFile(const std::string& path);

}  // namespace dxmodel
