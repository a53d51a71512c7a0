#pragma once
// The edit record of one page: typed access to the page's dictionary inside
// "args.plist" (corners, filter, rotation, brightness, contrast, style,
// annotations, card geometry) plus transient data that is never saved.

#include "Model/Quadrilateral.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// How a page is composed. Values outside 0..4 are not styles.
enum class DXImageFolderImageInfoStyle : int {
    normal = 0,
    legacyCard = 1,   // read from the legacy "isCard" flag only
    idCard = 2,       // both card sides on one page
    festivalCard = 3, // greeting card
    singleCard = 4,   // one card side
};

// Data of a page that lives only in memory: further page outlines found on
// the same photo, and whether the page itself is such an extra page.
class DXImageFolderImageTempExtraInfo {
public:
    std::vector<std::pair<std::string, Quadrilateral>> extraQuadrilaterals;
    bool isExtraInfo = false;
};
using DXImageFolderImageTempExtraInfoPtr = std::shared_ptr<DXImageFolderImageTempExtraInfo>;

class DXImageFolderImageInfoObj;
using DXImageFolderImageInfoObjPtr = std::shared_ptr<DXImageFolderImageInfoObj>;

class DXImageFolderImageInfoObj {
public:
    // Card geometry the renderer uses when a page names none (millimetres).
    static constexpr double kDefaultCardWidth = 85.6;
    static constexpr double kDefaultCardHeight = 53.98;
    static constexpr double kDefaultCardRadius = 2.34;
    static constexpr double kDefaultMargin = 27;

    DXImageFolderImageInfoObj();
    explicit DXImageFolderImageInfoObj(pf::Dictionary modifiedInfo);
    DXImageFolderImageInfoObj(pf::Dictionary modifiedInfo, DXImageFolderImageTempExtraInfoPtr extraInfo);
    explicit DXImageFolderImageInfoObj(const Quadrilateral& quad);

    // A new record with an equal copy of the dictionary and the same extra
    // info object.
    DXImageFolderImageInfoObjPtr copy() const;

    pf::Dictionary modifiedInfo;
    DXImageFolderImageTempExtraInfoPtr extraInfo;

    pf::Point topLeft() const;
    pf::Point topRight() const;
    pf::Point bottomLeft() const;
    pf::Point bottomRight() const;
    void setTopLeft(pf::Point p);
    void setTopRight(pf::Point p);
    void setBottomLeft(pf::Point p);
    void setBottomRight(pf::Point p);
    void updateCornerInfoWithQuadrilateral(const Quadrilateral& quad);

    // 0..8 as stored; other numbers give 1, missing or unparsable text 0.
    int filterType() const;
    void setFilterType(std::int64_t type);

    std::optional<double> rotate() const;
    void setRotate(std::optional<double> degrees);  // whole degrees are stored as integers
    std::optional<double> brightness() const;
    void setBrightness(std::optional<double> value);
    std::optional<double> contrast() const;
    void setContrast(std::optional<double> value);

    bool straight() const;
    void setStraight(bool on);

    DXImageFolderImageInfoStyle style() const;
    void setStyle(DXImageFolderImageInfoStyle style);
    bool isCard() const;

    std::optional<std::string> brushes() const;
    void setBrushes(std::optional<std::string> text);
    std::optional<pf::Dictionary> signatures() const;
    void setSignatures(std::optional<pf::Dictionary> signatures);
    std::optional<std::string> notes() const;
    void setNotes(std::optional<std::string> text);
    std::optional<std::string> stamps() const;
    void setStamps(std::optional<std::string> text);
    std::string watermarkInfo() const;
    void setWatermarkInfo(const std::string& json);

    std::int64_t visionCode() const;
    void setVisionCode(std::int64_t code);
    double margin() const;
    void setMargin(double margin);
    pf::Size cardSize() const;
    void setCardSize(pf::Size size);
    double cardRadius() const;
    void setCardRadius(double radius);

    bool isExtraInfo() const;
    void setIsExtraInfo(bool on);
    // Records a further outline under `name`, replacing one of the same name.
    void appendWithExtra(const Quadrilateral& quad, const std::string& name);

    std::string description() const;

    // The cache mark over `keys` (all keys when empty): "key:value;" for
    // each present key in ascending order, reals written as value × 10000.
    std::string makeMark(const std::vector<std::string>& keys = {}) const;

private:
    pf::Point point(const char* key) const;
    std::optional<double> number(const char* key) const;
    void setNumber(const char* key, std::optional<double> value);
    void setOptionalString(const char* key, std::optional<std::string> text);
};
