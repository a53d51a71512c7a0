/*
 * Exercises the statistics facade together with the services behind it. Calls go in through
 * DXStatisticTool, and results are read back from the event and error lists, their log files or
 * the configuration getters. The services are process-wide singletons, so SetUp clears what
 * earlier tests left in them, and TearDown resets the device facts and configuration. The last
 * test adds a local server to follow one fetch through activation, storage and reload.
 */
#include "AppFrame/Statistic/DXStatisticTool.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Network/tests/LocalServer.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "AppFrame/Statistic/DXRemoteConfig.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Json.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace {

class DXStatisticToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Events read their first-launch flag from DXKVPool, so the pool is installed before any
        // test tracks one.
        DXKVPool::install();
        DXAnalyticsService::shared().reset();
        DXCrashReportService::shared().reset();
        // The sandbox member is constructed before SetUp runs, so it already exists when the
        // stored set is read again.
        DXRemoteConfig::shared().reset();
    }
    void TearDown() override {
        // The override set by setCountries() is not tied to the fixture and would otherwise carry
        // over into the next test.
        pf::Device::reset();
        DXRemoteConfig::shared().reset();
    }
    // Starts from the current facts, so only the two country fields change. An empty string stands
    // for an unknown country.
    static void setCountries(const std::string& carrier, const std::string& locale) {
        pf::DeviceFacts facts = pf::Device::current();
        facts.carrierCountry = carrier;
        facts.localeCountry = locale;
        pf::Device::override(facts);
    }
    // Valid only after an event was tracked, since back() on an empty list is undefined. Returning
    // by value matters because events() yields a temporary.
    static pf::Dictionary lastParameters() { return DXAnalyticsService::shared().events().back().parameters; }

    fwtest::TempSandbox sandbox;
};

TEST_F(DXStatisticToolTest, EveryEventCarriesTheFacadesIsFirstAndCountry) {
    setCountries("fr", "US");
    // The caller fills both reserved names to show that they are replaced, and "k" to show that
    // other entries pass through.
    DXStatisticTool::trackEvent("dx_test", pf::Dictionary{{"isFirst", "caller"}, {"country", "XX"}, {"k", "v"}});
    auto events = DXAnalyticsService::shared().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "dx_test");
    EXPECT_EQ(events[0].parameters,
              (pf::Dictionary{{"isFirst", "YES"}, {"country", "FR"}, {"k", "v"}}));  // carrier code first, upper case

    // The stored false turns "isFirst" to "NO", and with no carrier the locale's "de" is used, as
    // "DE".
    DXKVPool::shared().setBool(false, "IS_FIRST_LAUNCH_APP");
    setCountries("", "de");
    DXStatisticTool::trackEvent("dx_plain");
    EXPECT_EQ(lastParameters(), (pf::Dictionary{{"isFirst", "NO"}, {"country", "DE"}}));

    setCountries("", "");
    DXStatisticTool::trackEvent("dx_nowhere", pf::Dictionary{{"country", "XX"}});
    EXPECT_EQ(lastParameters(), (pf::Dictionary{{"isFirst", "NO"}}));  // no code known: no parameter at all
}

