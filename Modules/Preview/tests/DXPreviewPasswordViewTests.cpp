// The PIN panel: its modes, limits, wrong entries, reuse and hand-over
// between callers.

#include "Modules/Preview/Password/DXPreviewPasswordView.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <optional>
#include <vector>

namespace {

// Shared scaffolding: panels are hosted in the fixture's window, and what they report is collected
// in `reports` in order of arrival, so a test can check both the outcome and how often it came.
class PinTest : public fwtest::UITest {
protected:
    struct Report {
        DXPasswordViewBackType type;
        std::string text;
    };
    std::shared_ptr<DXPreviewPasswordView> panel(int limit = 4) {
        return DXPreviewPasswordView::createPasswordViewIn(window, limit);
    }
    // The returned block captures the fixture, so a report that comes late, after a fade or a
    // shake, still lands in the running test's list.
    DXPreviewPasswordView::CompleteBlock recorder() {
        return [this](DXPasswordViewBackType t, const std::string& s) { reports.push_back({t, s}); };
    }
    // Feeds one character per insertText call, as a keyboard would, so the panel reacts after each
    // digit and not to a whole string.
    void type(DXPreviewPasswordView& p, const std::string& text) {
        for (char c : text) p.insertText(std::string(1, c));
    }
    std::vector<Report> reports;
};

}  // namespace

// A match in confirm mode hands back the typed PIN, while check mode answers done with an empty
// text. Both kinds of failure carry no text either.
TEST_F(PinTest, ConfirmAndCheckReportDoneOnlyForTheRightPin) {
    struct Case { DXPasswordViewType mode; const char* typed; DXPasswordViewBackType result; const char* text; };
    const Case cases[] = {
        {DXPasswordViewType::confirm, "1234", DXPasswordViewBackType::done, "1234"},
        {DXPasswordViewType::check, "1234", DXPasswordViewBackType::done, ""},
        {DXPasswordViewType::confirm, "1243", DXPasswordViewBackType::fail, ""},
        {DXPasswordViewType::check, "0000", DXPasswordViewBackType::fail, ""},
    };
    for (const auto& c : cases) {
        reports.clear();
        auto p = panel();
        p->showPasswordViewInView(window, c.mode, std::string("1234"), "Unlock Document", "Enter PIN to unlock", recorder());
        // Time has to pass for the panel to come up; only then does the test look at the first
        // responder and start typing.
        driver.run(0.5);
        EXPECT_TRUE(p->isFirstResponder());
        type(*p, c.typed);
        driver.run(1);
        ASSERT_EQ(reports.size(), 1u) << c.typed;
        EXPECT_EQ(reports[0].type, c.result);
        EXPECT_EQ(reports[0].text, c.text);
        // Done closes the panel; a wrong entry keeps it for another try.
        EXPECT_EQ(p->isHidden(), c.result == DXPasswordViewBackType::done);
        if (!p->isHidden()) {
            EXPECT_TRUE(p->editAble);
            // The failed panel is still up, so it is closed and its fade run out before the next
            // case. The cancel this produces is dropped by the clear at the top of the loop.
            p->closeAction();
            driver.run(1);
        }
    }
}

// Without a PIN to compare against, a full entry must fail and must not count as a match. The
// report is read without running the driver, so it has to arrive during the fourth keystroke.
TEST_F(PinTest, AnAbsentCheckStringNeverMatches) {
    auto p = panel();
    p->showPasswordViewInView(window, DXPasswordViewType::confirm, std::nullopt, "t", "s", recorder());
    driver.run(0.5);
    type(*p, "0000");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, DXPasswordViewBackType::fail);
}

