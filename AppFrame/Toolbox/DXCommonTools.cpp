/*
 * Stateless helpers that build controls, measure text, scale and crop images, and read device
 * facts. The size helpers stack up: the emptiness test guards the fit ratio, which in turn gives
 * the fitted size. The screenshot overloads end in one snapshot call, and a cut passes its result
 * on to the cropping code. Missing input mostly leads to a neutral result, such as the
 * placeholder, 0, 1 or a null image, so callers must check returned images.
 */
#include "AppFrame/Toolbox/DXCommonTools.h"

#include "Platform/Foundation/Device.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Render.h"
#include "Platform/UI/Window.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>

using namespace pf;

// The lower bound is tested first: with min 0 and max 1, -0.5 gives 0 and 1.5 gives 1. A NaN fails
// both comparisons and comes back unchanged.
double DXCommonTools::makeFloat(double v, double min, double max) { return v < min ? min : v > max ? max : v; }

// Written as a negated "greater than zero" test so that a NaN side counts as empty, as zero and
// negative sides do.
bool DXCommonTools::checkSizeIsEmpty(Size s) { return !(s.width > 0 && s.height > 0); }

double DXCommonTools::checkFitScaleWithSize(Size s, Size max) {
    if (checkSizeIsEmpty(s) || checkSizeIsEmpty(max)) return 1;
    // A 200 × 100 size in a 50 × 50 limit gives 0.25 and 0.5; the smaller, 0.25, keeps both sides
    // inside. The result exceeds 1 when the size is smaller than the limit.
    float a = float(max.width / s.width), b = float(max.height / s.height);
    return std::min(a, b);
}

Size DXCommonTools::checkFitSizeWithImage(const Image& image, Size max) {
    Size s = image.size();
    // An empty image or limit gives the factor 1, so the image's own size is returned unchanged.
    double k = checkFitScaleWithSize(s, max);
    return {s.width * k, s.height * k};
}

std::string DXCommonTools::checkStringForKey(const std::string& key, const std::optional<Dictionary>& dict,
                                             const std::string& holder) {
    if (!dict || key.empty()) return holder;
    auto it = dict->find(key);
    if (it == dict->end()) return holder;
    std::string v = it->second.asString();
    // A stored value that reads as an empty string is treated like a missing key, so the caller
    // gets the placeholder for both.
    return v.empty() ? holder : v;
}

ImagePtr DXCommonTools::cropImage(const Image& image, const Rect& rect) {
    Size s = image.size();
    if (s.width <= 0 || s.height <= 0) return nullptr;
    // Display space to the stored bitmap, by orientation, then to pixels.
    AffineTransform t;
    // The rectangle is given as the user sees the image, while the bitmap may be stored turned.
    // Each turned case needs its own rotation and shift, or the crop would come from another part
    // of the picture.
    switch (image.orientation()) {
        case ImageOrientation::Down: t = AffineTransform::rotation(-M_PI).translatedBy(-s.width, -s.height); break;
        case ImageOrientation::Right: t = AffineTransform::rotation(-M_PI / 2).translatedBy(-s.width, 0); break;
        case ImageOrientation::Left: t = AffineTransform::rotation(M_PI / 2).translatedBy(0, -s.height); break;
        default: break;
    }
    t = t.scaledBy(image.scale(), image.scale());
    Rect px = t.apply(rect.standardized());
    // Origin and size are rounded separately to whole pixels, halves away from zero: an x of 10.5
    // becomes 11 and a width of 20.4 becomes 20.
    cv::Rect r(int(std::lround(px.minX())), int(std::lround(px.minY())), int(std::lround(px.width())), int(std::lround(px.height())));
    // A rectangle that hangs over the edge is trimmed to the bitmap, so the result can be smaller
    // than requested. OpenCV raises an error for a region outside the matrix, so this must come
    // before the region is taken.
    r &= cv::Rect(0, 0, image.pixelWidth(), image.pixelHeight());
    if (r.width <= 0 || r.height <= 0) return nullptr;
    // The region shares its pixels with the source matrix, so it is cloned to give the crop its
    // own. Scale and orientation are carried over because the pixels are still in stored order.
    return Image::fromMat(image.mat()(r).clone(), image.scale(), image.orientation());
}

ImagePtr DXCommonTools::thumbnailOfImage(const Image& image, double size) {
    cv::Mat up = image.uprightBGRA();
    if (up.empty() || up.rows == 0 || size <= 0) return nullptr;
    double aspect = double(up.cols) / up.rows;
    // The longer side is worked out from the shorter one. For 400 × 200 and size 100 the aspect is
    // 2, the longer side 200 and k 0.5, giving 200 × 100; for 200 × 400 the aspect is 0.5 and the
    // result 100 × 200.
    double longest = aspect > 1 ? aspect * size : size / aspect;
    double k = longest / std::max(up.cols, up.rows);
    if (k >= 1) return Image::fromMat(up, 1.0);  // thumbnails never enlarge
    cv::Mat out;
    // Each side is kept at one pixel or more, since a very small size could round to 0, which
    // cv::resize rejects. Area interpolation averages the source pixels, which suits shrinking.
    cv::resize(up, out, cv::Size(std::max(1, int(std::lround(up.cols * k))), std::max(1, int(std::lround(up.rows * k)))), 0, 0,
               cv::INTER_AREA);
    return Image::fromMat(out, 1.0);
}

