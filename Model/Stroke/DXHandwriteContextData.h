#pragma once
// The stored form of freehand strokes: the page record keeps them under
// "brushes" as the JSON text of an array of stroke records, each holding its
// path as the JSON text of a list of path commands.

#include "Platform/Graphics/Geometry.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One element of a stroke's path.
struct DXPathCommand {
    enum Kind : std::int32_t { moveTo = 0, lineTo = 1, quadCurveTo = 2, curveTo = 3 };

    std::int32_t type = moveTo;
    pf::Point point;
    std::vector<pf::Point> controlPoints;  // none, one (quadratic) or two (cubic)

    bool operator==(const DXPathCommand&) const = default;

    // The commands of a stored path text; none when the text is not JSON or
    // any command lacks a key.
    static std::optional<std::vector<DXPathCommand>> decodeList(const std::string& text);
    // Compact JSON text; the empty string when a number cannot be stored.
    static std::string encodeList(const std::vector<DXPathCommand>& commands);
    // The commands with every point divided (normalise) or multiplied by the
    // size.
    static std::vector<DXPathCommand> scaled(const std::vector<DXPathCommand>& commands, pf::Size size, bool divide);
    // A stored text normalised by the size; empty when it holds no command,
    // does not decode or cannot be encoded.
    static std::string normalizeConfig(const std::string& text, pf::Size size);
    // The path a stored text draws: the first move, then each line, quadratic
    // and cubic element; later moves and other kinds are skipped. Empty when
    // the text holds no command or does not start with a move. With a size,
    // points are multiplied by it first.
    static std::vector<DXPathCommand> replay(const std::string& text, std::optional<pf::Size> size = std::nullopt);
};

class DXHandwriteContextData;
using DXHandwriteContextDataPtr = std::shared_ptr<DXHandwriteContextData>;

class DXHandwriteContextData {
public:
    double lineWidth = 4;
    std::array<double, 4> lineColor{0, 0, 0, 0};  // red, green, blue, alpha in 0..1
    bool lineStraitht = false;
    std::string path;  // JSON text of the path commands
    pf::Rect frame;
    std::int64_t visionCode = 0;  // 0: view points; 1: normalised

    void setLineColor(double red, double green, double blue, double alpha) { lineColor = {red, green, blue, alpha}; }

    nlohmann::ordered_json toJson() const;
    static DXHandwriteContextDataPtr fromJson(const nlohmann::json& object);

    // The strokes of a stored list; empty for none, or when any stroke fails.
    static std::vector<DXHandwriteContextDataPtr> arrayFromConfig(const std::optional<std::string>& text);
    // "[]" for an empty list; the empty string for none or a failure.
    static std::string configFromArray(const std::optional<std::vector<DXHandwriteContextDataPtr>>& records);

    // Converts a version-0 record drawn in a view of `size` to version 1;
    // true when it changed.
    bool correctForOldVersionItemWithImageSize(pf::Size size);
};
