/*
 * Checks how records with defaulted and skipped fields pass through JSONTool in both directions.
 * Small records declare their keys through codingFields, and one large record carries fields for
 * many providers, so a single decode exercises them together. Failure cases run under a console
 * capture, which lets them count the printed lines as well as see the empty answer.
 */
#include "Cellarbase/Sources/DevKit/Serialization/Default.h"
#include "Cellarbase/Sources/DevKit/Serialization/JSONTool.h"
#include "Cellarbase/Sources/DevKit/Serialization/Skip.h"

#include "Platform/Foundation/Console.h"

#include <gtest/gtest.h>

#include <regex>
#include <unordered_set>

namespace {

enum class Tint { red, green };
NLOHMANN_JSON_SERIALIZE_ENUM(Tint, {{Tint::red, "red"}, {Tint::green, "green"}})

struct Badge {
    std::string label;
    static Badge customDefaultValue() { return {"new"}; }
    bool operator==(const Badge&) const = default;
    static constexpr auto codingFields() { return std::make_tuple(codingField("label", &Badge::label)); }
};

// Has no codingFields: Everything compiles with it only because Skip asks no coding of its wrapped
// type.
struct NotCodable {
    int secret = 0;
};

struct Counter {
    Default<ZeroInt> count;
    static constexpr auto codingFields() { return std::make_tuple(codingField("count", &Counter::count)); }
};

// Only name has neither a default nor an optional or skipped type, so it is the one key the input
// must hold.
struct Everything {
    std::string name;
    std::optional<int> age;
    Default<False> off;
    Default<True> on;
    Default<EmptyArray<std::int64_t>> list;
    Default<EmptyDictionary<std::string, int>> dict;
    Default<Empty<std::string>> text;
    Default<FirstCase<Tint>> tint;
    Default<OneInt> one;
    Default<ZeroDouble> zero;
    Default<ZeroCGPoint> point;
    Default<ZeroCGRect> rect;
    Default<CustomDefault<Badge>> badge;
    Default<Identifier> id;
    Default<EmptyString> tag;
    Skip<NotCodable> cache;
    static constexpr auto codingFields() {
        return std::make_tuple(codingField("name", &Everything::name), codingField("age", &Everything::age),
                               codingField("off", &Everything::off), codingField("on", &Everything::on),
                               codingField("list", &Everything::list), codingField("dict", &Everything::dict),
                               codingField("text", &Everything::text), codingField("tint", &Everything::tint),
                               codingField("one", &Everything::one), codingField("zero", &Everything::zero),
                               codingField("point", &Everything::point), codingField("rect", &Everything::rect),
                               codingField("badge", &Everything::badge), codingField("id", &Everything::id),
                               codingField("tag", &Everything::tag), codingField("cache", &Everything::cache));
    }
};

}  // namespace

// An explicit specialisation cannot sit in the unnamed namespace, which is why that closes and
// reopens around this one. Order matters: red comes first and is what FirstCase gives for a
// missing tint.
template <>
struct CaseIterable<Tint> {
    static constexpr std::array cases{Tint::red, Tint::green};
};

namespace {

// A missing key and a null both end in the default, but a present value must have the right type:
// neither the text "7" nor true is converted to a number, and the whole record then fails.
TEST(DefaultTest, MissingAndNullKeysGiveTheDefaultAndPresentValuesAreStrict) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> expected;  // nothing: decoding fails
    } cases[] = {
        {R"({})", 0}, {R"({"count":null})", 0}, {R"({"count":7})", 7}, {R"({"count":"7"})", std::nullopt},
        {R"({"count":true})", std::nullopt},
    };
    for (const auto& c : cases) {
        pf::ConsoleCapture console;
        auto decoded = JSONTool::fromJson<Counter>(c.json);
        if (c.expected) {
            ASSERT_TRUE(decoded.has_value()) << c.json;
            EXPECT_EQ(decoded->count.wrappedValue, *c.expected) << c.json;
        } else {
            EXPECT_FALSE(decoded.has_value()) << c.json;
            EXPECT_EQ(console.lines().size(), 1u) << c.json;
        }
    }
}

TEST(DefaultTest, EveryProviderFillsAMissingKey) {
    EmptyString::value() = "fallback";
    auto e = JSONTool::fromJson<Everything>(R"({"name":"n"})");
    // Changed back before the first assertion, because a failing ASSERT_TRUE leaves the test at
    // once and the shared text would stay altered for later tests. The decoded record keeps the
    // text it was given.
    EmptyString::value() = "";
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->age, std::nullopt);
    EXPECT_FALSE(e->off.wrappedValue);
    EXPECT_TRUE(e->on.wrappedValue);
    EXPECT_TRUE(e->list.wrappedValue.empty());
    EXPECT_TRUE(e->dict.wrappedValue.empty());
    EXPECT_EQ(e->text.wrappedValue, "");
    EXPECT_EQ(e->tint.wrappedValue, Tint::red);
    EXPECT_EQ(e->one.wrappedValue, 1);
    EXPECT_EQ(e->zero.wrappedValue, 0.0);
    EXPECT_EQ(e->point.wrappedValue, (pf::Point{0, 0}));
    EXPECT_EQ(e->rect.wrappedValue, (pf::Rect{0, 0, 0, 0}));
    EXPECT_EQ(e->badge.wrappedValue, Badge{"new"});
    EXPECT_EQ(e->tag.wrappedValue, "fallback");
    EXPECT_TRUE(std::regex_match(e->id.wrappedValue,
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
}

// Both inputs lack an id, so two equal values would mean the default was made once and reused.
TEST(DefaultTest, IdentifierIsMadeAnewForEveryRecord) {
    auto a = JSONTool::fromJson<Everything>(R"({"name":"a"})");
    auto b = JSONTool::fromJson<Everything>(R"({"name":"b"})");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id.wrappedValue, b->id.wrappedValue);
}

