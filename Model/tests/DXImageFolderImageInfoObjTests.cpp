// The page edit record: typed keys with their defaults, style and filter
// parsing, copies sharing their extra info, and the cache mark.

#include "Model/DXImageFolderImageInfoObj.h"
#include "Model/DXFilterTypeName.h"

#include <gtest/gtest.h>

namespace {

// Text under "filterType" has three outcomes. Whole numbers from 0 to 8 are kept, so "+3" gives 3.
// Numbers outside that range give 1, even one with twenty digits. Text that is not wholly a
// number, such as "2x", gives 0. A value stored as an integer instead of text also gives 0, as
// does a missing key.
TEST(DXImageFolderImageInfoObj, FilterTypeParsesDecimalTextAndFallsBack) {
    struct Case {
        pf::Value stored;
        int expected;
    };
    const Case cases[] = {
        {"7", 7}, {"0", 0}, {"8", 8}, {"9", 1}, {"-1", 1}, {"+3", 3}, {"abc", 0}, {"", 0}, {"2x", 0},
        {"99999999999999999999", 1}, {5, 0}, {pf::Value(), 0},
    };
    for (const auto& c : cases) {
        DXImageFolderImageInfoObj info;
        // A null entry stands for a missing key, so the getter is then read with nothing stored.
        if (!c.stored.isNull()) info.modifiedInfo["filterType"] = c.stored;
        EXPECT_EQ(info.filterType(), c.expected) << "stored " << c.stored.asString();
    }
    DXImageFolderImageInfoObj info;
    // The setter does not check the range. It stores 42 as the text "42", and the limits apply
    // only when the value is read.
    info.setFilterType(42);
    EXPECT_EQ(info.modifiedInfo["filterType"], pf::Value("42"));
}

// An integer under "style" decides the result, even when it is 0: with isCard true beside it the
// style is still normal. The old flag counts only when "style" is absent or not an integer, so the
// text "2" with isCard true gives legacyCard and not idCard. The unknown integer 7 reads as
// normal.
TEST(DXImageFolderImageInfoObj, StyleReadsIntegersAndTheLegacyCardFlag) {
    struct Case {
        pf::Dictionary dict;
        DXImageFolderImageInfoStyle style;
        bool isCard;
    };
    const Case cases[] = {
        {{}, DXImageFolderImageInfoStyle::normal, false},
        {{{"style", 7}}, DXImageFolderImageInfoStyle::normal, false},
        {{{"style", 3}}, DXImageFolderImageInfoStyle::festivalCard, false},
        {{{"style", 2}}, DXImageFolderImageInfoStyle::idCard, true},
        {{{"style", 4}}, DXImageFolderImageInfoStyle::singleCard, true},
        {{{"isCard", true}}, DXImageFolderImageInfoStyle::legacyCard, true},
        {{{"style", 0}, {"isCard", true}}, DXImageFolderImageInfoStyle::normal, false},
        {{{"style", "2"}, {"isCard", true}}, DXImageFolderImageInfoStyle::legacyCard, true},
    };
    for (const auto& c : cases) {
        DXImageFolderImageInfoObj info(c.dict);
        EXPECT_EQ(info.style(), c.style);
        EXPECT_EQ(info.isCard(), c.isCard);
    }
}

// Passing nullopt to an optional setter erases the key instead of storing a null. This matters to
// makeMark, which lists the keys that are present.
TEST(DXImageFolderImageInfoObj, KeysReadTheirDefaultsAndOptionalSettersRemoveKeys) {
    DXImageFolderImageInfoObj info;
    // Text that cannot be read as a point gives {0, 0} and does not fail.
    info.modifiedInfo["topLeft"] = "not a point";
    info.modifiedInfo["margin"] = "27.5";  // another type counts as absent
    EXPECT_EQ(info.topLeft(), (pf::Point{0, 0}));
    EXPECT_EQ(info.margin(), 27);
    EXPECT_EQ(info.cardSize(), (pf::Size{85.6, 53.98}));
    EXPECT_EQ(info.cardRadius(), 2.34);
    EXPECT_EQ(info.watermarkInfo(), "");
    EXPECT_FALSE(info.rotate());
    EXPECT_FALSE(info.straight());
    EXPECT_EQ(info.visionCode(), 0);

    info.setTopLeft({12.5, 40});
    // Points are kept as text in the form "{x, y}", and a whole number is written without
    // decimals.
    EXPECT_EQ(info.modifiedInfo["topLeft"], pf::Value("{12.5, 40}"));
    // Every key is filled first, so the absence checks below show that the nullopt calls removed
    // it.
    info.setBrushes("[]");
    info.setNotes("[]");
    info.setSignatures(pf::Dictionary{});
    info.setStamps("[]");
    info.setRotate(90);
    info.setBrightness(0.5);
    info.setContrast(1.2);
    info.setBrushes(std::nullopt);
    info.setNotes(std::nullopt);
    info.setSignatures(std::nullopt);
    info.setStamps(std::nullopt);
    info.setRotate(std::nullopt);
    info.setBrightness(std::nullopt);
    info.setContrast(std::nullopt);
    for (const char* key : {"brushes", "notes", "signatures", "stamps", "rotate", "brightness", "contrast"})
        EXPECT_FALSE(info.modifiedInfo.count(key)) << key;
    // Empty text is a stored value here, unlike nullopt above. The getter returns "" in both
    // cases, so only the key's presence tells them apart.
    info.setWatermarkInfo("");
    ASSERT_TRUE(info.modifiedInfo.count("watermark"));
    EXPECT_EQ(info.modifiedInfo["watermark"], pf::Value(""));
    info.setCardSize({10, 20});
    EXPECT_EQ(info.cardSize(), (pf::Size{10, 20}));
    // Missing and unreadable differ for the card size: without the key it is 85.6 by 53.98, but
    // text that cannot be parsed gives 0 by 0.
    info.modifiedInfo["cardSize"] = "garbage";
    EXPECT_EQ(info.cardSize(), (pf::Size{0, 0}));
}

// A copy gets its own modifiedInfo, while both objects point to one extra info. The flag set
// through the copy therefore shows in the original, but the copy's filter 5 leaves the original at
// 2.
TEST(DXImageFolderImageInfoObj, CopySharesExtraInfoButNotTheDictionary) {
    DXImageFolderImageInfoObj info(pf::Dictionary{{"filterType", "2"}});
    auto copy = info.copy();
    copy->setIsExtraInfo(true);
    copy->setFilterType(5);
    EXPECT_TRUE(info.isExtraInfo());
    EXPECT_EQ(info.filterType(), 2);
    EXPECT_EQ(copy->filterType(), 5);
}

// The replacement happens in place: after three calls there are two entries, and "A" is still
// first but now holds the second outline's corners.
TEST(DXImageFolderImageInfoObj, AppendWithExtraReplacesAnOutlineOfTheSameName) {
    DXImageFolderImageInfoObj info;
    Quadrilateral first({0, 0}, {1, 0}, {1, 1}, {0, 1});
    Quadrilateral second({5, 5}, {6, 5}, {6, 6}, {5, 6});
    info.appendWithExtra(first, "A");
    info.appendWithExtra(second, "A");
    info.appendWithExtra(first, "B");
    ASSERT_EQ(info.extraInfo->extraQuadrilaterals.size(), 2u);
    EXPECT_EQ(info.extraInfo->extraQuadrilaterals[0].first, "A");
    EXPECT_EQ(info.extraInfo->extraQuadrilaterals[0].second.topLeft, (pf::Point{5, 5}));
}

// The corners go clockwise from the top left, so bottomRight comes before bottomLeft both in the
// constructor and in description().
TEST(DXImageFolderImageInfoObj, QuadrilateralWritesTheFourCornerKeys) {
    DXImageFolderImageInfoObj info(Quadrilateral({1, 2}, {3, 4}, {5, 6}, {7, 8}));
    EXPECT_EQ(info.topLeft(), (pf::Point{1, 2}));
    EXPECT_EQ(info.topRight(), (pf::Point{3, 4}));
    EXPECT_EQ(info.bottomRight(), (pf::Point{5, 6}));
    EXPECT_EQ(info.bottomLeft(), (pf::Point{7, 8}));
    EXPECT_EQ(info.description(), "topLeft: {1, 2}, topRight: {3, 4}, bottomRight: {5, 6}, bottomLeft: {7, 8}");
}

TEST(DXImageFolderImageInfoObj, MarkListsPresentKeysSortedWithScaledReals) {
    struct Case {
        pf::Dictionary dict;
        std::vector<std::string> keys;
        std::string mark;
    };
    const Case cases[] = {
        {{{"filterType", "2"}, {"rotate", 90}}, {"rotate", "filterType"}, "filterType:2;rotate:90;"},
        {{}, {}, ""},
        {{{"margin", 27.25}}, {"margin"}, "margin:272500;"},
        {{{"brightness", 0.5}, {"contrast", -0.12345}}, {}, "brightness:5000;contrast:-1234;"},
        {{{"straight", true}, {"topLeft", "{1, 2}"}}, {"straight", "topLeft", "missing"}, "straight:1;topLeft:{1, 2};"},
    };
    for (const auto& c : cases) EXPECT_EQ(DXImageFolderImageInfoObj(c.dict).makeMark(c.keys), c.mark);

    // Containers give equal text for equal values and differ otherwise.
    DXImageFolderImageInfoObj a(pf::Dictionary{{"signatures", pf::Dictionary{{"x", "1"}}}});
    DXImageFolderImageInfoObj b(pf::Dictionary{{"signatures", pf::Dictionary{{"x", "1"}}}});
    DXImageFolderImageInfoObj c(pf::Dictionary{{"signatures", pf::Dictionary{{"x", "2"}}}});
    // Without an argument the mark covers nested dictionaries too, so a change deep inside
    // "signatures" still gives a different mark.
    EXPECT_EQ(a.makeMark(), b.makeMark());
    EXPECT_NE(a.makeMark(), c.makeMark());
}

// The position in this table is the filter number, 0 to 8, the same range that filterType() keeps.
// Reordering the names would give stored numbers another name. A number outside the range gives
// empty text.
TEST(DXFilterTypeName, NamesEachFilterAndNothingElse) {
    const char* expected[] = {"gray", "origin", "contrast", "BW", "Gray+", "Magic", "rgfliter", "shadowless", "wrinkleless"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(filterTypeName(i), expected[i]);
    EXPECT_EQ(filterTypeName(9), "");
    EXPECT_EQ(filterTypeName(-1), "");
}

}  // namespace
