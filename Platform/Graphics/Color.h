#pragma once
// Colours: straight RGBA in 0..1, optionally with a second value for the dark
// appearance. Named colours come from Resources/Colors/colors.json
// ({"name": {"light": "#RRGGBB[AA]", "dark": "#RRGGBB[AA]"}}).
//
// A dynamic colour resolves against the appearance current while drawing
// (Color::currentStyle(), set by the renderer from the view's traits).

#include <optional>
#include <string>

namespace pf {

enum class UserInterfaceStyle { Unspecified, Light, Dark };

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

class Color {
public:
    Color() = default;  // clear
    Color(double r, double g, double b, double a = 1.0) : light_{r, g, b, a}, dark_{r, g, b, a} {}
    static Color dynamic(Rgba light, Rgba dark);

    static Color clear() { return {}; }
    static Color white(double white = 1.0, double alpha = 1.0) { return {white, white, white, alpha}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    // "#RRGGBB" or "#RRGGBBAA" (the resource file's form); nothing otherwise.
    static std::optional<Color> fromHexText(const std::string& text);

    // The named colour of the app's resources; nothing when no such name.
    static std::optional<Color> named(const std::string& name);
    // The same, clear when the name is unknown.
    static Color namedOr(const std::string& name, Color fallback = {});

    bool isDynamic() const { return !(light_ == dark_); }
    // Components for one appearance (Unspecified = the current one).
    Rgba resolved(UserInterfaceStyle style = UserInterfaceStyle::Unspecified) const;
    double alpha() const { return resolved().a; }
    Color withAlpha(double alpha) const;
    const std::string& name() const { return name_; }

    // Equal when both appearances have the same components.
    bool operator==(const Color& o) const { return light_ == o.light_ && dark_ == o.dark_; }

    // The appearance dynamic colours resolve against (Light by default).
    static UserInterfaceStyle currentStyle();
    static void setCurrentStyle(UserInterfaceStyle style);

private:
    Rgba light_, dark_;
    std::string name_;
};

std::string toString(const Color& c);  // "rgba(r, g, b, a)" for test messages

}  // namespace pf
