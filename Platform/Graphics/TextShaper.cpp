/*
 * Gives each thread its own Pango font map and context, built on first use, and turns a Font into
 * the description Pango shapes with. One atomic counter, fontGeneration, ties the caches together:
 * noteFontsChanged raises it, and a thread context or the shared family table that carries an
 * older number is refreshed when next asked for. Fonts therefore have to be registered before the
 * counter is raised, or a cache may be refreshed too early and stay stale.
 */
#include "Platform/Graphics/TextShaper.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <array>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>

#include "Platform/Graphics/Font.h"

namespace platform::detail {

namespace {

std::atomic<int> fontGeneration{0};

struct ThreadContext {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    int generation = -1;

    ~ThreadContext() {
        if (context) g_object_unref(context);
        if (fontMap) g_object_unref(fontMap);
    }
};

std::mutex familiesMutex;
std::map<std::string, std::string> families;  // lower-case -> proper name
int familiesGeneration = -1;

}  // namespace

const std::array<const char*, 2>& fallbackFamilies() {
    // The colour emoji font is left to the font configuration's own fallback: naming it here
    // makes the shaper measure every line with its tall metrics, which defeats truncation.
    static const std::array<const char*, 2> families = {"DejaVu Sans", "WenQuanYi Micro Hei"};
    return families;
}

void noteFontsChanged() { fontGeneration.fetch_add(1); }

PangoContext* threadPangoContext() {
    thread_local ThreadContext local;
    int generation = fontGeneration.load();
    if (!local.context) {
        // A map of our own rather than the shared default one, so its lifetime is this thread's.
        local.fontMap = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(local.fontMap), 72.0);
        local.context = pango_font_map_create_context(local.fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(local.context, options);
        cairo_font_options_destroy(options);
        // Chinese and Japanese share many Han characters, and the language tag steers font
        // selection among them.
        pango_context_set_language(local.context, pango_language_from_string("zh-cn"));
        local.generation = generation;
    } else if (local.generation != generation) {
        if (PANGO_IS_FC_FONT_MAP(local.fontMap)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(local.fontMap));
        // Makes layouts built on this context drop their cached results, which were shaped with
        // the old font set.
        pango_context_changed(local.context);
        local.generation = generation;
    }
    return local.context;
}

PangoFontDescription* newFontDescription(const Font& font, bool primaryOnly) {
    PangoFontDescription* description = pango_font_description_new();
    std::string families = font.familyName();
    if (!primaryOnly) {
        for (const char* fallback : fallbackFamilies()) {
            // A font named "DejaVu Sans" yields "DejaVu Sans,WenQuanYi Micro Hei": a fallback
            // equal to the font's own family is not listed twice.
            if (font.familyName() != fallback) {
                families += ",";
                families += fallback;
            }
        }
    }
    pango_font_description_set_family(description, families.c_str());
    pango_font_description_set_weight(description, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is not scaled by the resolution again; Pango counts in 1/1024 units, so 12
    // points become 12288.
    pango_font_description_set_absolute_size(description, font.pointSize() * PANGO_SCALE);
    return description;
}

// The key is compared as given, so the caller must lower its case first. When nothing matches,
// *properName is left alone, and null will do for a plain yes or no.
bool isInstalledFamily(const char* lowerCaseName, std::string* properName) {
    PangoContext* context = threadPangoContext();
    std::lock_guard lock(familiesMutex);
    int generation = fontGeneration.load();
    if (familiesGeneration != generation) {
        families.clear();
        PangoFontFamily** list = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_context_get_font_map(context), &list, &count);
        for (int i = 0; i < count; ++i) {
            std::string name = pango_font_family_get_name(list[i]);
            std::string lower = name;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            families.emplace(lower, name);
        }
        // Only the array belongs to the caller; the families in it stay with the font map.
        g_free(list);
        familiesGeneration = generation;
    }
    auto it = families.find(lowerCaseName);
    if (it == families.end()) return false;
    if (properName) *properName = it->second;
    return true;
}

}  // namespace platform::detail
