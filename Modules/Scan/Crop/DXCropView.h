#pragma once
// The four-corner crop editor: a transparent view laid exactly over a page
// image, with the page outline, nine handles (four corners, four edge
// midpoints and a hidden centre), dragging with magnetic snapping to points
// the owner supplies, a usable-shape check after every step and a loupe
// while a corner is dragged.
//
// The view works in its own coordinates only; its owner converts to and
// from image coordinates. Main thread only.

#include "Modules/Scan/Crop/DXMagnifierView.h"
#include "Platform/Graphics/Color.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Touch.h"
#include "Platform/UI/View.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class DXCropView;

class DXCropViewDelegate {
public:
    virtual ~DXCropViewDelegate() = default;
    // At the start of every touch sequence, whether or not a handle is hit.
    virtual void cropViewDidBeganCrop(DXCropView& cropView) {}
    // When the touches end, or are cancelled during a drag; success = canEdit.
    virtual void cropViewDidEndCrop(DXCropView& cropView, bool success) {}
};

// One handle; its index in DXCropView::circleViewAry is its type.
class CircleView : public pf::ImageView {
public:
    static constexpr unsigned kNoCorner = 9;
    static constexpr double kSide = 44;
    static constexpr double kTouchMargin = 16;

    CircleView();
    std::string className() const override { return "CircleView"; }

    unsigned circleViewType() const { return type_; }
    void setCircleViewType(unsigned type);
    bool isCorner() const { return type_ < 4; }
    // The corners an edge handle moves (kNoCorner for corners and the centre).
    unsigned baseCorner1() const;
    unsigned baseCorner2() const;
    // The point (in the superview's coordinates) lies in the frame grown by
    // the touch margin.
    bool containsPoint(pf::Point p) const;
    // YES hides the artwork while the handle sits under the finger.
    void updateMovingUI(bool moving);
    bool isMovingUI() const;

private:
    unsigned type_ = 0;
};

class DXCropView : public pf::View {
public:
    enum Handle : unsigned { TopLeft = 0, TopRight, BottomLeft, BottomRight, LeftEdge, TopEdge, RightEdge, BottomEdge, Centre };

    // Shape bounds of every corner angle, in degrees, bounds included.
    static constexpr double kMinimumAngle = 45;
    static constexpr double kMaximumAngle = 135;
    // Snapping distances, in points.
    static constexpr double kCaptureDistance = 3.5;
    static constexpr double kStickDistance = 7;
    static constexpr double kReleaseDistance = 14;
    // Corners stay this far inside the view.
    static constexpr double kEdgeInset = 1;
    static constexpr double kLoupeSide = 100;
    static constexpr double kLoupeOffset = 100;

    explicit DXCropView(pf::Rect frame = {});
    DXCropView(bool cropEditStyle, pf::Rect frame);
    std::string className() const override { return "DXCropView"; }

    std::weak_ptr<DXCropViewDelegate> delegate;

    void drawWithTopLeft(pf::Point topLeft, pf::Point topRight, pf::Point bottomLeft, pf::Point bottomRight);
    pf::Point topLeft() const;
    pf::Point topRight() const;
    pf::Point bottomLeft() const;
    pf::Point bottomRight() const;
    // The view turned by `angle` with the scale factors applied; handles get
    // the reciprocal factors so they keep their size on screen.
    void updateTransformWithScale(pf::Point scale, double angle);

    const std::vector<pf::Point>& magneticPoints() const { return magneticPoints_; }
    void setMagneticPoints(std::vector<pf::Point> points) { magneticPoints_ = std::move(points); }
    void setMagnifierBGView(const std::shared_ptr<pf::ImageView>& view) { magnifierBGView_ = view; }

    const std::vector<std::shared_ptr<CircleView>>& circleViewAry();
    bool canEdit() const { return canEdit_; }
    const pf::Color& statusColor() const { return statusColor_; }
    bool isCropEditStyle() const { return isCropEditStyle_; }
    bool isMove() const { return isMove_; }
    // The loupe while a corner is dragged, else none.
    const std::shared_ptr<DXMagnifierView>& magnifierView() const { return magnifierView_; }

    // The angle at v between the vectors to a and b, in degrees (0..180);
    // 0 for collinear axis-aligned points or a vanishing vector.
    static double getAnglesWithThreePoints(pf::Point a, pf::Point v, pf::Point b);
    // Every corner angle within the bounds, and the four corners a simple
    // convex quadrilateral.
    static bool isUsableQuadrilateral(const std::array<pf::Point, 4>& clockwiseCorners);

    View* hitTest(pf::Point p) override;
    void draw(pf::GraphicsContext& ctx, const pf::Rect& rect) const override;
    void touchesBegan(const std::vector<pf::Touch>& touches) override;
    void touchesMoved(const std::vector<pf::Touch>& touches) override;
    void touchesEnded(const std::vector<pf::Touch>& touches) override;
    void touchesCancelled(const std::vector<pf::Touch>& touches) override;

private:
    void setupTempPointsAry();
    void updateCircleByTempPoints();
    static pf::Point midPointWithPoint1(pf::Point a, pf::Point b);
    pf::Point convertCenterMovePoint(pf::Point touch) const;
    bool shouldMagneticForceToPoint(pf::Point p) const;
    std::optional<pf::Point> attachToClosestMagneticPoint(pf::Point p) const;
    void updateMagneticForcePoint(std::optional<pf::Point> candidate, pf::Point p);
    void updateTempPointByPoint(pf::Point p, pf::Point delta, unsigned type);
    bool checkIfConvexQuadrilateral() const;
    void updateStatus();
    void updateMagnifierViewPositionByPoint(pf::Point p);
    void finishTouchMoving();

    std::vector<pf::Point> magneticPoints_;
    std::weak_ptr<pf::ImageView> magnifierBGView_;
    std::vector<std::shared_ptr<CircleView>> circles_;
    std::optional<std::vector<pf::Point>> tempPoints_;
    bool isMove_ = false;
    std::shared_ptr<CircleView> moveView_;
    pf::Point moveOffset_;
    std::optional<pf::Point> currentForcePoint_;
    bool outsideForcePoint_ = false;
    std::shared_ptr<DXMagnifierView> magnifierView_;
    pf::Color statusColor_;
    bool canEdit_ = false;
    bool isCropEditStyle_ = false;
};
