/*
 * Covers forwarding to the delegate, the conversion of configuration values, the first-launch
 * answer and the country code. A fake delegate holds ready std::any values by key and records the
 * reports it gets, so a test can install one, fill its table and ask through the typed getters.
 * Delegate, cached launch answer and device facts are shared by the whole process, which is why
 * the tests put them back.
 */
#include "Cellarbase/Sources/DevKit/Statistics/StatisticTool.h"

#include "Platform/Foundation/Device.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

namespace {

// Answers configured values and records what it was told.
class FakeDelegate : public StatisticToolDelegate {
public:
    void trackEvent(const std::string& name, const std::map<std::string, std::string>& properties) override {
        events.push_back({name, properties});
    }
    void reportError(const pf::Error& error) override { errors.push_back(error); }
    void logInfo(const std::string& text) override { logs.push_back(text); }
    // The requested type is ignored, so a test can hand back a value that does not match it and
    // reach the conversion steps.
    std::any configValue(const std::string& key, const std::type_info&) override {
        auto it = values.find(key);
        return it == values.end() ? std::any() : it->second;
    }
    bool isAbtestValid() override { return abtest; }

    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
    std::vector<pf::Error> errors;
    std::vector<std::string> logs;
    std::map<std::string, std::any> values;
    // The opposite of the answer without a delegate, so a false from isAbtestValid shows that the
    // delegate was asked.
    bool abtest = false;
};

pf::Data bytes(const std::string& text) { return pf::Data{{text.begin(), text.end()}}; }

class StatisticToolTest : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so no delegate reaches the next test.
    void TearDown() override { StatisticTool::setDelegate(nullptr); }
};

TEST_F(StatisticToolTest, WithoutADelegateEverythingIsNeutral) {
    StatisticTool::trackEvent("nothing");
    StatisticTool::reportError(pf::Error::make("x", 1));
    EXPECT_TRUE(StatisticTool::isAbtestValid());
    EXPECT_EQ(StatisticToolObjc::intValue("k"), 0);
    EXPECT_EQ(StatisticToolObjc::stringValue("k"), "");
    EXPECT_EQ(StatisticToolObjc::stringValue("k", "fallback"), "fallback");
    // A filled default is used because an empty list could not be told apart from the getter's own
    // default.
    EXPECT_EQ(StatisticToolObjc::listValue("k", {pf::Value(1)}), pf::Array{pf::Value(1)});
    EXPECT_TRUE(StatisticToolObjc::dictValue("k").empty());
    EXPECT_FALSE(StatisticTool::configValue<double>("k").has_value());
    EXPECT_FALSE(StatisticTool::configList<int>("k").has_value());
}

TEST_F(StatisticToolTest, ReportsGoToTheDelegate) {
    auto d = std::make_shared<FakeDelegate>();
    StatisticTool::setDelegate(d);
    StatisticTool::trackEvent("open", {{"from", "widget"}});
    StatisticTool::trackEvent("plain");
    StatisticTool::reportError(pf::Error::make("E", 2, "bad"));
    StatisticTool::logInfo("line");
    ASSERT_EQ(d->events.size(), 2u);
    EXPECT_EQ(d->events[0].second.at("from"), "widget");
    EXPECT_TRUE(d->events[1].second.empty());
    EXPECT_EQ(d->errors.at(0).code, 2);
    EXPECT_EQ(d->logs, std::vector<std::string>{"line"});
    EXPECT_FALSE(StatisticTool::isAbtestValid());
}

