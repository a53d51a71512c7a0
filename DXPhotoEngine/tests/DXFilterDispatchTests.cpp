/*
 * Covers how a filter type is chosen, run and reported, and how the list of offered filters is
 * configured. The default type is resolved from the key-value store, then from remote text, then
 * as type 1. Applying a filter is judged both by the returned image and by the analytics events it
 * leaves behind. The store, analytics and remote configuration are shared singletons, so the
 * fixture prepares them before each of its tests.
 */
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "AppFrame/Statistic/DXRemoteConfig.h"
#include "DXPhotoEngine/DXEditFilterTypesConfig.h"
#include "DXPhotoEngine/DXFilterType.h"
#include "DXPhotoEngine/Kernels/DXCustomFilters.h"
#include "Platform/Foundation/Bundle.h"
#include "DXPhotoEngine/tests/EngineFixtures.h"
#include "Platform/Foundation/Json.h"
#include "Platform/ImageFilter/ImageMat.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

namespace {

class FilterDispatchTest : public ::testing::Test {
protected:
    // Clearing the events lets tests compare exact counts and positions; leftovers from an earlier
    // test would shift the indexes.
    void SetUp() override {
        DXKVPool::install();
        DXAnalyticsService::shared().reset();
        DXRemoteConfig::shared().reset();
    }
    // Remote defaults set by a test would otherwise outlive it in the shared object.
    void TearDown() override { DXRemoteConfig::shared().reset(); }

    static std::vector<DXAnalyticsEvent> events() { return DXAnalyticsService::shared().events(); }
    // The marker separates a missing parameter from an empty one: an unknown filter sends "type"
    // as empty text, while the cost event has no "type" at all.
    static std::string param(const DXAnalyticsEvent& e, const std::string& key) {
        auto it = e.parameters.find(key);
        return it == e.parameters.end() ? "<none>" : it->second.asString();
    }
    static void setRemote(const std::string& key, pf::Value value) {
        DXRemoteConfig::shared().setDefaults(pf::Dictionary{{key, std::move(value)}});
    }

    fwtest::TempSandbox sandbox;
};

}  // namespace

TEST(DXFilterType, RawValuesAndShortNames) {
    for (long raw = 0; raw <= 8; ++raw) EXPECT_TRUE(DXFilterTypeFromRaw(raw)) << raw;
    EXPECT_FALSE(DXFilterTypeFromRaw(-1));
    EXPECT_FALSE(DXFilterTypeFromRaw(9));
    // Indexed by raw type, so the order of the entries matters.
    const char* names[] = {"gray", "origin", "contrast", "BW", "Gray+", "Magic", "rgfliter", "shadowless", "wrinkleless"};
    for (long t = 0; t <= 8; ++t) EXPECT_EQ(filterTypeName(t), names[t]);
    EXPECT_EQ(filterTypeName(9), "");
    EXPECT_EQ(filterTypeName(-3), "");
}

TEST(DXFilterType, RemoteTextRules) {
    struct Case {
        std::optional<std::string> remote;
        // The whole text must be an integer from 0 to 8, with a leading plus allowed. Spaces,
        // out-of-range numbers such as 12, and a number too long for 64 bits all give 1.
        long expected;
    } cases[] = {{"3", 3}, {"0", 0}, {"8", 8}, {"+5", 5}, {"12", 1}, {"-2", 1}, {"abc", 1}, {" 3", 1}, {"3 ", 1},
                 {"", 1},  {std::nullopt, 1}, {"-", 1}, {"99999999999999999999", 1}};
    for (const auto& c : cases) EXPECT_EQ(defaultFilterTypeFromRemote(c.remote), c.expected) << c.remote.value_or("<none>");
}

