/*
 * Checks how URLs are parsed, built and percent-encoded. Two tables drive the first tests: valid
 * references are split into their components, and malformed text gives no URL at all. The later
 * tests build URLs from query items, file paths and path components, then read the parts back, so
 * encoding and decoding are held against each other. The file paths are just text and need not
 * exist.
 */
#include "Platform/Foundation/URL.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

TEST(URL, ParsesTheComponentsOfReferences) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        // A missing port, query or fragment is nullopt, while a missing scheme or host is an empty
        // text.
        std::optional<int> port;
        const char* path;  // decoded
        std::optional<std::string> query, fragment;
    };
    // The scheme is lowered but the host keeps its case, and the path is decoded while the query
    // stays encoded. A colon with no digits after it means no port.
    const Case cases[] = {
        {"https://example.com:8443/a/b.pdf?x=1&y#top", "https", "example.com", 8443, "/a/b.pdf", "x=1&y", "top"},
        {"HTTP://Host/", "http", "Host", std::nullopt, "/", std::nullopt, std::nullopt},
        {"dxwidget://preview?name=My%20Doc", "dxwidget", "preview", std::nullopt, "", "name=My%20Doc", std::nullopt},
        {"file:///tmp/a%20b/c.jpg", "file", "", std::nullopt, "/tmp/a b/c.jpg", std::nullopt, std::nullopt},
        {"mailto:someone@example.com", "mailto", "", std::nullopt, "someone@example.com", std::nullopt, std::nullopt},
        {"http://user:pw@[::1]:80/x", "http", "[::1]", 80, "/x", std::nullopt, std::nullopt},
        {"/ulink/challenge?id=3", "", "", std::nullopt, "/ulink/challenge", "id=3", std::nullopt},
        {"relative/path", "", "", std::nullopt, "relative/path", std::nullopt, std::nullopt},
        {"http://h:/p", "http", "h", std::nullopt, "/p", std::nullopt, std::nullopt},
        {"db-abc://1/connect?oauth_token=%E6%96%87", "db-abc", "1", std::nullopt, "/connect", "oauth_token=%E6%96%87",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::parse(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
    }
    EXPECT_EQ(URL::parse("https://example.com:8443/a/b.pdf?x=1&y#top")->absoluteString(),
              "https://example.com:8443/a/b.pdf?x=1&y#top");
    EXPECT_EQ(URL::parse("http://user:pw@h/")->user(), "user:pw");
}

TEST(URL, RejectsMalformedText) {
    // Among these, 99999 is above the highest port, 65535, "%4" lacks its second hex digit, and a
    // scheme cannot begin with a digit.
    for (const char* text : {"", "has space", "http://h/a b", "http://h:99999/", "http://h:8a/", "http://h/%zz",
                             "http://h/%4", "1abc:foo", "http://[::1/", "http://h/[x]", "a#b#c", "\xe6\x96\x87",
                             "http://h/\"q\"", "tab\there"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(URL::parse(text));
    }
}

TEST(URL, QueryItemsDecodeAndEncodeRoundTrip) {
    auto url = URL::parse("dxwidget://preview?name=My%20Doc%26Co&flag&empty=&name=second");
    ASSERT_TRUE(url);
    auto items = url->queryItems();
    ASSERT_EQ(items.size(), 4u);
    // Items are split before decoding. Otherwise the %26 would turn into "&" and make "Co" an item
    // of its own.
    EXPECT_EQ(items[0], (QueryItem{"name", "My Doc&Co"}));
    EXPECT_EQ(items[1], (QueryItem{"flag", std::nullopt}));
    EXPECT_EQ(items[2], (QueryItem{"empty", ""}));
    EXPECT_EQ(url->queryValue("name"), "My Doc&Co");  // the first wins
    EXPECT_FALSE(url->queryValue("missing"));

    auto built = URL::parse("https://h/p")->withQueryItems({{"q", "a&b=c+d é"}, {"k", std::nullopt}});
    // The "&", "=" and "+" inside a value are encoded so that no reader takes them for separators
    // or a space. The item without a value gets no "=".
    EXPECT_EQ(built.absoluteString(), "https://h/p?q=a%26b%3Dc%2Bd%20%C3%A9&k");
    EXPECT_EQ(built.queryValue("q"), "a&b=c+d é");
}

TEST(URL, PercentEncodingAndDecoding) {
    // By default the slash is encoded too, and kURLPathAllowed keeps it. The letter ç is two bytes
    // in UTF-8, hence two escapes.
    EXPECT_EQ(percentEncode("a b/ç~"), "a%20b%2F%C3%A7~");
    EXPECT_EQ(percentEncode("a b/ç", kURLPathAllowed), "a%20b/%C3%A7");
    EXPECT_EQ(percentDecode("a%20b%2f%C3%A7"), "a b/ç");
    EXPECT_FALSE(percentDecode("100%"));
    EXPECT_FALSE(percentDecode("%g0"));
}

TEST(URL, FileURLsAndPathHelpers) {
    auto url = URL::fileURL("/tmp/My Docs/scan #1.pdf");
    EXPECT_TRUE(url.isFileURL());
    // A bare "#" would start a fragment and cut the file name short.
    EXPECT_EQ(url.absoluteString(), "file:///tmp/My%20Docs/scan%20%231.pdf");
    EXPECT_EQ(url.filePath(), std::filesystem::path("/tmp/My Docs/scan #1.pdf"));
    EXPECT_EQ(url.lastPathComponent(), "scan #1.pdf");
    EXPECT_EQ(url.pathExtension(), "pdf");
    auto reparsed = URL::parse(url.absoluteString());
    ASSERT_TRUE(reparsed);
    EXPECT_EQ(reparsed->filePath(), url.filePath());

    auto dir = URL::parse("https://h/base/")->appendingPathComponent("a b.txt");
    // The slash at the end of the base is not doubled, and a URL without a path gets one.
    EXPECT_EQ(dir.absoluteString(), "https://h/base/a%20b.txt");
    EXPECT_EQ(URL::parse("https://h")->appendingPathComponent("x").absoluteString(), "https://h/x");
    EXPECT_EQ(URL::parse("https://h/dir/")->lastPathComponent(), "dir");
    // A leading dot belongs to the name and starts no extension.
    EXPECT_EQ(URL::parse("https://h/.hidden")->pathExtension(), "");
}

}  // namespace
}  // namespace pf
