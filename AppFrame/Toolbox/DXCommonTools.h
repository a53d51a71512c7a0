#pragma once
// Common tools: label and button factories, text measurement, the notch
// test, opening URLs, the country code, screenshots, clamping, fit scaling, a safe dictionary lookup, cropping in
// display coordinates and thumbnails.

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

#include <optional>
#include <string>

class DXCommonTools {
public:
    DXCommonTools() = delete;

    // Factories. Unset (or empty) arguments keep the control's defaults; an
    // alignment outside 0...4 keeps the label's default alignment.
    static std::shared_ptr<pf::Label> createUILabelWithText(const std::optional<std::string>& text,
                                                            const std::optional<pf::Color>& textColor,
                                                            const std::optional<pf::Font>& textFont,
                                                            const std::optional<pf::Color>& backgroundColor,
                                                            int textAlignment, bool needAdjustFontToWidth,
                                                            int numberOfLines);
    // imageType 1: the normal-state image; 2: the normal-state background
    // image; any other type ignores the image.
    static std::shared_ptr<pf::Button> createUIButtonWithTitle(const std::optional<std::string>& title,
                                                               const std::optional<pf::Font>& titleFont,
                                                               const std::optional<pf::Color>& titleColor,
                                                               const std::optional<pf::Color>& backgroundColor,
                                                               bool needAdjustFontToWidth, const pf::ImagePtr& image,
                                                               int imageType);

    // Text measurement, not rounded; 0 for an empty string or no font.
    static double checkWidthForString(const std::string& string, const std::optional<pf::Font>& font, double height);
    static double checkHeightWithString(const std::string& string, const std::optional<pf::Font>& font, double width);

    // YES when the app's window has a bottom safe-area inset.
    static bool isIphoneXSeries();
    // Opens the URL (with the source-application option); empty: nothing.
    static void applicationOpenURLString(const std::string& string);
    // The ISO country code of the cellular carrier, if any.
    static std::optional<std::string> checkCurrentCarrier();
    // The carrier's country, else the locale's, upper-cased; nothing when
    // neither is known.
    static std::optional<std::string> checkCountryCode();

    // Screenshots of the view's bounds, opaque unless `alpha`; with `needCut`
    // cropped to `frame` (in the view's points). Scale 0: the main screen's.
    static pf::ImagePtr screenshotForView(const pf::View& view, const pf::Rect& frame, bool alpha, bool needCut);
    static pf::ImagePtr screenshotForView(const pf::View& view, const pf::Rect& frame, double scale, bool alpha,
                                          bool needCut);
    // The view's contents scale is set to imageSize.width / bounds width while
    // it renders, then restored.
    static pf::ImagePtr screenshotForCardView(pf::View& view, pf::Size imageSize, double scale, bool alpha);

    static double makeFloat(double value, double min, double max);
    static bool checkSizeIsEmpty(pf::Size size);
    // 1 when either size is empty; ratios compared in single precision.
    static double checkFitScaleWithSize(pf::Size size, pf::Size maxSize);
    static pf::Size checkFitSizeWithImage(const pf::Image& image, pf::Size maxSize);
    static std::string checkStringForKey(const std::string& key, const std::optional<pf::Dictionary>& dict,
                                         const std::string& holder);
    // `rect` in the image's points as displayed. Nothing when the rectangle
    // misses the image or the image has no height.
    static pf::ImagePtr cropImage(const pf::Image& image, const pf::Rect& rect);
    // The shorter side becomes maxPixelSize pixels (scale 1); nothing for a
    // zero-height image.
    static pf::ImagePtr thumbnailOfImage(const pf::Image& image, double maxPixelSize);
};
