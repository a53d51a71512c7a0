/*
 * Feeds the view maker a hand-built field and a list of version texts, and checks both the
 * refusals and the state of the view that comes back.
 */
#include "Cellarbase/Sources/DevKit/Shield/AppScreenSheild.h"

#include <gtest/gtest.h>

namespace {

// A field built like the platform's secure field: a drawing view holding
// the text's content.
struct SecureLikeField : pf::TextField {
    // The canvas starts disabled, white and with two children, the opposite of what the maker must
    // leave, so the later checks prove a change.
    SecureLikeField() {
        auto canvas = pf::makeView();
        canvas->setUserInteractionEnabled(false);
        canvas->setBackgroundColor(pf::Color::white());
        canvas->addSubview(pf::makeView());
        canvas->addSubview(pf::makeView());
        addSubview(canvas);
    }
};

std::shared_ptr<pf::TextField> secureLike() { return pf::makeView<SecureLikeField>(); }

TEST(AppScreenSheildTest, TheEmptiedDrawingViewIsAnsweredOutsideTheBrokenVersions) {
    // Both edges of the refused range are covered: 15.1.1 is read as 15 and 1, below 15.2.
    struct Case {
        const char* version;
        bool answers;
    } cases[] = {{"14.8", true}, {"15.0", false}, {"15.1.1", false}, {"15.2", true}, {"17.0", true}};
    for (const auto& c : cases) {
        auto view = AppScreenSheild::makeSecureView(secureLike, c.version);
        EXPECT_EQ(view != nullptr, c.answers) << c.version;
        if (!view) continue;
        EXPECT_TRUE(view->subviews().empty());
        EXPECT_TRUE(view->isUserInteractionEnabled());
        ASSERT_TRUE(view->backgroundColor().has_value());
        EXPECT_EQ(*view->backgroundColor(), pf::Color::clear());
        EXPECT_EQ(view->superview(), nullptr);
    }
}

TEST(AppScreenSheildTest, AFieldWithoutADrawingViewGivesNone) {
    // 16.0 passes the version check, so the missing subview alone causes the empty answer.
    EXPECT_EQ(AppScreenSheild::makeSecureView([] { return pf::makeView<pf::TextField>(); }, "16.0"), nullptr);
    EXPECT_EQ(AppScreenSheild::makeSecureView(), nullptr);  // the toolkit's field has no drawing view
}

}  // namespace
