#pragma once
// The crop editor's loupe: a round window onto the page image and the crop
// outline around one point, enlarged 1.5 times. DXMagnifierView holds the
// image (bgView) and, above it, a MagnifierLineView that draws the crop view
// itself around the same point.

#include "Platform/UI/ImageView.h"
#include "Platform/UI/View.h"

#include <memory>

class MagnifierLineView : public pf::View {
public:
    explicit MagnifierLineView(pf::Rect frame = {});
    std::string className() const override { return "MagnifierLineView"; }

    std::weak_ptr<pf::View> renderView;
    pf::Point renderPoint;

    void draw(pf::GraphicsContext& ctx, const pf::Rect& rect) const override;
};

class DXMagnifierView : public pf::View {
public:
    static constexpr double kMagnification = 1.5;

    explicit DXMagnifierView(pf::Rect frame = {});
    std::string className() const override { return "DXMagnifierView"; }

    const std::shared_ptr<pf::ImageView>& bgView() const { return bgView_; }
    const std::shared_ptr<MagnifierLineView>& magnifierLineView() const { return lineView_; }

    void setRenderView(const std::shared_ptr<pf::View>& view);
    // Takes the image of `imageView`, sized 1.5 times the rectangle it fills.
    void setBGView(const pf::ImageView* imageView);
    // Where the image fills `imageView` when fitted inside its bounds.
    static pf::Rect contentFrameFor(const pf::ImageView& imageView);
    void setRenderPoint(pf::Point p);
    void setHidden(bool hidden) override;

private:
    std::shared_ptr<pf::ImageView> bgView_;
    std::shared_ptr<MagnifierLineView> lineView_;
};
