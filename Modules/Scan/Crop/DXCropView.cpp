/*
 * Places the nine crop handles, moves them as the user drags, and paints the quadrilateral they
 * span in a colour that tells whether its shape is usable. The handles' centres are the lasting
 * record of the outline; tempPoints_ is a working copy in the same order, which a drag edits first
 * and then writes back. A move goes through snapping, limiting to the view, recomputing the
 * dependent points, the shape check and, for corners, the loupe. The end of the touch reports
 * canEdit_ to the delegate. drawWithTopLeft has to place the corners before a drag can mean
 * anything.
 */
#include "Modules/Scan/Crop/DXCropView.h"

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/ImpactFeedback.h"
#include "Platform/UI/Window.h"

#include <cairo.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr const char* kHandleImage = "crop_circle";
constexpr const char* kUsableColor = "fill_primary";
constexpr const char* kWarningColor = "fill_warning";
constexpr double kStatusAlpha = 0.3;
// Angles this close to a bound count as on it: the angle is measured in
// single precision, which puts an exact 45° corner a hair either side.
constexpr double kAngleTolerance = 1e-4;

double distance(pf::Point a, pf::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

pf::Color statusColorFor(bool usable) {
    return pf::Color::namedOr(usable ? kUsableColor : kWarningColor,
                              usable ? pf::Color{0.18, 0.42, 1, 1} : pf::Color{1, 0.23, 0.19, 1})
        .withAlpha(kStatusAlpha);
}

}  // namespace

// ---- CircleView ---------------------------------------------------------------

CircleView::CircleView() : pf::ImageView(pf::Rect{0, 0, kSide, kSide}) {
    setUserInteractionEnabled(true);
    setContentMode(pf::ContentMode::Center);  // the artwork keeps its size inside the touch frame
    setBackgroundColor(pf::Color::black().withAlpha(0.3));
}

void CircleView::setCircleViewType(unsigned type) {
    type_ = type;
    setBackgroundColor(pf::Color::clear());
    setImage(type == DXCropView::Centre ? nullptr : pf::Image::named(kHandleImage));
}

// Together with baseCorner2 this walks the outline clockwise: the left edge runs from BottomLeft
// to TopLeft, the top edge from TopLeft to TopRight, and so on. kNoCorner is 9, one past the last
// handle, so it must not be used as an index; touchesMoved asks for base corners only on edge
// handles.
unsigned CircleView::baseCorner1() const {
    switch (type_) {
        case DXCropView::LeftEdge: return DXCropView::BottomLeft;
        case DXCropView::TopEdge: return DXCropView::TopLeft;
        case DXCropView::RightEdge: return DXCropView::TopRight;
        case DXCropView::BottomEdge: return DXCropView::BottomRight;
        default: return kNoCorner;
    }
}

unsigned CircleView::baseCorner2() const {
    switch (type_) {
        case DXCropView::LeftEdge: return DXCropView::TopLeft;
        case DXCropView::TopEdge: return DXCropView::TopRight;
        case DXCropView::RightEdge: return DXCropView::BottomRight;
        case DXCropView::BottomEdge: return DXCropView::BottomLeft;
        default: return kNoCorner;
    }
}

// Without a transform, a 44-point handle centred at (100, 100) has a frame from 78 to 122 and
// accepts touches from 62 to 138 on both axes, borders included.
bool CircleView::containsPoint(pf::Point p) const {
    pf::Rect area = frame().insetBy(-kTouchMargin, -kTouchMargin);
    return p.x >= area.minX() && p.x <= area.maxX() && p.y >= area.minY() && p.y <= area.maxY();
}

void CircleView::updateMovingUI(bool moving) { setImage(moving ? nullptr : pf::Image::named(kHandleImage)); }

// The state is read back from the missing image instead of a separate flag. The hidden test is
// needed for the centre handle, which has no image even at rest.
bool CircleView::isMovingUI() const { return !isHidden() && !image(); }

// ---- DXCropView ----------------------------------------------------------------

DXCropView::DXCropView(pf::Rect frame) : DXCropView(false, frame) {}

