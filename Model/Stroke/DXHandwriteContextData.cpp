/*
 * Turns freehand strokes into JSON text and back, and moves them between view points and fractions
 * of the view size. A record carries its path as JSON text inside its own JSON, so reading a
 * drawing takes two parses: arrayFromConfig and fromJson for the records, then decodeList for a
 * path. Text that does not parse and numbers that are not finite give a null or empty result.
 * correctForOldVersionItemWithImageSize upgrades a record through normalizeConfig, and replay
 * multiplies by a size to get drawable points again.
 */
#include "Model/Stroke/DXHandwriteContextData.h"

#include <cmath>

namespace {

nlohmann::ordered_json pointJson(pf::Point p) { return nlohmann::ordered_json::array({p.x, p.y}); }

std::optional<pf::Point> pointFrom(const nlohmann::json& j) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return std::nullopt;
    return pf::Point{j[0].get<double>(), j[1].get<double>()};
}

bool finitePoint(pf::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

std::optional<std::vector<DXPathCommand>> DXPathCommand::decodeList(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_array()) return std::nullopt;
    std::vector<DXPathCommand> commands;
    for (const auto& c : j) {
        if (!c.is_object()) return std::nullopt;
        auto type = c.find("type");
        auto point = c.find("point");
        auto controls = c.find("controlPoints");
        // A type written as 1.0 is a floating-point number and fails here, and controlPoints has
        // to be present even when empty. One bad command rejects the list, so the caller never
        // gets part of a path.
        if (type == c.end() || !type->is_number_integer() || point == c.end() || controls == c.end() ||
            !controls->is_array())
            return std::nullopt;
        auto p = pointFrom(*point);
        if (!p) return std::nullopt;
        DXPathCommand command;
        command.type = type->get<std::int32_t>();
        command.point = *p;
        for (const auto& cp : *controls) {
            auto q = pointFrom(cp);
            if (!q) return std::nullopt;
            command.controlPoints.push_back(*q);
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

std::string DXPathCommand::encodeList(const std::vector<DXPathCommand>& commands) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& c : commands) {
        // JSON has no NaN or infinity, and the library would write null, which pointFrom refuses
        // on reading. Giving up returns the empty string, distinct from the "[]" of an empty list.
        if (!finitePoint(c.point)) return {};
        nlohmann::ordered_json o;
        o["type"] = c.type;
        o["point"] = pointJson(c.point);
        auto controls = nlohmann::ordered_json::array();
        for (const auto& cp : c.controlPoints) {
            if (!finitePoint(cp)) return {};
            controls.push_back(pointJson(cp));
        }
        o["controlPoints"] = controls;
        array.push_back(o);
    }
    return array.dump();
}

std::vector<DXPathCommand> DXPathCommand::scaled(const std::vector<DXPathCommand>& commands, pf::Size size, bool divide) {
    // Dividing (50, 100) by a 200 × 400 size gives (0.25, 0.25), and multiplying by the same size
    // brings it back. Dividing by a zero side gives infinity or NaN, which encodeList then
    // refuses.
    auto scale = [&](pf::Point p) {
        return divide ? pf::Point{p.x / size.width, p.y / size.height} : pf::Point{p.x * size.width, p.y * size.height};
    };
    std::vector<DXPathCommand> out = commands;
    for (auto& c : out) {
        c.point = scale(c.point);
        for (auto& cp : c.controlPoints) cp = scale(cp);
    }
    return out;
}

std::string DXPathCommand::normalizeConfig(const std::string& text, pf::Size size) {
    auto commands = decodeList(text);
    if (!commands || commands->empty()) return {};
    return encodeList(scaled(*commands, size, true));
}

std::vector<DXPathCommand> DXPathCommand::replay(const std::string& text, std::optional<pf::Size> size) {
    auto commands = decodeList(text).value_or(std::vector<DXPathCommand>{});
    if (size) commands = scaled(commands, *size, false);
    std::vector<DXPathCommand> path;
    if (commands.empty() || commands.front().type != moveTo) return path;
    path.push_back({moveTo, commands.front().point, {}});
    for (std::size_t i = 1; i < commands.size(); ++i) {
        const auto& c = commands[i];
        // Because later moves are dropped, move A, line B, move C, line D draws A to B and then B
        // to D. A curve with too few control points is left out as well, and surplus ones are cut
        // off.
        if (c.type == lineTo) path.push_back({lineTo, c.point, {}});
        else if (c.type == quadCurveTo && !c.controlPoints.empty())
            path.push_back({quadCurveTo, c.point, {c.controlPoints[0]}});
        else if (c.type == curveTo && c.controlPoints.size() >= 2)
            path.push_back({curveTo, c.point, {c.controlPoints[0], c.controlPoints[1]}});
    }
    return path;
}

// The keys must stay as fromJson looks them up, odd spelling included, since a record lacking any
// but visionCode is refused.
nlohmann::ordered_json DXHandwriteContextData::toJson() const {
    nlohmann::ordered_json o;
    o["lineWidth"] = lineWidth;
    o["lineColor"] = nlohmann::ordered_json::array({lineColor[0], lineColor[1], lineColor[2], lineColor[3]});
    o["lineStraitht"] = lineStraitht;
    o["path"] = path;
    o["frame"] = nlohmann::ordered_json::array({pointJson(frame.origin), pointJson({frame.size.width, frame.size.height})});
    o["visionCode"] = visionCode;
    return o;
}

DXHandwriteContextDataPtr DXHandwriteContextData::fromJson(const nlohmann::json& o) {
    if (!o.is_object()) return nullptr;
    auto width = o.find("lineWidth");
    auto color = o.find("lineColor");
    auto straight = o.find("lineStraitht");
    auto path = o.find("path");
    auto frame = o.find("frame");
    if (width == o.end() || !width->is_number() || color == o.end() || !color->is_array() || straight == o.end() ||
        !straight->is_boolean() || path == o.end() || !path->is_string() || frame == o.end() || !frame->is_array() ||
        frame->size() != 2)
        return nullptr;
    auto origin = pointFrom((*frame)[0]);
    auto size = pointFrom((*frame)[1]);
    if (!origin || !size) return nullptr;
    auto record = std::make_shared<DXHandwriteContextData>();
    record->lineWidth = width->get<double>();
    // A short array leaves the remaining channels at 0: [1, 0.5] becomes (1, 0.5, 0, 0). Entries
    // past the fourth are ignored, yet still have to be numbers.
    for (std::size_t i = 0; i < color->size(); ++i) {
        if (!(*color)[i].is_number()) return nullptr;
        if (i < 4) record->lineColor[i] = (*color)[i].get<double>();
    }
    record->lineStraitht = straight->get<bool>();
    record->path = path->get<std::string>();
    record->frame = pf::Rect(origin->x, origin->y, size->x, size->y);
    // visionCode is optional; a record without it keeps 0 and so still counts as view points.
    if (auto v = o.find("visionCode"); v != o.end() && v->is_number_integer()) record->visionCode = v->get<std::int64_t>();
    return record;
}

std::vector<DXHandwriteContextDataPtr> DXHandwriteContextData::arrayFromConfig(const std::optional<std::string>& text) {
    if (!text) return {};
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_array()) return {};
    std::vector<DXHandwriteContextDataPtr> records;
    for (const auto& e : j) {
        auto record = fromJson(e);
        if (!record) return {};
        records.push_back(record);
    }
    return records;
}

