/*
 * Turns touches into state changes for the controls and paints them, with rounded rectangles for
 * the controls and a cairo arc for the indicator. A touch handler updates the value first and
 * sends ValueChanged afterwards, so a listener reads the new state. That event comes from touch
 * handling alone: setting a value from code notifies nobody.
 */
#include "Platform/UI/SimpleControls.h"

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/UI/Touch.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace pf {

void Switch::touchesEnded(const std::vector<Touch>& touches) {
    // Read before the base handler runs, because that call may end tracking.
    bool wasTracking = isTracking();
    Control::touchesEnded(touches);
    // A release up to 70 points outside still flips the switch. With bounds at 0,0 and 51 by 31, x
    // may lie between -70 and 121.
    if (!wasTracking || touches.empty() || !bounds().insetBy(-70, -70).contains(touches[0].locationIn(this))) return;
    on_ = !on_;
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::draw(GraphicsContext& ctx, const Rect&) const {
    Rect b = bounds();
    ctx.fillRect(b, on_ ? onTintColor.value_or(Color(0.2, 0.78, 0.35)) : Color(0.9, 0.9, 0.92), b.height() / 2);
    double d = b.height() - 4;
    ctx.fillRect({on_ ? b.maxX() - d - 2 : b.minX() + 2, b.minY() + 2, d, d}, Color::white(), d / 2);
}

// std::clamp needs its upper bound not to be below the lower one, hence the inner max. With a
// minimum of 5 and a maximum of 3, the value becomes 5.
void Slider::setValue(double v, bool) { value_ = std::clamp(v, minimumValue, std::max(minimumValue, maximumValue)); }

void Slider::track(const Touch& t, bool send) {
    double w = bounds().width();
    if (w <= 0) return;
    // Clamping pins a drag beyond either end. At width 200 and range 0 to 10, x = 50 gives 0.25
    // and so the value 2.5.
    double f = std::clamp(t.locationIn(this).x / w, 0.0, 1.0);
    double before = value_;
    setValue(minimumValue + f * (maximumValue - minimumValue));
    if (send && value_ != before) sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::touchesBegan(const std::vector<Touch>& t) {
    Control::touchesBegan(t);
    if (!t.empty()) track(t[0], continuous);
}

void Slider::touchesMoved(const std::vector<Touch>& t) {
    Control::touchesMoved(t);
    if (!t.empty()) track(t[0], continuous);
}

void Slider::touchesEnded(const std::vector<Touch>& t) {
    if (!t.empty()) track(t[0], true);
    Control::touchesEnded(t);
}

void Slider::draw(GraphicsContext& ctx, const Rect&) const {
    Rect b = bounds();
    double range = maximumValue - minimumValue;
    // An empty range puts the knob at the left end instead of dividing by zero.
    double f = range > 0 ? (value_ - minimumValue) / range : 0;
    double x = b.minX() + f * b.width();
    ctx.fillRect({b.minX(), b.midY() - 2, b.width(), 4}, maximumTrackTintColor.value_or(Color(0.85, 0.85, 0.87)), 2);
    ctx.fillRect({b.minX(), b.midY() - 2, x - b.minX(), 4}, minimumTrackTintColor.value_or(tintColor()), 2);
    ctx.fillRect({x - 12, b.midY() - 12, 24, 24}, Color::white(), 12);
}

void PageControl::touchesEnded(const std::vector<Touch>& t) {
    bool wasTracking = isTracking();
    Control::touchesEnded(t);
    if (!wasTracking || t.empty() || numberOfPages <= 0) return;
    long before = currentPage;
    // The exact middle counts as the right half. On the first or last page the clamp leaves
    // currentPage as it was, so no event is sent.
    if (t[0].locationIn(this).x < bounds().midX()) currentPage = std::max(0L, currentPage - 1);
    else currentPage = std::min(numberOfPages - 1, currentPage + 1);
    if (currentPage != before) sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::draw(GraphicsContext& ctx, const Rect&) const {
    if (numberOfPages <= 0 || (hidesForSinglePage && numberOfPages == 1)) return;
    Rect b = bounds();
    constexpr double kDot = 7, kGap = 9;
    // Three pages take 3 * 7 + 2 * 9 = 39 points, so the first dot starts 19.5 left of the middle.
    double total = numberOfPages * kDot + (numberOfPages - 1) * kGap;
    double x = b.midX() - total / 2;
    for (long i = 0; i < numberOfPages; ++i, x += kDot + kGap) {
        Color c = i == currentPage ? currentPageIndicatorTintColor.value_or(Color::white())
                                   : pageIndicatorTintColor.value_or(Color::white(1, 0.3));
        ctx.fillRect({x, b.midY() - kDot / 2, kDot, kDot}, c, kDot / 2);
    }
}

void ActivityIndicatorView::draw(GraphicsContext& ctx, const Rect&) const {
    if (!animating_ || !ctx.valid()) return;
    Rect b = bounds();
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    setSourceColor(cr, color.value_or(Color::gray()));
    cairo_set_line_width(cr, 2);
    // Three quarters of a circle. Taking 2 off the radius keeps the stroke inside: a 20-point box
    // gives radius 8 and an outer edge at 9.
    cairo_arc(cr, b.midX(), b.midY(), std::min(b.width(), b.height()) / 2 - 2, 0, 1.5 * M_PI);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace pf
