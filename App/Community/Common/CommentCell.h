#pragma once
// A comment row of a detail screen: the round avatar, the name, how long ago, and the text
// under them, a thin line at the bottom. The two boards lay it out alike with their own fonts
// and colours (`CommentStyle`).

#include <memory>
#include <string>

#include "App/Backend/Answers.h"
#include "Platform/UI/TableView.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

struct CommentStyle {
    double nameWidth, nameHeight, nameFontSize;
    std::string nameColor;
    double timeFontSize;
    bool timeRightAligned;
    double textY, textFontSize, textMeasureFontSize, textExtraHeight;
    double rowMeasureFontSize, rowExtraHeight;
    std::string avatarPlaceholder;  // "" : none while loading
};

class CommentCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "cell";
    static constexpr double kTextWidth = 225;
    CommentCell(Style style, std::string reuseIdentifier);
    void configure(const answers::CommunityComment& comment, const CommentStyle& style);
    static double height(const answers::CommunityComment& comment, const CommentStyle& style);

private:
    std::shared_ptr<platform::ImageView> avatar_;
    std::shared_ptr<platform::Label> name_, time_, text_;
    std::shared_ptr<platform::View> line_;
};

// The height `text` needs in the system font of `fontSize` within `width` by 2000 points.
double textHeight(const std::string& text, double fontSize, double width);
