#include "Cellarbase/Sources/DevKit/AspectRatio/AspectRatioView.h"

pf::Rect AspectRatioView::ratioRect() const {
    const pf::Rect b = bounds();
    const double W = b.size.width, H = b.size.height;
    // A ratio of zero or less (or not a number) has no rectangle: dividing by
    // it would hand the subviews infinite or NaN frames, so they get the
    // bounds instead.
    if (!(ratio_ > 0)) return b;
    switch (contentMode()) {
        case pf::ContentMode::ScaleAspectFit:
            if (W > H * ratio_) return {(W - H * ratio_) * 0.5, b.origin.y, H * ratio_, H};
            return {b.origin.x, (H - W / ratio_) * 0.5, W, W / ratio_};
        case pf::ContentMode::ScaleAspectFill:
            if (W > H * ratio_) return {b.origin.x, (H - W / ratio_) * 0.5, W, W / ratio_};
            return {(W - H * ratio_) * 0.5, b.origin.y, H * ratio_, H};
        default:
            return b;
    }
}

void AspectRatioView::layoutSubviews() {
    pf::View::layoutSubviews();
    if (bounds() == pf::Rect()) return;
    const pf::Rect r = ratioRect();
    for (const auto& sub : subviews()) sub->setFrame(r);
}
