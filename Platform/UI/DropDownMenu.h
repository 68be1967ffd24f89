#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/Controls.h"

namespace platform {

// A title that drops a list of choices below it, as a navigation bar's title view. The title
// button (tag `kTitleButtonTag`) reads the menu's title until the owner sets another text,
// with a caret after it pointing down while closed and up while open. Tapping it opens the
// list in the host view, just below the menu, over a dimmed backdrop; tapping an item closes
// the list and reports the item's index; tapping the title again or the backdrop closes it
// without a pick. The host is held weakly. Main thread only.
class DropDownMenu : public View {
public:
    static constexpr int kTitleButtonTag = 111;
    static constexpr double kRowHeight = 44;
    static constexpr double kMaxVisibleRows = 6;  // a longer list scrolls

    DropDownMenu(const Rect& frame, std::string title);
    ~DropDownMenu() override;
    std::string className() const override { return "DropDownMenu"; }

    void setItems(std::vector<std::string> items);
    const std::vector<std::string>& items() const { return items_; }
    // Where the list opens: a view holding the menu's bottom edge, such as the screen's view.
    void setHostView(const std::shared_ptr<View>& host) { host_ = host; }
    // The item's index; the list has closed by then.
    std::function<void(std::size_t index)> onItemSelected;

    std::shared_ptr<Button> titleButton() const { return titleButton_; }
    // The title button's text and the list's marked row follow the last pick.
    std::optional<std::size_t> selectedIndex() const { return selected_; }

    bool isOpen() const { return backdrop_ != nullptr; }
    void open();
    void close();
    void toggle() { isOpen() ? close() : open(); }
    // As a tap on the item's row.
    void selectItem(std::size_t index);
    // The open list's rows (empty while closed), for tests and scripts.
    std::vector<std::shared_ptr<Button>> itemButtons() const { return rows_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<Button> titleButton_;
    std::shared_ptr<View> caret_;
    std::vector<std::string> items_;
    std::weak_ptr<View> host_;
    std::optional<std::size_t> selected_;
    std::shared_ptr<View> backdrop_;
    std::vector<std::shared_ptr<Button>> rows_;
};

}  // namespace platform
