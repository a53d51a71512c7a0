#include "Platform/Foundation/Plist.h"

#include "Platform/Foundation/FileUtil.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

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
    // Deeply nested input (a crafted file) stops at a sane depth instead of
    // exhausting the stack.
    if (!node || depth > 512) return Value();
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

std::optional<Value> parseBytes(const char* bytes, std::size_t size) {
    if (!bytes || size == 0 || size > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t root = nullptr;
    if (plist_is_binary(bytes, static_cast<uint32_t>(size)))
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

std::vector<std::uint8_t> toBinary(const Value& value) {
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
