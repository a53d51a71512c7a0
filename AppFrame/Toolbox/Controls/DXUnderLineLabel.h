#pragma once
// A label that can underline its text and react to taps with highlight
// colours. The tap area is an invisible control made when a tap block is
// set; the highlight reactions are chosen at that moment, from the highlight
// colours set then.

#include "Platform/UI/Control.h"
#include "Platform/UI/Label.h"

#include <functional>
#include <memory>
#include <optional>

class DXUnderLineLabel : public pf::Label {
public:
    explicit DXUnderLineLabel(pf::Rect frame = {}) : pf::Label(frame) {}

    bool underline = false;
    std::optional<pf::Color> textHighlightedColor;
    std::optional<pf::Color> backgroundHighlightedColor;

    const std::optional<pf::Color>& textNormalColor() const { return textNormalColor_; }
    void setTextNormalColor(std::optional<pf::Color> c);
    const std::optional<pf::Color>& backgroundNormalColor() const { return backgroundNormalColor_; }
    void setBackgroundNormalColor(std::optional<pf::Color> c);

    const std::shared_ptr<pf::Control>& actionView() const { return actionView_; }
    const std::function<void()>& tapBlock() const { return tapBlock_; }
    void setTapBlock(std::function<void()> block);

    void onTapped();
    void highlightLabel();
    void normalizeLabel();

    void draw(pf::GraphicsContext& ctx, const pf::Rect& rect) const override;

private:
    std::shared_ptr<pf::Control> actionView_;
    std::optional<pf::Color> textNormalColor_, backgroundNormalColor_;
    std::function<void()> tapBlock_;
};
