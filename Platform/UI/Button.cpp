/*
 * Shows a title and image chosen by the control's current state, over an optional background
 * image. Setters store values per state and then call updateContent, which copies the values for
 * the current state into the label and image view and asks for layout. Layout places those two
 * views from what they now hold, while the background is looked up again at each draw. Anything
 * new that affects the choice of content must also end in updateContent.
 */
#include "Platform/UI/Button.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <cmath>

namespace pf {

Button::Button(ButtonType type, Rect frame)
    : Control(frame), type_(type), titleLabel_(makeView<Label>()), imageView_(makeView<ImageView>()) {
    titleLabel_->setFont(Font::systemFont(type == ButtonType::System ? 17 : 18));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    imageView_->setContentMode(ContentMode::ScaleAspectFit);
    // The image view is added first, so the title lies above it where insets make them overlap.
    addSubview(imageView_);
    addSubview(titleLabel_);
    updateContent();
}

// An exact match wins, then disabled, selected and highlighted in that order, then normal. With
// entries for selected and highlighted, a button in both states gets the selected one. An entry
// stored for a combined state is used only for exactly that combination.
template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    if (auto it = m.find(state); it != m.end()) return it->second;
    // Combined states fall back to a single one they contain, then to normal.
    for (unsigned s : {unsigned(ControlStateDisabled), unsigned(ControlStateSelected), unsigned(ControlStateHighlighted)})
        if ((state & s) && m.count(s)) return m.at(s);
    if (auto it = m.find(ControlStateNormal); it != m.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string> Button::titleForState(unsigned state) const { return lookup(titles_, state); }

// No title removes the entry, so the state falls back again. An empty string is kept as an entry
// and leaves that state without a visible title.
void Button::setTitle(std::optional<std::string> title, unsigned state) {
    if (title) titles_[state] = *title;
    else titles_.erase(state);
    updateContent();
}

std::optional<Color> Button::titleColorForState(unsigned state) const {
    auto c = lookup(titleColors_, state);
    if (c) return c;
    // Without a stored colour, even for normal, a system button uses gray when disabled and the
    // tint otherwise; a custom one uses white.
    if (type_ == ButtonType::System) return (state & ControlStateDisabled) ? Color::gray() : tintColor();
    return Color::white();
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    if (color) titleColors_[state] = *color;
    else titleColors_.erase(state);
    updateContent();
}

ImagePtr Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setImage(ImagePtr image, unsigned state) {
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    updateContent();
}

ImagePtr Button::backgroundImageForState(unsigned state) const { return lookup(backgrounds_, state).value_or(nullptr); }

void Button::setBackgroundImage(ImagePtr image, unsigned state) {
    if (image) backgrounds_[state] = std::move(image);
    else backgrounds_.erase(state);
    updateContent();
}

// The base class has to store the flag first, because updateContent reads the new state().
void Button::setEnabled(bool e) { Control::setEnabled(e); updateContent(); }
void Button::setSelected(bool s) { Control::setSelected(s); updateContent(); }
void Button::setHighlighted(bool h) { Control::setHighlighted(h); updateContent(); }

void Button::updateContent() {
    unsigned s = state();
    titleLabel_->setText(titleForState(s).value_or(""));
    if (auto c = titleColorForState(s)) titleLabel_->setTextColor(*c);
    imageView_->setImage(imageForState(s));
    setNeedsLayout();
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    Rect content = bounds().inset(contentInsets_);
    Size is = imageView_->image() ? imageView_->image()->size() : Size{};
    Size ts = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({INFINITY, INFINITY});
    double available = std::max(0.0, content.width() - is.width);
    // The title gives way to the image. In content 100 wide from x = 0, a 20-wide image and a
    // 50-wide title total 70 and start at 15; a 200-wide title is cut to 80 and the pair starts at
    // 0.
    ts.width = std::min(ts.width, available);
    double total = is.width + ts.width;
    double x = content.midX() - total / 2;
    const bool rtl = effectiveLayoutDirection() == LayoutDirection::RightToLeft;
    switch (contentHorizontalAlignment()) {
        case ContentHorizontalAlignment::Left: x = content.minX(); break;
        case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
        case ContentHorizontalAlignment::Leading: x = rtl ? content.maxX() - total : content.minX(); break;
        case ContentHorizontalAlignment::Trailing: x = rtl ? content.minX() : content.maxX() - total; break;
        // Fill is treated like Center and keeps the centred x from above.
        case ContentHorizontalAlignment::Center:
        case ContentHorizontalAlignment::Fill: break;
    }
    Rect imageRect{x, content.midY() - is.height / 2, is.width, is.height};
    Rect titleRect{x + is.width, content.midY() - ts.height / 2, ts.width, ts.height};
    // These insets are applied after placement, so they shift or shrink one view without moving
    // the other or changing the alignment.
    imageView_->setFrame(imageRect.inset(imageInsets_));
    titleLabel_->setFrame(titleRect.inset(titleInsets_));
    imageView_->setHidden(!imageView_->image());
    titleLabel_->setHidden(titleLabel_->text().empty());
}

// The width limit is ignored and the title measured without one. A 20 × 20 image, a 50 × 18 title
// and content insets of 10 give 90 × 40; a 100 × 30 background raises that to 100 × 40. Title and
// image insets don't count.
Size Button::intrinsicContentSize(double) const {
    Size is = imageForState(state()) ? imageForState(state())->size() : Size{};
    auto title = titleForState(state());
    Size ts = title && !title->empty() ? titleLabel_->sizeThatFits({INFINITY, INFINITY}) : Size{};
    Size s{is.width + ts.width + contentInsets_.left + contentInsets_.right,
           std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom};
    if (auto bg = backgroundImageForState(state())) {
        s.width = std::max(s.width, bg->size().width);
        s.height = std::max(s.height, bg->size().height);
    }
    return s;
}

Size Button::sizeThatFits(Size) const { return intrinsicContentSize(); }

void Button::draw(GraphicsContext& ctx, const Rect&) const {
    // The background is drawn into the whole bounds, so content insets don't affect it.
    if (auto bg = backgroundImageForState(state())) ctx.drawImage(*bg, bounds());
}

}  // namespace pf
