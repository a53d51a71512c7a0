/*
 * Declares the two text inputs, their delegates and the keyboard functions they share. Each input
 * keeps plain text, optionally with an attributed version of it, and drawing uses the attributed
 * one when present. Setters change content silently, whereas the typing methods ask the delegate
 * and announce the result. Start and end editing through the input's own methods: the keyboard
 * functions alone skip that input's permission checks and its begin and end callbacks.
 */
#pragma once
// Text input: a one-line text field (a control) and a multi-line text view.
//
// A tap makes the input the window's first responder: it sends editing
// events, and the keyboard notifications ("UIKeyboardWillShowNotification"
// and the rest, with "UIKeyboardFrameEndUserInfoKey" as "{{x, y}, {w, h}}"
// and "UIKeyboardAnimationDurationUserInfoKey") are posted when the keyboard
// comes or goes. insertText() and deleteBackward() stand for typing; the
// delegate may refuse each change.

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Control.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {

class TextField;
class TextView;

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
// Fixed height of the keyboard, shown or hidden; keyboard::frame() takes the width from the main
// screen.
inline constexpr double kKeyboardHeight = 336;

// Every method has a default, and the questions default to yes, so a delegate overrides just what
// it needs. The Should methods run before the state changes and the Did methods after it.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& f) { return true; }
    virtual void textFieldDidBeginEditing(TextField& f) {}
    // Answering false makes the field's resignFirstResponder return false and keep focus.
    virtual bool textFieldShouldEndEditing(TextField& f) { return true; }
    virtual void textFieldDidEndEditing(TextField& f) {}
    // range in UTF-16 units of the current text.
    virtual bool textFieldShouldChangeCharacters(TextField& f, TextRange range, const std::string& replacement) { return true; }
    virtual bool textFieldShouldReturn(TextField& f) { return true; }
    // A yes here is not final: the removal is then put to textFieldShouldChangeCharacters as a
    // replacement of the whole text by an empty string.
    virtual bool textFieldShouldClear(TextField& f) { return true; }
};

// Same pattern as the field's delegate, but without a question before editing ends.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView& v) { return true; }
    virtual void textViewDidBeginEditing(TextView& v) {}
    // The range counts UTF-16 units of the text before the change, not bytes. Answering false
    // drops the change.
    virtual bool textViewShouldChangeText(TextView& v, TextRange range, const std::string& replacement) { return true; }
    virtual void textViewDidChange(TextView& v) {}
    virtual void textViewDidEndEditing(TextView& v) {}
};

// First-responder changes and keyboard notifications shared by both inputs.
namespace keyboard {
// Ends editing in the window's previous input, if it is one of the two types here, then gives
// focus to this one. False means that the input is in no window.
bool becomeFirstResponder(View& input);
// Clears the window's focus if this input has it and hides the keyboard once no window has a first
// responder.
void resignFirstResponder(View& input);
bool isVisible();
Rect frame();  // the keyboard's frame on the main screen
}  // namespace keyboard

// One-line input. Being a Control, it reports editing through control events as well as through
// its delegate, and posts a notification when typing changes the text.
class TextField : public Control {
public:
    explicit TextField(Rect frame = {});

    const std::string& text() const { return text_; }
    // Replaces the text without asking the delegate or sending events. The attributed string is
    // dropped, since it would otherwise still be drawn.
    void setText(std::string t) { text_ = std::move(t); attributed_.reset(); }
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<AttributedString> t);
    const std::string& placeholder() const { return placeholder_; }
    // Drops the attributed placeholder for the same reason: drawing would prefer it to the new
    // text.
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); attributedPlaceholder_.reset(); }
    const std::optional<AttributedString>& attributedPlaceholder() const { return attributedPlaceholder_; }
    void setAttributedPlaceholder(std::optional<AttributedString> p);
    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = std::move(c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s; }
    int keyboardType = 0;
    int returnKeyType = 0;
    int maxLengthHint = 0;

    std::weak_ptr<TextFieldDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

    // True if the field is editing afterwards or already was. False if it is disabled, outside a
    // window or refused by the delegate.
    bool becomeFirstResponder();
    // False only when the delegate refuses; a field that is not editing returns true.
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // Typing: replaces nothing, appends at the end.
    void insertText(const std::string& s);
    // Does nothing unless the field is already editing, while insertText starts editing by itself.
    void deleteBackward();
    void pressReturn();
    // Goes through the delegate and sends change events, unlike setText with an empty string.
    void clear();

    Size intrinsicContentSize(double widthLimit = 0) const override;
    void draw(GraphicsContext& ctx, const Rect& rect) const override;
    void touchesEnded(const std::vector<Touch>& touches) override;

private:
    // Returns false if the delegate refused, with the text unchanged. The range must be in UTF-16
    // units of the current text.
    bool replace(TextRange range, const std::string& s);
    std::string text_, placeholder_;
    // While one of these is set, the matching plain string holds its characters. Code that changes
    // one must update or reset the other.
    std::optional<AttributedString> attributed_, attributedPlaceholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::dynamic({0, 0, 0, 1}, {1, 1, 1, 1});
    TextAlignment alignment_ = TextAlignment::Natural;
    bool secure_ = false;
    // Weak, so the field does not keep its delegate alive; with none, each question counts as a
    // yes.
    std::weak_ptr<TextFieldDelegate> delegate_;
};

// Multi-line input. It is a plain View, so changes are reported through the delegate and a
// notification, with no control events.
class TextView : public View {
public:
    explicit TextView(Rect frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); attributed_.reset(); }
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<AttributedString> t);
    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = std::move(c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    bool isEditable() const { return editable_; }
    // Does not end editing already under way; the flag is checked when editing is about to start.
    void setEditable(bool e) { editable_ = e; }

    std::weak_ptr<TextViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }

    bool becomeFirstResponder();
    // Returns true in every case, as nothing can refuse.
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // Appends at the end, starting editing first if needed; the text is dropped if editing cannot
    // start.
    void insertText(const std::string& s);
    void deleteBackward();

    void draw(GraphicsContext& ctx, const Rect& rect) const override;
    void touchesEnded(const std::vector<Touch>& touches) override;

private:
    bool replace(TextRange range, const std::string& s);
    std::string text_;
    // When set, text_ holds the same characters; typing resets it, so styling is lost with the
    // first accepted edit.
    std::optional<AttributedString> attributed_;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::dynamic({0, 0, 0, 1}, {1, 1, 1, 1});
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true;
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace pf
