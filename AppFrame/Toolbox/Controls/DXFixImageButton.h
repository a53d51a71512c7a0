#pragma once
// A button whose title and image sit in fixed rectangles: the title exactly
// in labelFrame, the image at imageFrame's size and y, centred horizontally.

#include "Platform/UI/Button.h"

class DXFixImageButton : public pf::Button {
public:
    explicit DXFixImageButton(pf::Rect frame = {});

    pf::Rect imageFrame;
    pf::Rect labelFrame;

    pf::Rect titleRectForContentRect(const pf::Rect& contentRect) const;
    pf::Rect imageRectForContentRect(const pf::Rect& contentRect) const;
    void layoutSubviews() override;

    // Scales the image by 1.4 from its bottom centre; the deselect puts the
    // scale back (the anchor stays at the bottom centre).
    void animateSelect();
    void animateDeselect();
    pf::Point imageAnchorPoint() const { return imageAnchor_; }

private:
    pf::Point imageAnchor_{0.5, 0.5};
};