DXCropView::DXCropView(bool cropEditStyle, pf::Rect frame) : pf::View(frame), isCropEditStyle_(cropEditStyle) {
    setBackgroundColor(pf::Color::clear());
    statusColor_ = statusColorFor(false);
}

// Builds the handles on first use and returns the same vector afterwards. They are created in
// Handle order, so a handle's index equals its type; the indexing by TopLeft, LeftEdge and the
// rest depends on that.
const std::vector<std::shared_ptr<CircleView>>& DXCropView::circleViewAry() {
    if (circles_.empty()) {
        for (unsigned type = 0; type <= Centre; ++type) {
            auto circle = pf::makeView<CircleView>();
            circle->setCircleViewType(type);
            if (type == Centre) circle->setHidden(true);
            addSubview(circle);
            circles_.push_back(circle);
        }
    }
    return circles_;
}

pf::Point DXCropView::midPointWithPoint1(pf::Point a, pf::Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

void DXCropView::drawWithTopLeft(pf::Point tl, pf::Point tr, pf::Point bl, pf::Point br) {
    const auto& circles = circleViewAry();
    pf::Point left = midPointWithPoint1(bl, tl), top = midPointWithPoint1(tl, tr);
    pf::Point right = midPointWithPoint1(br, tr), bottom = midPointWithPoint1(bl, br);
    // Listed in Handle order, to match the index in circles. The last entry, midway between the
    // left and right midpoints, is the average of the four corners.
    pf::Point centres[9] = {tl, tr, bl, br, left, top, right, bottom, midPointWithPoint1(left, right)};
    for (unsigned i = 0; i <= Centre; ++i) circles[i]->setCenter(centres[i]);
    // The snapshot must precede updateStatus, because the shape check reads tempPoints_ and not
    // the handles.
    setupTempPointsAry();
    updateStatus();
}

pf::Point DXCropView::topLeft() const { return circles_.empty() ? pf::Point{} : circles_[TopLeft]->center(); }
pf::Point DXCropView::topRight() const { return circles_.empty() ? pf::Point{} : circles_[TopRight]->center(); }
pf::Point DXCropView::bottomLeft() const { return circles_.empty() ? pf::Point{} : circles_[BottomLeft]->center(); }
pf::Point DXCropView::bottomRight() const { return circles_.empty() ? pf::Point{} : circles_[BottomRight]->center(); }

void DXCropView::updateTransformWithScale(pf::Point scale, double angle) {
    auto rotation = pf::AffineTransform::rotation(angle);
    setTransform(rotation.scaledBy(scale.x, scale.y));
    // A view scale of 2 gives the handles 0.5, which cancels out on screen. A zero factor falls
    // back to 1 to avoid dividing by zero.
    double rx = scale.x != 0 ? 1 / scale.x : 1, ry = scale.y != 0 ? 1 / scale.y : 1;
    for (const auto& circle : circleViewAry()) circle->setTransform(rotation.scaledBy(rx, ry));
}

void DXCropView::setupTempPointsAry() {
    if (!tempPoints_) tempPoints_.emplace();
    tempPoints_->clear();
    for (const auto& circle : circleViewAry()) tempPoints_->push_back(circle->center());
}

void DXCropView::updateCircleByTempPoints() {
    if (!tempPoints_) return;
    const auto& circles = circleViewAry();
    for (std::size_t i = 0; i < circles.size() && i < tempPoints_->size(); ++i) circles[i]->setCenter((*tempPoints_)[i]);
}

// Turns the finger position into the handle's centre, so the handle does not jump to the finger
// when grabbed off-centre. For an untransformed 44-point handle centred at (100, 100) and touched
// at (110, 95), moveOffset_ is (32, 17), and 110 + 22 - 32 and 95 + 22 - 17 give (100, 100) again.
pf::Point DXCropView::convertCenterMovePoint(pf::Point touch) const {
    if (!moveView_) return touch;
    pf::Rect f = moveView_->frame();
    return {touch.x + f.width() / 2 - moveOffset_.x, touch.y + f.height() / 2 - moveOffset_.y};
}

// Snapping pauses once the handle has pulled free of its held point, and resumes only when it is
// more than kReleaseDistance away. Without this pause the handle would be drawn back at once while
// the user is trying to leave.
bool DXCropView::shouldMagneticForceToPoint(pf::Point p) const {
    if (!currentForcePoint_ || distance(p, *currentForcePoint_) > kReleaseDistance) return true;
    return !outsideForcePoint_;
}

// The held point wins while p is within 7 points of it, even if another magnet is nearer;
// otherwise the nearest magnet closer than 3.5 is taken. The wider hold keeps a snapped corner
// from flickering at the capture limit. Without magnets nothing holds, not even the held point.
std::optional<pf::Point> DXCropView::attachToClosestMagneticPoint(pf::Point p) const {
    if (magneticPoints_.empty()) return std::nullopt;
    if (currentForcePoint_ && distance(p, *currentForcePoint_) < kStickDistance) return currentForcePoint_;
    std::optional<pf::Point> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& m : magneticPoints_) {
        double d = distance(p, m);
        if (d < kCaptureDistance && d < bestDistance) {
            best = m;
            bestDistance = d;
        }
    }
    return best;
}

