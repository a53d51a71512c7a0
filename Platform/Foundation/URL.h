#pragma once
// URLs: scheme, host, port, path, query items and fragment, with
// percent-encoding; file URLs for paths.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf {

struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // "a" has no value, "a=" an empty one
    bool operator==(const QueryItem&) const = default;
};

class URL {
public:
    URL() = default;
    // Parses an absolute or relative URL reference; nothing for text that is
    // not one (spaces or other characters that must be escaped, a bad port).
    static std::optional<URL> parse(const std::string& text);
    static URL fileURL(const std::filesystem::path& path);

    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    std::optional<int> port() const { return port_; }
    const std::string& user() const { return user_; }
    // Percent-decoded path ("/a b/c"); percentEncodedPath() keeps escapes.
    std::string path() const;
    const std::string& percentEncodedPath() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }  // raw, without "?"
    const std::optional<std::string>& fragment() const { return fragment_; }
    std::vector<QueryItem> queryItems() const;  // names and values decoded
    std::optional<std::string> queryValue(const std::string& name) const;

    bool isFileURL() const { return scheme_ == "file"; }
    std::filesystem::path filePath() const { return std::filesystem::path(path()); }
    std::string lastPathComponent() const;
    std::string pathExtension() const;
    URL appendingPathComponent(const std::string& component) const;
    URL withQueryItems(const std::vector<QueryItem>& items) const;

    std::string absoluteString() const;
    bool operator==(const URL& o) const { return absoluteString() == o.absoluteString(); }

private:
    std::string scheme_, user_, host_, path_;
    std::optional<int> port_;
    std::optional<std::string> query_, fragment_;
    bool hasAuthority_ = false;
};

// Percent-encodes every byte outside the unreserved set and `allowed`.
std::string percentEncode(const std::string& text, const std::string& allowed = "");
// Decodes %XX escapes; nothing when an escape is malformed.
std::optional<std::string> percentDecode(const std::string& text);
inline constexpr const char* kURLQueryAllowed = "!$&'()*+,;=:@/?";
inline constexpr const char* kURLPathAllowed = "!$&'()*+,;=:@/";

}  // namespace pf
