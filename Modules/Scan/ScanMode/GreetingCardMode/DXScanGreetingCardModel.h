#pragma once
// A greeting-card style: the card's background, the picture laid over the
// finished card, the camera-window preview and the strip thumbnail, the size
// of the finished card and the area that receives the handwriting. Styles
// come from the remote value "scan_greeting_card_style_list".

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Geometry.h"

#include <memory>
#include <string>
#include <vector>

class DXScanGreetingCardModel;
using DXScanGreetingCardModelPtr = std::shared_ptr<DXScanGreetingCardModel>;

class DXScanGreetingCardModel {
public:
    static constexpr const char* kStyleListKey = "scan_greeting_card_style_list";

    std::string style = "default";
    bool enable = true;
    std::string previewImage;
    std::string assistImage;
    std::string backImage;
    std::string coverImage;
    pf::Size imageSize{0, 0};
    pf::Rect textRect{0, 0, 0, 0};

    // One configuration object; missing keys and values of another type
    // leave the defaults.
    static DXScanGreetingCardModelPtr fromConfig(const pf::Value& config);
    // The styles offered, in configuration order: enabled "local" or
    // "native" styles whose background asset exists and whose card size and
    // text area have both sides above zero.
    static std::vector<DXScanGreetingCardModelPtr> loadStyleList();
    // The same rule applied to one parsed remote value.
    static std::vector<DXScanGreetingCardModelPtr> styleListFromConfig(const std::optional<pf::Value>& config);

    // Keyed encoding under the field names.
    pf::Value encode() const;
    static DXScanGreetingCardModelPtr decode(const pf::Value& coded);
};