TEST_F(DXStatisticToolTest, EventsAndErrorsAreAppendedAsJSONLines) {
    DXStatisticTool::trackEvent("dx_one");
    DXStatisticTool::trackEvent("dx_two", pf::Dictionary{{"from", "normal"}});
    DXStatisticTool::reportError(pf::Error::make("Domain", 3, "broken"));

    auto text = pf::file::readText(DXAnalyticsService::logFile());
    ASSERT_TRUE(text);
    std::vector<std::string> lines;
    // Counts only text that ends in a newline. For "A\nB\n", start goes from 0 to 2 to 4, where no
    // further newline is found and the loop ends.
    for (std::size_t start = 0, end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text->substr(start, end - start));
    // The error goes to its own file and adds no line here. The services' reset() does not empty
    // the log, so this count also needs a sandbox without earlier events.
    ASSERT_EQ(lines.size(), 2u);
    auto second = pf::json::parse(lines[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["event"], pf::Value("dx_two"));
    EXPECT_EQ((*second)["parameters"]["from"], pf::Value("normal"));

    ASSERT_EQ(DXCrashReportService::shared().errors().size(), 1u);
    auto crash = pf::file::readText(DXCrashReportService::logFile());
    ASSERT_TRUE(crash);
    // Parses the first line alone, because a file of JSON lines is not one JSON document.
    EXPECT_EQ(pf::json::parse(crash->substr(0, crash->find('\n'))).value()["description"], pf::Value("broken"));
}

TEST_F(DXStatisticToolTest, ConfigReadsFollowTheirEmptyAndMissingRules) {
    // The entries are strings except "flag", a Boolean held as the bytes "true". "null" is the
    // four-letter text, not a null value.
    DXRemoteConfig::shared().setDefaults({{"text", "abc"},
                                          {"empty", ""},
                                          {"flag", true},
                                          {"list", "[1,2]"},
                                          {"object", "{\"a\":[\"b\"]}"},
                                          {"broken", "{not json"},
                                          {"number", "100"},
                                          {"quoted", "\"text\""},
                                          {"null", "null"}});
    // An empty key gives nothing, while an unknown key gives empty text, because its lookup
    // returns a value without bytes.
    EXPECT_EQ(DXStatisticTool::getConfigStrWithKey(""), std::nullopt);
    EXPECT_EQ(DXStatisticTool::getConfigStrWithKey("missing"), std::optional<std::string>(""));
    EXPECT_EQ(DXStatisticTool::getConfigStrWithKey("empty"), std::optional<std::string>(""));
    EXPECT_EQ(DXStatisticTool::getConfigStrWithKey("text"), std::optional<std::string>("abc"));

    EXPECT_TRUE(DXStatisticTool::getConfigBoolWithKey("flag"));
    EXPECT_FALSE(DXStatisticTool::getConfigBoolWithKey("missing"));
    EXPECT_FALSE(DXStatisticTool::getConfigBoolWithKey(""));

    // Both container reads parse whatever JSON container the value holds; a
    // bare scalar is not one.
    auto listAsDict = DXStatisticTool::getConfigDictWithKey("list");
    ASSERT_TRUE(listAsDict);
    EXPECT_TRUE(listAsDict->isArray());
    EXPECT_EQ(DXStatisticTool::getConfigArrayWithKey("object").value()["a"].at(0), pf::Value("b"));
    // The keys fail at different steps: "" at the key check, "missing" and "empty" for lack of
    // bytes, "broken" in the parser, and the other four because they hold bare scalars.
    for (const char* key : {"broken", "missing", "empty", "", "number", "quoted", "null", "flag"}) {
        EXPECT_EQ(DXStatisticTool::getConfigDictWithKey(key), std::nullopt) << key;
        EXPECT_EQ(DXStatisticTool::getConfigArrayWithKey(key), std::nullopt) << key;
    }
}

TEST_F(DXStatisticToolTest, CurrentRegionIsTheLowerCaseLocaleCountryOrUs) {
    // The carrier stays "fr" in both cases to show that it has no influence on the region.
    setCountries("fr", "GB");
    EXPECT_EQ(DXStatisticTool::currentRegion(), "gb");
    setCountries("fr", "");
    EXPECT_EQ(DXStatisticTool::currentRegion(), "us");
}

TEST_F(DXStatisticToolTest, DefaultsComeFromTheResourcePropertyList) {
    // The expected values below are those of the resource file, so a change to these entries there
    // needs a change here. Whether the list holds 100 as an integer or a string, it reads back as
    // "100".
    ASSERT_TRUE(DXRemoteConfig::shared().setDefaultsFromPlistFileName("FirebaseRemoteConfig"));
    EXPECT_EQ(DXStatisticTool::getConfigStrWithKey("import_photos_max_count"), std::optional<std::string>("100"));
    auto engines = DXStatisticTool::getConfigDictWithKey("ocr_engine_config");
    ASSERT_TRUE(engines);
    EXPECT_EQ((*engines)["list"].at(0), pf::Value("huawei"));
}

// Fetches from a local endpoint: the fetched values win over the defaults,
// survive a restart, and an unchanged second fetch reports pre-fetched data.
TEST_F(DXStatisticToolTest, FetchActivatesRemoteValuesAndOfflineFetchFails) {
    DXRemoteConfig::shared().setDefaults({{"text", "default"}});
    // Blocks until the completion has run, so each fetch ends before the next begins. The Boolean
    // tells whether an error came with the status.
    auto fetch = [] {
        auto promise = std::make_shared<std::promise<std::pair<DXRemoteConfig::FetchStatus, bool>>>();
        auto future = promise->get_future();
        DXRemoteConfig::shared().fetchAndActivate([promise](DXRemoteConfig::FetchStatus status, std::optional<pf::Error> e) {
            promise->set_value({status, e.has_value()});
        });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(15)), std::future_status::ready);
        return future.get();
    };

    // Needs the endpoint setting to be absent from the environment the tests run in. The failure
    // leaves the default readable.
    auto offline = fetch();
    EXPECT_EQ(offline.first, DXRemoteConfig::FetchStatus::Error);
    EXPECT_TRUE(offline.second);
    EXPECT_EQ(DXStatisticTool::getConfigStrWithKey("text"), std::optional<std::string>("default"));

    fwtest::LocalServer server;
    server.Get("/config", [](const httplib::Request&, httplib::Response& res) {
        // The values are wrapped under "entries". "limits" is an object, so it is kept as the text
        // {"n":3} and parsed again when read.
        res.set_content("{\"entries\":{\"text\":\"remote\",\"limits\":{\"n\":3}}}", "application/json");
    });
    server.start();
    // Set only after start(), which chooses the port, and before the fetch, which looks up the
    // endpoint when it is called.
    setenv("FOLIOWRIGHT_REMOTE_CONFIG_URL", (server.baseURL() + "/config").c_str(), 1);
    // The first fetch replaces an empty active set and reports a change. The second brings the
    // same two keys and values, so the comparison finds no difference.
    auto first = fetch();
    auto second = fetch();
    // Environment variables belong to the whole process, so the endpoint is removed before later
    // tests run.
    unsetenv("FOLIOWRIGHT_REMOTE_CONFIG_URL");
    EXPECT_EQ(first.first, DXRemoteConfig::FetchStatus::SuccessFetchedFromRemote);
    EXPECT_EQ(second.first, DXRemoteConfig::FetchStatus::SuccessUsingPreFetchedData);
    EXPECT_FALSE(second.second);
    EXPECT_EQ(DXStatisticTool::getConfigStrWithKey("text"), std::optional<std::string>("remote"));
    EXPECT_EQ(DXStatisticTool::getConfigDictWithKey("limits").value()["n"], pf::Value(3));

    DXRemoteConfig::shared().reset();  // as a new launch: the stored active set is read again
    // reset() also dropped the defaults, so "remote" can only come from the file written during
    // the fetch.
    EXPECT_EQ(DXStatisticTool::getConfigStrWithKey("text"), std::optional<std::string>("remote"));
}

}  // namespace
