#pragma once
// The member grids of the group detail, the ban list and the chatroom detail: a scroll view of
// member tiles laid out by TileGrid, and the add button after them when it shows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Cells/ContactView.h"
#include "Chat/Kit/TileGrid.h"
#include "Platform/UI/ScrollView.h"

namespace platform {
class Button;
}

namespace chatui {

// The avatar grid of a group's members (its bans, a chatroom's occupants): tiles of the user
// names, five to a row, and the add button after them when it shows. The grid keeps its edit
// mode across rebuilds.
class MemberGrid {
public:
    // The add button is made here; null `onAdd` makes none.
    explicit MemberGrid(std::function<void()> onAdd = {});

    const std::shared_ptr<platform::ScrollView>& view() const { return view_; }
    const std::shared_ptr<platform::Button>& addButton() const { return addButton_; }
    const std::vector<std::shared_ptr<ContactView>>& tiles() const { return tiles_; }
    const tilegrid::Layout& layout() const { return layout_; }

    // Lays the grid out again at (10, 20) in a parent `width` wide; a badge press on tile k
    // calls `onDelete(k)`.
    void rebuild(const std::vector<std::string>& usernames, bool showsAddButton, double width,
                 const std::string& loginUsername, std::function<void(long index)> onDelete);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    // The tile under a point of the grid's own coordinates.
    std::optional<std::size_t> tileAt(platform::Point point) const;

private:
    std::shared_ptr<platform::ScrollView> view_;
    std::shared_ptr<platform::Button> addButton_;
    std::vector<std::shared_ptr<ContactView>> tiles_;
    tilegrid::Layout layout_;
    std::string loginUsername_;
    bool editing_ = false;
};

}  // namespace chatui
