/*
 * Passes the toolkit's fonts through a table of replacement names. replacingFonts() stores the
 * table and installs replace() as the toolkit's hook; the hook finds the font's name, and
 * _df_replaceWithName() turns the table's answer into a system font, an installed named font or
 * the fallback. Table and installed flag share one mutex, which lookUp() has released before a
 * font is built. Replacements are built with the toolkit's own… constructors, so that they do not
 * enter the hook again.
 */
#include "Cellarbase/Sources/DevKit/FontReplace/UIFontReplace.h"

#include <mutex>

namespace {

using pf::FontWeight;

struct SuffixWeight {
    const char* suffix;
    FontWeight weight;
};

// The platform's table, italic and ultra-light forms included (its thin
// italic and ultra-light forms map to light).
constexpr SuffixWeight kSuffixWeights[] = {
    {"-Regular", FontWeight::Regular},        {"-Italic", FontWeight::Regular},
    {"-Black", FontWeight::Black},            {"-BlackItalic", FontWeight::Black},
    {"-Heavy", FontWeight::Heavy},            {"-HeavyItalic", FontWeight::Heavy},
    {"-Medium", FontWeight::Medium},          {"-MediumItalic", FontWeight::Medium},
    {"-Semibold", FontWeight::Semibold},      {"-SemiboldItalic", FontWeight::Semibold},
    {"-Bold", FontWeight::Bold},              {"-BoldItalic", FontWeight::Bold},
    {"-Light", FontWeight::Light},            {"-LightItalic", FontWeight::Light},
    {"-Thin", FontWeight::Thin},              {"-ThinItalic", FontWeight::Light},
    {"-UltraLight", FontWeight::Light},       {"-UltraLightItalic", FontWeight::Light},
};

// There is no default label, so a compiler can warn when a weight is added; the return after the
// switch covers values outside the enum.
const char* weightName(FontWeight w) {
    switch (w) {
        case FontWeight::UltraLight: return "UltraLight";
        case FontWeight::Thin: return "Thin";
        case FontWeight::Light: return "Light";
        case FontWeight::Regular: return "Regular";
        case FontWeight::Medium: return "Medium";
        case FontWeight::Semibold: return "Semibold";
        case FontWeight::Bold: return "Bold";
        case FontWeight::Heavy: return "Heavy";
        case FontWeight::Black: return "Black";
    }
    return "Regular";
}

struct State {
    std::mutex mutex;
    std::map<std::string, std::string> table;
    bool installed = false;
};

State& state() {
    static State s;
    return s;
}

// Answers a copy, because another thread may swap the table as soon as the lock is released.
std::optional<std::string> lookUp(const std::string& name) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.table.find(name);
    if (it == s.table.end()) return std::nullopt;
    return it->second;
}

// The size test comes first: for a tail longer than the text the unsigned subtraction would wrap.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Every font the toolkit hands out passes here once installed.
pf::Font replace(const pf::Font& made, const std::string& requestedName) {
    // With no requested name the key is derived from the font itself: a bold system font of family
    // "Noto Sans" is looked up as "NotoSans-Bold".
    if (requestedName.empty()) {
        return UIFontReplace::_df_replaceWithName(UIFontReplace::fontName(made), made.pointSize, made).value_or(made);
    }
    // A name outside the table behaves exactly as the toolkit's own.
    return UIFontReplace::_df_replaceWithName(requestedName, made.pointSize, std::nullopt).value_or(made);
}

}  // namespace

// A regular italic becomes "-Italic", not "-RegularItalic"; bold italic becomes "-BoldItalic".
// Table keys must use this spelling to match unnamed fonts.
std::string UIFontReplace::fontName(const pf::Font& font) {
    std::string family;
    for (char c : font.family)
        if (c != ' ') family += c;
    std::string weight = weightName(font.weight);
    if (font.italic) weight = font.weight == FontWeight::Regular ? "Italic" : weight + "Italic";
    return family + "-" + weight;
}

const std::string& UIFontReplace::systemFontName() {
    // From the toolkit's own constructor, so that computing it never enters
    // the replacement.
    static const std::string base = [] {
        std::string name = fontName(pf::Font::ownSystemFont(18));
        const std::string regular = "-Regular";
        for (auto pos = name.find(regular); pos != std::string::npos; pos = name.find(regular))
            name.erase(pos, regular.size());
        return name;
    }();
    return base;
}

// Passing none empties the table but leaves the hook in place; lookups then fail and fonts come
// back as they were made.
void UIFontReplace::replacingFonts(const std::optional<std::map<std::string, std::string>>& table) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.table = table.value_or(std::map<std::string, std::string>{});
    if (!s.installed) {
        s.installed = true;
        pf::Font::replacement() = replace;
    }
}

std::optional<pf::Font> UIFontReplace::_df_replaceWithName(const std::string& name, double size,
                                                           const std::optional<pf::Font>& fallback) {
    // The answer is not looked up again, so a table that swaps two names cannot loop.
    auto replacement = lookUp(name);
    if (!replacement) return fallback;
    // The dash belongs to the prefix: with base "NotoSans", "NotoSansMono-Bold" is treated as a
    // named font.
    if (replacement->rfind(systemFontName() + "-", 0) == 0) return _df_forceSystemFont(*replacement, size);
    if (auto font = pf::Font::ownNamedIfInstalled(*replacement, size)) return font;
    return fallback;
}

pf::Font UIFontReplace::_df_forceSystemFont(const std::string& systemName, double size) {
    // The start is capped because substr() throws when it lies past the end; a name shorter than
    // the base gives an empty suffix.
    const std::string suffix = systemName.substr(std::min(systemName.size(), systemFontName().size()));
    if (suffix == "-Regular") return pf::Font::ownSystemFont(size);
    FontWeight weight = FontWeight::Regular;
    // Suffixes are compared whole. An unlisted one keeps Regular, yet "-WideItalic" would still
    // turn italic below.
    for (const auto& e : kSuffixWeights) {
        if (suffix == e.suffix) {
            weight = e.weight;
            break;
        }
    }
    pf::Font font = pf::Font::ownSystemFont(size, weight);
    return endsWith(suffix, "Italic") ? _df_italic(font) : font;
}

pf::Font UIFontReplace::_df_italic(const pf::Font& font) {
    pf::Font italic = font;
    italic.italic = true;
    return italic;
}

void UIFontReplace::resetForTesting() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.table.clear();
    // Clearing the flag lets the next replacingFonts() install the hook again.
    s.installed = false;
    pf::Font::replacement() = nullptr;
}