TEST_F(FilterDispatchTest, DefaultFilterComesFromStoreThenRemote) {
    auto& pool = DXKVPool::shared();
    // Store and remote disagree on purpose: getting 5 shows that a valid stored value wins.
    pool.setInt32(5, kScanFilterDefaultTypeKey);
    setRemote(kScanFilterDefaultTypeKey, "3");
    EXPECT_EQ(loadDefaultFilterType(), 5);

    // Invalid stored values are treated as absent: the remote value decides
    // and is stored.
    for (std::int32_t stored : {9, -7}) {
        // Each pass must write the bad value again, because the previous call replaced it with 3.
        pool.setInt32(stored, kScanFilterDefaultTypeKey);
        EXPECT_EQ(loadDefaultFilterType(), 3);
        EXPECT_EQ(pool.int32ForKey(kScanFilterDefaultTypeKey, -1), 3);
    }
    // Now both sources are unusable, and the fallback 1 is stored just as a valid remote value
    // would be.
    pool.setInt32(-1, kScanFilterDefaultTypeKey);
    setRemote(kScanFilterDefaultTypeKey, "abc");
    EXPECT_EQ(loadDefaultFilterType(), 1);
    EXPECT_EQ(pool.int32ForKey(kScanFilterDefaultTypeKey, -1), 1);
}

TEST_F(FilterDispatchTest, SuccessSendsBeginSuccessAndCostEvents) {
    auto page = enginetest::documentImage(160, 120);
    ASSERT_TRUE(DXImageFolderEffectMaker::shared().applyFilter(page, 4));
    auto ev = events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].name, "dx_8_1_image_filter_result_begin");
    EXPECT_EQ(param(ev[0], "type"), "Gray+");
    EXPECT_EQ(param(ev[0], "width"), "160");
    EXPECT_EQ(param(ev[0], "height"), "120");
    EXPECT_EQ(ev[1].name, "dx_8_1_image_filter_result_succ");
    EXPECT_EQ(param(ev[1], "type"), "Gray+");
    EXPECT_NE(param(ev[1], "cost"), "<none>");
    // The event name spells the plus sign out, while the "type" parameter keeps "Gray+".
    EXPECT_EQ(ev[2].name, "dx_8_1_image_filter_result_cost_Grayplus");
    EXPECT_EQ(param(ev[2], "type"), "<none>");
    // Both events must carry the same cost, not two separate measurements.
    EXPECT_EQ(param(ev[2], "cost"), param(ev[1], "cost"));
}

TEST_F(FilterDispatchTest, FailuresSendTheirCode) {
    auto page = enginetest::documentImage(40, 30);
    EXPECT_EQ(DXImageFolderEffectMaker::shared().applyFilter(page, 9), nullptr);
    auto ev = events();
    // The begin event is sent even for an unknown type, so a failure still yields a pair of
    // events.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(param(ev[0], "type"), "");
    EXPECT_EQ(ev[1].name, "dx_8_1_image_filter_result_fail");
    EXPECT_EQ(param(ev[1], "code"), "type unknown");

    // A filter that gives nothing: the magical filter without its kernel
    // library is reported as "result is nil".
    DXAnalyticsService::shared().reset();
    auto saved = pf::Bundle::main().resourcesPath();
    // The library is reloaded after each path change so that it matches the current folder. The
    // old path is restored before any check, so the tests that follow find the real resources
    // again.
    pf::Bundle::main().setResourcesPath(sandbox.root());
    DXMetalLibData::reloadForTesting();
    auto out = DXImageFolderEffectMaker::shared().applyFilter(enginetest::documentImage(120, 80), 5);
    pf::Bundle::main().setResourcesPath(saved);
    DXMetalLibData::reloadForTesting();
    EXPECT_EQ(out, nullptr);
    ev = events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].name, "dx_8_1_image_filter_result_fail");
    EXPECT_EQ(param(ev[1], "code"), "result is nil");
    EXPECT_EQ(param(ev[1], "type"), "Magic");
}

