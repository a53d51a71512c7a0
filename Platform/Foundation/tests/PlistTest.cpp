#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Plist.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pf {
namespace {

Value sample() {
    Dictionary d;
    d["string"] = Value("héllo wörld 文档 📄");
    d["markup <&>"] = Value("<key>&amp;</key> \"quoted\"");
    d["int"] = Value(42);
    d["negative"] = Value(-123456789012LL);
    d["real"] = Value(0.1);
    d["bool"] = Value(true);
    d["false"] = Value(false);
    d["date"] = Value(Date{1700000000});  // 2023-11-14T22:13:20Z
    d["old"] = Value(Date{-86400});      // before 1970 and before 2001
    d["data"] = Value(Data{{0, 1, 2, 255, 254}});
    d["empty"] = Value(Dictionary{});
    d["list"] = Value(Array{Value("a"), Value(Array{Value(1), Value(2.5)}), Value(Dictionary{{"k", Value("v")}})});
    return Value(std::move(d));
}

// Text that is not UTF-8 has no binary form; the binary writer gives
// nothing instead of bytes that no reader takes back, and the XML form (what
// files are written in) keeps it.
TEST(Plist, BinaryFormRefusesTextThatIsNotUtf8) {
    const struct {
        const char* text;
        bool utf8;
    } cases[] = {
        {"plain", true},          {"h\xC3\xA9", true},   {"\xF0\x9F\x93\x84", true}, {"\x9D" "A", false},
        {"\xC0\x80", false},     {"\xED\xA0\x80", false}, {"\xE6\x96", false},          {"\xF5\x80\x80\x80", false},
    };
    for (const auto& c : cases) {
        for (const Value& v : {Value(c.text), Value(Array{Value(c.text)}), Value(Dictionary{{c.text, Value(1)}})}) {
            auto binary = plist::toBinary(v);
            EXPECT_EQ(!binary.empty(), c.utf8) << c.text;
            if (c.utf8) EXPECT_EQ(plist::parse(binary), v) << c.text;
        }
        EXPECT_EQ(plist::parse(plist::toXml(Value(Array{Value(c.text)}))), Value(Array{Value(c.text)})) << c.text;
    }
}

TEST(Plist, XmlAndBinaryRoundTripKeepValuesAndTypes) {
    const Value original = sample();
    auto fromXml = plist::parse(plist::toXml(original));
    auto fromBin = plist::parse(plist::toBinary(original));
    ASSERT_TRUE(fromXml);
    ASSERT_TRUE(fromBin);
    for (const Value* v : {&*fromXml, &*fromBin}) {
        EXPECT_EQ(*v, original);
        EXPECT_TRUE((*v)["int"].isInteger());
        EXPECT_TRUE((*v)["real"].isReal());
        EXPECT_TRUE((*v)["bool"].isBool());
        EXPECT_TRUE((*v)["date"].isDate());
        EXPECT_TRUE((*v)["data"].isData());
        EXPECT_EQ((*v)["negative"].asInt(), -123456789012LL);
    }
}

TEST(Plist, DatesAreWrittenAgainst2001InTheFile) {
    std::string xml = plist::toXml(Value(Dictionary{{"d", Value(Date{1700000000})}}));
    EXPECT_NE(xml.find("2023-11-14T22:13:20Z"), std::string::npos) << xml;

    // A file written elsewhere: 2001-01-01 is 978307200 s after 1970.
    auto v = plist::parse(std::string(
        R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>d</key><date>2001-01-01T00:00:00Z</date></dict></plist>)"));
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ((*v)["d"].asDate().secondsSince1970, 978307200.0);
}

TEST(Plist, NullsInsideContainersAreSkipped) {
    Value v(Dictionary{{"keep", Value(1)}, {"drop", Value()}});
    v.set("list", Value(Array{Value(), Value("x")}));
    auto back = plist::parse(plist::toXml(v));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->contains("drop"));
    EXPECT_EQ((*back)["list"].size(), 1u);
    EXPECT_EQ((*back)["list"].at(0).asString(), "x");
}

TEST(Plist, DamagedOrMissingInputReadsAsNothing) {
    fwtest::TempSandbox sandbox;
    auto good = plist::toBinary(sample());
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::string xml = plist::toXml(sample());
    // A key and a text holding a NUL, which libplist would abort on.
    auto withNul = [](const char* text) {
        auto bytes = plist::toBinary(Value(Dictionary{{"key1", Value("text")}}));
        auto at = std::search(bytes.begin(), bytes.end(), text, text + 4);
        if (at != bytes.end()) at[2] = 0;
        return bytes;
    };
    const std::vector<std::vector<std::uint8_t>> damaged = {
        withNul("key1"),
        withNul("text"),
        {},
        {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'},
        truncated,
        std::vector<std::uint8_t>(xml.begin(), xml.begin() + xml.size() / 2),
        {'b', 'p', 'l', 'i', 's', 't', '0', '0'},
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        auto path = sandbox.root() / ("damaged" + std::to_string(i) + ".plist");
        ASSERT_TRUE(file::writeAtomically(path, damaged[i]));
        EXPECT_FALSE(plist::readFile(path));
    }
    EXPECT_FALSE(plist::readFile(sandbox.root() / "missing.plist"));
}

// XML text of `depth` arrays, one inside the other.
std::string nestedXml(int depth) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) xml += "<array>";
    xml += "<integer>1</integer>";
    for (int i = 0; i < depth; ++i) xml += "</array>";
    return xml + "</plist>";
}

