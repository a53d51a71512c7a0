/*
 * Measures and draws styled text with Pango on cairo, and resolves font names to installed
 * families. measureText and drawText both build their layout in makeLayout and size it in
 * metricsOf, so the same text, style and width follow the same line-breaking rules in both.
 * Measuring uses a shared one-pixel surface, drawing the caller's context. Work on Pango's shared
 * font map runs under one mutex, held until the layout is released. Font lookups can pass through
 * a replaceable hook, while the own variants bypass it.
 */
#include "Platform/Graphics/TextLayout.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace pf {
namespace {

// Pango's font map is not thread safe; text work is serialised.
std::recursive_mutex& pangoMutex() {
    // Recursive, so a thread that already holds the lock can enter another locking function here
    // without deadlock.
    static std::recursive_mutex m;
    return m;
}

struct LayoutDeleter { void operator()(PangoLayout* l) const { g_object_unref(l); } };
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// The caller frees the result. The size is set as absolute, in Pango units, so no resolution is
// applied to it: 12 becomes 12 * 1024 = 12288.
PangoFontDescription* describe(const Font& f) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, f.family.c_str());
    pango_font_description_set_absolute_size(d, f.pointSize * PANGO_SCALE);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(int(f.weight)));
    pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

// At 72 dpi one point equals one user unit. Hinting is off so that glyph advances are not rounded
// to whole pixels and text keeps its proportions at any scale.
void configureContext(PangoContext* pc) {
    pango_cairo_context_set_resolution(pc, 72.0);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pc, fo);
    cairo_font_options_destroy(fo);
}

// Maps 0..1 to Pango's 16-bit range, clamping first so that an out-of-range component cannot wrap:
// 0.5 gives 32768 and 1.2 gives 65535.
guint16 channel(double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

// Builds the layout in a fixed order: context, text, attributes, then width, wrapping and
// alignment. A maxWidth of 0 or less means unbounded.
LayoutPtr makeLayout(cairo_t* cr, const AttributedString& text, const TextStyle& style, double maxWidth) {
    LayoutPtr layout(pango_cairo_create_layout(cr));
    configureContext(pango_layout_get_context(layout.get()));
    // The layout caches what it derived from its context, so it must be told after the context's
    // settings change.
    pango_layout_context_changed(layout.get());
    const std::string& s = text.string();
    pango_layout_set_text(layout.get(), s.c_str(), int(s.size()));
    PangoFontDescription* base = describe(style.font);
    pango_layout_set_font_description(layout.get(), base);
    pango_font_description_free(base);

    PangoAttrList* attrs = pango_attr_list_new();
    Rgba c = style.color.resolved();
    // Pango keeps colour and alpha as separate attributes, so each colour needs two over the same
    // range.
    auto addColor = [&](Rgba v, guint start, guint end, bool background) {
        PangoAttribute* a = background ? pango_attr_background_new(channel(v.r), channel(v.g), channel(v.b))
                                       : pango_attr_foreground_new(channel(v.r), channel(v.g), channel(v.b));
        a->start_index = start; a->end_index = end;
        pango_attr_list_insert(attrs, a);
        PangoAttribute* al = background ? pango_attr_background_alpha_new(channel(v.a)) : pango_attr_foreground_alpha_new(channel(v.a));
        al->start_index = start; al->end_index = end;
        pango_attr_list_insert(attrs, al);
    };
    // The base colour covers the whole text and goes in first, so that a run's own colour,
    // inserted later, wins where they overlap.
    addColor(c, 0, G_MAXUINT, false);
    for (const auto& run : text.runs()) {
        // Runs count UTF-16 units but Pango indexes UTF-8 bytes. In "aéb" the b is at unit 2 and
        // byte 3.
        guint start = guint(utf8OffsetOfUtf16(s, run.range.location));
        guint end = guint(utf8OffsetOfUtf16(s, run.range.location + run.range.length));
        const auto& at = run.attributes;
        if (at.font) {
            PangoFontDescription* d = describe(*at.font);
            PangoAttribute* a = pango_attr_font_desc_new(d);
            // The attribute holds its own copy of the description, so this one is freed at once.
            pango_font_description_free(d);
            a->start_index = start; a->end_index = end;
            pango_attr_list_insert(attrs, a);
        }
        if (at.foregroundColor) addColor(at.foregroundColor->resolved(), start, end, false);
        if (at.backgroundColor) addColor(at.backgroundColor->resolved(), start, end, true);
        if (at.underlineStyle && *at.underlineStyle != UnderlineStyle::None) {
            PangoUnderline u = *at.underlineStyle == UnderlineStyle::Double ? PANGO_UNDERLINE_DOUBLE : PANGO_UNDERLINE_SINGLE;
            PangoAttribute* a = pango_attr_underline_new(u);
            a->start_index = start; a->end_index = end;
            pango_attr_list_insert(attrs, a);
        }
        if (at.kern) {
            PangoAttribute* a = pango_attr_letter_spacing_new(int(*at.kern * PANGO_SCALE));
            a->start_index = start; a->end_index = end;
            pango_attr_list_insert(attrs, a);
        }
    }
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);

    if (maxWidth > 0) pango_layout_set_width(layout.get(), int(maxWidth * PANGO_SCALE));
    bool singleLine = style.numberOfLines == 1;
    switch (style.lineBreakMode) {
        case LineBreakMode::CharWrap: pango_layout_set_wrap(layout.get(), PANGO_WRAP_CHAR); break;
        default: pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR); break;
    }
    PangoEllipsizeMode ell = PANGO_ELLIPSIZE_NONE;
    if (style.lineBreakMode == LineBreakMode::TruncatingTail) ell = PANGO_ELLIPSIZE_END;
    if (style.lineBreakMode == LineBreakMode::TruncatingHead) ell = PANGO_ELLIPSIZE_START;
    if (style.lineBreakMode == LineBreakMode::TruncatingMiddle) ell = PANGO_ELLIPSIZE_MIDDLE;
    if (maxWidth > 0 && ell != PANGO_ELLIPSIZE_NONE && style.numberOfLines > 0) {
        pango_layout_set_ellipsize(layout.get(), ell);
        // A negative height is a line count per paragraph, not a length: numberOfLines 2 gives -2.
        // Text with several paragraphs can still exceed the limit, which metricsOf applies again
        // to the whole.
        pango_layout_set_height(layout.get(), -style.numberOfLines);
    } else if (singleLine && maxWidth <= 0) {
        pango_layout_set_width(layout.get(), -1);
    }
    // The measured width of such a line can exceed maxWidth; the cut comes from the clip in
    // drawText.
    if (singleLine && ell == PANGO_ELLIPSIZE_NONE && maxWidth > 0) {
        // A clipped single line does not wrap.
        pango_layout_set_width(layout.get(), -1);
    }

    TextAlignment al = style.alignment;
    if (al == TextAlignment::Natural) al = style.rightToLeft ? TextAlignment::Right : TextAlignment::Left;
    // With automatic direction off, Pango does not swap left and right for lines that run the
    // other way, so the alignment chosen above holds.
    pango_layout_set_auto_dir(layout.get(), FALSE);
    pango_layout_set_justify(layout.get(), al == TextAlignment::Justified);
    pango_layout_set_alignment(layout.get(), al == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                             : al == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                          : PANGO_ALIGN_LEFT);
    return layout;
}

