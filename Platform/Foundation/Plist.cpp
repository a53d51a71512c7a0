#include "Platform/Foundation/Plist.h"

#include "Platform/Foundation/FileUtil.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace pf::plist {

namespace {

// Property lists count dates from 2001-01-01 UTC; Date counts from 1970.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Owns one libplist node tree.
struct NodeDeleter {
    void operator()(void* node) const {
        if (node) plist_free(static_cast<plist_t>(node));
    }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Owns a buffer that libplist allocated with malloc (2.2 has no
// plist_mem_free; free() is the documented way).
struct MallocDeleter {
    void operator()(char* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<char, MallocDeleter>;

Value fromNode(plist_t node, int depth = 0) {
    // parseBytes has refused deeper input already; this keeps the walk
    // bounded whatever it is handed.
    if (!node || depth > kMaxNesting) return Value();
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 bits; signed values round-trip
        // through the same bits.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<long long>(static_cast<std::int64_t>(u)));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        return Value(std::string(p ? p : "", p ? len : 0));
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        Data d;
        if (p && len) d.bytes.assign(reinterpret_cast<const std::uint8_t*>(p),
                                     reinterpret_cast<const std::uint8_t*>(p) + len);
        return Value(std::move(d));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date{static_cast<double>(sec) + usec / 1e6 + kSecondsFrom1970To2001});
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(static_cast<unsigned long long>(u));
    }
    case PLIST_ARRAY: {
        Array a;
        uint32_t n = plist_array_get_size(node);
        a.reserve(n);
        for (uint32_t i = 0; i < n; ++i) a.push_back(fromNode(plist_array_get_item(node, i), depth + 1));
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        Dictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return Value(std::move(d));
        while (true) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            MallocBuffer owned(key);
            d[key ? key : ""] = fromNode(item, depth + 1);
        }
        std::free(it);
        return Value(std::move(d));
    }
    default: return Value();
    }
}

// Builds a node for a value; null for a null value, which a property list
// cannot hold.
plist_t toNode(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return plist_new_bool(v.asBool() ? 1 : 0);
    case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(v.asInt()));
    case Value::Type::Real: return plist_new_real(v.asDouble());
    case Value::Type::String: return plist_new_string(v.asString().c_str());
    case Value::Type::Data: {
        const auto& b = v.asData().bytes;
        return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case Value::Type::Date: {
        double rel = v.asDate().secondsSince1970 - kSecondsFrom1970To2001;
        double whole = std::floor(rel);
        long usec = std::lround((rel - whole) * 1e6);
        if (usec >= 1000000) {
            whole += 1;
            usec -= 1000000;
        }
        whole = std::clamp(whole, static_cast<double>(std::numeric_limits<int32_t>::min()),
                           static_cast<double>(std::numeric_limits<int32_t>::max()));
        return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>(usec));
    }
    case Value::Type::Array: {
        plist_t a = plist_new_array();
        for (const auto& item : v.asArray()) {
            if (plist_t n = toNode(item)) plist_array_append_item(a, n);
        }
        return a;
    }
    case Value::Type::Dictionary: {
        plist_t d = plist_new_dict();
        for (const auto& [key, item] : v.asDictionary()) {
            if (plist_t n = toNode(item)) plist_dict_set_item(d, key.c_str(), n);
        }
        return d;
    }
    }
    return nullptr;
}

// XML nesting of <array> and <dict> elements, scanned without parsing:
// false as soon as it passes `limit`. Comments, CDATA sections and
// processing instructions are skipped, as their text holds no elements.
bool xmlNestingWithin(const char* p, std::size_t size, int limit) {
    const char* end = p + size;
    auto startsWith = [&](const char* at, std::string_view word) {
        return std::size_t(end - at) >= word.size() && std::string_view(at, word.size()) == word;
    };
    auto skipPast = [&](const char* at, std::string_view closing) {
        std::string_view rest(at, std::size_t(end - at));
        auto found = rest.find(closing);
        return found == std::string_view::npos ? end : at + found + closing.size();
    };
    int depth = 0;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        if (!p) break;
        if (startsWith(p, "<!--")) { p = skipPast(p + 4, "-->"); continue; }
        if (startsWith(p, "<![CDATA[")) { p = skipPast(p + 9, "]]>"); continue; }
        if (startsWith(p, "<?")) { p = skipPast(p + 2, "?>"); continue; }
        const bool closing = p + 1 < end && p[1] == '/';
        const char* name = p + (closing ? 2 : 1);
        const bool container = startsWith(name, "array") || startsWith(name, "dict");
        const char* tagEnd = static_cast<const char*>(std::memchr(name, '>', std::size_t(end - name)));
        if (!tagEnd) break;
        if (container) {
            const bool selfClosing = tagEnd[-1] == '/';
            if (closing) depth = std::max(0, depth - 1);
            else if (!selfClosing && ++depth > limit) return false;
        }
        p = tagEnd + 1;
    }
    return true;
}

