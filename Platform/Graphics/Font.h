#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A font by name and size in points, as the screens ask for it. Names map to installed
// families: the system font and "Helvetica..." to a Latin sans serif, an emoji font name to the
// colour emoji font, "iconfont" to a font registered from the resources' fonts folder; Chinese
// text falls back to the installed CJK family. A value type; cheap to copy; any thread.
class Font {
public:
    enum class Weight { regular, bold };

    // The system font at 17 points.
    Font();

    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    static Font italicSystemFont(double size);
    // The font of that name; an unknown name falls back to the system font of the size.
    static Font named(std::string_view name, double size);
    // The font of that name, or nothing when no installed or registered font answers to it.
    static std::optional<Font> withName(std::string_view name, double size);

    // Adds the font files (.ttf, .otf, .ttc) of a folder to the fonts known to this process;
    // their family names become valid font names. The resources' "fonts" folder is added by
    // itself on first use. Answers the number of files added.
    static int registerFontFolder(const std::string& folder);

    // The name asked for ("Helvetica-BoldOblique"), or ".SystemFont" / ".BoldSystemFont".
    const std::string& name() const { return name_; }
    // The installed family drawn with.
    const std::string& familyName() const { return family_; }
    double pointSize() const { return size_; }
    Weight weight() const { return weight_; }
    bool isBold() const { return weight_ == Weight::bold; }
    bool isItalic() const { return italic_; }

    Font withSize(double size) const;

    // Metrics in points. The descender is negative (below the baseline); the line height is
    // ascender − descender plus the family's line gap.
    double ascender() const;
    double descender() const;
    double lineHeight() const;

    // The text layout's description of this font ("DejaVu Sans, WenQuanYi Micro Hei Bold 14").
    std::string layoutDescription() const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    Font(std::string name, std::string family, double size, Weight weight, bool italic);

    std::string name_;
    std::string family_;
    double size_ = 17;
    Weight weight_ = Weight::regular;
    bool italic_ = false;
};

}  // namespace platform
