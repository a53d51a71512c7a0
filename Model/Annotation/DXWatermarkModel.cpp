/*
 * Converts the watermark settings to and from the JSON text kept in the page record. Encoding is
 * all or nothing, while decoding takes each usable field by itself and leaves the default for the
 * rest.
 */
#include "Model/Annotation/DXWatermarkModel.h"

#include <nlohmann/json.hpp>

#include <cmath>

std::string DXWatermarkModel::jsonString() const {
    try {
        // JSON cannot hold NaN or infinity; the library would write null, which the reader below
        // would skip.
        for (double v : {opacity, sizeScale, verSpace, standardFontSize}) {
            if (!std::isfinite(v)) return {};
        }
        nlohmann::ordered_json j;
        j["index"] = index;
        j["text"] = text;
        j["opacity"] = opacity;
        j["sizeScale"] = sizeScale;
        j["verSpace"] = verSpace;
        j["standardFontSize"] = standardFontSize;
        // dump throws on text that is not valid UTF-8.
        return j.dump(2);
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<DXWatermarkModel> DXWatermarkModel::fromJSONString(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    DXWatermarkModel m;
    auto number = [&](const char* key, double& field) {
        auto it = j.find(key);
        if (it != j.end() && it->is_number()) field = it->get<double>();
    };
    if (auto it = j.find("text"); it != j.end() && it->is_string()) m.text = it->get<std::string>();
    number("opacity", m.opacity);
    number("sizeScale", m.sizeScale);
    number("verSpace", m.verSpace);
    number("standardFontSize", m.standardFontSize);
    if (auto it = j.find("index"); it != j.end() && it->is_number()) {
        if (it->is_number_integer()) m.index = it->get<std::int64_t>();
        else {
            double d = it->get<double>();
            // 3.0 is read as 3 and 3.5 is ignored; the bound keeps the cast inside the 64-bit
            // range.
            if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 9e18) m.index = static_cast<std::int64_t>(d);
        }
    }
    return m;
}
