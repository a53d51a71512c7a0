/*
 * Renders a card from three pictures with Core Image filters. Each picture is first scaled, and
 * the ink also moved, into one card-sized coordinate space; the layers are then stacked and the
 * result is cut to the background's extent. A missing filter or failed layer travels upwards as
 * null.
 */
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardMaker.h"

#include "Platform/ImageFilter/CIContext.h"
#include "Platform/ImageFilter/CIFilter.h"
#include "Platform/ImageFilter/ImageMat.h"

namespace {

pf::CIImagePtr transformed(const pf::ImagePtr& image, const pf::AffineTransform& t) {
    auto f = pf::CIFilter::filterWithName("CIAffineTransform");
    if (!f) return nullptr;
    f->setValue(pf::CIImage::withImage(image), pf::kCIInputImageKey);
    f->setValue(t, pf::kCIInputTransformKey);
    return f->outputImage();
}

pf::CIImagePtr sourceAtop(const pf::CIImagePtr& input, const pf::CIImagePtr& background) {
    auto f = pf::CIFilter::filterWithName("CISourceAtopCompositing");
    // Null layers are accepted and give null, which lets the calls be nested with one check at the
    // end.
    if (!f || !input || !background) return nullptr;
    f->setValue(input, pf::kCIInputImageKey);
    f->setValue(background, pf::kCIInputBackgroundImageKey);
    return f->outputImage();
}

}  // namespace

// Width and height scale separately, so a picture of other proportions is stretched. The ink is
// scaled before it is moved, which keeps the offset in card units: with H 1000, a text area at y
// 200 and 300 high is moved up by 500.
pf::ImagePtr DXScanGreetingCardMaker::makeCard(const pf::ImagePtr& background, const pf::ImagePtr& assist,
                                               const pf::ImagePtr& ink, pf::Size imageSize, pf::Rect textRect) {
    if (!pf::hasBitmap(background) || !pf::hasBitmap(assist) || !pf::hasBitmap(ink)) return nullptr;
    double W = imageSize.width, H = imageSize.height;
    auto bs = background->size(), as = assist->size(), is = ink->size();
    if (W <= 0 || H <= 0 || textRect.size.width <= 0 || textRect.size.height <= 0 || bs.width <= 0 ||
        bs.height <= 0 || as.width <= 0 || as.height <= 0 || is.width <= 0 || is.height <= 0)
        return nullptr;
    auto back = transformed(background, pf::AffineTransform::scale(W / bs.width, H / bs.height));
    auto over = transformed(assist, pf::AffineTransform::scale(W / as.width, H / as.height));
    // Core Image counts y from the bottom: the text area's bottom edge sits
    // at H - y - h.
    auto inkLayer = transformed(ink, pf::AffineTransform::scale(textRect.size.width / is.width,
                                                                textRect.size.height / is.height)
                                         .concat(pf::AffineTransform::translation(
                                             textRect.origin.x, H - textRect.origin.y - textRect.size.height)));
    if (!back || !over || !inkLayer) return nullptr;
    // Source-atop keeps the coverage of the layer below, so both the ink and the assisting picture
    // show just where the background has alpha.
    auto card = sourceAtop(over, sourceAtop(inkLayer, back));
    if (!card) return nullptr;
    pf::CIContext context;
    auto image = context.createCGImage(card, back->extent());
    return pf::hasBitmap(image) ? image : nullptr;
}
