/*
 * Sets replacement tables and compares what the toolkit's public font calls return with what its
 * own… calls make without the table. The system family is expected to be Noto Sans, so keys are
 * written as "NotoSans-" plus a weight. Fontconfig is asked separately whether the named
 * replacement face is installed, which lets that test hold on machines with and without it.
 */
#include "Cellarbase/Sources/DevKit/FontReplace/UIFontReplace.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <strings.h>

namespace {

// The family fontconfig picks for a requested name: the face itself when it
// is installed, else its fallback.
std::string fontconfigFamily(const std::string& name) {
    // Stays empty if the name cannot be parsed, nothing matches or the match has no family.
    std::string family;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!pattern) return family;
    // Both substitutions must be applied to the pattern before FcFontMatch(), which relies on them
    // for a correct result.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* value = nullptr;
        // The string belongs to the match, so it is copied into family before the match is
        // destroyed.
        if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
            family = reinterpret_cast<const char*>(value);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

class UIFontReplaceTest : public ::testing::Test {
protected:
    // Table and hook are shared by the whole process; without this a table would carry over into
    // the next test.
    void TearDown() override { UIFontReplace::resetForTesting(); }
    static std::string sys(const std::string& suffix) { return UIFontReplace::systemFontName() + suffix; }
};

TEST_F(UIFontReplaceTest, NamesFollowFamilyAndWeight) {
    EXPECT_EQ(UIFontReplace::systemFontName(), "NotoSans");
    EXPECT_EQ(UIFontReplace::fontName(pf::Font::ownSystemFont(12, pf::FontWeight::Bold)), "NotoSans-Bold");
    EXPECT_EQ(UIFontReplace::fontName(UIFontReplace::_df_italic(pf::Font::ownSystemFont(12))), "NotoSans-Italic");
}

TEST_F(UIFontReplaceTest, NamedFontsAreSwappedForInstalledReplacements) {
    UIFontReplace::replacingFonts(std::map<std::string, std::string>{{"Brand-Regular", "DejaVu Serif"}});
    pf::Font f = pf::Font::named("Brand-Regular", 17);
    // The installed face under fontconfig's spelling; a machine without it
    // keeps the toolkit's own font for the name.
    const std::string installed = fontconfigFamily("DejaVu Serif");
    // An empty name means the query itself failed, which says nothing about the face, so the test
    // stops here.
    ASSERT_FALSE(installed.empty());
    // Fontconfig matches families without regard to case, so a difference in case must not count
    // as a missing face.
    const bool present = strcasecmp(installed.c_str(), "DejaVu Serif") == 0;
    EXPECT_EQ(f.family, present ? installed : pf::Font::ownNamed("Brand-Regular", 17).family);
    EXPECT_EQ(f.pointSize, 17);
    // Names outside the table behave exactly as the toolkit's own.
    EXPECT_EQ(pf::Font::named("DejaVu Sans Mono", 11), pf::Font::ownNamed("DejaVu Sans Mono", 11));
    EXPECT_EQ(pf::Font::named("Unknown Face", 11), pf::Font::ownNamed("Unknown Face", 11));
}

TEST_F(UIFontReplaceTest, SystemFontReplacementsTakeTheWeightOfTheirSuffix) {
    struct Case {
        std::string suffix;
        pf::FontWeight weight;
        bool italic;
    } cases[] = {
        {"-Semibold", pf::FontWeight::Semibold, false}, {"-BoldItalic", pf::FontWeight::Bold, true},
        {"-Regular", pf::FontWeight::Regular, false},   {"-Wide", pf::FontWeight::Regular, false},
        {"-ThinItalic", pf::FontWeight::Light, true},   {"-UltraLight", pf::FontWeight::Light, false},
    };
    for (const auto& c : cases) {
        // systemFont() below yields a regular font, hence the "NotoSans-Regular" key. Each pass
        // replaces the whole table, so earlier cases leave nothing behind. "-Wide" is no known
        // suffix and falls to Regular, while "-ThinItalic" gives Light plus italic.
        UIFontReplace::replacingFonts(std::map<std::string, std::string>{{"NotoSans-Regular", sys(c.suffix)}});
        pf::Font f = pf::Font::systemFont(15);
        EXPECT_EQ(f.family, pf::Font::ownSystemFont(15).family) << c.suffix;
        EXPECT_EQ(f.weight, c.weight) << c.suffix;
        EXPECT_EQ(f.italic, c.italic) << c.suffix;
        EXPECT_EQ(f.pointSize, 15);
    }
}

TEST_F(UIFontReplaceTest, MissingReplacementsKeepTheFontAskedFor) {
    // The replacement lacks the "NotoSans-" prefix, so it is sought as an installed face; when
    // none is found, the font first made is returned.
    UIFontReplace::replacingFonts(std::map<std::string, std::string>{{"NotoSans-Bold", "Missing Face-Bold"}});
    EXPECT_EQ(pf::Font::boldSystemFont(12), pf::Font::ownSystemFont(12, pf::FontWeight::Bold));
}

TEST_F(UIFontReplaceTest, ASecondCallOnlyReplacesTheTable) {
    UIFontReplace::replacingFonts(std::map<std::string, std::string>{{"NotoSans-Regular", sys("-Bold")}});
    UIFontReplace::replacingFonts(std::map<std::string, std::string>{{"NotoSans-Regular", sys("-Light")}});
    EXPECT_EQ(pf::Font::systemFont(10).weight, pf::FontWeight::Light);
    // The hook stays installed here, so this also checks that an empty table changes nothing.
    UIFontReplace::replacingFonts(std::nullopt);
    EXPECT_EQ(pf::Font::systemFont(10), pf::Font::ownSystemFont(10));
}

}  // namespace
