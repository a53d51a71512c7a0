#pragma once
// A view drawn as a linear gradient from a colour list (left to right by
// default), a button that lays its image above its title, and an alpha fade.

#include "Platform/UI/Button.h"
#include "Platform/UI/View.h"

#include <functional>
#include <optional>
#include <vector>

class ThemeGradientView : public pf::View {
public:
    explicit ThemeGradientView(pf::Rect frame = {});

    std::vector<pf::Color> colors;  // the source of the layer's colours

    // First and last colour (clear when none); writing keeps the other end.
    virtual pf::Color beginColor() const;
    virtual void setBeginColor(const pf::Color& c);
    virtual pf::Color endColor() const;
    virtual void setEndColor(const pf::Color& c);
    virtual pf::Point beginPoint() const { return startPoint_; }
    virtual void setBeginPoint(pf::Point p) { startPoint_ = p; }
    virtual pf::Point endPoint() const { return endPoint_; }
    virtual void setEndPoint(pf::Point p) { endPoint_ = p; }
    // Writing turns masking to bounds on, then sets the radius.
    void setCornerRadius(double r);
    virtual void fillWithColors(std::vector<pf::Color> colors, std::vector<double> positions);

    // What the gradient layer holds.
    const std::vector<pf::Color>& layerColors() const { return layerColors_; }
    const std::vector<double>& layerLocations() const { return locations_; }

    void traitCollectionDidChange(const pf::TraitCollection& previous) override;
    void draw(pf::GraphicsContext& ctx, const pf::Rect& rect) const override;

private:
    void applyColors() { layerColors_ = colors; }
    std::vector<pf::Color> layerColors_;
    std::vector<double> locations_;
    pf::Point startPoint_{0, 0.5}, endPoint_{1, 0.5};
};

class VerticalButton : public pf::Button {
public:
    explicit VerticalButton(pf::Rect frame = {}) : pf::Button(pf::ButtonType::Custom, frame) {}
    double spacing = 6;  // between image and title
    double between = 4;  // side margin kept free in the width
    virtual void layoutVertically(double spacing);
    virtual pf::EdgeInsets flippedInsets(pf::EdgeInsets insets) const;
    void layoutSubviews() override;
};

// Animates the view's alpha from one value to another under the key "fade";
// the completion gets whether it finished (false at once when it cannot run).
void fade(pf::View& view, double fromAlpha, double toAlpha, double duration, std::function<void(bool)> completion = nullptr);
