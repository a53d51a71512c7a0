#pragma once
// The page outline laid over the camera preview: a closed path through a
// quad's corners on one shape layer, stroked and filled, drawn at once or
// with a short path-and-fade animation, and removed the same two ways. In its
// editable form the outline becomes a mask (everything outside the quad is
// tinted) with a round handle on each corner.
//
// Quads are in the overlay's own points, origin top left. Animated draws and
// removals go in under one fixed key, so each replaces the last instead of
// piling up; what is on screen is the same.

#include "Model/Quadrilateral.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/ShapeLayer.h"

#include <memory>
#include <optional>

enum class CornerPosition : int { topLeft = 0, topRight = 1, bottomRight = 2, bottomLeft = 3 };
// The position of a raw value; nothing for any other integer.
std::optional<CornerPosition> CornerPositionFromRaw(int raw);

class QuadrilateralCornerView;

class QuadrilateralCornerViewDelegate {
public:
    virtual ~QuadrilateralCornerViewDelegate() = default;
    virtual void quadrilateralCornerViewDidLayout(QuadrilateralCornerView& view) = 0;
    virtual void quadrilateralCornerViewDidDraw(QuadrilateralCornerView& view, const pf::Rect& rect) = 0;
};

class QuadrilateralCornerView : public pf::View {
public:
    explicit QuadrilateralCornerView(pf::Rect frame = {});
    std::string className() const override { return "QuadrilateralCornerView"; }

    CornerPosition position = CornerPosition::topLeft;
    std::weak_ptr<QuadrilateralCornerViewDelegate> delegate;
    const pf::ImagePtr& image() const { return image_; }
    bool isHighlighted() const { return highlighted_; }
    const pf::ShapeLayerPtr& circleLayer() const { return circleLayer_; }
    std::optional<pf::Color> strokeColor;

    void highlightWithImage(pf::ImagePtr image);
    void reset();
    void layoutSubviews() override;
    void draw(pf::GraphicsContext& ctx, const pf::Rect& rect) const override;

private:
    pf::ImagePtr image_;
    bool highlighted_ = false;
    pf::ShapeLayerPtr circleLayer_;
};

class QuadrilateralView : public pf::View {
public:
    static constexpr double kAnimationDuration = 0.25;
    static constexpr double kCornerSide = 20;
    static constexpr const char* kQuadAnimationKey = "quadrilateral.outline";

    explicit QuadrilateralView(pf::Rect frame = {});
    std::string className() const override { return "QuadrilateralView"; }

    const pf::ShapeLayerPtr& quadLayer() const { return quadLayer_; }
    const std::shared_ptr<pf::LayerView>& quadView() const { return quadView_; }
    // Storing a quad draws nothing.
    const QuadrilateralPtr& quad() const { return quad_; }
    void setQuad(QuadrilateralPtr quad) { quad_ = std::move(quad); }
    bool editable() const { return editable_; }
    void setEditable(bool editable);
    double lineWidth() const { return quadLayer_->lineWidth; }
    void setLineWidth(double width) { quadLayer_->lineWidth = width; }
    const std::optional<pf::Color>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<pf::Color> color);
    bool isHighlighted() const { return highlighted_; }
    void setIsHighlighted(bool on) { highlighted_ = on; }
    const pf::Color& quadMaskNormalColor() const { return normalColor_; }
    void setQuadMaskNormalColor(pf::Color color);
    const pf::Color& quadMaskEditingColor() const { return editingColor_; }
    void setQuadMaskEditingColor(pf::Color color);

    const std::shared_ptr<QuadrilateralCornerView>& topLeftCornerView();
    const std::shared_ptr<QuadrilateralCornerView>& topRightCornerView();
    const std::shared_ptr<QuadrilateralCornerView>& bottomRightCornerView();
    const std::shared_ptr<QuadrilateralCornerView>& bottomLeftCornerView();

    void drawQuadrilateralWithQuad(const QuadrilateralPtr& quad, bool animated);
    void removeQuadrilateral() { removeQuadrilateralWithAnimated(true); }
    void removeQuadrilateralWithAnimated(bool animated);
    // At once; against `maskRect` as a mask when one is given. The stored
    // quad and the handles are left alone.
    void drawQuad(const Quadrilateral& quad, std::optional<pf::Rect> maskRect);
    // The layer's path, animations and opacity cleared, and the layer hidden.
    void hideQuadLayer();
    void layoutSubviews() override;

private:
    pf::Path outlinePath(const Quadrilateral& quad, bool asMask) const;
    pf::Path grownBoundsPath() const;
    void animateOutline(std::optional<pf::LayerValue> pathFrom, pf::Path pathTo,
                        std::optional<pf::LayerValue> opacityFrom, double opacityTo);
    void layoutCorners();
    std::shared_ptr<QuadrilateralCornerView>& corner(CornerPosition p);

    pf::ShapeLayerPtr quadLayer_ = std::make_shared<pf::ShapeLayer>();
    std::shared_ptr<pf::LayerView> quadView_;
    QuadrilateralPtr quad_;
    bool editable_ = false;
    std::optional<pf::Color> strokeColor_;
    bool highlighted_ = false;
    pf::Color normalColor_ = pf::Color::white(1, 0.5);
    pf::Color editingColor_ = pf::Color(0, 0, 0, 0.6);
    std::shared_ptr<QuadrilateralCornerView> corners_[4];
};
