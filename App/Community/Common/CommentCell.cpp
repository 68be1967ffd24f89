/*
 * Lays out one comment row in two stages: the constructor builds the subviews once, and
 * `configure` refills them for whichever comment a reused cell shows next. The text is measured
 * twice, with separate font sizes: one measurement sizes the label, the other the row. The table
 * must pass the same comment and style to `height` and to `configure`, or the bottom line misses
 * the row's edge.
 */
#include "App/Community/Common/CommentCell.h"

#include "App/Community/Common/CommunityTime.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"

using namespace platform;

double textHeight(const std::string& text, double fontSize, double width) {
    TextRequest request;
    request.text = text;
    request.style.font = Font::systemFont(fontSize);
    return boundingRectForText(request, {width, 2000}).height();
}

CommentCell::CommentCell(Style style, std::string reuseIdentifier) : TableViewCell(style, std::move(reuseIdentifier)) {
    selectionStyle = SelectionStyle::none;
    setBackgroundColor(Color::clear());
    auto content = contentView();
    avatar_ = addImage(*content, {.frame = {10, 10, 40, 40}, .cornerRadius = 20, .clips = true});
    name_ = addLabel(*content, {.frame = {55, 10, 100, 20}});
    time_ = addLabel(*content, {.frame = {165, 10, 100, 20}, .color = "#666666"});
    text_ = addLabel(*content, {.frame = {55, 30, kTextWidth, 20}, .lines = 0});
    // The width is settled here; `configure` moves the line vertically and keeps this width.
    line_ = addLine(*content, {.frame = {0, 0, Screen::main().bounds().width() - 20, 1}, .color = "#e6e6e6"});
}

void CommentCell::configure(const answers::CommunityComment& comment, const CommentStyle& style) {
    const Image placeholder = style.avatarPlaceholder.empty() ? Image() : Image::named(style.avatarPlaceholder);
    if (comment.logo.starts_with("http://")) {
        avatar_->setImageURL(comment.logo, placeholder);
    } else {
        avatar_->setImage(style.avatarPlaceholder.empty() ? Image::named(comment.logo) : placeholder);
    }
    name_->setFrame({55, 10, style.nameWidth, style.nameHeight});
    name_->setFont(Font::systemFont(style.nameFontSize));
    name_->setTextColor(CustomUI::hexStringToColor(style.nameColor));
    name_->setText(comment.name);
    // The time follows the name's frame, so the name must be placed first: a nameWidth of 100
    // gives 55 + 100 + 10 = 165.
    time_->setFrame({name_->frame().maxX() + 10, 10, 100, 20});
    time_->setFont(Font::systemFont(style.timeFontSize));
    time_->setTextAlignment(style.timeRightAligned ? TextAlignment::right : TextAlignment::left);
    time_->setText(community::relativeTime(comment.thistime));
    const double h = textHeight(comment.content, style.textMeasureFontSize, kTextWidth);
    text_->setFrame({55, style.textY, kTextWidth, h + style.textExtraHeight});
    text_->setFont(Font::systemFont(style.textFontSize));
    text_->setText(comment.content);
    // Uses the row's height, not the label's: a row of 60 points puts the line at y 59.
    line_->setFrame({0, height(comment, style) - 1, line_->frame().width(), 1});
}

double CommentCell::height(const answers::CommunityComment& comment, const CommentStyle& style) {
    return textHeight(comment.content, style.rowMeasureFontSize, kTextWidth) + style.rowExtraHeight;
}