std::shared_ptr<Label> DXCommonTools::createUILabelWithText(const std::optional<std::string>& text,
                                                            const std::optional<Color>& textColor,
                                                            const std::optional<Font>& textFont,
                                                            const std::optional<Color>& backgroundColor,
                                                            int textAlignment, bool needAdjustFontToWidth,
                                                            int numberOfLines) {
    auto label = makeView<Label>();
    label->setAdjustsFontSizeToFitWidth(needAdjustFontToWidth);
    label->setNumberOfLines(numberOfLines);
    if (text && !text->empty()) label->setText(*text);
    if (textColor) label->setTextColor(*textColor);
    // The range test comes before the cast, so a number outside it, such as -1, can be passed to
    // leave the alignment alone.
    if (textAlignment >= 0 && textAlignment <= 4) label->setTextAlignment(static_cast<TextAlignment>(textAlignment));
    if (textFont) label->setFont(*textFont);
    if (backgroundColor) label->setBackgroundColor(*backgroundColor);
    return label;
}

std::shared_ptr<Button> DXCommonTools::createUIButtonWithTitle(const std::optional<std::string>& title,
                                                               const std::optional<Font>& titleFont,
                                                               const std::optional<Color>& titleColor,
                                                               const std::optional<Color>& backgroundColor,
                                                               bool needAdjustFontToWidth, const ImagePtr& image,
                                                               int imageType) {
    auto button = std::make_shared<Button>(ButtonType::Custom, Rect{});
    button->titleLabel()->setAdjustsFontSizeToFitWidth(needAdjustFontToWidth);
    if (backgroundColor) button->setBackgroundColor(*backgroundColor);
    if (title && !title->empty()) button->setTitle(*title, ControlStateNormal);
    if (titleColor) button->setTitleColor(*titleColor, ControlStateNormal);
    if (titleFont) button->titleLabel()->setFont(*titleFont);
    if (image) {
        if (imageType == 2) button->setBackgroundImage(image, ControlStateNormal);
        else if (imageType == 1) button->setImage(image, ControlStateNormal);
    }
    return button;
}

namespace {
// The bounding size of `s` in `font`, wrapped at maxWidth (<= 0: one line
// of any length) and cut to maxHeight.
Size boundingSize(const std::string& s, const Font& font, double maxWidth, double maxHeight) {
    TextAttributes attributes;
    attributes.font = font;
    TextStyle style;
    style.font = font;
    style.numberOfLines = 0;
    style.lineBreakMode = LineBreakMode::WordWrap;
    Size size = measureText(AttributedString(s, attributes), style, maxWidth).size;
    // Only the height is capped. The width is still that of the whole measured text, whatever
    // maxHeight is.
    size.height = std::min(size.height, maxHeight);
    return size;
}
}  // namespace

double DXCommonTools::checkWidthForString(const std::string& string, const std::optional<Font>& font, double height) {
    if (string.empty() || !font) return 0;
    // The width limit 0 asks for a single unwrapped line, so the result is the text's full length.
    return boundingSize(string, *font, 0, height).width;
}

double DXCommonTools::checkHeightWithString(const std::string& string, const std::optional<Font>& font, double width) {
    if (string.empty() || !font) return 0;
    // FLT_MAX stands for no height limit, so every wrapped line counts.
    return boundingSize(string, *font, width, FLT_MAX).height;
}

bool DXCommonTools::isIphoneXSeries() {
    // The app's window: the first one shown (the key window when none is).
    auto windows = Application::shared().windows();
    WindowPtr w = windows.empty() ? Application::shared().keyWindow() : windows.front();
    // With no window at all the answer is false. The result follows the window's current insets
    // and is not cached.
    return w && w->safeAreaInsets().bottom > 0;
}

void DXCommonTools::applicationOpenURLString(const std::string& string) {
    if (string.empty()) return;
    Application::shared().openURL(string, Dictionary{{"UIApplicationOpenURLOptionsSourceApplicationKey", Value(true)}});
}

std::optional<std::string> DXCommonTools::checkCurrentCarrier() {
    const std::string& code = Device::current().carrierCountry;
    if (code.empty()) return std::nullopt;
    return code;
}

std::optional<std::string> DXCommonTools::checkCountryCode() {
    std::string code = checkCurrentCarrier().value_or("");
    // The locale is consulted only when the carrier gives nothing, so a carrier's country wins
    // when the two differ.
    if (code.empty()) code = Device::current().localeCountry;
    if (code.empty()) return std::nullopt;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values. A
    // code of "us" becomes "US"; checkCurrentCarrier itself returns the code in the case it was
    // stored.
    for (auto& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

ImagePtr DXCommonTools::screenshotForView(const View& view, const Rect& frame, bool alpha, bool needCut) {
    return screenshotForView(view, frame, Screen::main().scale(), alpha, needCut);
}

ImagePtr DXCommonTools::screenshotForView(const View& view, const Rect& frame, double scale, bool alpha, bool needCut) {
    // The snapshot takes an opaque flag, the opposite of `alpha`, hence the negation. The whole
    // view is rendered first and `frame` matters only for the cut.
    ImagePtr shot = snapshotView(view, std::nullopt, scale, !alpha);
    if (!shot || !needCut) return shot;
    return cropImage(*shot, frame);
}

ImagePtr DXCommonTools::screenshotForCardView(View& view, Size imageSize, double scale, bool alpha) {
    double former = view.contentsScale();
    double width = view.bounds().size.width;
    // For a view 375 points wide and an image width of 750 the contents scale becomes 2. The
    // height of imageSize plays no part, and a view without width skips the division and renders
    // at its current scale.
    if (width > 0) view.setContentsScale(imageSize.width / width);
    ImagePtr shot = snapshotView(view, std::nullopt, scale, !alpha);
    // The former scale is put back after rendering, because the change is made on the caller's
    // live view.
    view.setContentsScale(former);
    return shot;
}