// Keeps the held point and the pulled-free flag that shouldMagneticForceToPoint reads. With no
// candidate, 8 points from the held point sets the flag, while 15 points forgets the point
// altogether.
void DXCropView::updateMagneticForcePoint(std::optional<pf::Point> candidate, pf::Point p) {
    if (candidate) {
        outsideForcePoint_ = false;
        // The tap is felt only when going from no held point to one, so staying on a point or
        // passing straight to another is silent.
        if (!currentForcePoint_) pf::ImpactFeedbackGenerator(pf::ImpactFeedbackStyle::Medium).impactOccurred();
        currentForcePoint_ = candidate;
        return;
    }
    if (!currentForcePoint_) return;
    double d = distance(p, *currentForcePoint_);
    if (d > kReleaseDistance) {
        currentForcePoint_.reset();
        outsideForcePoint_ = false;
    } else if (d > kStickDistance) {
        outsideForcePoint_ = true;
    }
}

// Applies one move to the working copy and restores its rule that edge entries are midpoints of
// their corners. A corner affects its two adjoining edges; an edge carries both its corners along
// by delta, so p stays its midpoint and only the two neighbouring edges need recomputing. Moving
// the left edge 10 to the right shifts the top midpoint by 5.
void DXCropView::updateTempPointByPoint(pf::Point p, pf::Point delta, unsigned type) {
    if (!tempPoints_ || tempPoints_->size() <= Centre) return;
    auto& t = *tempPoints_;
    auto edgeLeft = [&] { t[LeftEdge] = midPointWithPoint1(t[BottomLeft], t[TopLeft]); };
    auto edgeTop = [&] { t[TopEdge] = midPointWithPoint1(t[TopLeft], t[TopRight]); };
    auto edgeRight = [&] { t[RightEdge] = midPointWithPoint1(t[BottomRight], t[TopRight]); };
    auto edgeBottom = [&] { t[BottomEdge] = midPointWithPoint1(t[BottomLeft], t[BottomRight]); };
    switch (type) {
        case TopLeft: t[TopLeft] = p; edgeTop(); edgeLeft(); break;
        case TopRight: t[TopRight] = p; edgeTop(); edgeRight(); break;
        case BottomLeft: t[BottomLeft] = p; edgeLeft(); edgeBottom(); break;
        case BottomRight: t[BottomRight] = p; edgeRight(); edgeBottom(); break;
        case LeftEdge:
            t[LeftEdge] = p;
            t[TopLeft] = t[TopLeft] + delta;
            t[BottomLeft] = t[BottomLeft] + delta;
            edgeTop(); edgeBottom();
            break;
        case TopEdge:
            t[TopEdge] = p;
            t[TopLeft] = t[TopLeft] + delta;
            t[TopRight] = t[TopRight] + delta;
            edgeLeft(); edgeRight();
            break;
        case RightEdge:
            t[RightEdge] = p;
            t[TopRight] = t[TopRight] + delta;
            t[BottomRight] = t[BottomRight] + delta;
            edgeTop(); edgeBottom();
            break;
        case BottomEdge:
            t[BottomEdge] = p;
            t[BottomLeft] = t[BottomLeft] + delta;
            t[BottomRight] = t[BottomRight] + delta;
            edgeLeft(); edgeRight();
            break;
        default: break;
    }
    // Comes last because it is derived from the left and right midpoints updated above.
    t[Centre] = midPointWithPoint1(t[LeftEdge], t[RightEdge]);
}

