/*
 * Checks the Value type for loosely typed data, the description text of Error, and the JSON reader
 * and writer that work on Values. Readers with a fallback, shared nulls for failed lookups and
 * comparison by content let callers walk through data of unknown shape without testing each step,
 * and these tests fix the exact results.
 */
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Value.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

TEST(Value, LenientNumberAndStringReaders) {
    struct Case {
        Value value;
        bool asBool;
        std::int64_t asInt;
        double asDouble;
        std::string asString;
    };
    // The fallbacks are false, -7, -7 and "fb", so a -7 shows that no number was found. Text
    // counts by its leading number: "  3.5abc" gives 3.5 and, with the fraction dropped, 3.
    const Case cases[] = {
        {Value(true), true, 1, 1.0, "1"},
        {Value(0), false, 0, 0.0, "0"},
        {Value(-42), true, -42, -42.0, "-42"},
        {Value(2.75), true, 2, 2.75, "2.75"},
        {Value("17"), true, 17, 17.0, "17"},
        {Value("  3.5abc"), true, 3, 3.5, "  3.5abc"},
        {Value("YES"), true, -7, -7.0, "YES"},   // not numeric: fallbacks
        {Value("no"), false, -7, -7.0, "no"},
        {Value("0"), false, 0, 0.0, "0"},
        {Value(), false, -7, -7.0, "fb"},        // null: every fallback
        {Value(Array{1, 2}), false, -7, -7.0, "fb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asString);
        EXPECT_EQ(c.value.asBool(false), c.asBool);
        EXPECT_EQ(c.value.asInt(-7), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.asDouble(-7), c.asDouble);
        EXPECT_EQ(c.value.asString("fb"), c.asString);
    }
}

TEST(Value, LookupsOnMissingKeysAndWrongTypesGiveTheSharedNull) {
    Value dict(Dictionary{{"a", Value(Array{Value("x")})}});
    // Addresses are compared here, not contents: a failed lookup refers to the one shared null,
    // which is why lookups can be chained.
    EXPECT_EQ(&dict["missing"], &Value::null());
    EXPECT_EQ(&dict["a"]["nested"], &Value::null());  // an array is not a dictionary
    EXPECT_EQ(dict["a"].at(0).asString(), "x");
    EXPECT_TRUE(dict["a"].at(5).isNull());
    EXPECT_TRUE(Value(3).asArray().empty());
    EXPECT_TRUE(Value("s").asDictionary().empty());
    EXPECT_EQ(dict.size(), 1u);
    EXPECT_EQ(Value(5).size(), 0u);

    Value v(7);
    v.set("k", Value("v"));  // a non-container becomes a dictionary
    EXPECT_TRUE(v.isDictionary());
    EXPECT_TRUE(v.contains("k"));
    v.erase("k");
    EXPECT_FALSE(v.contains("k"));
}

TEST(Value, EqualityComparesNumbersByValueAndContainersDeeply) {
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_NE(Value(2), Value(2.5));
    EXPECT_NE(Value(1), Value("1"));
    // Integers and reals compare by value, but a bool never equals a number, although asInt reads
    // true as 1.
    EXPECT_NE(Value(true), Value(1));
    EXPECT_EQ(Value(Dictionary{{"a", Value(Array{1, "b"})}}), Value(Dictionary{{"a", Value(Array{1.0, "b"})}}));
    EXPECT_NE(Value(Dictionary{{"a", 1}}), Value(Dictionary{{"a", 2}}));
    EXPECT_EQ(Value(), Value::null());
    EXPECT_EQ(Value(Data{{1, 2}}), Value(Data{{1, 2}}));
    EXPECT_NE(Value(Data{{1, 2}}), Value(Data{{1, 3}}));
}

TEST(Error, DescriptionFallsBackToDomainAndCode) {
    auto e = Error::make("DXShareDocumentErrorDomain", -1, "Export failed");
    EXPECT_EQ(e.localizedDescription(), "Export failed");
    // With no message given, the text is made of the domain and the code.
    EXPECT_EQ(Error::make("D", 3).localizedDescription(), "D error 3");
    EXPECT_EQ(e, Error::make("DXShareDocumentErrorDomain", -1, "Export failed"));
}

TEST(Json, ParsesIntoValuesAndRejectsBadText) {
    auto v = json::parse(R"({"n": 3, "r": 1.5, "s": "é", "a": [true, null], "o": {}})");
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)["n"].isInteger());
    EXPECT_EQ((*v)["n"].asInt(), 3);
    EXPECT_TRUE((*v)["r"].isReal());
    EXPECT_EQ((*v)["s"].asString(), "é");
    EXPECT_TRUE((*v)["a"].at(0).asBool());
    EXPECT_TRUE((*v)["a"].at(1).isNull());
    EXPECT_TRUE((*v)["o"].isDictionary());
    // This is 2^64 - 1, too large for a signed 64-bit integer, so it must be read as a real and
    // not turn negative.
    EXPECT_EQ((*json::parse("[18446744073709551615]")).at(0).asDouble(), 18446744073709551615.0);  // no wrap
    EXPECT_FALSE(json::parse("{\"a\": "));
    EXPECT_FALSE(json::parse(""));

    Value out(Dictionary{{"d", Value(Data{{'h', 'i', '!'}})}, {"t", Value(Date{10.5})}});
    // Data becomes Base64, where the three bytes of "hi!" fill exactly four characters without
    // padding. A date becomes its seconds since 1970. Neither type survives a round trip through
    // JSON.
    EXPECT_EQ(json::serialize(out), R"({"d":"aGkh","t":10.5})");
    // Invalid UTF-8 does not throw out of serialize.
    EXPECT_NO_THROW(json::serialize(Value(std::string("\xff\xfe"))));
}

}  // namespace
}  // namespace pf
