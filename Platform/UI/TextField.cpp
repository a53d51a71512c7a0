/*
 * Implements typing, focus and drawing for the two inputs. Focus goes through the input's own
 * methods, which consult the delegate, and then through the keyboard functions, which update the
 * window's first responder and post notifications. Typing funnels into replace, which asks the
 * delegate, edits the text and then announces the change. Text is stored as UTF-8 while ranges
 * count UTF-16 units, so each edit converts its offsets. An input must be owned by a shared_ptr,
 * since replace uses shared_from_this.
 */
#include "Platform/UI/TextField.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Window.h"

#include <cmath>

namespace pf {
namespace keyboard {
namespace {
// One flag for all windows, since they share a single keyboard.
bool gVisible = false;

// The frame sent is computed from gVisible, so callers must change the flag before posting;
// otherwise listeners would get the frame the keyboard is leaving.
void post(const char* name) {
    Dictionary info;
    info[kKeyboardFrameEndUserInfoKey] = toString(frame());
    info[kKeyboardAnimationDurationUserInfoKey] = 0.25;
    NotificationCenter::defaultCenter().post(name, nullptr, info);
}
}  // namespace

Rect frame() {
    Rect s = Screen::main().bounds();
    // On a screen 800 high the visible keyboard starts at 800 - 336 = 464. Hidden, it keeps its
    // size but starts at 800, just below the edge.
    return gVisible ? Rect{0, s.height() - kKeyboardHeight, s.width(), kKeyboardHeight}
                    : Rect{0, s.height(), s.width(), kKeyboardHeight};
}

bool isVisible() { return gVisible; }

bool becomeFirstResponder(View& input) {
    Window* w = input.window();
    // Focus is stored in the window, so a view outside one cannot take it.
    if (!w) return false;
    View* old = w->firstResponder();
    if (old == &input) return true;
    if (old) {
        // The old input ends editing; the keyboard stays.
        if (auto* f = dynamic_cast<TextField*>(old)) f->resignFirstResponder();
        else if (auto* t = dynamic_cast<TextView*>(old)) t->resignFirstResponder();
    }
    w->setFirstResponder(&input);
    if (!gVisible) {
        gVisible = true;
        post(kKeyboardWillShowNotification);
        post(kKeyboardDidShowNotification);
    }
    return true;
}

void resignFirstResponder(View& input) {
    Window* w = input.window();
    // Focus is cleared only if this input holds it, so a late call cannot take it from another
    // view.
    if (w && w->firstResponder() == &input) w->setFirstResponder(nullptr);
    // The keyboard goes down only when no window has a first responder left; an input being edited
    // in another window keeps it up.
    bool anyLeft = false;
    for (auto& win : Application::shared().windows())
        if (win->firstResponder()) anyLeft = true;
    if (gVisible && !anyLeft) {
        gVisible = false;
        post(kKeyboardWillHideNotification);
        post(kKeyboardDidHideNotification);
    }
}
}  // namespace keyboard

namespace {

// Replaces a UTF-16 range of UTF-8 text.
std::string replaced(const std::string& text, TextRange range, const std::string& s) {
    // Both ends are converted against the unchanged text. In "éa" the é is one UTF-16 unit but two
    // bytes, so the range {1, 1} covers bytes 2 to 3.
    std::size_t a = utf8OffsetOfUtf16(text, range.location), b = utf8OffsetOfUtf16(text, range.location + range.length);
    return text.substr(0, a) + s + text.substr(b);
}

// The range of the last character (a surrogate pair counts two units).
TextRange lastCharacter(const std::string& text) {
    std::size_t len = utf16Length(text);
    if (len == 0) return {0, 0};
    std::size_t start = len - 1;
    // Equal byte offsets mean that start fell inside a surrogate pair, so it steps back one more
    // unit. For "a" plus an emoji outside the basic plane, the length is 3, start goes from 2 to 1
    // and the range is {1, 2}. A combining accent is a character of its own here, so deleting
    // removes just the accent.
    if (utf8OffsetOfUtf16(text, start) == utf8OffsetOfUtf16(text, len)) start = len - 2;
    return {start, len - start};
}

}  // namespace

// --- TextField

TextField::TextField(Rect frame) : Control(frame) {}

void TextField::setAttributedText(std::optional<AttributedString> t) {
    attributed_ = std::move(t);
    // text_ mirrors the plain characters, so passing nullopt also empties the field. No delegate
    // call or event follows.
    text_ = attributed_ ? attributed_->string() : std::string();
}

void TextField::setAttributedPlaceholder(std::optional<AttributedString> p) {
    attributedPlaceholder_ = std::move(p);
    placeholder_ = attributedPlaceholder_ ? attributedPlaceholder_->string() : std::string();
}

bool TextField::isFirstResponder() const { return window() && window()->firstResponder() == this; }

bool TextField::becomeFirstResponder() {
    // Already editing counts as success and does not announce a second beginning.
    if (isFirstResponder()) return true;
    if (!isEnabled() || !window()) return false;
    // The delegate is asked before focus moves, so a refusal leaves the current input undisturbed.
    if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!keyboard::becomeFirstResponder(*this)) return false;
    // Locked again because the calls above run outside code that may have replaced or released the
    // delegate.
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder() {
    // Having nothing to end counts as success; false is kept for a delegate's refusal.
    if (!isFirstResponder()) return true;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldEndEditing(*this)) return false;
    // Focus is given up before the delegate and the actions hear of it, so they find the field no
    // longer editing.
    keyboard::resignFirstResponder(*this);
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    return true;
}

