/*
 * Draws a colour list as a linear gradient, stacks a button's image above its title and fades a
 * view's alpha. The gradient keeps two lists: the public colors, and the copy in layerColors_ that
 * draw() reads. The setters and trait changes refresh the copy through applyColors(), so a direct
 * write to colors shows only after one of them runs. The button does its stacking purely with edge
 * insets, recomputed before each layout pass.
 */
#include "Cellarbase/Sources/DevKit/GradientView/ThemeGradientView.h"

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/TextLayout.h"

#include <cairo.h>

#include <cmath>

using namespace pf;

ThemeGradientView::ThemeGradientView(Rect frame) : View(frame) {}

Color ThemeGradientView::beginColor() const { return colors.empty() ? Color::clear() : colors.front(); }
Color ThemeGradientView::endColor() const { return colors.empty() ? Color::clear() : colors.back(); }

// A single colour counts as the far end here, so the new one goes in front: {red} becomes {blue,
// red}. An empty list gets one colour, which then answers for both ends.
void ThemeGradientView::setBeginColor(const Color& c) {
    if (colors.empty()) colors = {c};
    else if (colors.size() == 1) colors.insert(colors.begin(), c);
    else colors.front() = c;
    applyColors();
}

void ThemeGradientView::setEndColor(const Color& c) {
    if (colors.empty()) colors = {c};
    else if (colors.size() == 1) colors.push_back(c);
    else colors.back() = c;
    applyColors();
}

void ThemeGradientView::setCornerRadius(double r) {
    setClipsToBounds(true);
    View::setCornerRadius(r);
}

// Positions are stored without a check against the colours; draw() ignores them while the counts
// differ, for instance after a setter has added a colour.
void ThemeGradientView::fillWithColors(std::vector<Color> c, std::vector<double> positions) {
    colors = std::move(c);
    applyColors();
    locations_ = std::move(positions);
}

void ThemeGradientView::traitCollectionDidChange(const TraitCollection&) { applyColors(); }

void ThemeGradientView::draw(GraphicsContext& ctx, const Rect&) const {
    if (layerColors_.empty() || !ctx.valid()) return;
    Rect b = bounds();
    cairo_t* cr = ctx.cairo();
    // Start and end points are fractions of the bounds: in a 100 by 10 view at the origin the
    // defaults run from (0, 5) to (100, 5).
    cairo_pattern_t* p = cairo_pattern_create_linear(b.minX() + startPoint_.x * b.width(), b.minY() + startPoint_.y * b.height(),
                                                      b.minX() + endPoint_.x * b.width(), b.minY() + endPoint_.y * b.height());
    std::size_t n = layerColors_.size();
    // Three colours without matching locations land at 0, 0.5 and 1. A single colour is placed at
    // 0, which avoids dividing by n - 1 = 0.
    for (std::size_t i = 0; i < n; ++i) {
        // Locations when they cover every colour, else evenly spread.
        double at = locations_.size() == n ? locations_[i] : (n == 1 ? 0 : double(i) / double(n - 1));
        Rgba v = layerColors_[i].resolved();
        cairo_pattern_add_color_stop_rgba(p, at, v.r, v.g, v.b, v.a);
    }
    cairo_save(cr);
    addRoundedRect(cr, b, cornerRadius());
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_restore(cr);
    // cairo_set_source() took its own reference; this drops the one from creation.
    cairo_pattern_destroy(p);
}

EdgeInsets VerticalButton::flippedInsets(EdgeInsets e) const {
    if (View::layoutDirectionFor(semanticContentAttribute()) != LayoutDirection::RightToLeft) return e;
    return {e.top, e.right, e.bottom, e.left};
}

void VerticalButton::layoutVertically(double s) {
    ImagePtr image = imageForState(state());
    auto title = titleForState(state());
    // Without both an image and a title the insets stay as they were.
    if (!imageView() || !image || !titleLabel() || !title || title->empty()) return;
    // The widest that image or title may count. At width 60 and margin 4 it is 52, so a 64-wide
    // image counts as 52; zero or less sets no limit.
    double a = bounds().width() - 2 * between;
    double iw = image->size().width, ih = image->size().height;
    if (a > 0 && a < iw) iw = a;
    bool rtl = View::layoutDirectionFor(semanticContentAttribute()) == LayoutDirection::RightToLeft;
    setTitleEdgeInsets(rtl ? EdgeInsets{0, 0, -ih, -iw} : EdgeInsets{0, -iw, -ih, 0});
    TextStyle style;
    style.font = titleLabel()->font();
    Size t = measureText(AttributedString(*title), style, 0).size;
    double tw = t.width, th = t.height;
    if (a > 0 && a < tw) tw = a;
    setImageEdgeInsets(rtl ? EdgeInsets{-(th + s), -tw, 0, 0} : EdgeInsets{-(th + s), 0, 0, -tw});
    // For a title 20 high, an image 30 high and spacing 6 this gives (10 + 6) / 2 = 8 above and
    // below.
    double v = (std::abs(th - ih) + s) / 2;
    setContentEdgeInsets({v, 0, v, 0});
}

void VerticalButton::layoutSubviews() {
    // The insets must be set first, since the base layout uses them.
    layoutVertically(spacing);
    Button::layoutSubviews();
}

void fade(View& view, double from, double to, double duration, std::function<void(bool)> completion) {
    constexpr const char* kFadeKey = "fade";
    // Refused before the old fade is touched, so a running one carries on.
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(duration) || duration < 0) {
        if (completion) completion(false);
        return;
    }
    // A new fade replaces the one under the key.
    if (auto* a = view.associatedObject(kFadeKey))
        if (auto h = std::any_cast<AnimationHandlePtr>(a); h && *h) (*h)->cancel();
    // Set outside any animation, so the view jumps to the start value and the fade runs from
    // there.
    View::performWithoutAnimation([&] { view.setAlpha(from); });
    auto handle = View::animate(duration, 0, {AnimationCurve::Linear}, [&] { view.setAlpha(to); },
                                [completion](bool finished) { if (completion) completion(finished); });
    view.setAssociatedObject(kFadeKey, handle);
}
