/*
 * Turns a quad into a path on one shape layer and keeps path, fill and four corner handles in step
 * with the edit mode and the view's size. A draw either writes the layer directly, after dropping
 * its animations, or hands start and end values to animateOutline, which leaves the layer's own
 * path and opacity untouched. The layer's hidden flag carries state between calls: an animated
 * draw reads it to tell whether the outline is newly appearing. Edit-mode changes and resizes
 * redraw from the stored quad.
 */
#include "Modules/Scan/Detect/QuadrilateralView.h"

#include "Platform/Graphics/GraphicsContext.h"

std::optional<CornerPosition> CornerPositionFromRaw(int raw) {
    // The range is checked first because the cast would accept any integer, and corner() uses the
    // value as an index into four slots.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<CornerPosition>(raw);
}

QuadrilateralCornerView::QuadrilateralCornerView(pf::Rect frame) : pf::View(frame) {
    setBackgroundColor(pf::Color::clear());
    setClipsToBounds(true);
    circleLayer_ = std::make_shared<pf::ShapeLayer>();
    circleLayer_->fillColor = pf::Color::clear();
    circleLayer_->strokeColor = pf::Color::white();
    circleLayer_->lineWidth = 1;
}

void QuadrilateralCornerView::highlightWithImage(pf::ImagePtr image) {
    highlighted_ = true;
    image_ = std::move(image);
    setNeedsDisplay();
}

void QuadrilateralCornerView::reset() {
    highlighted_ = false;
    image_.reset();
    setNeedsDisplay();
}

void QuadrilateralCornerView::layoutSubviews() {
    pf::View::layoutSubviews();
    // A delegate takes over the shaping, so the radius is then left alone. Without one, half the
    // width turns a 20-point square handle into a circle of radius 10.
    if (auto d = delegate.lock()) return d->quadrilateralCornerViewDidLayout(*this);
    setCornerRadius(bounds().size.width / 2);
}

void QuadrilateralCornerView::draw(pf::GraphicsContext& ctx, const pf::Rect& rect) const {
    if (auto d = delegate.lock()) {
        d->quadrilateralCornerViewDidDraw(const_cast<QuadrilateralCornerView&>(*this), rect);
    } else {
        circleLayer_->frame = rect;
        // The oval is inset by a full line width to keep its stroke inside the rect: 20 points
        // with a line of 1 give an 18-point oval at 1,1.
        double inset = circleLayer_->lineWidth;
        circleLayer_->path = pf::Path::oval(
            pf::Rect{inset, inset, rect.size.width - 2 * inset, rect.size.height - 2 * inset});
        circleLayer_->draw(ctx);
    }
    // Drawn last, so the image lies over the circle or whatever the delegate drew.
    if (image_) ctx.drawImage(*image_, rect);
}

QuadrilateralView::QuadrilateralView(pf::Rect frame) : pf::View(frame) {
    quadLayer_->strokeColor = pf::Color(1, 1, 1, 1);
    quadLayer_->lineWidth = 1;
    quadLayer_->opacity = 0;
    quadLayer_->hidden = true;
    quadView_ = pf::makeView<pf::LayerView>();
    quadView_->setBackgroundColor(pf::Color::clear());

    setBackgroundColor(pf::Color::clear());
    // With no quad stored yet, this creates the four handles, hides them and sets the normal fill,
    // but draws nothing.
    setEditable(false);
    addSubview(quadView_);
    for (auto p : {CornerPosition::topLeft, CornerPosition::topRight, CornerPosition::bottomRight,
                   CornerPosition::bottomLeft}) {
        addSubview(corner(p));
    }
    // Pinned to all four edges: layoutSubviews keeps its frame on the bounds.
    quadView_->setFrame(bounds());
    quadView_->addSublayer(quadLayer_);
}

