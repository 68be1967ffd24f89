/*
 * Builds a plain table with a single row, the chat library's version, and a footer button that
 * answers a tap with a hint. viewDidLoad creates the views and names the screen as the table's
 * data source; the table then calls back for the row. The version is read whenever the cell is
 * filled, so nothing is stored for it.
 */
#include "Chat/Contacts/Settings/DebugViewController.h"

#include "Chat/Contacts/Contacts/Parts/ContactsParts.h"
#include "Platform/Core/LocalizedStrings.h"

using namespace platform;

void DebugViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(localizedString("title.debug"));
    contacts::installBackButton(*this);
    tableView_ = std::make_shared<TableView>(view()->bounds(), TableView::Style::plain);
    tableView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    tableView_->dataSource = std::static_pointer_cast<TableViewDataSource>(self());
    // The button keeps 40 points free on both sides: a view 320 wide gives a button 240 wide.
    const double width = view()->bounds().width();
    auto [footer, button] = contacts::footerWithButton(width, {40, 20, width - 80, 40}, Color::fromRGB255(87, 186, 205),
                                                       localizedString("setting.uploadLog"));
    uploadLogButton_ = button;
    // The screen owns the button, so the action holds the screen weakly; a strong capture would
    // keep both alive in a cycle.
    uploadLogButton_->addAction(
        ControlEvent::touchUpInside,
        [weak = weakSelf()](Control&) {
            if (auto me = weak.lock()) me->uploadLogAction();
        },
        this);
    tableView_->setTableFooterView(footer);
    view()->addSubview(tableView_);
}

void DebugViewController::uploadLogAction() { showHint(localizedString("setting.uploadLogUnavailable")); }

std::size_t DebugViewController::numberOfRowsInSection(TableView&, std::size_t) { return 1; }

TableViewCellPtr DebugViewController::cellForRowAtIndexPath(TableView& table, const IndexPath&) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::value1, "Cell");
    cell->textLabel()->setText(localizedString("setting.sdkVersion"));
    cell->detailTextLabel()->setText(chat()->sdkVersion());
    return cell;
}
