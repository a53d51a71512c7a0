/*
 * Checks the order in which ViewEvent runs hooks and block, the cases where it answers nothing,
 * and what happens once an owner is gone. Click events are then driven by simulated taps on a real
 * button, and the underlined text is checked for length and attribute range.
 */
#include "Cellarbase/Sources/DevKit/Event/ViewEvent.h"
#include "Cellarbase/Sources/DevKit/UnderlineTitle/UnderlinedText.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/tests/UITestFixture.h"

using namespace pf;

namespace {
// The log lives outside the owner, so it can still be read after the owner is released.
struct Owner {
    std::vector<std::string>* log;
};
class EventTest : public fwtest::UITest {};
}  // namespace

TEST_F(EventTest, HooksAndBlockRunInOrderAndOwnersAreWeak) {
    std::vector<std::string> log;
    auto owner = std::make_shared<Owner>(Owner{&log});
    ViewEvent<int, std::string> e;
    EXPECT_EQ(e.trigger(1), std::nullopt);  // nothing bound: the caller's default
    e.addBefore(owner, [](Owner& o, int) { o.log->push_back("before 1"); });
    e.addBefore(owner, [](Owner& o, int) { o.log->push_back("before 2"); });
    e.bindBlock(owner, [](Owner& o, int i) { o.log->push_back("block"); return std::to_string(i); });
    e.addAfter(owner, [](Owner& o, int) { o.log->push_back("after 1"); });
    e.addAfter(owner, [](Owner& o, int) { o.log->push_back("after 2"); });
    // A null hook is dropped rather than stored, so the count below stays at two.
    e.addBefore(owner, nullptr);
    EXPECT_EQ(e.beforeList.size(), 2u);
    EXPECT_EQ(e.trigger(7), "7");
    EXPECT_EQ(log, (std::vector<std::string>{"before 1", "before 2", "block", "after 1", "after 2"}));

    // An optional block passes "nothing" through.
    e.bindOptionalBlock(owner, [](Owner&, int i) -> std::optional<std::string> { return i > 0 ? std::optional<std::string>("+") : std::nullopt; });
    EXPECT_EQ(e.trigger(-1), std::nullopt);
    e.bindBlock(owner, nullptr);
    EXPECT_EQ(e.trigger(1), std::nullopt);

    e.bindBlock(owner, [](Owner&, int) { return std::string("x"); });
    log.clear();
    // This was the last shared pointer, since the event holds weak ones. The block bound above
    // would answer "x", so an empty answer shows that it did not run.
    owner.reset();
    EXPECT_EQ(e.trigger(1), std::nullopt);
    EXPECT_TRUE(log.empty());
    e.removeAllBefore();
    EXPECT_TRUE(e.beforeList.empty());
}

TEST_F(EventTest, ClickEventFiresPerTapWhileItsHolderKeepsIt) {
    auto button = makeView<Button>(ButtonType::Custom, Rect{0, 100, 200, 50});
    root->view()->addSubview(button);
    auto owner = std::make_shared<int>(0);
    auto event = clickEvent(*button, ControlEventTouchUpInside);
    // The block takes no input, so the event calls it with the owner alone.
    event->bindBlock(owner, [](int& taps) { ++taps; return EventVoid{}; });
    // The centre of the button: x is 0 + 200 / 2 and y is 100 + 50 / 2.
    driver.tap({100, 125});
    driver.tap({100, 125});
    EXPECT_EQ(*owner, 2);
    EXPECT_TRUE(event->trigger().has_value());
    event.reset();  // the control does not keep it
    driver.tap({100, 125});
    // Two taps and the direct trigger() make three; the last tap adds nothing.
    EXPECT_EQ(*owner, 3);
}

TEST(UnderlinedText, CoversTheWholeTextInPlatformUnits) {
    EXPECT_TRUE(makeUnderlinedText(Color::red(), "").empty());
    // "e" + combining acute, and an emoji of two UTF-16 units.
    auto t = makeUnderlinedText(Color::red(), "Cafe\u0301 \U0001F600");
    // Four letters, one combining accent, one space and two units for the emoji make 8. Index 7
    // below is the emoji's second half.
    EXPECT_EQ(t.length(), 8u);
    TextRange r;
    auto at = t.attributesAt(7, &r);
    EXPECT_EQ(r, (TextRange{0, 8}));
    EXPECT_EQ(at.underlineStyle, UnderlineStyle::Single);
    EXPECT_EQ(at.foregroundColor, Color::red());
    EXPECT_FALSE(at.font.has_value());
}