// A minimal drawing target that exists only so layouts can be made without a real context. surface
// must stay declared before cr, which is created from it.
struct ScratchCairo {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~ScratchCairo() { cairo_destroy(cr); cairo_surface_destroy(surface); }
};

// Sizes only the lines that numberOfLines allows, with 0 or less meaning no limit. Empty text
// returns default metrics, since Pango would still report one line with a height.
TextMetrics metricsOf(PangoLayout* layout, const TextStyle& style, bool empty) {
    TextMetrics m;
    if (empty) return m;
    int lines = pango_layout_get_line_count(layout);
    int shown = style.numberOfLines > 0 ? std::min(lines, style.numberOfLines) : lines;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double height = double(logical.height) / PANGO_SCALE;
    if (shown < lines) {
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        // The iterator starts on the first line, so the last shown line is shown - 1 steps away.
        // With 5 lines and a limit of 2, one step reaches the second line, whose bottom becomes
        // the height.
        for (int i = 0; i < shown - 1; ++i) pango_layout_iter_next_line(it);
        int y0, y1;
        pango_layout_iter_get_line_yrange(it, &y0, &y1);
        pango_layout_iter_free(it);
        height = double(y1) / PANGO_SCALE;
    }
    // Taken from the shown lines alone, since a hidden line may be the widest.
    double width = 0;
    for (int i = 0; i < shown; ++i) {
        PangoRectangle lr;
        pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, i), nullptr, &lr);
        width = std::max(width, double(lr.width) / PANGO_SCALE);
    }
    // Rounds up to a thousandth so the size is not below the text's own. A width of 10241 Pango
    // units is 10.00098 and becomes 10.001, which converts back to 10241 when passed as maxWidth.
    m.size = {std::ceil(width * 1000) / 1000, std::ceil(height * 1000) / 1000};
    m.lineCount = shown;
    m.truncated = shown < lines || pango_layout_is_ellipsized(layout);
    return m;
}

}  // namespace

TextMetrics measureText(const AttributedString& text, const TextStyle& style, double maxWidth) {
    std::lock_guard lock(pangoMutex());
    // Created on first use, under the lock, and shared by later calls.
    static ScratchCairo scratch;
    auto layout = makeLayout(scratch.cr, text, style, maxWidth);
    return metricsOf(layout.get(), style, text.empty());
}

