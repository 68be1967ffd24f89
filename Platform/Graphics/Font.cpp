/*
 * Turns font names into installed families with weight and slant, and measures them through Pango.
 * Font::withName answers the system names itself and sends others to resolveName, which remembers
 * what lookUpName found, misses included; metricsFor keeps measurements in a second cache. The
 * resources' fonts are registered before the first lookup, and registering a folder that adds
 * fonts empties the name cache. Each cache has its own mutex.
 */
#include "Platform/Graphics/Font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

#include "Platform/Core/Bundle.h"
#include "Platform/Graphics/TextShaper.h"

namespace platform {

namespace {

constexpr const char* kLatinFamily = "DejaVu Sans";
constexpr const char* kMonoFamily = "DejaVu Sans Mono";
constexpr const char* kSerifFamily = "DejaVu Serif";
constexpr const char* kEmojiFamily = "Noto Color Emoji";
constexpr const char* kSystemName = ".SystemFont";
constexpr const char* kBoldSystemName = ".BoldSystemFont";
constexpr const char* kItalicSystemName = ".ItalicSystemFont";

std::string lowered(std::string_view text) {
    std::string out(text);
    // The cast matters for UTF-8 names: tolower is undefined for negative values, which bytes
    // above 127 can be where char is signed.
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

void registerResourceFontsOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::filesystem::path folder = std::filesystem::path(Bundle::resourcesPath()) / "fonts";
        std::error_code error;
        // The error-code overload makes a missing folder a plain false instead of an exception.
        if (std::filesystem::is_directory(folder, error)) Font::registerFontFolder(folder.string());
    });
}

struct Resolved {
    std::string family;
    Font::Weight weight = Font::Weight::regular;
    bool italic = false;
};

std::mutex resolvedMutex;
// A stored nullopt records a name known to be missing. std::less<> allows a lookup by string_view
// without building a string.
std::map<std::string, std::optional<Resolved>, std::less<>> resolvedNames;

// Well-known names the screens use, mapped to what is installed here.
std::optional<Resolved> lookUpName(std::string_view name) {
    std::string lower = lowered(name);
    std::string base = lower;
    std::string styleText;
    // Splits at the first dash: "Helvetica-BoldOblique" gives base "helvetica" and style
    // "boldoblique", hence bold and italic. Without a dash the style stays empty and the font is
    // regular and upright.
    if (auto dash = lower.find('-'); dash != std::string::npos) {
        base = lower.substr(0, dash);
        styleText = lower.substr(dash + 1);
    }
    Resolved r;
    r.weight = (contains(styleText, "bold") || contains(styleText, "heavy") ||
                contains(styleText, "black") || contains(styleText, "semibold"))
                   ? Font::Weight::bold
                   : Font::Weight::regular;
    r.italic = contains(styleText, "oblique") || contains(styleText, "italic");

    // Comes before the installed families, so any name containing "emoji", such as
    // "SomeColorEmoji", gets the colour emoji font.
    if (contains(lower, "emoji")) {
        r.family = kEmojiFamily;
        return r;
    }
    std::string proper;
    // The whole name is tried before the base, so a family with a dash in its own name is still
    // found. The family keeps the spelling passed back in proper, not the lowered one.
    if (detail::isInstalledFamily(lower.c_str(), &proper)) {
        r.family = proper;
        return r;
    }
    // Without a style part the base equals the whole name, which has just failed.
    if (!styleText.empty() && detail::isInstalledFamily(base.c_str(), &proper)) {
        r.family = proper;
        return r;
    }
    static const std::map<std::string, const char*, std::less<>> aliases = {
        {"helvetica", kLatinFamily}, {"helveticaneue", kLatinFamily}, {"arial", kLatinFamily},
        {"courier", kMonoFamily},    {"couriernew", kMonoFamily},     {"times", kSerifFamily},
        {"timesnewroman", kSerifFamily},
    };

    // Aliases come last, so a family really installed under one of these names wins over its
    // substitute.
    auto it = aliases.find(base);
    if (it == aliases.end()) it = aliases.find(lower);
    if (it == aliases.end()) return std::nullopt;
    r.family = it->second;
    return r;
}

// Screens ask for the same few names on every layout: remember the answers.
std::optional<Resolved> resolveName(std::string_view name) {
    // Must stay ahead of the lock: registering fonts can reach registerFontFolder, which takes
    // resolvedMutex itself and would deadlock.
    registerResourceFontsOnce();
    {
        std::lock_guard lock(resolvedMutex);
        if (auto it = resolvedNames.find(name); it != resolvedNames.end()) return it->second;
    }
    // Runs unlocked, so two threads may both work out the same name; emplace then keeps the first
    // answer.
    auto resolved = lookUpName(name);
    std::lock_guard lock(resolvedMutex);
    resolvedNames.emplace(std::string(name), resolved);
    return resolved;
}

struct Metrics {
    double ascender = 0;
    double descender = 0;
    double lineHeight = 0;
};

