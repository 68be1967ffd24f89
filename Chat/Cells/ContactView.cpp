/*
 * Builds the tile from nested views: the caption sits inside the clipped picture, while the badge
 * is added to the tile itself, over the picture. Setting the remark sends one user name through
 * both display helpers. Editing only toggles the badge, whose tap passes the tile's current index
 * to the handler.
 */
#include "Chat/Cells/ContactView.h"

#include "Chat/Cells/ChatUserDisplay.h"

namespace chatui {

using platform::Color;
using platform::Rect;

RemarkImageView::RemarkImageView(const Rect& frame) : View(frame) {
    double w = frame.width(), h = frame.height();
    // The margin is a sixth of the height: a 60 × 60 frame gives e = 10, a picture at (5, 10) of
    // 50 × 50 and a caption from y = 33.3 down.
    double e = h / 6;
    imageView_ = std::make_shared<platform::ImageView>(Rect{e / 2, e, w - e, h - e});
    imageView_->setClipsToBounds(true);
    imageView_->layer().cornerRadius = 5;
    addSubview(imageView_);
    double iw = w - e, ih = h - e;
    remarkLabel_ = std::make_shared<platform::Label>(Rect{0, ih - ih / 3, iw, ih / 3});
    remarkLabel_->setNumberOfLines(0);
    remarkLabel_->setTextAlignment(platform::TextAlignment::center);
    remarkLabel_->setFont(platform::Font::systemFont(10));
    remarkLabel_->setBackgroundColor(Color::fromWhite(0.3, 0.5));
    remarkLabel_->setTextColor(Color::white());
    remarkLabel_->setClipsToBounds(true);
    imageView_->addSubview(remarkLabel_);
}

void RemarkImageView::setRemark(std::string username) {
    remark_ = std::move(username);
    showChatUserName(*remarkLabel_, remark_);
    showChatUserAvatar(*imageView_, remark_);
}

ContactView::ContactView(const Rect& frame) : RemarkImageView(frame) {
    Rect picture = imageView()->frame();
    deleteButton_ = std::make_shared<platform::Button>(Rect{picture.maxX() - 20, 3, 30, 30});
    deleteButton_->setImage(platform::Image::named("group_invitee_delete"));
    deleteButton_->addAction(platform::ControlEvent::touchUpInside, [this](platform::Control&) { deleteAction(); });
    deleteButton_->setHidden(true);
    addSubview(deleteButton_);
}

void ContactView::setEditing(bool editing) {
    if (editing == editing_) return;
    editing_ = editing;
    deleteButton_->setHidden(!editing);
}

void ContactView::deleteAction() {
    // The index is read at the tap, so a renumbered tile reports its new place.
    if (deleteContact) deleteContact(index);
}

}  // namespace chatui
