/*
 * Acts on one window through a chain of finding, laying out, touching and running the loop.
 * Searches lay the tree out first, then walk it and filter by visibility; gestures also lay out
 * first, send touches to the window and let the main run loop advance between them. The window is
 * looked up again on each call, so a change of key window is followed when none was given. Touch
 * identifiers come from one rising counter, which keeps separate gestures distinct.
 */
#include "Platform/UI/UITestDriver.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Render.h"
#include "Platform/UI/TextField.h"

#include <cmath>

namespace pf {
namespace {
constexpr double kTouchStep = 0.02;  // clock advance between touch events

// Climbs from the view to the root, so one hidden or nearly transparent ancestor hides everything
// beneath it. A chain that ends without meeting the root belongs to another tree and counts as off
// screen.
bool onScreen(const View& v, const View* root) {
    for (const View* cur = &v; cur; cur = cur->superview()) {
        if (cur->isHidden() || cur->alpha() <= 0.01) return false;
        if (cur == root) return true;
    }
    return false;
}

// Visits a parent before its children and siblings back to front. The copied list keeps the loop
// valid, and the children alive, if the callback changes the tree.
void walk(View& v, const std::function<void(View&)>& f) {
    f(v);
    for (auto& s : std::vector<ViewPtr>(v.subviews())) walk(*s, f);
}
}  // namespace

WindowPtr UITestDriver::window() const { return window_ ? window_ : Application::shared().keyWindow(); }

void UITestDriver::layout() const {
    if (auto w = window()) w->layoutTree();
}

std::string UITestDriver::shownText(const View& v) {
    if (auto* l = dynamic_cast<const Label*>(&v)) return l->text();
    if (auto* b = dynamic_cast<const Button*>(&v)) return b->currentTitle().value_or("");
    if (auto* f = dynamic_cast<const TextField*>(&v)) return f->text().empty() ? f->placeholder() : f->text();
    if (auto* t = dynamic_cast<const TextView*>(&v)) return t->text();
    return {};
}

// The results are plain pointers owned by the tree, so use them before anything can remove those
// views. Without a window the result is empty.
std::vector<View*> UITestDriver::findAll(const std::function<bool(View&)>& match) const {
    std::vector<View*> out;
    auto w = window();
    if (!w) return out;
    layout();
    walk(*w, [&](View& v) {
        if (onScreen(v, w.get()) && match(v)) out.push_back(&v);
    });
    return out;
}

View* UITestDriver::findByIdentifier(const std::string& id) const {
    auto all = findAll([&](View& v) { return v.accessibilityIdentifier() == id; });
    // The last match in tree order wins: a descendant beats its ancestor, and a later sibling,
    // drawn further forward, beats an earlier one.
    return all.empty() ? nullptr : all.back();
}

View* UITestDriver::findByLabel(const std::string& label) const {
    auto all = findAll([&](View& v) {
        // A view with an accessibility label of its own is judged by that alone; its shown text is
        // not tried as a second chance.
        if (!v.accessibilityLabel().empty()) return v.accessibilityLabel() == label;
        if (dynamic_cast<Button*>(&v) || dynamic_cast<Label*>(&v)) return shownText(v) == label;
        return false;
    });
    return all.empty() ? nullptr : all.back();
}

View* UITestDriver::findByText(const std::string& text) const {
    // A label inside a button stands for the button.
    auto all = findAll([&](View& v) {
        if (dynamic_cast<Label*>(&v) && dynamic_cast<Button*>(v.superview())) return false;
        return shownText(v) == text;
    });
    return all.empty() ? nullptr : all.back();
}

std::vector<std::string> UITestDriver::visibleTexts() const {
    std::vector<std::string> out;
    for (View* v : findAll([](View& v) { return dynamic_cast<Label*>(&v) || dynamic_cast<TextField*>(&v) || dynamic_cast<TextView*>(&v); })) {
        std::string t = shownText(*v);
        if (!t.empty()) out.push_back(t);
    }
    return out;
}

Point UITestDriver::centerOf(View* v) const {
    Rect b = v->bounds();
    // A null target means the root's coordinates, which are the window coordinates that touches
    // use.
    return v->convertPointTo({b.midX(), b.midY()}, nullptr);
}

void UITestDriver::tap(Point p) {
    auto w = window();
    if (!w) return;
    layout();
    // Both phases carry the same identifier, which ties the end to its beginning. The clock moves
    // between them so that the touch has a length in time.
    int id = nextTouch_++;
    w->sendTouches(TouchPhase::Began, {{id, p}});
    RunLoop::main().runFor(kTouchStep);
    w->sendTouches(TouchPhase::Ended, {{id, p}});
    RunLoop::main().runUntilIdle();
}

bool UITestDriver::tap(View* v) {
    if (!v || !window()) return false;
    layout();
    tap(centerOf(v));
    return true;
}

void UITestDriver::doubleTap(Point p) {
    tap(p);
    RunLoop::main().runFor(kTouchStep);
    tap(p);
}

bool UITestDriver::longPress(View* v, double seconds) {
    auto w = window();
    if (!v || !w) return false;
    layout();
    Point p = centerOf(v);
    int id = nextTouch_++;
    w->sendTouches(TouchPhase::Began, {{id, p}});
    RunLoop::main().runFor(seconds);
    w->sendTouches(TouchPhase::Ended, {{id, p}});
    RunLoop::main().runUntilIdle();
    return true;
}

void UITestDriver::drag(Point from, Point to, int steps, double duration) {
    auto w = window();
    if (!w) return;
    layout();
    // At least one step keeps the divisions below valid. With 10 steps over 0.3 s from x = 0 to x
    // = 100, a move comes each 0.03 s, at 10, 20 and so on to 100.
    steps = std::max(1, steps);
    int id = nextTouch_++;
    w->sendTouches(TouchPhase::Began, {{id, from}});
    for (int i = 1; i <= steps; ++i) {
        RunLoop::main().runFor(duration / steps);
        double t = double(i) / steps;
        w->sendTouches(TouchPhase::Moved, {{id, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}}});
    }
    w->sendTouches(TouchPhase::Ended, {{id, to}});
    RunLoop::main().runUntilIdle();
}