// Uses the dot product divided by both lengths. For a = (0, 10), v = (0, 0) and b = (10, 0) the
// product is 0, which gives 90 degrees. The 0 returned for degenerate input lies below
// kMinimumAngle, so isUsableQuadrilateral rejects it.
double DXCropView::getAnglesWithThreePoints(pf::Point a, pf::Point v, pf::Point b) {
    if ((a.x == v.x && v.x == b.x) || (a.y == v.y && v.y == b.y)) return 0;
    float ax = float(a.x - v.x), ay = float(a.y - v.y), bx = float(b.x - v.x), by = float(b.y - v.y);
    if ((std::fabs(ax) < 1e-5f && std::fabs(ay) < 1e-5f) || (std::fabs(bx) < 1e-5f && std::fabs(by) < 1e-5f)) return 0;
    float cosine = (ax * bx + ay * by) / (std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by));
    // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN.
    cosine = std::fmax(-1.0f, std::fmin(1.0f, cosine));
    return double(std::acos(cosine)) * 180.0 / std::numbers::pi;
}

bool DXCropView::isUsableQuadrilateral(const std::array<pf::Point, 4>& q) {
    // The angle bounds alone let a bow-tie through (its four angles can all be
    // 45°), so the corners must also turn the same way all round: with four
    // corners that makes the outline simple and convex.
    int turn = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Adding 3 instead of subtracting 1 steps back one corner without wrapping the unsigned
        // index below zero.
        const pf::Point& prev = q[(i + 3) % 4];
        const pf::Point& v = q[i];
        const pf::Point& next = q[(i + 1) % 4];
        double angle = getAnglesWithThreePoints(prev, v, next);
        if (angle < kMinimumAngle - kAngleTolerance || angle > kMaximumAngle + kAngleTolerance) return false;
        // The sign gives the direction of the turn at v. For the square (0, 0), (10, 0), (10, 10),
        // (0, 10) it is 100 at the first corner and positive throughout. The reverse order gives
        // negative values and passes as well, since only agreement is required.
        double cross = (v.x - prev.x) * (next.y - v.y) - (v.y - prev.y) * (next.x - v.x);
        int sign = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
        if (sign == 0 || (turn != 0 && sign != turn)) return false;
        turn = sign;
    }
    return true;
}

bool DXCropView::checkIfConvexQuadrilateral() const {
    if (!tempPoints_ || tempPoints_->size() < 4 || circles_.empty()) return false;
    const auto& t = *tempPoints_;
    // Handles are stored row by row, so the bottom corners are swapped here to follow the outline;
    // in storage order a plain rectangle would be a bow-tie and fail.
    return isUsableQuadrilateral({t[TopLeft], t[TopRight], t[BottomRight], t[BottomLeft]});
}

// An unusable shape does not stop the drag: it changes the colour and the flag that
// finishTouchMoving later reports.
void DXCropView::updateStatus() {
    canEdit_ = checkIfConvexQuadrilateral();
    statusColor_ = statusColorFor(canEdit_);
    setNeedsDisplay();
}

pf::View* DXCropView::hitTest(pf::Point p) {
    if (isHidden()) return pf::View::hitTest(p);
    // Handles are tested before the normal lookup so that touches in the margin around a handle
    // count. Corners precede edges in the array, so a corner wins where their areas overlap.
    for (const auto& circle : circleViewAry())
        if (circle->circleViewType() != Centre && circle->containsPoint(p)) return circle.get();
    return pf::View::hitTest(p);
}

