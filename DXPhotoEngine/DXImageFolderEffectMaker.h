#pragma once
// The page renderer: a stateless shared service. This part holds the one
// operation through which every screen applies a page filter, with its
// analytics.

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <functional>
#include <memory>
#include <string>

class DXImageFolderAgg;
class DXImageFolderImageInfoObj;
namespace pf {
class CIImage;
class GraphicsContext;
}  // namespace pf

class DXImageFolderEffectMaker {
public:
    static DXImageFolderEffectMaker& shared();

    // The filter of type 0..8 applied to image, or nothing: for a missing or
    // tiny image (1 point or less a side), an unknown type or a filter that
    // gives nothing. Sends "dx_8_1_image_filter_result_begin", then "_succ"
    // and the per-type cost event, or "_fail" with the reason. Synchronous.
    pf::ImagePtr applyFilter(const pf::ImagePtr& image, long type) const;

    // Calls completion once, before returning, on the caller's thread, with
    // the filtered image or an empty image (an image without a bitmap).
    void filterWithImage(const pf::ImagePtr& image, long type,
                         const std::function<void(const pf::ImagePtr&)>& completion) const;

    // "dx_8_1_image_filter_result_cost_" + the type's short name, "+" spelt out.
    static std::string costEventName(long type);

private:
    DXImageFolderEffectMaker() = default;

    // ---- Page renderer: stages, card pages, thumbnails and overlays ----------
    // (defined in DXPhotoEngine/Render/DXImageFolderEffectMakerRender.cpp)
public:
    using ImageCompletion = std::function<void(const pf::ImagePtr&)>;
    using DocumentPtr = std::shared_ptr<DXImageFolderAgg>;
    using InfoPtr = std::shared_ptr<DXImageFolderImageInfoObj>;

    // Fixed sizes, in millimetres (A4 page, ID-1 card).
    static pf::Size defaultPageSize() { return {210, 297}; }
    static pf::Size cardSize() { return {85.6, 53.98}; }
    static double cardRadius() { return 2.34; }
    static constexpr double kCardRenderLimit = 3840;   // pixels per page width
    static constexpr double kComposedCardLimit = 2800; // pixels per side
    static constexpr double kThumbSide = 512;

    // Full render of a stored page; completion on the main queue, an empty
    // image on failure. May be called from any thread.
    void makeWithModel(const DocumentPtr& model, long index, const InfoPtr& info, ImageCompletion completion) const;
    // Stage 1 from the stored original / from a given image; completion on
    // the main queue, nothing on failure.
    void correctWithModel(const DocumentPtr& model, long index, const InfoPtr& info, ImageCompletion completion) const;
    void correctWithImage(const pf::ImagePtr& image, const InfoPtr& info, ImageCompletion completion) const;
    // Stage 2; completion on the main queue, nothing on failure.
    void effectWithCorrected(const pf::ImagePtr& corrected, const InfoPtr& info, ImageCompletion completion) const;
    pf::ImagePtr effectImage(const pf::ImagePtr& image, const InfoPtr& info) const;
    // Stage 2 without the filter, then the overlays when the view size is set.
    pf::ImagePtr effectImageWithOverlays(const pf::ImagePtr& image, const DocumentPtr& model, long index,
                                         const InfoPtr& info, double viewWidth, double viewHeight) const;
    std::shared_ptr<const pf::CIImage> pageImageWithBrightnessAndContrastnessWithImage(
        const std::shared_ptr<const pf::CIImage>& image, const InfoPtr& info) const;
    static pf::Size pagePdfSizeWithRotate(long degrees);
    pf::ImagePtr imageApplyingCardCorner(const pf::ImagePtr& image, pf::Size cardSize, double radius) const;
    pf::ImagePtr thumbWithImage(const pf::ImagePtr& image) const;
    // Stage 3 on the document queue; completions run on that queue's thread.
    void drawWithImage(const pf::ImagePtr& image, pf::Size viewSize, const DocumentPtr& model, long index,
                       const InfoPtr& info, ImageCompletion completion) const;
    void addWatermarkToImageWithImage(const pf::ImagePtr& image, const InfoPtr& info, ImageCompletion completion) const;
    // ID-card page from the front and, for styles 2 and 4, the back.
    pf::ImagePtr composeWithCard(const DocumentPtr& model, long index, const InfoPtr& info) const;

    // Building blocks of the stages.
    pf::ImagePtr correctImage(const pf::ImagePtr& image, const InfoPtr& info) const;
    pf::ImagePtr composeCardPage(const pf::ImagePtr& front, const pf::ImagePtr& back, const InfoPtr& info) const;
    pf::ImagePtr drawPageOverlays(const pf::ImagePtr& image, const DocumentPtr& model, long index, const InfoPtr& info,
                                  double viewWidth, double viewHeight) const;

    // Something the watermark grid tiles: it has a size and draws itself.
    class TileItem {
    public:
        virtual ~TileItem() = default;
        virtual pf::Size size() const = 0;
        virtual void drawInRect(const pf::Rect& rect) const = 0;
    };
    // Draws item on an odd number of columns about centre, turned by
    // transform (concatenated to ctx when one is given).
    static void drawTiledWatermark(pf::GraphicsContext* ctx, const pf::AffineTransform& transform, const TileItem& item,
                                   long horizontalSpacing, long verticalSpacing, double length, pf::Point centre);
    void drawPageWatermark(pf::GraphicsContext& ctx, const InfoPtr& info, double W, double H, double scale) const;
    void drawPageStrokes(pf::GraphicsContext& ctx, const InfoPtr& info, pf::Size viewSize, double W, double H) const;
    void drawPageSignatures(pf::GraphicsContext& ctx, const DocumentPtr& model, long index, const InfoPtr& info,
                            double W, double H) const;
    void drawPageNotes(pf::GraphicsContext& ctx, const InfoPtr& info, double W, double H) const;
    void drawPageStamps(pf::GraphicsContext& ctx, const DocumentPtr& model, const InfoPtr& info, double W,
                        double H) const;
};