// Binary property lists are a table of objects that refer to each other by
// index. The height of the tree under the root is found without recursion;
// a reference loop or a reference outside the table counts as too deep, as
// neither can be a well-formed file.
bool binaryNestingWithin(const std::uint8_t* b, std::size_t size, int limit) {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (size < kHeader + kTrailer) return true;  // too short to nest; libplist refuses it
    const std::uint8_t* trailer = b + size - kTrailer;
    auto be = [&](const std::uint8_t* at, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | at[i];
        return v;
    };
    const std::size_t offsetSize = trailer[6], refSize = trailer[7];
    const std::uint64_t count = be(trailer + 8, 8), root = be(trailer + 16, 8), table = be(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    const std::size_t bodyEnd = size - kTrailer;
    if (count == 0 || root >= count || table > bodyEnd || count > (bodyEnd - table) / offsetSize) return false;

    auto offsetOf = [&](std::uint64_t index) { return be(b + table + index * offsetSize, offsetSize); };
    // The references an object holds: (first byte, how many).
    auto refsOf = [&](std::uint64_t index, std::size_t& first, std::uint64_t& n) -> bool {
        n = 0;
        const std::uint64_t at = offsetOf(index);
        if (at >= bodyEnd) return false;
        const std::uint8_t marker = b[at];
        const unsigned kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) return true;  // not a container
        std::uint64_t length = marker & 0x0F;
        std::uint64_t pos = at + 1;
        if (length == 0x0F) {
            if (pos >= bodyEnd || (b[pos] >> 4) != 0x1) return false;
            const std::size_t intSize = std::size_t(1) << (b[pos] & 0x0F);
            if (intSize > 8 || pos + 1 + intSize > bodyEnd) return false;
            length = be(b + pos + 1, intSize);
            pos += 1 + intSize;
        }
        n = kind == 0xD ? length * 2 : length;
        if (length > bodyEnd || n > (bodyEnd - pos) / refSize) return false;
        first = std::size_t(pos);
        return true;
    };

    // Post-order walk with an explicit stack: height[i] is known once every
    // child is done; an object met again while still open is a loop.
    enum : std::uint8_t { kNew, kOpen, kDone };
    std::vector<std::uint8_t> state(count, kNew);
    std::vector<int> height(count, 0);
    struct Frame {
        std::uint64_t index;
        std::size_t first;
        std::uint64_t n, next;
    };
    std::vector<Frame> stack;
    auto open = [&](std::uint64_t index) -> bool {
        Frame f{index, 0, 0, 0};
        if (!refsOf(index, f.first, f.n)) return false;
        state[index] = kOpen;
        stack.push_back(f);
        return stack.size() <= std::size_t(limit);
    };
    if (!open(root)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.n) {
            int h = 0;
            for (std::uint64_t k = 0; k < f.n; ++k) h = std::max(h, height[be(b + f.first + k * refSize, refSize)] + 1);
            if (h > limit) return false;
            height[f.index] = h;
            state[f.index] = kDone;
            stack.pop_back();
            continue;
        }
        const std::uint64_t child = be(b + f.first + f.next * refSize, refSize);
        ++f.next;
        if (child >= count || state[child] == kOpen) return false;
        if (state[child] == kNew && !open(child)) return false;
    }
    return true;
}