TEST_F(StatisticToolTest, ConfigValuesConvertFromReadyValuesBytesAndTexts) {
    auto d = std::make_shared<FakeDelegate>();
    StatisticTool::setDelegate(d);
    // any_cast matches exact types only: a plain int 5 would not pass for the std::int64_t that
    // intValue asks for, hence the explicit type.
    d->values = {
        {"ready", std::int64_t{5}},
        {"intBytes", bytes("12")},
        {"intText", std::string("13")},
        {"boolOneBytes", bytes("1")},
        {"boolZeroBytes", bytes("0")},
        {"boolOneText", std::string("1")},
        {"boolTrueText", std::string("true")},
        {"plainBytes", bytes("hello")},
        {"quotedText", std::string("\"quoted\"")},
        {"plainText", std::string("hello")},
        {"double", bytes("2.5")},
        {"wrongShape", 3.5f},
    };
    EXPECT_EQ(StatisticToolObjc::intValue("ready"), 5);
    EXPECT_EQ(StatisticToolObjc::intValue("intBytes"), 12);
    EXPECT_EQ(StatisticToolObjc::intValue("intText"), 13);
    EXPECT_TRUE(StatisticToolObjc::boolValue("boolOneBytes"));   // integer second try on bytes
    // The default is true here, so false can only have come from the bytes.
    EXPECT_FALSE(StatisticToolObjc::boolValue("boolZeroBytes", true));
    EXPECT_FALSE(StatisticToolObjc::boolValue("boolOneText"));   // no second try for texts
    EXPECT_TRUE(StatisticToolObjc::boolValue("boolTrueText"));
    EXPECT_EQ(StatisticToolObjc::stringValue("plainBytes"), "hello");  // bytes taken as UTF-8 text
    // A text asked for as text already has the requested type.
    EXPECT_EQ(StatisticToolObjc::stringValue("quotedText"), "\"quoted\"");
    // No JSON parsing happens here, so unquoted text is fine; the next line asks for the same
    // entry as a number, has to parse it and falls back to 4.
    EXPECT_EQ(StatisticToolObjc::stringValue("plainText", "d"), "hello");
    EXPECT_EQ(StatisticToolObjc::intValue("plainText", 4), 4);  // not JSON
    EXPECT_EQ(StatisticToolObjc::doubleValue("double"), 2.5);
    // A float is neither the requested type nor bytes nor text, so the conversions are passed over
    // and the default 7 comes back.
    EXPECT_EQ(StatisticToolObjc::intValue("wrongShape", 7), 7);
    EXPECT_EQ(StatisticToolObjc::floatValue("double"), 2.5f);
}

TEST_F(StatisticToolTest, ListsAndDictionariesComeOnlyFromJsonBytesOrTexts) {
    auto d = std::make_shared<FakeDelegate>();
    StatisticTool::setDelegate(d);
    d->values = {
        {"listText", std::string("[1,2,3]")},
        {"ready", pf::Array{pf::Value(1)}},
        {"mixed", bytes(R"([1,"two"])")},
        {"dict", bytes(R"({"a":1,"b":2})")},
        {"broken", std::string("[1,")},
    };
    EXPECT_EQ(StatisticToolObjc::listValue("listText"), (pf::Array{pf::Value(1), pf::Value(2), pf::Value(3)}));
    // A finished pf::Array is not unpacked, so the empty default comes back although the delegate
    // had one element.
    EXPECT_TRUE(StatisticToolObjc::listValue("ready").empty());
    EXPECT_EQ(StatisticTool::configList<std::int64_t>("listText"), (std::vector<std::int64_t>{1, 2, 3}));
    // One element of the wrong type fails the whole typed list; the untyped getter on the next
    // line keeps both elements.
    EXPECT_FALSE(StatisticTool::configList<std::int64_t>("mixed").has_value());
    EXPECT_EQ(StatisticToolObjc::listValue("mixed").size(), 2u);
    auto dict = StatisticTool::configDict<int>("dict");
    ASSERT_TRUE(dict.has_value());
    EXPECT_EQ(dict->at("b"), 2);
    EXPECT_EQ(StatisticToolObjc::dictValue("dict").at("a"), pf::Value(1));
    // Valid JSON of the wrong shape: a list is refused before its elements are decoded.
    EXPECT_FALSE(StatisticTool::configDict<int>("listText").has_value());
    EXPECT_TRUE(StatisticToolObjc::listValue("broken").empty());
}

TEST_F(StatisticToolTest, FirstLaunchIsTrueForTheWholeFirstProcessOnly) {
    fwtest::TempSandbox sandbox;
    StatisticTool::resetFirstLaunchAnswer();
    EXPECT_TRUE(StatisticTool::isFirstLaunch());
    // The mark is already stored by now, so this true comes from the cached answer.
    EXPECT_TRUE(StatisticTool::isFirstLaunch());
    EXPECT_TRUE(pf::UserDefaults::standard().boolForKey("statistic_launch_mark"));
    StatisticTool::resetFirstLaunchAnswer();  // as a later process starts
    EXPECT_FALSE(StatisticTool::isFirstLaunch());
    // Leaves no cached answer behind for later tests.
    StatisticTool::resetFirstLaunchAnswer();
}

TEST_F(StatisticToolTest, CountryCodeComesFromTheLocale) {
    auto facts = pf::Device::current();
    facts.localeCountry = "DE";
    pf::Device::override(facts);
    EXPECT_EQ(StatisticTool::currentCountryCode(), "DE");
    facts.localeCountry = "";
    pf::Device::override(facts);
    EXPECT_EQ(StatisticTool::currentCountryCode(), "");
    // Drops the override, which would otherwise outlive this test.
    pf::Device::reset();
}

}  // namespace
