#pragma once
// A container that lays every subview out in one rectangle of a fixed
// width-to-height ratio, fitted into (aspect fit) or filling (aspect fill)
// its bounds; other content modes give the bounds themselves. A new ratio
// takes effect at the next layout pass.

#include "Platform/UI/View.h"

class AspectRatioView : public pf::View {
public:
    explicit AspectRatioView(pf::Rect frame = {}) : pf::View(frame) {}

    double ratio() const { return ratio_; }
    void setRatio(double ratio) { ratio_ = ratio; }

    void layoutSubviews() override;
    // The rectangle the subviews get for these bounds.
    pf::Rect ratioRect() const;

private:
    double ratio_ = 1.0;
};
