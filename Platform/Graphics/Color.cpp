/*
 * Resolves colours to components for an appearance and looks up named colours in a table read from
 * a JSON resource. Hex text, from callers or from the table, goes through one parser. A colour
 * carries both its light and dark values, and the choice between them is made in resolved(), so
 * one object can give different results as the current style changes. That style is held per
 * thread.
 */
#include "Platform/Graphics/Color.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileUtil.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <mutex>

namespace pf {
namespace {

// Each thread starts at Light, and setting the style on one does not affect another. It never
// holds Unspecified, because the setter turns that into Light.
thread_local UserInterfaceStyle tCurrentStyle = UserInterfaceStyle::Light;

// The '#' is optional here. "#FF8000" gives the bytes 255, 128, 0, and alpha keeps its preset 255,
// so the result is about (1, 0.502, 0, 1).
std::optional<Rgba> parseHex(std::string s) {
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() != 6 && s.size() != 8) return std::nullopt;
    unsigned v[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
        unsigned byte = 0;
        for (int k = 0; k < 2; ++k) {
            char c = s[i * 2 + k];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return std::nullopt;
            byte = byte * 16 + unsigned(d);
        }
        v[i] = byte;
    }
    return Rgba{v[0] / 255.0, v[1] / 255.0, v[2] / 255.0, v[3] / 255.0};
}

// name -> (light, dark), read once from the resources.
const std::map<std::string, std::pair<Rgba, Rgba>>& namedTable() {
    static std::once_flag once;
    static std::map<std::string, std::pair<Rgba, Rgba>> table;
    // Runs once even when the file is absent or unreadable; the table then stays empty for the
    // life of the process. After this nothing writes to it, so readers need no lock.
    std::call_once(once, [] {
        auto path = Bundle::main().pathForResource("colors", "json");
        if (!path) return;
        auto text = file::readText(*path);
        if (!text) return;
        // With exceptions turned off, bad JSON gives a discarded value, which fails the
        // is_object() test below.
        auto j = nlohmann::json::parse(*text, nullptr, false);
        if (!j.is_object()) return;
        for (auto& [name, entry] : j.items()) {
            if (!entry.is_object() || !entry.contains("light") || !entry["light"].is_string()) continue;
            auto light = parseHex(entry["light"].get<std::string>());
            if (!light) continue;
            // A missing or malformed dark value falls back to the light one, while a bad light
            // value drops the whole entry.
            auto dark = light;
            if (entry.contains("dark") && entry["dark"].is_string()) {
                if (auto d = parseHex(entry["dark"].get<std::string>())) dark = d;
            }
            table[name] = {*light, *dark};
        }
    });
    return table;
}

}  // namespace

Color Color::dynamic(Rgba light, Rgba dark) {
    Color c;
    c.light_ = light;
    c.dark_ = dark;
    return c;
}

std::optional<Color> Color::fromHexText(const std::string& text) {
    auto v = parseHex(text);
    if (!v) return std::nullopt;
    return Color(v->r, v->g, v->b, v->a);
}

std::optional<Color> Color::named(const std::string& name) {
    const auto& table = namedTable();
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    Color c = dynamic(it->second.first, it->second.second);
    c.name_ = name;
    return c;
}

Color Color::namedOr(const std::string& name, Color fallback) {
    auto c = named(name);
    return c ? *c : fallback;
}

Rgba Color::resolved(UserInterfaceStyle style) const {
    if (style == UserInterfaceStyle::Unspecified) style = tCurrentStyle;
    return style == UserInterfaceStyle::Dark ? dark_ : light_;
}

// Replaces the alpha of both appearances rather than multiplying it, and does not clamp it. The
// name goes because the result no longer matches the table's entry.
Color Color::withAlpha(double alpha) const {
    Color c = *this;
    c.light_.a = alpha;
    c.dark_.a = alpha;
    c.name_.clear();
    return c;
}

UserInterfaceStyle Color::currentStyle() { return tCurrentStyle; }

void Color::setCurrentStyle(UserInterfaceStyle style) {
    tCurrentStyle = style == UserInterfaceStyle::Unspecified ? UserInterfaceStyle::Light : style;
}

std::string toString(const Color& c) {
    // Only the current appearance is printed, so two unequal dynamic colours can give the same
    // text.
    auto v = c.resolved();
    char buf[96];
    std::snprintf(buf, sizeof buf, "rgba(%.3f, %.3f, %.3f, %.3f)", v.r, v.g, v.b, v.a);
    return buf;
}

}  // namespace pf