// The common path for typing, deleting and clearing. A refusal leaves the text untouched and sends
// nothing; setText does not come through here.
bool TextField::replace(TextRange range, const std::string& s) {
    if (auto d = delegate_.lock(); d && !d->textFieldShouldChangeCharacters(*this, range, s)) return false;
    text_ = replaced(text_, range, s);
    // Drawing prefers the attributed string, so keeping it would leave the old text on screen.
    attributed_.reset();
    sendActionsForControlEvents(ControlEventEditingChanged);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, shared_from_this());
    return true;
}

void TextField::insertText(const std::string& s) {
    // Typing into an idle field first tries to start editing, and the text is dropped if that is
    // refused.
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    std::size_t len = utf16Length(text_);
    replace({len, 0}, s);
}

void TextField::deleteBackward() {
    if (!isFirstResponder() || text_.empty()) return;
    replace(lastCharacter(text_), "");
}

void TextField::pressReturn() {
    if (!isFirstResponder()) return;
    auto d = delegate_.lock();
    if (d) d->textFieldShouldReturn(*this);
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

void TextField::clear() {
    // Clearing can be refused twice: here, and again in replace, which asks about the whole range.
    // The field need not be editing.
    if (auto d = delegate_.lock(); d && !d->textFieldShouldClear(*this)) return;
    replace({0, utf16Length(text_)}, "");
}

// No natural width, just a height: a line height of 20.3 rounds up to 21 and gives 25.
Size TextField::intrinsicContentSize(double) const { return {kNoIntrinsicMetric, std::ceil(font_.lineHeight()) + 4}; }

void TextField::draw(GraphicsContext& ctx, const Rect&) const {
    TextStyle style;
    style.font = font_;
    style.alignment = alignment_;
    style.rightToLeft = effectiveLayoutDirection() == LayoutDirection::RightToLeft;
    Rect r = bounds().insetBy(4, 0);
    if (text_.empty()) {
        style.color = Color(0.24, 0.24, 0.26, 0.3);
        drawText(ctx, attributedPlaceholder_ ? *attributedPlaceholder_ : AttributedString(placeholder_), style, r);
        return;
    }
    style.color = textColor_;
    if (secure_) {
        std::string dots;
        // One bullet per UTF-16 unit. The bullets are a fresh plain string, so neither the
        // characters nor their attributes reach drawText.
        for (std::size_t i = 0; i < utf16Length(text_); ++i) dots += "\u2022";
        drawText(ctx, AttributedString(dots), style, r);
    } else {
        drawText(ctx, attributed_ ? *attributed_ : AttributedString(text_), style, r);
    }
}

void TextField::touchesEnded(const std::vector<Touch>& touches) {
    Control::touchesEnded(touches);
    // A disabled field is turned away inside becomeFirstResponder, so a tap on it does not start
    // editing.
    becomeFirstResponder();
}

// --- TextView

TextView::TextView(Rect frame) : View(frame) {}

void TextView::setAttributedText(std::optional<AttributedString> t) {
    attributed_ = std::move(t);
    text_ = attributed_ ? attributed_->string() : std::string();
}

bool TextView::isFirstResponder() const { return window() && window()->firstResponder() == this; }

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!editable_ || !window()) return false;
    if (auto d = delegate_.lock(); d && !d->textViewShouldBeginEditing(*this)) return false;
    if (!keyboard::becomeFirstResponder(*this)) return false;
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
    return true;
}

// Unlike the text field, the delegate has no say in ending, so this returns true on each path.
bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    keyboard::resignFirstResponder(*this);
    if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
    return true;
}

// Same order as in the text field, but a text view is not a control: the delegate's
// textViewDidChange stands where the control event would be.
bool TextView::replace(TextRange range, const std::string& s) {
    if (auto d = delegate_.lock(); d && !d->textViewShouldChangeText(*this, range, s)) return false;
    text_ = replaced(text_, range, s);
    attributed_.reset();
    if (auto d = delegate_.lock()) d->textViewDidChange(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, shared_from_this());
    return true;
}

void TextView::insertText(const std::string& s) {
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    replace({utf16Length(text_), 0}, s);
}

void TextView::deleteBackward() {
    if (!isFirstResponder() || text_.empty()) return;
    replace(lastCharacter(text_), "");
}

void TextView::draw(GraphicsContext& ctx, const Rect&) const {
    if (text_.empty()) return;
    TextStyle style;
    style.font = font_;
    style.color = textColor_;
    style.alignment = alignment_;
    style.numberOfLines = 0;
    style.lineBreakMode = LineBreakMode::WordWrap;
    style.rightToLeft = effectiveLayoutDirection() == LayoutDirection::RightToLeft;
    Rect inner = bounds().insetBy(5, 8);
    // Measured at the width it is drawn with, so both wrap alike: a view 200 wide gives 190.
    TextMetrics m = measureText(attributed_ ? *attributed_ : AttributedString(text_), style, inner.width());
    // Text views start at the top.
    drawText(ctx, attributed_ ? *attributed_ : AttributedString(text_), style, {inner.minX(), inner.minY(), inner.width(), m.size.height});
}

void TextView::touchesEnded(const std::vector<Touch>& touches) {
    // A read-only view does not take focus when tapped.
    if (editable_) becomeFirstResponder();
}

}  // namespace pf