std::shared_ptr<QuadrilateralCornerView>& QuadrilateralView::corner(CornerPosition p) {
    // A handle is made on first request and kept in its slot, so later calls return the same one.
    auto& c = corners_[static_cast<int>(p)];
    if (!c) {
        c = pf::makeView<QuadrilateralCornerView>(pf::Rect{0, 0, kCornerSide, kCornerSide});
        c->position = p;
    }
    return c;
}

const std::shared_ptr<QuadrilateralCornerView>& QuadrilateralView::topLeftCornerView() {
    return corner(CornerPosition::topLeft);
}
const std::shared_ptr<QuadrilateralCornerView>& QuadrilateralView::topRightCornerView() {
    return corner(CornerPosition::topRight);
}
const std::shared_ptr<QuadrilateralCornerView>& QuadrilateralView::bottomRightCornerView() {
    return corner(CornerPosition::bottomRight);
}
const std::shared_ptr<QuadrilateralCornerView>& QuadrilateralView::bottomLeftCornerView() {
    return corner(CornerPosition::bottomLeft);
}

void QuadrilateralView::setEditable(bool editable) {
    editable_ = editable;
    for (auto p : {CornerPosition::topLeft, CornerPosition::topRight, CornerPosition::bottomRight,
                   CornerPosition::bottomLeft}) {
        corner(p)->setHidden(!editable);
    }
    quadLayer_->fillColor = editable ? editingColor_ : normalColor_;
    // The path differs between the modes, plain outline or mask, so a stored quad has to be
    // redrawn at once.
    if (quad_) {
        drawQuadrilateralWithQuad(quad_, false);
        layoutCorners();
    }
}

void QuadrilateralView::setStrokeColor(std::optional<pf::Color> color) {
    strokeColor_ = color;
    quadLayer_->strokeColor = color;
    for (auto p : {CornerPosition::topLeft, CornerPosition::topRight, CornerPosition::bottomRight,
                   CornerPosition::bottomLeft}) {
        auto& c = corner(p);
        c->strokeColor = color;
        c->circleLayer()->strokeColor = color;
    }
}

void QuadrilateralView::setQuadMaskNormalColor(pf::Color color) {
    normalColor_ = color;
    // The colour is always stored, but reaches the layer only in its own mode and while not
    // highlighted; otherwise setEditable picks it up at the next switch.
    if (!editable_ && !highlighted_) quadLayer_->fillColor = color;
}

void QuadrilateralView::setQuadMaskEditingColor(pf::Color color) {
    editingColor_ = color;
    if (editable_ && !highlighted_) quadLayer_->fillColor = color;
}

pf::Path QuadrilateralView::outlinePath(const Quadrilateral& q, bool asMask) const {
    pf::Path path = pf::Path::polygon({q.topLeft, q.topRight, q.bottomRight, q.bottomLeft});
    if (!asMask) return path;
    // Reversed, the quad winds against the bounds rectangle added next. Under non-zero winding the
    // two cancel inside the quad (1 - 1 = 0), and only the outside is filled.
    pf::Path mask = path.reversed();
    mask.append(pf::Path::rect(bounds()));
    return mask;
}

pf::Path QuadrilateralView::grownBoundsPath() const {
    double w = quadLayer_->lineWidth;
    pf::Rect b = bounds();
    // One line width beyond each edge puts the stroke out of view: bounds of 300 by 400 with a
    // line of 1 give 302 by 402 at -1,-1.
    return pf::Path::rect(pf::Rect{b.minX() - w, b.minY() - w, b.size.width + 2 * w, b.size.height + 2 * w});
}

void QuadrilateralView::layoutCorners() {
    if (!editable_ || !quad_) return;
    corner(CornerPosition::topLeft)->setCenter(quad_->topLeft);
    corner(CornerPosition::topRight)->setCenter(quad_->topRight);
    corner(CornerPosition::bottomRight)->setCenter(quad_->bottomRight);
    corner(CornerPosition::bottomLeft)->setCenter(quad_->bottomLeft);
}

