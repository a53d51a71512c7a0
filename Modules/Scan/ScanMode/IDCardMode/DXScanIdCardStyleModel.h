#pragma once
// Card styles of the ID-card mode: sides to take, card size and corner
// radius in the renderer's page units, the gap between front and back, and
// the thumbnail's asset name. The list comes from the remote value
// "scan_id_card_style_list", with a built-in one-sided style as fallback.

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Geometry.h"

#include <memory>
#include <string>
#include <vector>

enum class DXScanIdCardStyle { single, both };
enum class DXScanIdCardOrientation { left, right };

struct DXScanIdCardStyleModel {
    static constexpr const char* kConfigKey = "scan_id_card_style_list";
    static constexpr const char* kDefaultIcon = "scan_id_card_preview_single_left";

    double cardRadius;
    pf::Size cardSize;
    std::string key = "single";
    DXScanIdCardStyle style = DXScanIdCardStyle::single;
    std::string name = "Single Side";
    std::string icon = "scan_id_card_preview_single";
    DXScanIdCardOrientation orientation = DXScanIdCardOrientation::left;
    long captureTimes = 1;
    double margin = 27;

    DXScanIdCardStyleModel();
    static DXScanIdCardStyleModel defaultStyle();
    static DXScanIdCardStyleModel fromConfig(const pf::Value& entry);
    // The styles in display order; never empty.
    static std::vector<DXScanIdCardStyleModel> styleList();
    // The thumbnail's name in the app's fixed asset catalogue: the icon when
    // it is a plain asset name, else the built-in one. A remote value never
    // becomes a path, and web thumbnails are not fetched.
    std::string thumbnailAssetName() const;
};
