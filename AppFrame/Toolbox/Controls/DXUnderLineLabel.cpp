/*
 * Adds a tap area, highlight colours and an underline to a label. Setting a tap block creates a
 * control over the label's bounds whose events call highlightLabel, normalizeLabel and onTapped;
 * clearing the block removes it. The normal colours are stored apart from the ones shown, so they
 * can be put back after a touch.
 */
#include "AppFrame/Toolbox/Controls/DXUnderLineLabel.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/TextLayout.h"

void DXUnderLineLabel::setTextNormalColor(std::optional<pf::Color> c) {
    textNormalColor_ = c;
    setTextColor(c.value_or(pf::Color::black()));
}

void DXUnderLineLabel::setBackgroundNormalColor(std::optional<pf::Color> c) {
    backgroundNormalColor_ = c;
    setBackgroundColor(c);
}

void DXUnderLineLabel::setTapBlock(std::function<void()> block) {
    tapBlock_ = std::move(block);
    // Replacing one block with another takes neither branch: the control and its highlight targets
    // stay, and onTapped reads the new block at the next tap.
    if (tapBlock_ && !actionView_) {
        setUserInteractionEnabled(true);
        actionView_ = pf::makeView<pf::Control>(bounds());
        std::weak_ptr<const void> owner = std::static_pointer_cast<const void>(shared_from_this());
        // The targets are bound to this label as owner, so they end with it.
        if (textHighlightedColor || backgroundHighlightedColor) {
            actionView_->addTarget(owner, [this](pf::Control&, pf::ControlEvents) { highlightLabel(); },
                                   pf::ControlEventTouchDown);
            // These are the ways a touch can leave the control or end, so the highlight does not
            // outlast it.
            actionView_->addTarget(owner, [this](pf::Control&, pf::ControlEvents) { normalizeLabel(); },
                                   pf::ControlEventTouchDragOutside | pf::ControlEventTouchUpInside |
                                       pf::ControlEventTouchUpOutside | pf::ControlEventTouchCancel);
        }
        actionView_->addTarget(owner, [this](pf::Control&, pf::ControlEvents) { onTapped(); },
                               pf::ControlEventTouchUpInside);
        insertSubview(actionView_, 0);  // behind the label's other subviews
    } else if (!tapBlock_ && actionView_) {
        setUserInteractionEnabled(false);
        actionView_->removeFromSuperview();
        actionView_.reset();
    }
}

void DXUnderLineLabel::onTapped() {
    if (tapBlock_) tapBlock_();
}

void DXUnderLineLabel::highlightLabel() {
    if (textHighlightedColor) setTextColor(*textHighlightedColor);
    if (backgroundHighlightedColor) setBackgroundColor(*backgroundHighlightedColor);
}

void DXUnderLineLabel::normalizeLabel() {
    setTextColor(textNormalColor_.value_or(pf::Color::black()));
    // Without a highlight background the current one was never changed, so a background set
    // directly on the label survives the touch.
    if (backgroundHighlightedColor) setBackgroundColor(backgroundNormalColor_);
}

void DXUnderLineLabel::draw(pf::GraphicsContext& ctx, const pf::Rect& rect) const {
    pf::Label::draw(ctx, rect);
    if (!underline) return;
    const pf::Size frameSize = frame().size;
    pf::consoleLine("frame size = " + pf::toString(frameSize));
    pf::TextStyle style;
    style.font = font();
    // Measured within the frame's width so that the line is as long as the text drawn, not as wide
    // as the label.
    const pf::Size text = pf::measureText(pf::AttributedString(this->text()), style, frameSize.width).size;
    const double x = textAlignment() == pf::TextAlignment::Center ? (frameSize.width - text.width) / 2 : 0;
    // This is the bottom of vertically centred text: a height of 14 in a frame of 30 gives 22, and
    // the line covers 21.5 to 22.5.
    const double y = text.height / 2 + frameSize.height / 2;
    ctx.fillRect({x, y - 0.5, text.width, 1}, textColor());
}
