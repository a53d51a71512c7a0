/*
 * Free functions that adjust views in place, render them to images, convert text to and from
 * Base64, and turn images into raw pixels. The geometry setters read the current frame or centre,
 * change one part and write the whole back. The screenshot functions hand over to one snapshot
 * call. The Base64 decoder mirrors the encoder's alphabet and also insists that the bytes form
 * text.
 */
#include "AppFrame/Toolbox/DXViewExtensions.h"

#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Render.h"

#include <opencv2/imgproc.hpp>

#include <cfloat>
#include <cstdint>

using namespace pf;

double x(const View& v) { return v.frame().origin.x; }
void setX(View& v, double x) {
    // The frame is edited as a copy, so nothing moves until setFrame writes it back; the other
    // setters below follow the same pattern.
    Rect f = v.frame();
    f.origin.x = x;
    v.setFrame(f);
}
double y(const View& v) { return v.frame().origin.y; }
void setY(View& v, double y) {
    Rect f = v.frame();
    f.origin.y = y;
    v.setFrame(f);
}
double width(const View& v) { return v.frame().size.width; }
void setWidth(View& v, double width) {
    Rect f = v.frame();
    f.size.width = width;
    v.setFrame(f);
}
double height(const View& v) { return v.frame().size.height; }
void setHeight(View& v, double height) {
    Rect f = v.frame();
    f.size.height = height;
    v.setFrame(f);
}
Size size(const View& v) { return v.frame().size; }
void setSize(View& v, Size size) { v.setFrame({v.frame().origin, size}); }
Point origin(const View& v) { return v.frame().origin; }
void setOrigin(View& v, Point origin) { v.setFrame({origin, v.frame().size}); }
double centerX(const View& v) { return v.center().x; }
// Centre setters go through the view's centre and pass the other coordinate back as it was.
void setCenterX(View& v, double centerX) { v.setCenter({centerX, v.center().y}); }
double centerY(const View& v) { return v.center().y; }
void setCenterY(View& v, double centerY) { v.setCenter({v.center().x, centerY}); }

void safelyRemove(View& v) {
    if (v.superview()) v.removeFromSuperview();
}

void safelyAddView(View& v, const ViewPtr& view) {
    // A view that already sits in another parent stays there and is not moved; a null view is
    // ignored.
    if (view && !view->superview()) v.addSubview(view);
}

void clipRoundForView(View& view, double radius, double bWidth, const std::optional<Color>& bColor) {
    view.setCornerRadius(radius);
    view.setClipsToBounds(true);
    view.setBorderWidth(bWidth);
    view.setBorderColor(bColor);
}

ImagePtr dx_screenshot(const View& v) { return dx_screenshotWithRect(v, v.bounds(), false, 0); }

ImagePtr dx_screenshotWithRect(const View& v, const Rect& rect, bool opaque, double scale) {
    return snapshotView(v, rect, scale, opaque);
}

ImagePtr dx_screenshotCardImageWithImageSize(View& v, Size imageSize, double scale, bool needAlpha) {
    double former = v.contentsScale();
    double w = v.bounds().size.width;
    // For a view 300 points wide and an image width of 900 the contents scale is 3. The guard
    // avoids dividing by zero, and only the width of imageSize is used.
    if (w > 0) v.setContentsScale(imageSize.width / w);
    ImagePtr shot = snapshotView(v, std::nullopt, scale, !needAlpha);
    v.setContentsScale(former);
    return shot;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: 'A' gives 0, 'a' 26, '0' 52. Anything else gives -1, including '=',
// which the decoder has to handle before calling this.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits tell how many bytes follow: 0x41 none, 0xC3 one, 0xE2 two,
        // 0xF0 three. A continuation byte in this place, such as 0x80, gives -1 and fails.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // Rejects a sequence cut off by the end of the string: in three bytes, a two-byte lead at
        // index 2 gives 3 >= 3. The added 1 lets a plain ASCII byte in last place through.
        if (extra < 0 || i + std::size_t(extra) >= s.size() + (extra == 0 ? 1 : 0)) return false;
        // Each following byte must have the top bits 10. The length test above keeps these reads
        // inside the string.
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}
}  // namespace

