// The page renderer's stages: corrected (crop, perspective, rotation,
// flattening), effected (filter, card corners, brightness and contrast, card
// placement) and composed (watermark, strokes, signatures, notes, stamps),
// plus ID-card pages, thumbnails and the fixed page sizes.

#include "DXPhotoEngine/DXImageFolderEffectMaker.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/Flatten/ImageFlattening.h"
#include "DXPhotoEngine/Render/DXRenderGeometry.h"
#include "Model/Annotation/DXImageFolderNoteItem.h"
#include "Model/Annotation/DXImageFolderStampItem.h"
#include "Model/Annotation/DXWatermarkModel.h"
#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderImageInfoObj.h"
#include "Model/Stroke/DXHandwriteContextData.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/ImageFilter/CIContext.h"
#include "Platform/ImageFilter/CIFilter.h"
#include "Platform/ImageFilter/CIImage.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <numbers>

namespace {

constexpr const char* kStraightBegin = "dx_8_1_image_straight_result_begin";
constexpr const char* kStraightSucc = "dx_8_1_image_straight_result_succ";
constexpr const char* kStraightFail = "dx_8_1_image_straight_result_fail";
constexpr const char* kStraightFailCode = "failed";
// A4 in PDF points.
constexpr double kPdfPageWidth = 595;
constexpr double kPdfPageHeight = 842;
// The watermark runs at −30° about the page centre.
constexpr double kWatermarkAngle = -std::numbers::pi / 6;

// The cast drops the fraction, so 12.9 is reported as "12".
std::string wholeText(double v) { return std::to_string(static_cast<long long>(v)); }

// An empty completion is dropped. Otherwise both arguments move into the block, so they stay alive
// until the main queue runs it; the image handed over may be null.
void onMain(DXImageFolderEffectMaker::ImageCompletion completion, pf::ImagePtr image) {
    if (!completion) return;
    pf::DispatchQueue::main()->async([completion = std::move(completion), image = std::move(image)] { completion(image); });
}

// The size of an image is in points, so 100 by 50 points at scale 2 is 200 by 100 pixels.
pf::Size pixelSize(const pf::Image& image) {
    const pf::Size points = image.size();
    return {points.width * image.scale(), points.height * image.scale()};
}

// Draws `image` turned by −angle, keeping its aspect ratio inside the
// bounding box of `rect` turned the same way, centred on rect's centre.
void drawRotated(pf::GraphicsContext& ctx, const pf::ImagePtr& image, const pf::Rect& rect, double angle) {
    // If turning yields no bitmap, the unturned image is drawn, so the item does not disappear
    // from the page.
    pf::ImagePtr turned = DXFilter::dxr_rotatedByAngle(image, -angle);
    if (!pf::hasBitmap(turned)) turned = image;
    // The turned bitmap is larger than the frame, so it is fitted into the frame's turned bounds.
    // Fitting it into the frame itself would shrink the item: a frame of 100 by 50 at a quarter
    // turn needs a box of 50 by 100.
    const pf::Size box = dxrender::rotatedBoundingSize(rect, -angle);
    const pf::Rect fitted = dxrender::fitRect(turned->size(), pf::Rect(0, 0, box.width, box.height));
    const pf::Point c = rect.center();
    ctx.drawImage(*turned, pf::Rect(c.x - fitted.size.width / 2, c.y - fitted.size.height / 2, fitted.size.width,
                                    fitted.size.height));
}

// The frame holds fractions of the page: an x of 0.1 on a page 2000 pixels wide becomes 200.
// Horizontal values scale with W and vertical ones with H.
pf::Rect scaledRect(const pf::Rect& r, double W, double H) {
    return {r.origin.x * W, r.origin.y * H, r.size.width * W, r.size.height * H};
}

// The watermark's tile: one line of attributed text.
class TextTile : public DXImageFolderEffectMaker::TileItem {
public:
    TextTile(pf::GraphicsContext& ctx, pf::AttributedString text) : ctx_(ctx), text_(std::move(text)) {
        style_.numberOfLines = 1;
        style_.lineBreakMode = pf::LineBreakMode::Clip;
        style_.alignment = pf::TextAlignment::Left;
        // Measured after the style is set, because the size depends on it. The tile is measured
        // once and reused for the whole grid.
        size_ = pf::measureText(text_, style_, 0).size;
    }
    pf::Size size() const override { return size_; }
    void drawInRect(const pf::Rect& rect) const override {
        // Tiles wholly off the bitmap are skipped.
        if (!rect.intersects(deviceBounds())) return;
        pf::drawText(ctx_, text_, style_, rect);
    }

private:
    // The bitmap's bounds in the current (rotated) user space.
    pf::Rect deviceBounds() const {
        // Worked out at the first draw, not in the constructor, because drawTiledWatermark turns
        // the context only after the tile exists. The result is then kept, so one tile serves only
        // one transform.
        if (!bounds_) {
            cairo_matrix_t m;
            cairo_get_matrix(ctx_.cairo(), &m);
            // The six values are passed in the order a, b, c, d, tx, ty; cairo's yx therefore
            // comes before xy.
            pf::AffineTransform toDevice{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
            const pf::Size s = ctx_.size();
            // The matrix leads from user space to pixels, so its inverse carries the bitmap's
            // rectangle back to where the tiles are laid out.
            bounds_ = toDevice.inverted().apply(pf::Rect(0, 0, s.width * ctx_.scale(), s.height * ctx_.scale()));
        }
        return *bounds_;
    }
    // Held by reference, so the context has to outlive the tile.
    pf::GraphicsContext& ctx_;
    pf::AttributedString text_;
    pf::TextStyle style_;
    pf::Size size_;
    mutable std::optional<pf::Rect> bounds_;
};

void addPath(cairo_t* cr, const std::vector<DXPathCommand>& commands, double k) {
    // The end of the previous segment, already scaled by k. The quadratic case needs it as its
    // starting point.
    pf::Point current;
    for (const auto& c : commands) {
        const pf::Point p = c.point * k;
        switch (c.type) {
            case DXPathCommand::moveTo: cairo_move_to(cr, p.x, p.y); break;
            case DXPathCommand::lineTo: cairo_line_to(cr, p.x, p.y); break;
            case DXPathCommand::quadCurveTo: {
                if (c.controlPoints.empty()) {
                    cairo_line_to(cr, p.x, p.y);
                    break;
                }
                const pf::Point q = c.controlPoints[0] * k;
                // Cairo draws cubic curves only. The same quadratic curve is had by placing each
                // control point two thirds of the way from its end to q: from 0 to 60 with q at 30
                // they are 20 and 40.
                cairo_curve_to(cr, current.x + 2.0 / 3 * (q.x - current.x), current.y + 2.0 / 3 * (q.y - current.y),
                               p.x + 2.0 / 3 * (q.x - p.x), p.y + 2.0 / 3 * (q.y - p.y), p.x, p.y);
                break;
            }
            case DXPathCommand::curveTo: {
                if (c.controlPoints.size() < 2) {
                    // A cubic segment lacking one of its two control points is drawn as a straight
                    // line, so the path stays connected.
                    cairo_line_to(cr, p.x, p.y);
                    break;
                }
                const pf::Point a = c.controlPoints[0] * k, b = c.controlPoints[1] * k;
                cairo_curve_to(cr, a.x, a.y, b.x, b.y, p.x, p.y);
                break;
            }
            // Inside the switch this continues the loop, so another command type adds nothing and
            // leaves the current point where it was.
            default: continue;
        }
        current = p;
    }
}

}  // namespace

// ---- Fixed sizes ---------------------------------------------------------------

pf::Size DXImageFolderEffectMaker::pagePdfSizeWithRotate(long degrees) {
    // The size is turned like a vector, which can make a side negative, hence the absolute values.
    // A quarter turn swaps the sides, so 595 by 842 becomes 842 by 595; a half turn leaves them as
    // they are.
    const pf::Size s =
        pf::AffineTransform::rotation(double(degrees) * std::numbers::pi / 180).apply(pf::Size{kPdfPageWidth, kPdfPageHeight});
    return {std::abs(s.width), std::abs(s.height)};
}

pf::ImagePtr DXImageFolderEffectMaker::thumbWithImage(const pf::ImagePtr& image) const {
    return DXFilter::dxext_imageCompressWithMaxWidth(image, kThumbSide, kThumbSide);
}

// ---- Stage 1: corrected --------------------------------------------------------

pf::ImagePtr DXImageFolderEffectMaker::correctImage(const pf::ImagePtr& image, const InfoPtr& info) const {
    // The order matters: the corners refer to the unturned original, so the crop comes first, then
    // the turn, and flattening works on the upright page. Only a failed crop gives null; a failed
    // turn or flattening keeps the result of the step before.
    if (!image || !info) return nullptr;
    pf::ImagePtr result = DXFilter::cgImageCropAndPerspectiveCorrection(image, info->topLeft(), info->topRight(),
                                                                        info->bottomLeft(), info->bottomRight());
    if (!result) return nullptr;
    // No stored rotation skips the step. The angle is in degrees with its sign flipped for the
    // filter, so 90 becomes -π/2.
    if (auto rotate = info->rotate()) {
        // A positive angle turns the page clockwise.
        if (auto turned = DXFilter::dxr_rotatedByAngle(result, *rotate / -180.0 * std::numbers::pi)) result = turned;
    }
    if (info->straight()) {
        const auto start = std::chrono::steady_clock::now();
        // Taken before flattening, so the three events report the size of the page that went in,
        // in whole points.
        const pf::Size size = result->size();
        const std::string width = wholeText(size.width), height = wholeText(size.height);
        DXStatisticTool::trackEvent(kStraightBegin, pf::Dictionary{{"width", width}, {"height", height}});
        pf::ImagePtr flattened;
        try {
            // pageDewarp may throw. That counts the same as a null result: the page stays as it
            // was and the failure event is sent.
            flattened = pageDewarp(*result);
        } catch (const std::exception&) {
            flattened = nullptr;
        }
        if (flattened) {
            // Whole milliseconds from before the begin event to the end of flattening.
            const auto cost = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            DXStatisticTool::trackEvent(kStraightSucc,
                                        pf::Dictionary{{"cost", wholeText(cost)}, {"width", width}, {"height", height}});
            result = flattened;
        } else {
            DXStatisticTool::trackEvent(kStraightFail,
                                        pf::Dictionary{{"code", kStraightFailCode}, {"width", width}, {"height", height}});
        }
    }
    return result;
}

// Runs on the global queue and reports on the main queue. The block captures this as a plain
// pointer, so the maker has to stay alive until the work is done.
void DXImageFolderEffectMaker::correctWithModel(const DocumentPtr& model, long index, const InfoPtr& info,
                                                ImageCompletion completion) const {
    DXImageFolderGlobalQueue::run([this, model, index, info, completion] {
        pf::ImagePtr result;
        if (model) {
            // A missing model, name or original leaves the result null, and the completion still
            // runs, so the caller gets an answer either way.
            if (auto name = model->nameWithIndex(index)) {
                if (auto original = model->originalImageWithName(*name, false)) result = correctImage(original, info);
            }
        }
        onMain(completion, result);
    });
}

void DXImageFolderEffectMaker::correctWithImage(const pf::ImagePtr& image, const InfoPtr& info,
                                                ImageCompletion completion) const {
    DXImageFolderGlobalQueue::run([this, image, info, completion] { onMain(completion, correctImage(image, info)); });
}

// ---- Stage 2: effected ---------------------------------------------------------

pf::ImagePtr DXImageFolderEffectMaker::imageApplyingCardCorner(const pf::ImagePtr& image, pf::Size card,
                                                               double radius) const {
    // Failures return the empty image, not null, so callers test the result with hasBitmap, as
    // finishEffect does.
    if (!pf::hasBitmap(image)) return pf::emptyImage();
    const double k =
        dxrender::cardPixelsPerMillimetre(pixelSize(*image).width, card, defaultPageSize().width, kCardRenderLimit);
    // Card sizes are in millimetres and k is pixels per millimetre: a card of 80 by 50 at k = 10
    // gives a canvas of 800 by 500, and a radius of 3 becomes 30 pixels. Scale 1 makes one drawing
    // unit one pixel.
    pf::GraphicsContext ctx({card.width * k, card.height * k}, 1, false);
    if (!ctx.valid()) return pf::emptyImage();
    const pf::Rect all(0, 0, card.width * k, card.height * k);
    // A clip affects only what is drawn after it, so it has to be set before the image.
    ctx.clipToRect(all, radius * k);
    ctx.drawImage(*image, all);
    auto result = ctx.makeImage();
    return result ? result : pf::emptyImage();
}

pf::CIImagePtr DXImageFolderEffectMaker::pageImageWithBrightnessAndContrastnessWithImage(const pf::CIImagePtr& image,
                                                                                         const InfoPtr& info) const {
    // Without page info there is nothing to adjust, and the image goes back as it came.
    if (!image || !info) return image;
    pf::CIImagePtr out = image;
    // Values that are not set become the neutral ones, 0 for brightness and 1 for contrast.
    const double brightness = info->brightness().value_or(0.0), contrast = info->contrast().value_or(1.0);
    // The colour controls with their neutral inputs change nothing; skip the
    // pass over a full-size page then.
    if (brightness != 0.0 || contrast != 1.0) {
        out = image->applyingFilter("CIColorControls", pf::FilterParams{{pf::kCIInputBrightnessKey, brightness},
                                                                        {pf::kCIInputContrastKey, contrast}});
        if (!out) return nullptr;
    }
    // Placement follows the colour controls, so that brightness and contrast change the card and
    // leave the page around it pure white.
    if (info->style() == DXImageFolderImageInfoStyle::legacyCard) {
        // The card centred on a white page of the card's share of A4.
        const pf::Rect e = out->extent();
        const pf::Size card = info->cardSize(), page = defaultPageSize();
        // The canvas is sized so that the card keeps its pixels and takes its true share of the
        // page. A card 84 wide on a page 210 wide has the share 0.4, so 800 pixels of card need a
        // canvas of 2000.
        const double sx = e.size.width / (card.width / page.width), sy = e.size.height / (card.height / page.height);
        pf::GraphicsContext ctx({sx, sy}, 1, false);
        if (!ctx.valid()) return nullptr;
        ctx.fillRect(pf::Rect(0, 0, sx, sy), pf::Color::white());
        // The filter result has to be rendered to a bitmap before the graphics context can draw
        // it.
        auto cardImage = pf::CIContext().render(out);
        if (!cardImage) return nullptr;
        // Half of the spare width and height goes on each side, which centres the card.
        ctx.drawImage(*cardImage, pf::Rect((sx - e.size.width) * 0.5, (sy - e.size.height) * 0.5, e.size.width,
                                           e.size.height));
        auto placed = ctx.makeImage();
        out = placed ? pf::CIImage::withImage(placed) : nullptr;
    }
    return out;
}

namespace {
// Stage 2 after the filter: card corners, colour controls, card placement.
pf::ImagePtr finishEffect(const DXImageFolderEffectMaker& maker, pf::ImagePtr image,
                          const DXImageFolderEffectMaker::InfoPtr& info) {
    if (info && info->style() == DXImageFolderImageInfoStyle::legacyCard)
        image = maker.imageApplyingCardCorner(image, info->cardSize(), info->cardRadius());
    // Catches a missing input as well as the empty image returned when cutting the corners fails.
    if (!pf::hasBitmap(image)) return nullptr;
    // With no colour settings the bitmap is returned as it is, without a pass through the image
    // filters. The legacy card is excluded because it must still be placed on its page.
    if (info && !info->brightness() && !info->contrast() && info->style() != DXImageFolderImageInfoStyle::legacyCard)
        return image;
    auto ci = maker.pageImageWithBrightnessAndContrastnessWithImage(pf::CIImage::withImage(image), info);
    return ci ? pf::CIContext().render(ci) : nullptr;
}
}  // namespace

pf::ImagePtr DXImageFolderEffectMaker::effectImage(const pf::ImagePtr& image, const InfoPtr& info) const {
    // Info is required here because it names the filter to apply.
    if (!pf::hasBitmap(image) || !info) return nullptr;
    // A filter that fails leaves the page unfiltered rather than blank; the
    // failure still goes to analytics from applyFilter.
    pf::ImagePtr filtered = applyFilter(image, info->filterType());
    if (!pf::hasBitmap(filtered)) filtered = image;
    return finishEffect(*this, filtered, info);
}

void DXImageFolderEffectMaker::effectWithCorrected(const pf::ImagePtr& corrected, const InfoPtr& info,
                                                   ImageCompletion completion) const {
    DXImageFolderGlobalQueue::run([this, corrected, info, completion] { onMain(completion, effectImage(corrected, info)); });
}

// Expects an image that is already filtered: only corners, colour controls, placement and the
// overlays are done here. effectImage is the route that applies the filter itself.
pf::ImagePtr DXImageFolderEffectMaker::effectImageWithOverlays(const pf::ImagePtr& image, const DocumentPtr& model,
                                                               long index, const InfoPtr& info, double viewWidth,
                                                               double viewHeight) const {
    pf::ImagePtr effected = finishEffect(*this, image, info);
    if (!effected) return nullptr;
    // A view without a positive size skips all overlays, since strokes are scaled by dividing the
    // page size by the view size.
    if (viewWidth > 0 && viewHeight > 0) {
        auto composed = drawPageOverlays(effected, model, index, info, viewWidth, viewHeight);
        // If the overlays cannot be drawn, the page without them is still returned.
        return composed ? composed : effected;
    }
    return effected;
}

// ---- Full render ---------------------------------------------------------------

void DXImageFolderEffectMaker::makeWithModel(const DocumentPtr& model, long index, const InfoPtr& info,
                                             ImageCompletion completion) const {
    // The screen measures below are read on the main thread, so a call from another thread posts
    // itself there and returns at once.
    if (!pf::RunLoop::isMainThread()) {
        pf::DispatchQueue::main()->async([this, model, index, info, completion] {
            makeWithModel(model, index, info, completion);
        });
        return;
    }
    // Read here and captured by value, so the worker does not have to ask for the screen's
    // measures.
    const pf::Size view =
        dxrender::strokeViewSize(DXUIDesign::size(), DXUIDesign::safeAeraInsets(), DXUIDesign::navigationBarHeight());
    DXImageFolderGlobalQueue::run([this, model, index, info, completion, view] {
        // Turns null into the empty image, so this method's completion does not receive null,
        // unlike those of correctWithModel and effectWithCorrected.
        auto finish = [&](pf::ImagePtr image) { onMain(completion, image ? image : pf::emptyImage()); };
        // A page that cannot be made (an allocation refused, a library
        // error) is a page without an image, never an exception on the
        // worker thread.
        try {
            if (!model || !info) return finish(nullptr);
            auto name = model->nameWithIndex(index);
            if (!name) return finish(nullptr);
            auto original = model->originalImageWithName(*name, false);
            if (!original) return finish(nullptr);
            auto corrected = correctImage(original, info);
            if (!corrected) return finish(nullptr);
            // Stays empty when the corrected page has no bitmap. finishEffect then returns null,
            // and finish reports the empty image.
            pf::ImagePtr filtered = pf::emptyImage();
            if (pf::hasBitmap(corrected)) {
                // A failed filter keeps the corrected page instead of a blank one.
                filtered = applyFilter(corrected, info->filterType());
                if (!pf::hasBitmap(filtered)) filtered = corrected;
            }
            // The completion is only posted to the main queue here, so an exception it throws is
            // not caught by this block.
            finish(effectImageWithOverlays(filtered, model, index, info, view.width, view.height));
        } catch (const std::exception& e) {
            pf::consoleLine(std::string("page render failed: ") + e.what());
            finish(nullptr);
        }
    });
}

// ---- ID-card pages -------------------------------------------------------------

pf::ImagePtr DXImageFolderEffectMaker::composeCardPage(const pf::ImagePtr& front, const pf::ImagePtr& back,
                                                       const InfoPtr& info) const {
    // The front is required; the back is optional and only changes the layout.
    if (!pf::hasBitmap(front) || !info) return nullptr;
    const pf::Size page = defaultPageSize(), card = info->cardSize();
    // The front's pixel width sets the resolution of the whole page, and the back is drawn at that
    // same scale.
    const double k = dxrender::cardPixelsPerMillimetre(pixelSize(*front).width, card, page.width, kCardRenderLimit);
    const double W = page.width * k, H = page.height * k;
    pf::GraphicsContext ctx({W, H}, 1, false);
    if (!ctx.valid()) return nullptr;
    const bool hasBack = pf::hasBitmap(back);
    const double cw = card.width * k, ch = card.height * k, r = info->cardRadius() * k, m = info->margin() * k;
    // The cards are centred as one block. On a page 300 high with cards of 50 and a margin of 20,
    // the block is 120 high and starts at 90; the second card starts at 160 and ends at 210,
    // leaving 90 below as well.
    const double x = (W - cw) / 2, y = (H - (hasBack ? 2 * ch + m : ch)) / 2;
    const pf::Rect first(x, y, cw, ch), second(x, y + ch + m, cw, ch);
    cairo_t* cr = ctx.cairo();
    cairo_new_path(cr);
    pf::addRoundedRect(cr, first, r);
    if (hasBack) pf::addRoundedRect(cr, second, r);
    // Both outlines form one path and are clipped together. Two clips in turn would intersect, and
    // for cards that do not overlap nothing could be drawn.
    cairo_clip(cr);
    ctx.drawImage(*front, first);
    if (hasBack) ctx.drawImage(*back, second);
    auto result = ctx.makeImage();
    // One side over the limit is enough to shrink the page, with the limit as the maximum for both
    // sides.
    if (result && (result->pixelWidth() > kComposedCardLimit || result->pixelHeight() > kComposedCardLimit))
        result = DXFilter::dxext_imageCompressWithMaxWidth(result, kComposedCardLimit, kComposedCardLimit);
    return result;
}

pf::ImagePtr DXImageFolderEffectMaker::composeWithCard(const DocumentPtr& model, long index, const InfoPtr& info) const {
    if (!info || !model) return nullptr;
    auto original = model->originalImageWithIndex(index);
    if (!original) return nullptr;
    auto front = DXFilter::cgImageCropAndPerspectiveCorrectionWithImageInfoObj(original, info.get());
    if (!front) return nullptr;
    pf::ImagePtr back;
    const auto style = info->style();
    // Only these two styles look for a second side, and only the first of the extra quadrilaterals
    // is used. It names the image the second side is cut from.
    if ((style == DXImageFolderImageInfoStyle::idCard || style == DXImageFolderImageInfoStyle::singleCard) &&
        info->extraInfo && !info->extraInfo->extraQuadrilaterals.empty()) {
        const auto& [name, quad] = info->extraInfo->extraQuadrilaterals.front();
        // If the other image cannot be loaded, back stays null and the front is laid out alone in
        // the middle.
        if (auto other = model->originalImageWithName(name, false))
            back = DXFilter::cgImageCropAndPerspectiveCorrectionWithQuadrilateral(other, &quad);
    }
    return composeCardPage(front, back, info);
}

// ---- Stage 3: overlays ---------------------------------------------------------

void DXImageFolderEffectMaker::drawTiledWatermark(pf::GraphicsContext* ctx, const pf::AffineTransform& transform,
                                                  const TileItem& item, long horizontalSpacing, long verticalSpacing,
                                                  double length, pf::Point centre) {
    const pf::Size size = item.size();
    // The transform stays on the context when this method returns, even if no grid comes out, so
    // the caller has to save and restore around the call. The context may be null; the item is
    // then still asked to draw.
    if (ctx) ctx->concat(transform);
    auto grid = dxrender::watermarkGrid(size, horizontalSpacing, verticalSpacing, length, centre);
    if (!grid) return;
    // Tiles go column by column at fixed steps from the grid's origin: with x0 = -100 and a pitch
    // of 50, column 3 starts at 50.
    for (long i = 0; i < grid->columns; ++i)
        for (long j = 0; j < grid->rows; ++j)
            item.drawInRect(pf::Rect(grid->x0 + grid->pitchX * double(i), grid->y0 + grid->pitchY * double(j), size.width,
                                     size.height));
}

void DXImageFolderEffectMaker::drawPageWatermark(pf::GraphicsContext& ctx, const InfoPtr& info, double W, double H,
                                                 double scale) const {
    if (!info) return;
    auto model = DXWatermarkModel::fromJSONString(info->watermarkInfo());
    if (!model || model->text.empty()) return;
    const auto metrics = dxrender::watermarkMetrics(*model, W, H, scale);
    // The finite test stops infinity, and the negated comparison rejects zero, negative values and
    // NaN.
    if (!std::isfinite(metrics.fontSize) || !(metrics.fontSize > 0)) return;
    pf::Color color = pf::Color::black();
    // A colour name that is not known falls back to black, the same as no name at all.
    if (model->standardTextColor) color = pf::Color::namedOr(*model->standardTextColor, pf::Color::black());
    pf::TextAttributes attributes;
    attributes.font = pf::Font::systemFont(metrics.fontSize);
    attributes.foregroundColor = color.withAlpha(model->opacity);
    TextTile tile(ctx, pf::AttributedString(model->text, attributes));
    // Moves the page centre to the origin, turns, and moves it back, so the centre stays fixed.
    // Without the two moves the page would turn about its corner and the text would drift off.
    const auto turn = pf::AffineTransform::translation(-W / 2, -H / 2)
                          .concat(pf::AffineTransform::rotation(kWatermarkAngle))
                          .concat(pf::AffineTransform::translation(W / 2, H / 2));
    // Later overlays are drawn unturned.
    ctx.save();
    drawTiledWatermark(&ctx, turn, tile, metrics.horizontalSpacing, metrics.verticalSpacing, metrics.diagonal,
                       {W / 2, H / 2});
    ctx.restore();
}

// Two kinds of stored strokes are drawn: those in view points, scaled up to the page, and those
// replayed against the page size. Both end in pixels before cairo draws them.
void DXImageFolderEffectMaker::drawPageStrokes(pf::GraphicsContext& ctx, const InfoPtr& info, pf::Size viewSize,
                                               double W, double H) const {
    if (!info) return;
    const auto strokes = DXHandwriteContextData::arrayFromConfig(info->brushes());
    if (strokes.empty()) return;
    // The larger ratio wins: a page of 2000 by 3000 shown in a view of 400 by 500 gives max(5, 6)
    // = 6.
    const double k = std::max(W / viewSize.width, H / viewSize.height);
    cairo_t* cr = ctx.cairo();
    for (const auto& stroke : strokes) {
        if (!stroke) continue;
        std::vector<DXPathCommand> commands;
        double lineWidth = 0, pointScale = 1;
        if (stroke->visionCode <= 0) {
            // Stored in view points: scaled by the view-to-image factor.
            if (!std::isfinite(k) || !(k > 0)) continue;
            commands = DXPathCommand::replay(stroke->path);
            lineWidth = stroke->lineWidth * k;
            pointScale = k;
        } else {
            // The commands come back already fitted to the page, so pointScale stays 1. The line
            // width is a fraction of the page width: 0.01 on 2000 pixels is 20.
            commands = DXPathCommand::replay(stroke->path, pf::Size{W, H});
            lineWidth = stroke->lineWidth * W;
        }
        if (commands.empty() || !std::isfinite(lineWidth)) continue;
        const auto& c = stroke->lineColor;
        // Keeps colour, width, caps and joins of one stroke from reaching the next one or the
        // later overlays.
        cairo_save(cr);
        // Cairo does not keep the path in its saved state, so leftovers of earlier drawing have to
        // be cleared here.
        cairo_new_path(cr);
        addPath(cr, commands, pointScale);
        cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]);
        cairo_set_line_width(cr, lineWidth);
        // Strokes with this flag get square ends and bevelled joins; the others are round at both.
        cairo_set_line_cap(cr, stroke->lineStraitht ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, stroke->lineStraitht ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_ROUND);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

void DXImageFolderEffectMaker::drawPageSignatures(pf::GraphicsContext& ctx, const DocumentPtr& model, long index,
                                                  const InfoPtr& info, double W, double H) const {
    if (!model || !info) return;
    for (const auto& item : model->signatureListWithIndex(index, info)) {
        if (!item) continue;
        // Only names that are one path component inside the document's
        // signature folder are read.
        auto image = model->signatureImageWithItem(item);
        if (!pf::hasBitmap(image)) continue;
        const pf::Rect rect = scaledRect(dxrender::fitRect(image->size(), item->frame), W, H);
        // NaN stands for no angle. Such an item is drawn directly, without going through a rotated
        // copy of its bitmap.
        if (std::isnan(item->angle)) ctx.drawImage(*image, rect);
        else drawRotated(ctx, image, rect, item->angle);
    }
}

void DXImageFolderEffectMaker::drawPageNotes(pf::GraphicsContext& ctx, const InfoPtr& info, double W, double H) const {
    if (!info) return;
    for (const auto& note : DXImageFolderNoteItem::arrayFromConfig(info->notes())) {
        if (!note || note->note.empty()) continue;
        // A copy is scaled to page pixels, so the parsed note keeps its relative measures.
        auto d = note->scaledCopy(W, H);
        if (!d || !std::isfinite(d->fontSize) || !(d->fontSize > 0)) continue;
        pf::TextAttributes attributes;
        attributes.font = pf::Font::systemFont(d->fontSize, pf::FontWeight::Medium);
        attributes.foregroundColor =
            dxrender::colorWithHex(static_cast<std::uint32_t>(d->colorValue)).withAlpha(d->opacity);
        pf::TextStyle style;
        style.numberOfLines = 0;
        style.lineBreakMode = pf::LineBreakMode::WordWrap;
        style.alignment = pf::TextAlignment::Left;
        const pf::AttributedString text(d->note, attributes);
        // Turns a frame with negative width or height into the same area with positive ones, so
        // the edges used below are the true top and left.
        const pf::Rect frame = d->originalFrame.standardized();
        // The negated form also rejects NaN. The width must be positive because the text wraps to
        // it.
        if (!(frame.width() > 0)) continue;
        // Text starts at the frame's top and is cut at its bottom.
        const double textHeight = pf::measureText(text, style, frame.width()).size.height;
        // The clip of one note must not cut the next one, so it is undone after each.
        ctx.save();
        ctx.clipToRect(frame);
        // The text gets its full measured height, which may exceed the frame, so its layout does
        // not depend on the frame's height; the clip does the cutting.
        pf::drawText(ctx, text, style, pf::Rect(frame.minX(), frame.minY(), frame.width(), textHeight));
        ctx.restore();
    }
}

void DXImageFolderEffectMaker::drawPageStamps(pf::GraphicsContext& ctx, const DocumentPtr& model, const InfoPtr& info,
                                              double W, double H) const {
    if (!model || !info) return;
    const auto items = DXImageFolderStampItem::arrayFromConfig(info->stamps());
    if (items.empty()) return;
    // Fetched once for all items, and only after it is known that there are some.
    const std::string folder = model->stampsFolderPath();
    for (const auto& item : items) {
        if (!item) continue;
        // An empty path means the name is not a single file name.
        const std::string path = item->imagePath(folder);
        if (path.empty()) continue;
        auto image = pf::Image::fromFile(path);
        if (!pf::hasBitmap(image)) continue;
        // The frame is used as it is, with no fitRect as for signatures, so an unturned stamp
        // fills it even if its proportions differ. A turned one keeps its proportions through
        // drawRotated.
        const pf::Rect rect = scaledRect(item->frame, W, H);
        if (std::isnan(item->angle)) ctx.drawImage(*image, rect);
        else drawRotated(ctx, image, rect, item->angle);
    }
}

pf::ImagePtr DXImageFolderEffectMaker::drawPageOverlays(const pf::ImagePtr& image, const DocumentPtr& model, long index,
                                                        const InfoPtr& info, double viewWidth, double viewHeight) const {
    if (!pf::hasBitmap(image)) return nullptr;
    const pf::Size px = pixelSize(*image);
    const double W = px.width, H = px.height;
    // The canvas has one unit per pixel, so the W and H passed on are pixel sizes and the overlays
    // need not know the image's scale. The watermark is the exception and is given it.
    pf::GraphicsContext ctx({W, H}, 1, false);
    if (!ctx.valid()) return nullptr;
    // The page has to be drawn first, because it covers the whole canvas.
    ctx.drawImage(*image, pf::Rect(0, 0, W, H));
    // Later items lie on top.
    drawPageWatermark(ctx, info, W, H, image->scale());
    drawPageStrokes(ctx, info, {viewWidth, viewHeight}, W, H);
    drawPageSignatures(ctx, model, index, info, W, H);
    drawPageNotes(ctx, info, W, H);
    drawPageStamps(ctx, model, info, W, H);
    return ctx.makeImage();
}

// The completion runs directly on the worker queue, not on the main one as with makeWithModel, and
// it may receive null.
void DXImageFolderEffectMaker::drawWithImage(const pf::ImagePtr& image, pf::Size viewSize, const DocumentPtr& model,
                                             long index, const InfoPtr& info, ImageCompletion completion) const {
    DXImageFolderGlobalQueue::run([this, image, viewSize, model, index, info, completion] {
        auto result = drawPageOverlays(image, model, index, info, viewSize.width, viewSize.height);
        if (completion) completion(result);
    });
}

// Draws the watermark alone, at the image's pixel size, without strokes, signatures, notes or
// stamps. As in drawWithImage, the completion runs on the worker queue.
void DXImageFolderEffectMaker::addWatermarkToImageWithImage(const pf::ImagePtr& image, const InfoPtr& info,
                                                            ImageCompletion completion) const {
    DXImageFolderGlobalQueue::run([this, image, info, completion] {
        // Stays null when the image has no bitmap or the canvas cannot be made; the completion is
        // called regardless.
        pf::ImagePtr result;
        if (pf::hasBitmap(image)) {
            const pf::Size px = pixelSize(*image);
            pf::GraphicsContext ctx(px, 1, false);
            if (ctx.valid()) {
                ctx.drawImage(*image, pf::Rect(0, 0, px.width, px.height));
                drawPageWatermark(ctx, info, px.width, px.height, image->scale());
                result = ctx.makeImage();
            }
        }
        if (completion) completion(result);
    });
}