TEST(DefaultTest, FieldsAreWrittenBareEvenWhenEqualToTheDefault) {
    Everything e;
    e.name = "n";
    // Filled so that the missing key below proves the field was skipped and not merely empty.
    e.cache.wrappedValue = NotCodable{42};
    auto text = JSONTool::toJson(e);
    ASSERT_TRUE(text.has_value());
    auto j = nlohmann::json::parse(*text);
    EXPECT_EQ(j["list"], nlohmann::json::array());
    EXPECT_EQ(j["one"], 1);
    EXPECT_EQ(j["point"], nlohmann::json::parse("[0,0]"));
    EXPECT_EQ(j["rect"], nlohmann::json::parse("[[0,0],[0,0]]"));
    EXPECT_EQ(j["tint"], "red");
    EXPECT_EQ(j["badge"], nlohmann::json::parse(R"({"label":"new"})"));
    EXPECT_FALSE(j.contains("age"));    // empty optionals are left out
    EXPECT_FALSE(j.contains("cache"));  // skipped fields never appear
    EXPECT_EQ(text->find(' '), std::string::npos);  // compact output

    auto back = JSONTool::fromJson<Everything>(*text);
    ASSERT_TRUE(back.has_value());
    // The id was written out, so decoding must read it back instead of making a new one.
    EXPECT_EQ(back->id.wrappedValue, e.id.wrappedValue);
    EXPECT_FALSE(back->cache.wrappedValue.has_value());
}

// Defaults also work without a surrounding record: here null stands in a list, not under a key,
// and becomes 1.0 while 2.5 is kept.
TEST(DefaultTest, ListsOfDefaultsReadNullAsTheDefault) {
    auto list = JSONTool::fromJson<std::vector<Default<OneDouble>>>("[2.5, null]");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].wrappedValue, 2.5);
    EXPECT_EQ((*list)[1].wrappedValue, 1.0);
    // On its own a Default is written as a container with "wrappedValue".
    EXPECT_EQ(JSONTool::toJson(Default<OneInt>(3)), R"({"wrappedValue":3})");
}

TEST(DefaultTest, EqualityAndHashFollowTheWrappedValue) {
    EXPECT_EQ(Default<ZeroInt>(4), Default<ZeroInt>(4));
    EXPECT_NE(Default<ZeroInt>(4), Default<ZeroInt>());
    std::unordered_set<Default<ZeroInt>> set{Default<ZeroInt>(1), Default<ZeroInt>(1), Default<ZeroInt>(2)};
    EXPECT_EQ(set.size(), 2u);
}

// The same empty field must result from a fitting object, a null, a value of the wrong type and no
// key at all.
TEST(SkipTest, SkippedFieldsIgnoreWhateverTheInputHolds) {
    for (const char* json : {R"({"name":"x","cache":{"secret":1}})", R"({"name":"x","cache":null})",
                             R"({"name":"x","cache":"junk"})", R"({"name":"x"})"}) {
        auto e = JSONTool::fromJson<Everything>(json);
        ASSERT_TRUE(e.has_value()) << json;
        EXPECT_FALSE(e->cache.wrappedValue.has_value()) << json;
    }
}

TEST(JSONToolTest, FailuresGiveAConsoleLineAndNothing) {
    {
        pf::ConsoleCapture console;
        // The first text fails in the parser; the second parses but lacks a required key. Each
        // adds one line, which makes two.
        EXPECT_FALSE(JSONTool::fromJson<Everything>("{not json").has_value());
        EXPECT_FALSE(JSONTool::fromJson<Everything>(R"({"age":1})").has_value());  // "name" is required
        EXPECT_EQ(console.lines().size(), 2u);
    }
    {
        pf::ConsoleCapture console;
        // The byte FF never occurs in UTF-8, so the check before parsing refuses it with its own
        // message.
        EXPECT_FALSE(JSONTool::fromJson<Counter>("{\"count\":\"\xff\"}").has_value());
        EXPECT_EQ(console.lines(), std::vector<std::string>{"fromJson: string2data failed"});
    }
    {
        pf::ConsoleCapture console;
        // Writing invalid UTF-8 makes the library's dump throw; toJson catches that and puts its
        // prefix before the message.
        EXPECT_FALSE(JSONTool::toJson(std::string("\xff\xfe")).has_value());
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_EQ(console.lines()[0].rfind("toJson:", 0), 0u);
    }
}

}  // namespace
