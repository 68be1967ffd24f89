/*
 * Shows group members as tiles in a scroll view, with an optional add button, at positions
 * computed by tilegrid. rebuild replaces the tiles and stores the layout and login name;
 * setEditing uses that name to refresh the delete badges in place, and tileAt answers from the
 * stored layout. The editing state carries over a rebuild.
 */
#include "Chat/Kit/MemberGrid.h"

#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"

namespace chatui {

using platform::Rect;

MemberGrid::MemberGrid(std::function<void()> onAdd)
    : view_(std::make_shared<platform::ScrollView>(Rect{10, 10, 300, tilegrid::kTileSide})) {
    view_->setBackgroundColor(platform::Color::clear());
    // Without a callback addButton_ stays null, so later uses must check for it.
    if (!onAdd) return;
    addButton_ = std::make_shared<platform::Button>(
        Rect{0, 0, tilegrid::kAddButtonSide, tilegrid::kAddButtonSide});
    addButton_->setImage(platform::Image::named("group_participant_add"));
    addButton_->setImage(platform::Image::named("group_participant_addHL"),
                         platform::ControlState::highlighted);
    addButton_->addAction(platform::ControlEvent::touchUpInside,
                          [onAdd = std::move(onAdd)](platform::Control&) { onAdd(); });
}

void MemberGrid::rebuild(const std::vector<std::string>& usernames, bool showsAddButton,
                         double width, const std::string& loginUsername,
                         std::function<void(long index)> onDelete) {
    const auto subviews = view_->subviews();  // a copy: removing changes the list
    for (const auto& subview : subviews) subview->removeFromSuperview();
    tiles_.clear();
    loginUsername_ = loginUsername;
    // Requiring addButton_ here is what makes the dereferences under layout_.addButton valid.
    layout_ = tilegrid::layout(usernames.size(), showsAddButton && addButton_);
    // A width of 320 gives a frame from x 10 to 310. The content size equals the frame size, so
    // the full height is laid out.
    view_->setFrame({10, 20, width - 20, layout_.height});
    view_->setContentSize({width - 20, layout_.height});
    for (std::size_t k = 0; k < usernames.size(); ++k) {
        auto tile = std::make_shared<ContactView>(layout_.tiles[k]);
        tile->index = static_cast<long>(k);
        tile->setImage(platform::Image::named("chatListCellHead.png"));
        // setEditing reads this remark back as the user name, so showing another text here would
        // break its badge decision.
        tile->setRemark(usernames[k]);
        tile->setEditing(tilegrid::showsDeleteBadge(editing_, usernames[k], loginUsername));
        tile->deleteContact = onDelete;
        view_->addSubview(tile);
        tiles_.push_back(tile);
    }
    if (layout_.addButton) {
        addButton_->setFrame(*layout_.addButton);
        addButton_->setHidden(editing_);
        view_->addSubview(addButton_);
    }
}

void MemberGrid::setEditing(bool editing) {
    editing_ = editing;
    for (const auto& tile : tiles_)
        tile->setEditing(tilegrid::showsDeleteBadge(editing, tile->remark(), loginUsername_));
    if (addButton_) addButton_->setHidden(editing);
}

std::optional<std::size_t> MemberGrid::tileAt(platform::Point point) const {
    return tilegrid::tileAt(layout_, point);
}

}  // namespace chatui
