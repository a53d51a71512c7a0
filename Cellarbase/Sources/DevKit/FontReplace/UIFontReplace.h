#pragma once
// Swaps fonts app-wide without touching the screens: given a table from font
// names to replacement names, every font the toolkit hands out (system fonts
// and named fonts) is looked up by its name and replaced. A replacement name
// that starts with the system font's base name and a weight suffix
// ("<base>-Semibold", "<base>-BoldItalic") becomes a system font of that
// weight (made italic for "…Italic").
//
// Font names follow the platform's form: the family without spaces, a dash
// and the weight ("NotoSans-Bold", "NotoSans-Italic").

#include "Platform/Graphics/Font.h"

#include <map>
#include <optional>
#include <string>

class UIFontReplace {
public:
    UIFontReplace() = delete;

    // Stores the table (none stores an empty one); the first call also
    // installs the replacement, later calls only change the table.
    static void replacingFonts(const std::optional<std::map<std::string, std::string>>& table);
    // The system font's name at size 18 with "-Regular" removed.
    static const std::string& systemFontName();
    static std::string fontName(const pf::Font& font);

    // The steps of the replacement, reachable for callers and tests.
    static std::optional<pf::Font> _df_replaceWithName(const std::string& name, double size,
                                                       const std::optional<pf::Font>& fallback);
    static pf::Font _df_forceSystemFont(const std::string& systemName, double size);
    static pf::Font _df_italic(const pf::Font& font);

    static void resetForTesting();
};