std::optional<std::string> base64EncodeString(const std::optional<std::string>& string) {
    if (!string || string->empty()) return std::nullopt;
    const std::string& in = *string;
    std::string out;
    // Four characters for each started group of three bytes: 2 bytes need 4, 4 bytes need 8.
    out.reserve((in.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < in.size(); i += 3) {
        // Three bytes are packed into 24 bits and read out as four 6-bit indexes. "Hi" is 0x48
        // 0x69, so n is 0x486900, the indexes are 18, 6 and 36, and the missing third byte becomes
        // '=': "SGk=".
        std::uint32_t n = std::uint32_t(static_cast<unsigned char>(in[i])) << 16;
        if (i + 1 < in.size()) n |= std::uint32_t(static_cast<unsigned char>(in[i + 1])) << 8;
        if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

std::optional<std::string> base64DecodeString(const std::optional<std::string>& string) {
    if (!string || string->empty()) return std::nullopt;
    const std::string& in = *string;
    // Padding is required, so text with its '=' left off is refused here unless its length happens
    // to divide by four.
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 4) {
        bool last = i + 4 == in.size();
        int pad = 0;
        std::uint32_t n = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = in[i + k];
            // Padding counts only in the last two places of the final group. Anywhere else '='
            // falls through to sextet, gets -1 and fails the whole string.
            if (c == '=' && last && k >= 2) {
                ++pad;
                // The shift keeps the earlier digits in their places, so the bytes below are read
                // at the same positions with or without padding.
                n <<= 6;
                continue;
            }
            int v = sextet(c);
            if (v < 0 || pad > 0) return std::nullopt;  // outside the alphabet, or data after padding
            n = (n << 6) | std::uint32_t(v);
        }
        // Each '=' drops one byte from the end: "SGk=" gives n = 0x486900 with pad 1, so 0x48 and
        // 0x69 are written and the last byte is left out.
        out += char((n >> 16) & 0xFF);
        if (pad < 2) out += char((n >> 8) & 0xFF);
        if (pad < 1) out += char(n & 0xFF);
    }
    // Valid Base64 of binary data can still give nothing, so this function suits text only.
    if (!validUtf8(out)) return std::nullopt;
    return out;
}

Size sizeWithFont(const std::string& string, const Font& font, double maxW) {
    TextAttributes attributes;
    attributes.font = font;
    TextStyle style;
    style.font = font;
    style.numberOfLines = 0;
    style.lineBreakMode = LineBreakMode::WordWrap;
    return measureText(AttributedString(string, attributes), style, maxW).size;
}

cv::Mat pixelBuffer(const Image& image, int width, int height) {
    if (width < 1 || height < 1) return {};
    cv::Mat up = image.uprightBGRA();
    if (up.empty()) return {};
    cv::Mat scaled;
    // The image is stretched to exactly width × height; its proportions are not kept.
    cv::resize(up, scaled, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    // The buffer has no alpha: pixels are drawn over black, then the skipped
    // first byte of each pixel is set to 255.
    cv::Mat bgr(height, width, CV_8UC3);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const auto& p = scaled.at<cv::Vec4b>(r, c);
            int a = p[3];
            // Each channel is weighted by alpha with integer division: 200 at alpha 128 gives
            // 25600 / 255 = 100. A fully transparent pixel becomes black.
            bgr.at<cv::Vec3b>(r, c) = cv::Vec3b(uchar(p[0] * a / 255), uchar(p[1] * a / 255), uchar(p[2] * a / 255));
        }
    cv::Mat argb(height, width, CV_8UC4);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const auto& p = bgr.at<cv::Vec3b>(r, c);
            // The source pixel is in B, G, R order, so the indexes run backwards to store R, G, B
            // after the leading byte.
            argb.at<cv::Vec4b>(r, c) = cv::Vec4b(255, p[2], p[1], p[0]);
        }
    return argb;
}