// libplist aborts the process on a text or key holding a NUL character
// (it checks the length it read against strlen), so a binary file with one
// is refused as damaged before it is handed over.
bool binaryTextsWithoutNul(const std::uint8_t* b, std::size_t size) {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (size < kHeader + kTrailer) return true;  // libplist refuses it
    const std::uint8_t* trailer = b + size - kTrailer;
    auto be = [&](const std::uint8_t* at, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | at[i];
        return v;
    };
    const std::size_t offsetSize = trailer[6];
    const std::uint64_t count = be(trailer + 8, 8), table = be(trailer + 24, 8);
    const std::size_t bodyEnd = size - kTrailer;
    if (offsetSize < 1 || offsetSize > 8 || table > bodyEnd || count > (bodyEnd - table) / offsetSize) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = be(b + table + i * offsetSize, offsetSize);
        if (at >= bodyEnd) continue;  // libplist refuses it
        const unsigned kind = b[at] >> 4;
        if (kind != 0x5 && kind != 0x6 && kind != 0x7) continue;  // ASCII, UTF-16, UTF-8 text
        std::uint64_t length = b[at] & 0x0F;
        std::uint64_t pos = at + 1;
        if (length == 0x0F) {
            if (pos >= bodyEnd || (b[pos] >> 4) != 0x1) continue;
            const std::size_t intSize = std::size_t(1) << (b[pos] & 0x0F);
            if (intSize > 8 || pos + 1 + intSize > bodyEnd) continue;
            length = be(b + pos + 1, intSize);
            pos += 1 + intSize;
        }
        const std::uint64_t unit = kind == 0x6 ? 2 : 1;
        if (length > (bodyEnd - pos) / unit) continue;
        for (std::uint64_t k = 0; k < length; ++k) {
            const std::uint8_t* c = b + pos + k * unit;
            if (c[0] == 0 && (unit == 1 || c[1] == 0)) return false;
        }
    }
    return true;
}

std::optional<Value> parseBytes(const char* bytes, std::size_t size) {
    if (!bytes || size == 0 || size > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    // libplist builds and frees its tree recursively: a file nested deeper
    // than any the app writes is refused before it can exhaust the stack.
    const bool binary = plist_is_binary(bytes, static_cast<uint32_t>(size));
    const bool within = binary ? binaryNestingWithin(reinterpret_cast<const std::uint8_t*>(bytes), size, kMaxNesting)
                               : xmlNestingWithin(bytes, size, kMaxNesting);
    if (!within) return std::nullopt;
    if (binary && !binaryTextsWithoutNul(reinterpret_cast<const std::uint8_t*>(bytes), size)) return std::nullopt;
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(bytes, static_cast<uint32_t>(size), &root);
    else
        plist_from_xml(bytes, static_cast<uint32_t>(size), &root);
    Node owned(root);
    if (!root) return std::nullopt;
    return fromNode(root);
}

}  // namespace

std::optional<Value> parse(const std::vector<std::uint8_t>& bytes) {
    return parseBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<Value> parse(const std::string& text) { return parseBytes(text.data(), text.size()); }

std::optional<Value> readFile(const std::filesystem::path& path) {
    auto bytes = file::readBytes(path);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::string toXml(const Value& value) {
    Node root(toNode(value));
    if (!root) root.reset(plist_new_dict());
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &out, &len);
    MallocBuffer owned(out);
    return out ? std::string(out, len) : std::string();
}

namespace {

bool isUtf8(const std::string& text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        else return false;
        if (i + extra >= n) return false;
        const auto c1 = static_cast<unsigned char>(text[i + 1]);
        if (c1 < low || c1 > high) return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// The binary form stores non-ASCII text as UTF-16, which text that is not
// UTF-8 cannot become.
bool allTextIsUtf8(const Value& value) {
    if (value.isString()) return isUtf8(value.asString());
    if (value.isArray()) {
        for (const auto& item : value.asArray())
            if (!allTextIsUtf8(item)) return false;
    }
    if (value.isDictionary()) {
        for (const auto& [key, item] : value.asDictionary())
            if (!isUtf8(key) || !allTextIsUtf8(item)) return false;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> toBinary(const Value& value) {
    // Nothing rather than bytes no reader takes back.
    if (!allTextIsUtf8(value)) return {};
    Node root(toNode(value));
    if (!root) root.reset(plist_new_dict());
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_bin(static_cast<plist_t>(root.get()), &out, &len);
    MallocBuffer owned(out);
    if (!out) return {};
    return std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + len);
}

bool writeFile(const std::filesystem::path& path, const Value& value) {
    std::string xml = toXml(value);
    if (xml.empty()) return false;
    return file::writeAtomically(path, xml);
}

}  // namespace pf::plist