void UITestDriver::pinch(Point c, double d0, double d1, int steps) {
    auto w = window();
    if (!w) return;
    layout();
    int a = nextTouch_++, b = nextTouch_++;
    // Places two fingers level with the centre, half the distance to each side: a distance of 100
    // around x = 200 gives 150 and 250.
    auto at = [&](double d) {
        return std::vector<std::pair<int, Point>>{{a, {c.x - d / 2, c.y}}, {b, {c.x + d / 2, c.y}}};
    };
    w->sendTouches(TouchPhase::Began, at(d0));
    for (int i = 1; i <= steps; ++i) {
        RunLoop::main().runFor(kTouchStep);
        w->sendTouches(TouchPhase::Moved, at(d0 + (d1 - d0) * i / steps));
    }
    w->sendTouches(TouchPhase::Ended, at(d1));
    RunLoop::main().runUntilIdle();
}

// Focus comes from a real tap, so an input that is covered, disabled or otherwise refuses focus
// yields false and receives no text.
bool UITestDriver::typeText(View* input, const std::string& text) {
    if (!input) return false;
    tap(input);
    if (auto* f = dynamic_cast<TextField*>(input)) {
        if (!f->isFirstResponder()) return false;
        f->insertText(text);
        return true;
    }
    if (auto* t = dynamic_cast<TextView*>(input)) {
        if (!t->isFirstResponder()) return false;
        t->insertText(text);
        return true;
    }
    return false;
}

void UITestDriver::swipeBack(bool complete) {
    auto w = window();
    if (!w) return;
    double width = w->bounds().width();
    double y = w->bounds().midY();
    // On a window 400 wide the finger starts at x = 5 and ends at 320 for a completed swipe, or at
    // 80 for an abandoned one.
    drag({5, y}, {complete ? width * 0.8 : width * 0.2, y}, 10, 0.3);
}

AlertController* UITestDriver::topAlert() const {
    auto w = window();
    if (!w) return nullptr;
    return dynamic_cast<AlertController*>(w->topPresentedViewController());
}

bool UITestDriver::tapAlertAction(const std::string& title) {
    AlertController* a = topAlert();
    return a && a->tapAction(title);
}

ViewController* UITestDriver::topViewController() const {
    auto w = window();
    return w ? w->topPresentedViewController() : nullptr;
}

void UITestDriver::run(double seconds) {
    RunLoop::main().runFor(seconds);
    layout();
}

void UITestDriver::settle() {
    RunLoop::main().runUntilIdle();
    layout();
}

ImagePtr UITestDriver::screenshot() const {
    auto w = window();
    if (!w) return nullptr;
    layout();
    return snapshotView(*w);
}

bool UITestDriver::saveScreenshot(const std::filesystem::path& path) const {
    auto img = screenshot();
    return img && img->writePNG(path);
}

}  // namespace pf
