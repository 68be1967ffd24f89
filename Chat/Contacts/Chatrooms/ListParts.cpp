/*
 * Builds the parts a chatroom list screen is put together from: a back button in the navigation
 * item, a plain table over the screen's view, and rows with a picture and a text. The functions
 * keep no state of their own; what they make is handed to the screen or returned to the caller.
 * Both kinds of row go through listCell, and search results differ only in the cell identifier
 * they reuse cells under.
 */
#include "Chat/Contacts/Chatrooms/ListParts.h"

#include "Chat/Kit/BaseTableViewCell.h"
#include "Chat/Search/QKSearchDisplayController.h"
#include "Platform/Graphics/Image.h"

#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"

namespace chatroomlists {

void addBackButton(platform::ViewController& screen) {
    auto button = std::make_shared<platform::Button>(platform::Rect{0, 0, 44, 44});
    button->setImage(platform::Image::named("back"));
    std::weak_ptr<platform::ViewController> weak = screen.sharedController();
    // The action holds the screen weakly, because the button hangs in the screen's own navigation
    // item and a strong capture would close a cycle. Once the screen is gone, or while it has no
    // navigation controller, a tap does nothing.
    button->addAction(
        platform::ControlEvent::touchUpInside,
        [weak](platform::Control&) {
            auto me = weak.lock();
            if (auto navigation = me ? me->navigationController() : nullptr)
                navigation->popViewController(true);
        },
        &screen);
    screen.navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(button));
}

std::shared_ptr<platform::TableView> addListTable(
    platform::ViewController& screen, const std::shared_ptr<platform::TableViewDataSource>& source,
    const std::shared_ptr<platform::TableViewDelegate>& delegate) {
    auto table = std::make_shared<platform::TableView>(screen.view()->bounds(),
                                                       platform::TableView::Style::plain);
    // The frame is taken from the bounds once, so later size changes reach the table only through
    // this mask.
    table->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth |
                               platform::AutoresizingMask::flexibleHeight);
    table->separatorStyle = platform::TableView::SeparatorStyle::none;
    table->setBackgroundColor(platform::Color::white());
    table->setTableFooterView(std::make_shared<platform::View>());
    table->setAccessibilityLabel(screen.className());  // what scripts scroll and pull
    table->dataSource = source;
    table->setDelegate(delegate);
    screen.view()->addSubview(table);
    return table;
}

platform::TableViewCellPtr listCell(platform::TableView& table, const std::string& identifier,
                                    const std::string& image, const std::string& text) {
    // The cast gives null both when no cell is waiting and when the waiting one has another class;
    // a new cell is made in either case. Picture and text are set on every call, since a reused
    // cell still carries those of its former row.
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell(identifier));
    if (!cell) cell = std::make_shared<BaseTableViewCell>(identifier);
    cell->imageView()->setImage(platform::Image::named(image));
    cell->textLabel()->setText(text);
    return cell;
}

platform::TableViewCellPtr searchResultCell(platform::TableView& table, const std::string& image,
                                            const std::string& name) {
    return listCell(table, chatui::QKSearchDisplayBase::kDefaultCellIdentifier, image, name);
}

}  // namespace chatroomlists