// A binary property list of `depth` one-element arrays, each holding the
// next; with `loop` the innermost refers back to the root.
std::vector<std::uint8_t> nestedBinary(int depth, bool loop = false) {
    std::vector<std::uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    auto put32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
    };
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(b.size());
        b.push_back(0xA1);  // array of one reference
        put32(i + 1 < depth ? std::uint32_t(i + 1) : loop ? 0u : std::uint32_t(depth));
    }
    offsets.push_back(b.size());
    b.push_back(0x10);  // integer 1
    b.push_back(0x01);
    const std::uint64_t table = b.size();
    for (auto o : offsets)
        for (int s = 56; s >= 0; s -= 8) b.push_back(std::uint8_t(o >> s));
    std::uint8_t trailer[32] = {};
    trailer[6] = 8;  // offset size
    trailer[7] = 4;  // reference size
    auto be64 = [&](int at, std::uint64_t v) {
        for (int k = 0; k < 8; ++k) trailer[at + k] = std::uint8_t(v >> (56 - 8 * k));
    };
    be64(8, offsets.size());
    be64(16, 0);
    be64(24, table);
    b.insert(b.end(), trailer, trailer + 32);
    return b;
}

TEST(Plist, NestingBeyondTheLimitIsRefusedAsDamaged) {
    // 200,000 levels overflowed the stack in libplist before the check.
    struct Case {
        int depth;
        bool accepted;
    } cases[] = {{20, true}, {plist::kMaxNesting - 1, true}, {plist::kMaxNesting + 5, false}, {200000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        auto xml = plist::parse(nestedXml(c.depth));
        auto bin = plist::parse(nestedBinary(c.depth));
        EXPECT_EQ(bool(xml), c.accepted);
        EXPECT_EQ(bool(bin), c.accepted);
        if (c.accepted) {
            const Value* inner = &*bin;
            for (int i = 0; i < c.depth; ++i) inner = &inner->at(0);
            EXPECT_EQ(inner->asInt(), 1);
        }
    }
    // Nesting hidden in a comment or an empty element does not count.
    std::string quiet = "<plist><dict><!-- " + std::string(2000, '<') + "array> --><key>a</key><array/>" +
                        std::string(1000, ' ') + "</dict></plist>";
    EXPECT_TRUE(plist::parse(quiet));
    // A reference loop can never be a file the app wrote.
    EXPECT_FALSE(plist::parse(nestedBinary(3, true)));
}

TEST(Plist, WriteFileReplacesTheFileWhole) {
    fwtest::TempSandbox sandbox;
    auto path = sandbox.root() / "Documents" / "HomeFolder" / "config.plist";
    ASSERT_TRUE(plist::writeFile(path, Value(Dictionary{{"version", Value(1)}})));
    ASSERT_TRUE(plist::writeFile(path, Value(Dictionary{{"version", Value(2)}})));
    auto v = plist::readFile(path);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["version"].asInt(), 2);
    // No temporary files are left beside it.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(path.parent_path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // A folder in the way makes the write fail rather than report success.
    EXPECT_FALSE(plist::writeFile(sandbox.root() / "Documents", Value(Dictionary{})));
}

}  // namespace
}  // namespace pf
