#pragma once
// Fonts as pango describes them: a family, a size in points and a weight.
// The system font is the machine's sans-serif face; named fonts fall back to
// it (keeping the weight a name like "…-Medium" implies) when not installed.

#include <functional>
#include <optional>
#include <string>

namespace pf {

enum class FontWeight { UltraLight = 200, Thin = 100, Light = 300, Regular = 400, Medium = 500, Semibold = 600, Bold = 700, Heavy = 800, Black = 900 };

struct Font {
    std::string family = "Noto Sans";
    double pointSize = 17;
    FontWeight weight = FontWeight::Regular;
    bool italic = false;

    static Font systemFont(double size, FontWeight weight = FontWeight::Regular);
    static Font boldSystemFont(double size) { return systemFont(size, FontWeight::Bold); }
    static Font named(const std::string& name, double size);

    // A process-wide replacement of the fonts systemFont() and named() hand
    // out (the platform's method exchange). It gets the font the toolkit made
    // and the name asked for (empty for system fonts) and answers the font
    // to use. Set on the main thread before interface creation.
    using Replacement = std::function<Font(const Font& made, const std::string& requestedName)>;
    static Replacement& replacement();
    // The toolkit's own constructors, which the replacement never touches.
    static Font ownSystemFont(double size, FontWeight weight = FontWeight::Regular);
    static Font ownNamed(const std::string& name, double size);
    // ownNamed(), or nothing when the font's family is not installed.
    static std::optional<Font> ownNamedIfInstalled(const std::string& name, double size);
    Font withSize(double size) const { Font f = *this; f.pointSize = size; return f; }

    // Line height (ascent + descent) in points.
    double lineHeight() const;
    bool operator==(const Font&) const = default;
};

}  // namespace pf