TEST_F(FilterDispatchTest, TinyOrEmptyImagesGiveNothingAndNoEvent) {
    // 500 rows by one column: a single narrow side is enough for the image to be refused.
    auto thin = enginetest::imageOf(cv::Mat(500, 1, CV_8UC4, cv::Scalar::all(100)));
    EXPECT_EQ(DXImageFolderEffectMaker::shared().applyFilter(thin, 0), nullptr);
    EXPECT_EQ(DXImageFolderEffectMaker::shared().applyFilter(pf::emptyImage(), 0), nullptr);
    EXPECT_EQ(DXImageFolderEffectMaker::shared().applyFilter(nullptr, 0), nullptr);
    // Refused input does not even send the begin event, unlike an unknown type.
    EXPECT_TRUE(events().empty());

    int calls = 0;
    // The callback form differs from applyFilter: for a null image it still calls back once, with
    // a non-null image that has no pixels.
    DXImageFolderEffectMaker::shared().filterWithImage(nullptr, 1, [&](const pf::ImagePtr& image) {
        ++calls;
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->mat().empty());
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(FilterDispatchTest, OriginalRedrawIsOpaqueAtTheSameSizeAndScale) {
    // Alpha starts at 0, so the 255 checked below can only come from the redraw.
    cv::Mat clear(20, 30, CV_8UC4, cv::Scalar(200, 100, 50, 0));
    auto image = std::make_shared<const pf::Image>(clear, 2.0, pf::ImageOrientation::Up);
    auto out = DXImageFolderEffectMaker::shared().applyFilter(image, 1);
    ASSERT_TRUE(out);
    EXPECT_DOUBLE_EQ(out->scale(), 2.0);
    // The width is in pixels, so the scale of 2 does not halve it.
    EXPECT_EQ(out->pixelWidth(), 30);
    EXPECT_EQ(out->mat().at<cv::Vec4b>(3, 3)[3], 255);
}

TEST_F(FilterDispatchTest, CatalogueFollowsRemoteConfiguration) {
    // A list is taken only from a JSON object whose "filters" array holds just strings. One bad
    // entry, such as the 4, rejects the whole list in favour of the built-in keys. An unknown key
    // such as "sepia" is still passed through at this stage.
    struct Case {
        const char* json;
        std::vector<std::string> keys;
    } cases[] = {
        {R"({"filters": ["magical", "sepia", "grayscale"]})", {"magical", "sepia", "grayscale"}},
        {R"({"filters": ["original"], "other": 3})", DXEditFilterTypesConfig::builtinKeys()},
        {R"({"filters": ["original", 4]})", DXEditFilterTypesConfig::builtinKeys()},
        {R"({"list": ["original"]})", DXEditFilterTypesConfig::builtinKeys()},
        {R"(["original"])", DXEditFilterTypesConfig::builtinKeys()},
        {R"({"filters": [)", DXEditFilterTypesConfig::builtinKeys()},  // not JSON
        {"", DXEditFilterTypesConfig::builtinKeys()},
    };
    for (const auto& c : cases) {
        setRemote(DXEditFilterTypesConfig::kRemoteConfigKey, c.json);
        EXPECT_EQ(DXEditFilterTypesConfig::fetchConfig(), c.keys) << c.json;
    }
    EXPECT_EQ(DXEditFilterTypesConfig::builtinKeys().size(), 9u);

    setRemote(DXEditFilterTypesConfig::kRemoteConfigKey, R"({"filters": ["magical", "sepia", "grayscale"]})");
    auto items = DXEditFilterTypesConfig::loadConfigFilterItems();
    // The unknown "sepia" is dropped here, whereas the config object below keeps a place for it,
    // giving 2 items against 3.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first.type, 5);
    EXPECT_EQ(items[1].first.type, 0);
    EXPECT_EQ(items[0].second, nullptr);

    // The list is read during construction, so the remote value has to be set beforehand.
    DXEditFilterTypesConfig config;
    ASSERT_EQ(config.filters.size(), 3u);
    EXPECT_EQ(config.filters[1].type, 1);  // unknown key maps to "original"
    EXPECT_EQ(config.getFilterTypeWithType("grayscale"), 0);
    EXPECT_EQ(config.getFilterTypeWithType("nothing"), 1);
    // The list's types are 5, 1, 0, so type 0 is at index 2. A type not listed, such as 7, gives
    // index 0, and an index outside 0 to 2 gives type 1.
    EXPECT_EQ(config.getConfigFiltersIndexWithType(0), 2);
    EXPECT_EQ(config.getConfigFiltersIndexWithType(7), 0);
    EXPECT_EQ(config.getConfigFiltersTypeWithIndex(-1), 1);
    EXPECT_EQ(config.getConfigFiltersTypeWithIndex(3), 1);
    EXPECT_EQ(config.getConfigFiltersTypeWithIndex(0), 5);
    // Type 8 is not among the three configured entries, so it has no title.
    EXPECT_FALSE(config.getFilterTitleWithType(8));

    auto plus = DXEditFilterTypesConfig::builtinItem("grayplus");
    auto gray = DXEditFilterTypesConfig::builtinItem("grayscale");
    // Both lookups must succeed before their titles are read.
    ASSERT_TRUE(plus && gray);
    EXPECT_EQ(plus->title, gray->title + "+");
}