void QuadrilateralView::animateOutline(std::optional<pf::LayerValue> pathFrom, pf::Path pathTo,
                                       std::optional<pf::LayerValue> opacityFrom, double opacityTo) {
    // Path and opacity in one group that keeps its end values on screen.
    auto pathAnimation = pf::LayerAnimation::basic(pf::LayerAnimation::kPath, std::move(pathFrom), std::move(pathTo),
                                                   kAnimationDuration);
    auto fade = pf::LayerAnimation::basic(pf::LayerAnimation::kOpacity, std::move(opacityFrom), opacityTo,
                                          kAnimationDuration);
    auto group = pf::LayerAnimation::group({pathAnimation, fade}, kAnimationDuration);
    // The group needs these flags as well as its parts. If it were removed at its end, the layer
    // would fall back to its own path and opacity, which are not updated here.
    for (auto* a : {&group, &group.animations[0], &group.animations[1]}) {
        a->fillsForwards = true;
        a->removedOnCompletion = false;
    }
    quadLayer_->addAnimation(std::move(group), kQuadAnimationKey);
}

void QuadrilateralView::drawQuadrilateralWithQuad(const QuadrilateralPtr& quad, bool animated) {
    // Stored before the null check, so a null quad clears the stored one but leaves the screen as
    // it is.
    quad_ = quad;
    if (!quad) return;
    pf::Path path = outlinePath(*quad, editable_);
    if (editable_) quadLayer_->fillColor = editingColor_;
    if (!animated) {
        // Finished animations stay on the layer and would cover the values written below, so they
        // are removed first.
        quadLayer_->removeAllAnimations();
        quadLayer_->path = path;
        quadLayer_->opacity = 1;
        quadLayer_->hidden = false;
    } else {
        std::optional<pf::LayerValue> pathFrom, opacityFrom;
        if (quadLayer_->hidden) {
            // A newly appearing outline shrinks from just outside the edges.
            quadLayer_->hidden = false;
            pathFrom = grownBoundsPath();
            opacityFrom = 0.0;
        }
        animateOutline(pathFrom, path, opacityFrom, 1.0);
    }
    layoutCorners();
}

// Hiding the layer also makes the next animated draw start from the grown bounds at opacity 0. The
// stored quad is kept.
void QuadrilateralView::hideQuadLayer() {
    quadLayer_->removeAllAnimations();
    quadLayer_->path = {};
    quadLayer_->opacity = 0;
    quadLayer_->hidden = true;
}

void QuadrilateralView::removeQuadrilateralWithAnimated(bool animated) {
    if (!animated) return hideQuadLayer();
    // The outline grows out to the edges while it fades; the layer stays
    // formally shown, so the next animated draw starts from here.
    animateOutline(std::nullopt, grownBoundsPath(), std::nullopt, 0.0);
}

void QuadrilateralView::drawQuad(const Quadrilateral& quad, std::optional<pf::Rect> maskRect) {
    pf::Path path = outlinePath(quad, false);
    if (maskRect) {
        // The same cut-out as in outlinePath, made against the caller's rectangle instead of the
        // bounds.
        path = path.reversed();
        path.append(pf::Path::rect(*maskRect));
    }
    quadLayer_->hidden = false;
    quadLayer_->removeAllAnimations();
    quadLayer_->path = path;
    quadLayer_->opacity = 1;
}

void QuadrilateralView::layoutSubviews() {
    pf::View::layoutSubviews();
    quadView_->setFrame(bounds());
    // A mask path contains the bounds, so a resize makes it stale. Redrawing only on a real change
    // matters because this draw drops running animations, which an ordinary layout pass must not
    // do.
    if (!(quadLayer_->frame == bounds())) {
        quadLayer_->frame = bounds();
        if (quad_) drawQuadrilateralWithQuad(quad_, false);
    }
}