void DXCropView::draw(pf::GraphicsContext& ctx, const pf::Rect&) const {
    // Reads circles_ directly, since circleViewAry would create subviews in the middle of drawing.
    if (circles_.empty()) return;
    cairo_t* cr = ctx.cairo();
    pf::Point tl = topLeft() + pf::Point{-2, -2}, tr = topRight() + pf::Point{2, -2};
    pf::Point br = bottomRight() + pf::Point{2, 2}, bl = bottomLeft() + pf::Point{-2, 2};
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, tl.x, tl.y);
    cairo_line_to(cr, tr.x, tr.y);
    cairo_line_to(cr, br.x, br.y);
    cairo_line_to(cr, bl.x, bl.y);
    cairo_close_path(cr);
    pf::setSourceColor(cr, statusColor_);
    cairo_set_line_width(cr, 2);
    // The path is kept for the fill that follows. Where the inner half of the line overlaps the
    // fill, two coats at alpha 0.3 add up to about 0.51, which makes the border stand out.
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void DXCropView::touchesBegan(const std::vector<pf::Touch>& touches) {
    if (auto d = delegate.lock()) d->cropViewDidBeganCrop(*this);
    isMove_ = false;
    if (touches.empty()) return;
    pf::Point location = touches.front().locationIn(this);
    for (const auto& circle : circleViewAry()) {
        if (circle->circleViewType() == Centre || !circle->containsPoint(location)) continue;
        moveView_ = circle;
        isMove_ = true;
        moveOffset_ = circle->convertPointFrom(location, this);
        // Needed on each grab, because the end of a corner drag discards the working copy and
        // touchesMoved does nothing without it.
        setupTempPointsAry();
        break;
    }
    if (!isMove_) return;
    pf::Point p = convertCenterMovePoint(location);
    // The starting position counts as a held point. When there are magnets, a corner therefore
    // stays put until it is dragged 7 points away, and that first hold gives no tap.
    currentForcePoint_ = p;
    outsideForcePoint_ = false;
    if (moveView_->isCorner()) updateMagnifierViewPositionByPoint(p);
    moveView_->updateMovingUI(true);
}

void DXCropView::touchesMoved(const std::vector<pf::Touch>& touches) {
    if (!isMove_ || !moveView_ || touches.empty() || !tempPoints_) return;
    pf::Point p = convertCenterMovePoint(touches.front().locationIn(this));
    pf::Point c = moveView_->center();
    unsigned type = moveView_->circleViewType();
    double W = bounds().width(), H = bounds().height();
    if (moveView_->isCorner()) {
        if (shouldMagneticForceToPoint(p)) {
            auto m = attachToClosestMagneticPoint(p);
            if (m) p = *m;
            updateMagneticForcePoint(m, p);
        }
        // Limiting comes after snapping, so a magnet on or beyond the border cannot pull a corner
        // past the inset. std::clamp needs its lower bound not above the upper one, so the view
        // must be at least 2 points wide and high.
        p.x = std::clamp(p.x, kEdgeInset, W - kEdgeInset);
        p.y = std::clamp(p.y, kEdgeInset, H - kEdgeInset);
    } else if (type != Centre) {
        pf::Point delta = p - c;
        pf::Point b1 = (*tempPoints_)[moveView_->baseCorner1()], b2 = (*tempPoints_)[moveView_->baseCorner2()];
        if (shouldMagneticForceToPoint(p)) {
            // An edge snaps by its end corners, tried at the places this move would take them.
            auto i = attachToClosestMagneticPoint(b1 + delta);
            auto j = attachToClosestMagneticPoint(b2 + delta);
            if (i || j) {
                pf::Point shiftI = i ? *i - (b1 + delta) : pf::Point{};
                pf::Point shiftJ = j ? *j - (b2 + delta) : pf::Point{};
                // With two candidates the smaller shift is used, and a tie goes to the second
                // corner. One shift serves both corners, so the edge keeps its length and
                // direction.
                bool useI = i && (!j || std::hypot(shiftI.x, shiftI.y) < std::hypot(shiftJ.x, shiftJ.y));
                pf::Point shift = useI ? shiftI : shiftJ;
                p = p + shift;
                delta = delta + shift;
                updateMagneticForcePoint(p, p);
            } else {
                updateMagneticForcePoint(std::nullopt, p);
            }
        }
        double minX = std::min(b1.x, b2.x), maxX = std::max(b1.x, b2.x);
        double minY = std::min(b1.y, b2.y), maxY = std::max(b1.y, b2.y);
        // Limits are set by the outermost corner, not by the handle itself. With minX = 10 and a
        // move of -15, p.x becomes c.x - 9, and the corner stops at 1.
        if (minX + delta.x < kEdgeInset) p.x = c.x - minX + kEdgeInset;
        if (minY + delta.y < kEdgeInset) p.y = c.y - minY + kEdgeInset;
        if (maxX + delta.x > W - kEdgeInset) p.x = W - (maxX - c.x) - kEdgeInset;
        if (maxY + delta.y > H - kEdgeInset) p.y = H - (maxY - c.y) - kEdgeInset;
    }
    // The step is taken afresh as p - c because the limits above change p but not the local delta.
    updateTempPointByPoint(p, p - c, type);
    updateStatus();
    updateCircleByTempPoints();
    if (moveView_->isCorner()) updateMagnifierViewPositionByPoint(p);
}

