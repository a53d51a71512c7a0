/*
 * Splits URL text into parts, puts it together again and converts between raw and percent-encoded
 * text. parse() checks characters and escapes first, then cuts off fragment, query, scheme and
 * authority in that order, and what is left is the path. Path, query and fragment are stored still
 * escaped; path() and queryItems() decode on reading, and the methods that build URLs encode on
 * writing. absoluteString() joins the stored parts, and equality compares its result.
 */
#include "Platform/Foundation/URL.h"

#include <cctype>
#include <cstring>

namespace pf {

namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Characters that may stand unescaped in a URL reference (RFC 3986:
// unreserved, reserved, and "%" starting an escape). "[" and "]" are allowed
// here and checked against the host separately.
bool isURLChar(unsigned char c) {
    if (isUnreserved(c)) return true;
    // strchr also matches the terminating zero, so a zero byte needs its own test to be refused.
    return std::strchr(":/?#[]@!$&'()*+,;=%", c) != nullptr && c != 0;
}

bool validEscapes(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        if (i + 2 >= s.size()) return false;
        if (hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return false;
        i += 2;
    }
    return true;
}

bool validScheme(const std::string& s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (unsigned char c : s) {
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Escapes what a query item's name or value cannot hold unescaped.
std::string encodeQueryComponent(const std::string& s) {
    std::string allowed;
    for (const char* p = kURLQueryAllowed; *p; ++p) {
        // & and = would split items, and + is read as a space by form decoders. The value "a&b+c"
        // becomes "a%26b%2Bc".
        if (*p != '&' && *p != '=' && *p != '+') allowed += *p;
    }
    return percentEncode(s, allowed);
}

}  // namespace

std::string percentEncode(const std::string& text, const std::string& allowed) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // The percent sign is not unreserved, so unless allowed names it, text that is already
        // escaped is escaped again: "%20" becomes "%2520".
        if (isUnreserved(c) || (c != 0 && allowed.find(static_cast<char>(c)) != std::string::npos)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::optional<URL> URL::parse(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (unsigned char c : text) {
        if (!isURLChar(c)) return std::nullopt;
    }
    if (!validEscapes(text)) return std::nullopt;

    URL url;
    std::string rest = text;

    // Fragment and query first: "#" and "?" end the hierarchical part.
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        url.fragment_ = rest.substr(hash + 1);
        rest.erase(hash);
        if (url.fragment_->find('#') != std::string::npos) return std::nullopt;
    }
    if (auto q = rest.find('?'); q != std::string::npos) {
        url.query_ = rest.substr(q + 1);
        rest.erase(q);
    }

    // Scheme: letters, digits, "+", "-", "." before the first ":" that comes
    // ahead of any "/".
    auto colon = rest.find(':');
    auto slash = rest.find('/');
    // In "a/b:c" the colon belongs to the path, while "host:80/x" is read as scheme "host" and
    // path "80/x".
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        std::string scheme = rest.substr(0, colon);
        // A relative reference cannot have ":" in its first segment.
        if (!validScheme(scheme)) return std::nullopt;
        // isFileURL() compares with lower-case text, so "FILE:" has to be folded here.
        url.scheme_ = lower(scheme);
        rest.erase(0, colon + 1);
    }

    if (rest.rfind("//", 0) == 0) {
        url.hasAuthority_ = true;
        rest.erase(0, 2);
        auto end = rest.find('/');
        std::string authority = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end);
        if (auto at = authority.rfind('@'); at != std::string::npos) {
            url.user_ = authority.substr(0, at);
            authority.erase(0, at + 1);
            if (url.user_.find_first_of("[]") != std::string::npos) return std::nullopt;
        }
        std::string portText;
        bool hasPort = false;
        if (!authority.empty() && authority[0] == '[') {
            auto close = authority.find(']');
            if (close == std::string::npos) return std::nullopt;
            // The brackets stay part of the host, so "[::1]:80" gives host "[::1]" and port 80,
            // and the colons inside are not taken for a port.
            url.host_ = authority.substr(0, close + 1);
            std::string after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                hasPort = true;
                portText = after.substr(1);
            }
        } else {
            if (auto c = authority.rfind(':'); c != std::string::npos) {
                hasPort = true;
                portText = authority.substr(c + 1);
                authority.erase(c);
            }
            url.host_ = authority;
        }
        if (url.host_.find_first_of("[]", 1) != std::string::npos && url.host_[0] != '[') return std::nullopt;
        // A bare colon, as in "host:", is accepted and leaves the port unset, so absoluteString()
        // writes the host without the colon.
        if (hasPort && !portText.empty()) {
            // Five digits at most keep the number at 99999 or below, well within int, before the
            // range check.
            if (portText.size() > 5) return std::nullopt;
            int port = 0;
            for (char c : portText) {
                if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
                port = port * 10 + (c - '0');
            }
            if (port > 65535) return std::nullopt;
            url.port_ = port;
        }
    }
    // Brackets belong to an IPv6 host only.
    if (rest.find_first_of("[]") != std::string::npos) return std::nullopt;
    if (url.query_ && url.query_->find_first_of("[]") != std::string::npos) return std::nullopt;
    if (url.fragment_ && url.fragment_->find_first_of("[]") != std::string::npos) return std::nullopt;
    url.path_ = rest;
    return url;
}

