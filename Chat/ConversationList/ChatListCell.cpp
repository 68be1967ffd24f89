/*
 * Builds and lays out one row of the conversation list. The constructor makes the subviews once,
 * configure fills them for a conversation, and layoutSubviews then places the base cell's picture
 * and name and the bottom line. Whether the badge is hidden is decided in configure, and both the
 * layout and the colour repair after selection go by it.
 */
#include "Chat/ConversationList/ChatListCell.h"

#include "Chat/ConversationList/ConversationListRules.h"

using namespace platform;

namespace {

const Color kBadgeRed{1, 0, 0};
const Color kShadedRow = Color::fromWhite(0.965);

std::shared_ptr<Label> label(const Rect& frame, double fontSize) {
    auto made = std::make_shared<Label>(frame);
    made->setFont(Font::systemFont(fontSize));
    // Clear, so the white or shaded row colour shows through; the badge replaces it with red.
    made->setBackgroundColor(Color::clear());
    return made;
}

}  // namespace

ChatListCell::ChatListCell(Style style, std::string reuseIdentifier)
    : ModelCell(style, std::move(reuseIdentifier)) {
    // Wide enough for a full date and time ("yyyy-MM-dd HH:mm"), ending at the right margin.
    timeLabel_ = label({200, 7, 115, 16}, 13);
    timeLabel_->setTextAlignment(TextAlignment::right);
    unreadLabel_ = label({45, 0, 20, 20}, 11);
    unreadLabel_->setBackgroundColor(kBadgeRed);
    unreadLabel_->setTextColor(Color::white());
    unreadLabel_->setTextAlignment(TextAlignment::center);
    // Half of the 20 by 20 frame, which makes the badge a circle.
    unreadLabel_->layer().cornerRadius = 10;
    unreadLabel_->setClipsToBounds(true);
    detailLabel_ = label({65, 30, 175, 20}, 15);
    detailLabel_->setTextColor(Color::lightGray());
    lineView_ = std::make_shared<View>(Rect{0, 0, contentView()->bounds().size.width, 1});
    lineView_->setBackgroundColor(Color::fromRGB255(207, 210, 213, 0.7));
    for (const auto& part : std::initializer_list<std::shared_ptr<View>>{timeLabel_, unreadLabel_,
                                                                         detailLabel_, lineView_})
        contentView()->addSubview(part);
    textLabel()->setBackgroundColor(Color::clear());
}

void ChatListCell::configure(const ConversationRow& row) {
    imageView()->setImageURL(row.avatarURL, Image::named(row.picture));
    textLabel()->setText(row.name);
    detailLabel_->setText(row.detail);
    timeLabel_->setText(row.time);
    const auto fontSize = chatui::badgeFontSize(row.unreadCount);
    // The optional font size also says whether there is a badge at all. Without one the old text
    // may stay, as the label is hidden.
    unreadLabel_->setHidden(!fontSize);
    if (fontSize) {
        unreadLabel_->setFont(Font::systemFont(*fontSize));
        unreadLabel_->setText(std::to_string(row.unreadCount));
    }
    contentView()->setBackgroundColor(row.oddRow ? kShadedRow : Color::white());
    setNeedsLayout();
}

void ChatListCell::layoutSubviews() {
    // The base layout runs first, so the frames set below win over its own.
    ModelCell::layoutSubviews();
    imageView()->setFrame({10, 7, 45, 45});
    textLabel()->setFrame({65, 7, 135, 20});
    // The badge covers x 45 to 65 and the picture x 10 to 55, so they overlap and the badge must
    // lie on top.
    if (!unreadLabel_->isHidden()) contentView()->bringSubviewToFront(unreadLabel_);
    const Rect content = contentView()->bounds();
    lineView_->setFrame({0, content.size.height - 1, content.size.width, 1});
}

void ChatListCell::setSelected(bool selected, bool animated) {
    ModelCell::setSelected(selected, animated);
    // Comes after the base call, so that the red replaces any background the selection gave the
    // badge.
    keepBadgeRed();
}

void ChatListCell::setHighlighted(bool highlighted, bool animated) {
    ModelCell::setHighlighted(highlighted, animated);
    keepBadgeRed();
}

void ChatListCell::keepBadgeRed() {
    if (!unreadLabel_->isHidden()) unreadLabel_->setBackgroundColor(kBadgeRed);
}