void DXCropView::touchesEnded(const std::vector<pf::Touch>&) { finishTouchMoving(); }

void DXCropView::touchesCancelled(const std::vector<pf::Touch>&) {
    if (isMove_) finishTouchMoving();
}

// Builds the loupe on the first call of a corner drag and afterwards only moves it. It hangs in
// the window, so its centre is in window coordinates, while the render point stays in this view's
// own.
void DXCropView::updateMagnifierViewPositionByPoint(pf::Point p) {
    if (!magnifierView_) {
        magnifierView_ = pf::makeView<DXMagnifierView>(pf::Rect{0, 0, kLoupeSide, kLoupeSide});
        magnifierView_->setCornerRadius(kLoupeSide / 2);
        magnifierView_->setClipsToBounds(true);
        // shared_from_this requires this view to be owned by a shared_ptr. The loupe's line view
        // stores it weakly, so the two do not keep each other alive.
        magnifierView_->setRenderView(shared_from_this());
        // Share the editor's rotation, shown at the loupe's own size.
        pf::AffineTransform t = transform();
        double width = t.apply(pf::Rect{0, 0, kLoupeSide, kLoupeSide}).width();
        // At a view scale of 2 without rotation the transformed width is 200, so k is 0.5 and the
        // loupe shows at 100 points.
        double k = width > 0 ? kLoupeSide / width : 1;
        magnifierView_->setTransform(t.scaledBy(k, k));
        magnifierView_->setBGView(magnifierBGView_.lock().get());
    }
    magnifierView_->setHidden(false);
    pf::Window* w = window();
    pf::Point inWindow = convertPointTo(p, nullptr);
    if (w && !magnifierView_->superview()) w->addSubview(magnifierView_);
    // The loupe sits 100 points above the corner, or below when there is no room: y = 250 puts it
    // at 150, y = 80 at 180.
    magnifierView_->setCenter(inWindow.y - kLoupeOffset > 0 ? pf::Point{inWindow.x, inWindow.y - kLoupeOffset}
                                                            : pf::Point{inWindow.x, inWindow.y + kLoupeOffset});
    magnifierView_->setRenderPoint(p);
}

void DXCropView::finishTouchMoving() {
    if (magnifierView_) {
        magnifierView_->setHidden(true);
        magnifierView_->removeFromSuperview();
        // Dropping the loupe makes the next corner drag build one with the transform and page
        // image of that moment.
        magnifierView_.reset();
        // From here until the next snapshot the shape check would return false, so canEdit_ is
        // reported below as last computed, without a new check.
        tempPoints_.reset();
    }
    if (isMove_ && moveView_) moveView_->updateMovingUI(false);
    if (auto d = delegate.lock()) d->cropViewDidEndCrop(*this, canEdit_);
}