// Walks the create mode through one failed round and one good one: 2580 then 2581 reports fail,
// 2580 then 2580 reports done. The first entry of a pair reports nothing, which is why the whole
// walk ends with two reports.
TEST_F(PinTest, CreateAsksTwiceAndAMismatchStartsOver) {
    auto p = panel();
    p->showPasswordViewInView(window, DXPasswordViewType::create, std::nullopt, "Lock Document", "Enter a PIN", recorder());
    driver.run(0.5);
    type(*p, "2580");
    EXPECT_EQ(p->currentType, DXPasswordViewType::confirm);
    driver.run(0.5);
    EXPECT_FALSE(p->confirmPinView->isHidden());
    EXPECT_FALSE(p->hasText()) << "the entry is cleared for the confirmation";
    type(*p, "2581");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, DXPasswordViewBackType::fail) << "reported at once, while the row shakes";
    driver.run(1);
    EXPECT_EQ(p->currentType, DXPasswordViewType::create);
    // After the mismatch the remembered entry is an empty string, not an absent one, and the panel
    // is back at its first step.
    EXPECT_EQ(p->checkString, std::optional<std::string>(""));
    type(*p, "2580");
    driver.run(0.5);
    type(*p, "2580");
    driver.run(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].type, DXPasswordViewBackType::done);
    EXPECT_EQ(reports[1].text, "2580");
    EXPECT_TRUE(p->isHidden());
}

// The limit is 12, yet the panel finishes at five characters, because the check function decides
// when the entry is complete.
TEST_F(PinTest, ExternalCheckCompletesAsSoonAsTheCheckAgrees) {
    auto p = panel(12);
    p->alwaysCheck = true;
    int asked = 0;
    // This overload takes the check function as its last argument, so the completion block is set
    // on the panel beforehand.
    p->completeBlock = recorder();
    p->showPasswordViewInView(window, DXPasswordViewType::externalCheck, "Unlock Document", "Enter PIN to unlock",
                              [&](bool, const std::string& t) { ++asked; return t == "abcde"; });
    driver.run(0.5);
    type(*p, "abcd");
    EXPECT_TRUE(reports.empty());
    type(*p, "e");
    driver.run(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, DXPasswordViewBackType::done);
    EXPECT_EQ(reports[0].text, "abcde");
    // Traced: "a", "ab" and "abc" ask nothing, "abcd" asks once and is refused, "abcde" asks and
    // agrees, and the confirming question makes three.
    EXPECT_EQ(asked, 3) << "from the fourth character on, and once more before done";
}

// Deleting from an empty entry must leave it empty. Two digits then stay short of the limit of
// six, so the dots can be followed without a report getting in the way.
TEST_F(PinTest, TypingPastTheLimitAndDeletingFromEmptyChangeNothing) {
    auto p = panel(6);
    p->showPasswordViewInView(window, DXPasswordViewType::confirm, std::string("999999"), "t", "s", recorder());
    driver.run(0.5);
    p->deleteBackward();
    EXPECT_FALSE(p->hasText());
    type(*p, "12");
    // Dots are indexed from zero: after "12" dots 0 and 1 are filled and dot 2 is not, and one
    // deletion empties dot 1 again.
    EXPECT_TRUE(p->buttons[1]->isSelected());
    EXPECT_FALSE(p->buttons[2]->isSelected());
    p->deleteBackward();
    EXPECT_FALSE(p->buttons[1]->isSelected());
    EXPECT_EQ(p->text, std::optional<std::string>("1"));
}

// The spacing is no plain division by the limit: 4 and 8 dots both give a product of 80, but 12
// dots get 2 and not 80 / 12.
TEST_F(PinTest, DotSpacingAndCountFollowTheLimit) {
    EXPECT_DOUBLE_EQ(DXPreviewPasswordView::dotSpacing(4), 20);
    EXPECT_DOUBLE_EQ(DXPreviewPasswordView::dotSpacing(8), 10);
    EXPECT_DOUBLE_EQ(DXPreviewPasswordView::dotSpacing(12), 2);
    auto p = panel(12);
    EXPECT_EQ(p->buttons.size(), 12u);
    // The count for twelve is read before this second request, since a window holds one panel and
    // may hand the same one out again.
    EXPECT_EQ(panel(4)->buttons.size(), 4u);
}

