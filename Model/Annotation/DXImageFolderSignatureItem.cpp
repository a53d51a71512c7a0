/*
 * Stores a placed signature as a dictionary of strings, reads it back, and keeps its picture as a
 * PNG file named after the item. The name links the two: it is the key in configFromArray and the
 * last part of the path that saveImage and loadImage use. Reading is lenient, since only the name
 * is required. Items read with version 0 need correctForOldVersionItemWithImageSize before their
 * frame can be used as fractions of the page.
 */
#include "Model/Annotation/DXImageFolderSignatureItem.h"

#include "Model/Support/DXModelSupport.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string fixed4(double v) {
    char buf[64];
    // Four decimals whatever the locale: 1.570796 gives "1.5708". The text has no terminating
    // zero, so its length comes from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return std::string(buf, r.ptr);
}

// The leading decimal number of a text as a 32-bit float, 0 when none.
double leadingFloat(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    const char* b = s.data() + i;
    const char* e = s.data() + s.size();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (b < e && *b == '+') ++b;
    float v = 0;
    // Text after the number is ignored because r.ptr is not checked: "  +0.25rad" loses its blanks
    // and its plus, then gives 0.25.
    auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec != std::errc()) return 0;
    return static_cast<double>(v);
}

// A whole decimal integer with optional sign; anything else gives 0.
std::int64_t strictInteger(const std::string& s) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b < e && *b == '+') ++b;
    std::int64_t v = 0;
    auto r = std::from_chars(b, e, v);
    // Comparing r.ptr with the end rejects trailing text: "1" gives 1, but "1.0" stops at the
    // point and gives 0. A version that cannot be read therefore counts as legacy.
    if (r.ec != std::errc() || r.ptr != e || b == e) return 0;
    return v;
}

}  // namespace

// The angle is rounded on the way out, so a reloaded item can differ from the saved one after the
// fourth decimal.
pf::Dictionary DXImageFolderSignatureItem::config() const {
    return {
        {"name", name},
        {"frame", pf::toString(frame)},
        {"angle", fixed4(angle)},
        {"version", std::to_string(version)},
    };
}

// Apart from the name, a missing entry or one that is not a string leaves the constructor's value
// in place. An angle or version string that does not parse becomes 0.
DXImageFolderSignatureItemPtr DXImageFolderSignatureItem::fromConfig(const pf::Dictionary& config) {
    auto nameIt = config.find("name");
    if (nameIt == config.end() || !nameIt->second.isString() || nameIt->second.asString().empty()) return nullptr;
    auto item = std::make_shared<DXImageFolderSignatureItem>(nameIt->second.asString());
    if (auto it = config.find("frame"); it != config.end() && it->second.isString())
        item->frame = pf::rectFromString(it->second.asString());
    if (auto it = config.find("angle"); it != config.end() && it->second.isString())
        item->angle = leadingFloat(it->second.asString());
    if (auto it = config.find("version"); it != config.end() && it->second.isString())
        item->version = strictInteger(it->second.asString());
    return item;
}

pf::Dictionary DXImageFolderSignatureItem::configFromArray(const std::vector<DXImageFolderSignatureItemPtr>& items) {
    pf::Dictionary out;
    for (const auto& item : items) {
        if (item) out[item->name] = item->config();
    }
    return out;
}

// Saving and loading both take their path from here, so an empty result stops either before it
// touches the disk.
std::string DXImageFolderSignatureItem::imagePath(const std::string& folderPath) const {
    if (folderPath.empty() || !dxmodel::isSafePathComponent(name)) return {};
    return folderPath + "/" + name;
}

void DXImageFolderSignatureItem::saveImage(const std::string& folderPath, const pf::ImagePtr& image) const {
    std::string path = imagePath(folderPath);
    if (path.empty() || !image) return;
    std::error_code ec;
    // The error_code overloads report failure without throwing; if the folder cannot be made, the
    // write below has nowhere to go.
    if (!std::filesystem::exists(folderPath, ec)) std::filesystem::create_directories(folderPath, ec);
    auto png = image->pngData();
    // Encoding comes before the write, so a picture that yields no PNG data leaves an existing
    // file as it was.
    if (png.empty()) return;
    dxmodel::writeFileReplacing(path, png);
}

pf::ImagePtr DXImageFolderSignatureItem::loadImage(const std::string& folderPath) const {
    std::string path = imagePath(folderPath);
    if (path.empty()) return nullptr;
    return pf::Image::fromFile(path);
}

void DXImageFolderSignatureItem::correctForOldVersionItemWithImageSize(pf::Size size) {
    // The version test keeps the shift and the division from being applied twice, and the size
    // test avoids dividing by zero.
    if (version >= 1 || size.width <= 0 || size.height <= 0) return;
    // With size 1000 x 2000, a frame of (112, 212, 300, 400) becomes (0.1, 0.1, 0.3, 0.2): the 12
    // comes off the origin only, not off the width or height.
    frame = pf::Rect((frame.origin.x - 12) / size.width, (frame.origin.y - 12) / size.height,
                     frame.size.width / size.width, frame.size.height / size.height);
    version = 1;
}