Metrics metricsFor(const Font& font) {
    using Key = std::tuple<std::string, double, int, bool>;
    static std::mutex mutex;
    static std::map<Key, Metrics> cache;
    // The requested name is not in the key, as it doesn't affect the metrics: "Helvetica" and
    // "Arial" at one size and style share an entry.
    Key key{font.familyName(), font.pointSize(), static_cast<int>(font.weight()), font.isItalic()};
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    PangoContext* context = detail::threadPangoContext();
    // The primary family alone decides the metrics, as the fallback families only draw
    // characters the primary one lacks.
    PangoFontDescription* description = detail::newFontDescription(font, /*primaryOnly=*/true);
    PangoFontMetrics* pm = pango_context_get_metrics(context, description, nullptr);
    Metrics m;
    // Pango measures in units of 1/PANGO_SCALE, that is 1/1024: an ascent of 13312 becomes 13.
    m.ascender = pango_font_metrics_get_ascent(pm) / double(PANGO_SCALE);
    // Pango gives the descent as a positive distance; Font's descender is negative below the
    // baseline.
    m.descender = -pango_font_metrics_get_descent(pm) / double(PANGO_SCALE);
    double height = pango_font_metrics_get_height(pm) / double(PANGO_SCALE);
    // Never less than ascent plus descent, which also covers fonts for which Pango reports a
    // height of 0.
    m.lineHeight = std::max(height, m.ascender - m.descender);
    pango_font_metrics_unref(pm);
    pango_font_description_free(description);
    std::lock_guard lock(mutex);
    cache.emplace(key, m);
    return m;
}

}  // namespace

Font::Font() : Font(kSystemName, kLatinFamily, 17, Weight::regular, false) {}

// Every Font built from a size passes here, so a size of zero or less becomes 17 for all the
// factories and for withSize.
Font::Font(std::string name, std::string family, double size, Weight weight, bool italic)
    : name_(std::move(name)), family_(std::move(family)), size_(size > 0 ? size : 17), weight_(weight),
      italic_(italic) {}

Font Font::systemFont(double size) { return Font(kSystemName, kLatinFamily, size, Weight::regular, false); }

Font Font::boldSystemFont(double size) { return Font(kBoldSystemName, kLatinFamily, size, Weight::bold, false); }

Font Font::italicSystemFont(double size) {
    return Font(kItalicSystemName, kLatinFamily, size, Weight::regular, true);
}

Font Font::named(std::string_view name, double size) {
    // An unknown name is not kept: the fallback is named ".SystemFont" and equals
    // systemFont(size).
    if (auto font = withName(name, size)) return *font;
    return systemFont(size);
}

std::optional<Font> Font::withName(std::string_view name, double size) {
    // The system names are matched exactly, case included, and skip the family lookup; other names
    // are compared in lower case.
    if (name == kSystemName) return systemFont(size);
    if (name == kBoldSystemName) return boldSystemFont(size);
    if (name == kItalicSystemName) return italicSystemFont(size);
    auto resolved = resolveName(name);
    if (!resolved) return std::nullopt;
    return Font(std::string(name), resolved->family, size, resolved->weight, resolved->italic);
}

int Font::registerFontFolder(const std::string& folder) {
    int added = 0;
    std::error_code error;
    // With the error code, a folder that can't be opened yields an empty loop and a result of 0.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string extension = lowered(entry.path().extension().string());
        if (extension != ".ttf" && extension != ".otf" && extension != ".ttc") continue;
        // A file counts only if Fontconfig accepts it, so a broken .ttf is left out of the total.
        if (FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                   reinterpret_cast<const FcChar8*>(entry.path().c_str())))
            ++added;
    }
    // A name that missed earlier may exist now, so the remembered answers must go.
    if (added > 0) {
        detail::noteFontsChanged();
        std::lock_guard lock(resolvedMutex);
        resolvedNames.clear();
    }
    return added;
}

Font Font::withSize(double size) const { return Font(name_, family_, size, weight_, italic_); }

double Font::ascender() const { return metricsFor(*this).ascender; }
double Font::descender() const { return metricsFor(*this).descender; }
double Font::lineHeight() const { return metricsFor(*this).lineHeight; }

// Builds Pango's font string in the order it parses: families, style words, size. A fallback equal
// to the main family is skipped so that it isn't listed twice.
std::string Font::layoutDescription() const {
    std::string families = family_;
    for (const char* fallback : detail::fallbackFamilies()) {
        if (family_ != fallback) {
            families += ", ";
            families += fallback;
        }
    }
    std::string description = families;
    if (weight_ == Weight::bold) description += " Bold";
    if (italic_) description += " Italic";
    char sizeText[32];
    // %g drops needless zeros: 14 gives " 14px" and 14.5 gives " 14.5px". In Pango the "px" suffix
    // makes the size absolute, not scaled by the screen's resolution.
    std::snprintf(sizeText, sizeof sizeText, " %gpx", size_);
    description += sizeText;
    return description;
}

}  // namespace platform