URL URL::fileURL(const std::filesystem::path& path) {
    URL url;
    url.scheme_ = "file";
    url.hasAuthority_ = true;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    // Dots are resolved before encoding: "/a/../b c" becomes "/b c" and then "/b%20c". When no
    // absolute path can be made, the path is used as given.
    std::string p = (ec ? path : absolute).lexically_normal().string();
    if (p.empty() || p[0] != '/') p = "/" + p;
    url.path_ = percentEncode(p, kURLPathAllowed);
    return url;
}

std::string URL::path() const {
    if (auto decoded = percentDecode(path_)) return *decoded;
    return path_;
}

// Splits on the raw & and = before decoding, so an escaped one stays inside its value. "a=1&&b&c="
// gives a with "1", b without a value and c with an empty one; the empty piece is skipped.
std::vector<QueryItem> URL::queryItems() const {
    std::vector<QueryItem> items;
    if (!query_ || query_->empty()) return items;
    std::size_t start = 0;
    while (start <= query_->size()) {
        auto amp = query_->find('&', start);
        std::string piece = query_->substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!piece.empty()) {
            QueryItem item;
            auto eq = piece.find('=');
            std::string name = piece.substr(0, eq);
            item.name = percentDecode(name).value_or(name);
            if (eq != std::string::npos) {
                std::string value = piece.substr(eq + 1);
                item.value = percentDecode(value).value_or(value);
            }
            items.push_back(std::move(item));
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return items;
}

// The first item of that name decides. An item without = gives nothing, just like a missing one;
// queryItems() tells them apart.
std::optional<std::string> URL::queryValue(const std::string& name) const {
    for (auto& item : queryItems()) {
        if (item.name == name) return item.value;
    }
    return std::nullopt;
}

// Trailing slashes are dropped first, so "/a/b/" gives "b"; the root alone stays "/".
std::string URL::lastPathComponent() const {
    std::string p = path();
    if (p.empty()) return {};
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return p;
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string URL::pathExtension() const {
    std::string last = lastPathComponent();
    auto dot = last.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".profile" and "a." give nothing,
    // "x.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return {};
    return last.substr(dot + 1);
}

URL URL::appendingPathComponent(const std::string& component) const {
    URL url = *this;
    // A slash is in the allowed set, so "a/b" adds two levels; a ? becomes "%3F" and cannot start
    // a query.
    std::string encoded = percentEncode(component, kURLPathAllowed);
    if (url.path_.empty()) {
        // After a host the slash is needed, or the component would run into the host name; a
        // relative URL stays relative.
        url.path_ = url.hasAuthority_ ? "/" + encoded : encoded;
    } else if (url.path_.back() == '/') {
        url.path_ += encoded;
    } else {
        url.path_ += "/" + encoded;
    }
    return url;
}

// Replaces the whole query and keeps the fragment; an empty list removes the ? as well.
URL URL::withQueryItems(const std::vector<QueryItem>& items) const {
    URL url = *this;
    if (items.empty()) {
        url.query_.reset();
        return url;
    }
    std::string q;
    for (const auto& item : items) {
        if (!q.empty()) q += '&';
        q += encodeQueryComponent(item.name);
        if (item.value) q += "=" + encodeQueryComponent(*item.value);
    }
    url.query_ = q;
    return url;
}

// Since equality compares this text, "%7E" and "~" in a path make two different URLs, as do hosts
// that differ in letter case.
std::string URL::absoluteString() const {
    std::string s;
    if (!scheme_.empty()) s += scheme_ + ":";
    if (hasAuthority_) {
        s += "//";
        if (!user_.empty()) s += user_ + "@";
        s += host_;
        if (port_) s += ":" + std::to_string(*port_);
    }
    s += path_;
    if (query_) s += "?" + *query_;
    if (fragment_) s += "#" + *fragment_;
    return s;
}

}  // namespace pf
