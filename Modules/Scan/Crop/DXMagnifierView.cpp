/*
 * Shows an enlarged page image with the live crop view drawn over it, both placed so that one
 * chosen point falls at the loupe's centre. The image is sized once by setBGView and then shifted
 * by setRenderPoint, which also makes the line layer redraw; call them in that order, since the
 * shift keeps the size it finds.
 */
#include "Modules/Scan/Crop/DXMagnifierView.h"

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Render.h"

#include <algorithm>

MagnifierLineView::MagnifierLineView(pf::Rect frame) : pf::View(frame) {
    setBackgroundColor(pf::Color::clear());
    setUserInteractionEnabled(false);
    setContentsScale(pf::Screen::main().scale());
}

void MagnifierLineView::draw(pf::GraphicsContext& ctx, const pf::Rect&) const {
    auto view = renderView.lock();
    if (!view) return;
    ctx.save();
    // Maps a point q to centre + 1.5 * (q - renderPoint). In a 100-point loupe aimed at (200,
    // 300), the point (210, 300) lands at (65, 50).
    ctx.translate(bounds().width() / 2, bounds().height() / 2);
    ctx.scaleBy(DXMagnifierView::kMagnification, DXMagnifierView::kMagnification);
    ctx.translate(-renderPoint.x, -renderPoint.y);
    pf::renderView(ctx, *view);
    ctx.restore();
}

DXMagnifierView::DXMagnifierView(pf::Rect frame) : pf::View(frame) {
    setBorderWidth(1);
    setBorderColor(pf::Color::white(0.83));
    setBackgroundColor(pf::Color::black());
    setUserInteractionEnabled(false);
    bgView_ = pf::makeView<pf::ImageView>();
    bgView_->setContentMode(pf::ContentMode::ScaleAspectFit);
    addSubview(bgView_);
    lineView_ = pf::makeView<MagnifierLineView>(pf::Rect{0, 0, frame.width(), frame.height()});
    addSubview(lineView_);
}

void DXMagnifierView::setRenderView(const std::shared_ptr<pf::View>& view) { lineView_->renderView = view; }

pf::Rect DXMagnifierView::contentFrameFor(const pf::ImageView& imageView) {
    const auto& image = imageView.image();
    pf::Rect b = imageView.bounds();
    if (!image || image->size().isEmpty()) return {};
    pf::Size s = image->size();
    // The smaller ratio makes the whole image fit: 200 x 100 in a 100 x 100 view gives 0.5, so the
    // result is 100 x 50 at (0, 25).
    float k = std::min(float(b.width() / s.width), float(b.height() / s.height));
    double w = s.width * k, h = s.height * k;
    return {(b.width() - w) / 2, (b.height() - h) / 2, w, h};
}

void DXMagnifierView::setBGView(const pf::ImageView* imageView) {
    pf::Rect content = imageView ? contentFrameFor(*imageView) : pf::Rect{};
    bgView_->setImage(imageView ? imageView->image() : nullptr);
    if (!imageView || !imageView->image() || content.isEmpty()) {
        bgView_->setFrame({0, 0, 1, 1});
        return;
    }
    bgView_->setFrame({0, 0, content.width() * kMagnification, content.height() * kMagnification});
}

void DXMagnifierView::setRenderPoint(pf::Point p) {
    pf::Rect f = bgView_->frame();
    // Uses the same mapping as the line layer, so image and outline stay aligned: for p = (200,
    // 300) in a 100-point loupe the origin is (-250, -400). This takes the image's top-left corner
    // as the crop view's origin.
    bgView_->setFrame({bounds().width() / 2 - kMagnification * p.x, bounds().height() / 2 - kMagnification * p.y,
                       f.width(), f.height()});
    lineView_->renderPoint = p;
    lineView_->setNeedsDisplay();
}

void DXMagnifierView::setHidden(bool hidden) {
    pf::View::setHidden(hidden);
    setBorderColor(hidden ? pf::Color::clear() : pf::Color::white(0.83));
}
