#pragma once
// Small helpers on views, strings and images: frame and centre accessors,
// guarded adding and removing of subviews, corner rounding, screenshots,
// Base64 text, text size and an image-to-pixel-buffer conversion.

#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/View.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>

// Frame accessors: each setter changes only its own value.
double x(const pf::View& v);
void setX(pf::View& v, double x);
double y(const pf::View& v);
void setY(pf::View& v, double y);
double width(const pf::View& v);
void setWidth(pf::View& v, double width);
double height(const pf::View& v);
void setHeight(pf::View& v, double height);
pf::Size size(const pf::View& v);
void setSize(pf::View& v, pf::Size size);
pf::Point origin(const pf::View& v);
void setOrigin(pf::View& v, pf::Point origin);
double centerX(const pf::View& v);
void setCenterX(pf::View& v, double centerX);
double centerY(const pf::View& v);
void setCenterY(pf::View& v, double centerY);

// Removes the view from its superview when it has one.
void safelyRemove(pf::View& v);
// Adds `view` to `v` only when it has no superview yet.
void safelyAddView(pf::View& v, const pf::ViewPtr& view);
// Rounds and borders `view` (clipping to its bounds).
void clipRoundForView(pf::View& view, double radius, double bWidth, const std::optional<pf::Color>& bColor);

// The view's bounds at the main screen's scale, not opaque.
pf::ImagePtr dx_screenshot(const pf::View& v);
// `rect` in the view's coordinates; `opaque` gives an opaque bitmap. Scale 0:
// the main screen's. Nothing for an empty rectangle.
pf::ImagePtr dx_screenshotWithRect(const pf::View& v, const pf::Rect& rect, bool opaque, double scale);
// Renders the bounds with the contents scale set to imageSize.width / bounds
// width, opaque unless `needAlpha`; the contents scale is restored.
pf::ImagePtr dx_screenshotCardImageWithImageSize(pf::View& v, pf::Size imageSize, double scale, bool needAlpha);

// Base64 (standard alphabet, padded, no line breaks) of the UTF-8 bytes;
// nothing for an empty or missing string.
std::optional<std::string> base64EncodeString(const std::optional<std::string>& string);
// Nothing for an empty or missing string, for text outside the alphabet or
// bytes that are not UTF-8.
std::optional<std::string> base64DecodeString(const std::optional<std::string>& string);
// The bounding size of the text wrapped at maxW, not rounded.
pf::Size sizeWithFont(const std::string& string, const pf::Font& font, double maxW);

// The image drawn into a width × height 32-bit buffer, bytes in the order
// A (unused, 255), R, G, B per pixel, upright. Empty when a side is below 1.
cv::Mat pixelBuffer(const pf::Image& image, int width, int height);
