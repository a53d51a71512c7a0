/*
 * Offers a touch to the subviews first, front to back, and if none takes it notifies the
 * registered targets before letting it pass.
 */
#include "Cellarbase/Sources/DevKit/PassThrough/TransparentView.h"

TransparentView::TransparentView(pf::Rect frame) : pf::View(frame) { setBackgroundColor(pf::Color::clear()); }

pf::View* TransparentView::hitTest(pf::Point p) {
    const auto& subs = subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        const auto& sub = *it;
        // Frames are in this view's coordinates, so the point is tested unconverted and converted
        // only for the subview's own test.
        if (!sub->isUserInteractionEnabled() || sub->isHidden() || !sub->frame().contains(p)) continue;
        if (pf::View* hit = sub->hitTest(sub->convertPointFrom(p, this))) return hit;
    }
    touchingPoint_ = p;
    // The list may change while actions run; send to the entries as they
    // stood when the touch fell through.
    const auto entries = list_;
    for (const auto& e : entries) {
        // Locking keeps the target alive for the length of its action; released targets are
        // skipped.
        if (auto target = e.target.lock()) e.send(target.get(), *this);
    }
    touchingPoint_.reset();
    // Targets have been notified by now; the setting decides only what is returned.
    if (useSuperViewHitTest_) return pf::View::hitTest(p);
    return nullptr;
}

void TransparentView::removeTarget(const void* target) {
    std::erase_if(list_, [&](const Target& e) { return e.target.expired() || e.identity == target; });
}
