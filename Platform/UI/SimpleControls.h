/*
 * Declares three touch-driven controls and a busy indicator that draw themselves from their own
 * fields. Some state sits behind setters, while limits, colours and page numbers are public fields
 * that take whatever is written to them. Setting state from code sends no event.
 */
#pragma once
// Small controls: switch, slider, page control and activity indicator.
// Each sends value-changed when the user changes it (a tap flips the switch,
// a drag moves the slider, a tap on one side of the page control steps).

#include "Platform/UI/Control.h"

namespace pf {

class Switch : public Control {
public:
    explicit Switch(Rect frame = {0, 0, 51, 31}) : Control(frame) {}
    bool isOn() const { return on_; }
    // The state changes at once; animated has no effect.
    void setOn(bool on, bool animated = false) { on_ = on; }
    std::optional<Color> onTintColor;
    void touchesEnded(const std::vector<Touch>& touches) override;
    Size intrinsicContentSize(double = 0) const override { return {51, 31}; }
    void draw(GraphicsContext& ctx, const Rect& rect) const override;

private:
    bool on_ = false;
};

class Slider : public Control {
public:
    explicit Slider(Rect frame = {}) : Control(frame) {}
    double value() const { return value_; }
    void setValue(double v, bool animated = false);
    // Changing a limit leaves value_ alone until the next setValue clamps it, so set the limits
    // before the value.
    double minimumValue = 0, maximumValue = 1;
    // When false, value_ still follows the finger as it goes down and moves, but those steps send
    // no event.
    bool continuous = true;
    std::optional<Color> minimumTrackTintColor, maximumTrackTintColor;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void draw(GraphicsContext& ctx, const Rect& rect) const override;

private:
    void track(const Touch& t, bool send);
    double value_ = 0;
};

class PageControl : public Control {
public:
    explicit PageControl(Rect frame = {}) : Control(frame) {}
    long numberOfPages = 0;
    // Counted from 0. Taps clamp it to the page range; direct writes are not checked.
    long currentPage = 0;
    bool hidesForSinglePage = false;
    std::optional<Color> pageIndicatorTintColor, currentPageIndicatorTintColor;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void draw(GraphicsContext& ctx, const Rect& rect) const override;
};

class ActivityIndicatorView : public View {
public:
    // Starts hidden, whatever hidesWhenStopped says, until startAnimating shows it.
    explicit ActivityIndicatorView(Rect frame = {0, 0, 20, 20}) : View(frame) { setHidden(true); }
    void startAnimating() { animating_ = true; setHidden(false); }
    // A stopped view that stays visible still paints nothing, because draw returns early when not
    // animating.
    void stopAnimating() { animating_ = false; if (hidesWhenStopped) setHidden(true); }
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped = true;
    std::optional<Color> color;
    void draw(GraphicsContext& ctx, const Rect& rect) const override;

private:
    bool animating_ = false;
};

}  // namespace pf