// Two requests on one window give the same object, found by its tag. Showing it in another view
// must then change its superview and not make a copy.
TEST_F(PinTest, AHostHoldsOnePanelAndShowingElsewhereMovesIt) {
    auto first = panel();
    auto second = panel();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->tag(), DXPreviewPasswordView::kViewTag);
    auto other = std::make_shared<pf::View>(pf::Rect{0, 0, 200, 300});
    window->addSubview(other);
    first->showPasswordViewInView(other, DXPasswordViewType::check, std::string("1"), "t", "s", recorder());
    EXPECT_EQ(first->superview(), other.get());
}

// Each caller must hear an end to its own request. The takeover reports cancel to the first block,
// and the digits typed afterwards reach the second block alone, so the order list holds exactly
// two entries.
TEST_F(PinTest, ANewCallerTakingThePanelCancelsTheEarlierOneFirst) {
    auto p = panel();
    std::vector<std::string> order;
    p->showPasswordViewInView(window, DXPasswordViewType::confirm, std::string("1111"), "t", "s",
                              [&](DXPasswordViewBackType t, const std::string&) {
                                  order.push_back(t == DXPasswordViewBackType::cancel ? "first cancel" : "first other");
                              });
    driver.run(0.5);
    p->showPasswordViewInView(window, DXPasswordViewType::confirm, std::string("2222"), "t", "s",
                              [&](DXPasswordViewBackType t, const std::string&) {
                                  order.push_back(t == DXPasswordViewBackType::done ? "second done" : "second other");
                              });
    driver.run(0.5);
    type(*p, "2222");
    driver.run(1);
    EXPECT_EQ(order, (std::vector<std::string>{"first cancel", "second done"}));
}

// Covers both ways out without a PIN, the close action and the loss of focus. The exact counts
// matter: one showing may give one cancel, even though closing also ends the typing.
TEST_F(PinTest, ClosingOrLosingFocusReportsCancelAfterTheFade) {
    auto p = panel();
    p->showPasswordViewInView(window, DXPasswordViewType::check, std::string("1"), "t", "s", recorder());
    driver.run(0.5);
    p->closeAction();
    EXPECT_TRUE(reports.empty()) << "after the fade-out";
    driver.run(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, DXPasswordViewBackType::cancel);
    EXPECT_TRUE(p->isHidden());
    p->showPasswordViewInView(window, DXPasswordViewType::check, std::string("1"), "t", "s", recorder());
    driver.run(0.5);
    p->resignFirstResponder();
    driver.run(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].type, DXPasswordViewBackType::cancel);
}

TEST_F(PinTest, TheCardMovesAboveTheKeyboardOnce) {
    auto p = panel();
    p->showPasswordViewInView(window, DXPasswordViewType::check, std::string("1"), "t", "s", recorder());
    driver.run(0.5);
    // Showing raised the keyboard, which already moved the card once.
    EXPECT_FALSE(p->contentView->transform().isIdentity());
    // Clearing the transform puts the card back at its laid-out place, so the frame read next is
    // free of the earlier shift and the next keyboard change moves it again.
    p->contentView->setTransform(pf::AffineTransform::identity());
    pf::Rect card = p->contentView->frame();
    pf::Rect keyboard{0, card.maxY() - 50, 390, 400};
    p->keyboardDidChangeFrame(keyboard);
    // The card is centred in the space above the keyboard. With a card 300 high at y 250 and a
    // keyboard top at 500, the shift is (500 - 300) / 2 - 250 = -150, which leaves 100 points
    // above and below the card.
    EXPECT_DOUBLE_EQ(p->contentView->transform().ty, (keyboard.minY() - card.height()) * 0.5 - card.minY());
    auto shifted = p->contentView->transform();
    p->keyboardDidChangeFrame({0, 100, 390, 744});
    EXPECT_EQ(p->contentView->transform(), shifted) << "later frame changes are ignored";
}