std::string DXHandwriteContextData::configFromArray(const std::optional<std::vector<DXHandwriteContextDataPtr>>& records) {
    if (!records) return {};
    auto array = nlohmann::ordered_json::array();
    for (const auto& r : *records) {
        // Null entries are skipped without failing the list, while one non-finite number abandons
        // all of it: written as null, it would make fromJson refuse the record and arrayFromConfig
        // drop the entire drawing.
        if (!r) continue;
        for (double v : {r->lineWidth, r->frame.origin.x, r->frame.origin.y, r->frame.size.width, r->frame.size.height,
                         r->lineColor[0], r->lineColor[1], r->lineColor[2], r->lineColor[3]})
            if (!std::isfinite(v)) return {};
        array.push_back(r->toJson());
    }
    return array.dump();
}

bool DXHandwriteContextData::correctForOldVersionItemWithImageSize(pf::Size size) {
    if (visionCode > 0) return false;
    // The path is converted first because this step can fail, and returning here leaves every
    // field as it was. That covers an empty path and a size with a zero side.
    std::string normalized = DXPathCommand::normalizeConfig(path, size);
    if (normalized.empty()) return false;
    visionCode = 1;
    frame = pf::Rect(frame.origin.x / size.width, frame.origin.y / size.height, frame.size.width / size.width,
                     frame.size.height / size.height);
    // A stroke has a single width, so only the view's width scales it: 4 in a view 200 wide
    // becomes 0.02.
    lineWidth /= size.width;
    path = normalized;
    return true;
}