void drawText(GraphicsContext& ctx, const AttributedString& text, const TextStyle& style, const Rect& rect) {
    if (!ctx.valid() || text.empty()) return;
    std::lock_guard lock(pangoMutex());
    cairo_t* cr = ctx.cairo();
    auto layout = makeLayout(cr, text, style, rect.width());
    TextMetrics m = metricsOf(layout.get(), style, false);
    cairo_save(cr);
    cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_clip(cr);
    // Centres the text vertically: a 30-high text in a rect at y 10 with height 40 starts at 15.
    // Text taller than the rect sticks out equally above and below, and the clip cuts both ends.
    double y = rect.minY() + (rect.height() - m.size.height) / 2;
    cairo_move_to(cr, rect.minX(), y);
    // Pango draws the whole layout, so lines past the limit are hidden by a second, tighter clip.
    // Clipping clears the current path and with it the current point, which is why the move is
    // repeated.
    if (style.numberOfLines > 0 && m.lineCount < pango_layout_get_line_count(layout.get())) {
        // Clipped lines: draw only those that fit.
        cairo_rectangle(cr, rect.minX(), y, rect.width(), m.size.height);
        cairo_clip(cr);
        cairo_move_to(cr, rect.minX(), y);
    }
    // Brings the layout in line with the context's current transformation before it is shown.
    pango_cairo_update_layout(cr, layout.get());
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

// Runs a full measurement on each call, taking the Pango lock. "Ag" has no break, so the result is
// the height of one line.
double Font::lineHeight() const {
    TextStyle style;
    style.font = *this;
    return measureText(AttributedString("Ag"), style, 0).size.height;
}

// Returns a reference so the hook can be set through it. While it tests false, systemFont and
// named return the app's own choice.
Font::Replacement& Font::replacement() {
    static Replacement r;
    return r;
}

Font Font::systemFont(double size, FontWeight weight) {
    Font f = ownSystemFont(size, weight);
    const auto& r = replacement();
    return r ? r(f, std::string()) : f;
}

Font Font::named(const std::string& name, double size) {
    Font f = ownNamed(name, size);
    const auto& r = replacement();
    return r ? r(f, name) : f;
}

// Tells a missing family from a found one, which ownNamed alone does not, as it falls back
// silently. If "Foo-Bold" is missing, the result carries the system family; "Foo" differs from
// that, so nothing is returned.
std::optional<Font> Font::ownNamedIfInstalled(const std::string& name, double size) {
    Font f = ownNamed(name, size);
    if (f.family == ownSystemFont(size).family) {
        // Either the system face was asked for by name, or the family is
        // missing and ownNamed fell back to it.
        std::string family = name;
        auto dash = family.rfind('-');
        if (dash != std::string::npos && dash > 0) family.erase(dash);
        if (g_ascii_strcasecmp(family.c_str(), f.family.c_str()) != 0) return std::nullopt;
    }
    return f;
}

Font Font::ownSystemFont(double size, FontWeight weight) {
    Font f;
    f.pointSize = size;
    f.weight = weight;
    return f;
}

// Splits a weight suffix off the name, then looks the rest up among the installed families. The
// weight is kept even when the family is not found.
Font Font::ownNamed(const std::string& name, double size) {
    Font f = ownSystemFont(size);
    std::string family = name;
    static const std::pair<const char*, FontWeight> suffixes[] = {
        {"-UltraLight", FontWeight::UltraLight}, {"-Thin", FontWeight::Thin}, {"-Light", FontWeight::Light},
        {"-Regular", FontWeight::Regular}, {"-Medium", FontWeight::Medium}, {"-Semibold", FontWeight::Semibold},
        {"-SemiBold", FontWeight::Semibold}, {"-Bold", FontWeight::Bold}, {"-Heavy", FontWeight::Heavy},
        {"-Black", FontWeight::Black}};
    for (auto [suffix, weight] : suffixes) {
        std::string sfx = suffix;
        // The name must be longer than the suffix so that some family remains. "Foo-Semibold"
        // becomes "Foo" with weight Semibold. Suffixes match by exact case, families below in any
        // case.
        if (family.size() > sfx.size() && family.compare(family.size() - sfx.size(), sfx.size(), sfx) == 0) {
            f.weight = weight;
            family.erase(family.size() - sfx.size());
            break;
        }
    }
    // Only installed families are kept; others fall back to the system face.
    std::lock_guard lock(pangoMutex());
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(map, &families, &n);
    for (int i = 0; i < n; ++i) {
        if (g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0) {
            // Takes the installed spelling rather than the caller's, so later family comparisons
            // see one form.
            f.family = pango_font_family_get_name(families[i]);
            break;
        }
    }
    // Only the array belongs to the caller; the families themselves stay with the font map.
    g_free(families);
    return f;
}

}  // namespace pf
