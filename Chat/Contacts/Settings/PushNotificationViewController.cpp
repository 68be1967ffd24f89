/*
 * Edits the account's push options in a local copy, edit_, and sends the difference on saving.
 * refreshPushOptions fills the copy from the library, the switch and the row taps change it, and
 * the table draws its check marks from it, so a change to the period is followed by a reload.
 * savePushOptions compares the copy with the library's options at that moment. A single switch
 * object serves the whole screen and is moved into whichever cell shows the first section.
 */
#include "Chat/Contacts/Settings/PushNotificationViewController.h"

#include "Chat/Contacts/Contacts/Parts/ContactsParts.h"
#include "Chat/Kit/QKAlertView.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;
using chatsettings::kNoDisturbChoices;

void PushNotificationViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = this->self();
    setTitle(localizedString("title.apnsSetting"));
    auto save = std::make_shared<Button>(Button::Type::custom);
    save->setFrame({0, 0, 50, 40});
    save->setTitle(localizedString("save"));
    save->setTitleColor(Color::fromRGB255(32, 134, 158));
    save->setTitleColor(Color::white(), ControlState::highlighted);
    onTap(*save, &PushNotificationViewController::savePushOptions);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(save));

    tableView_ = std::make_shared<TableView>(view()->bounds(), TableView::Style::plain);
    tableView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    tableView_->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    tableView_->setTableFooterView(std::make_shared<View>());
    view()->addSubview(tableView_);

    // The switch must exist before refreshPushOptions, which sets its position; the reload comes
    // last so that the rows show the edit just read.
    pushDisplaySwitch_ = std::make_shared<Switch>();
    pushDisplaySwitch_->addTarget(self, &PushNotificationViewController::pushDisplayChanged,
                                  ControlEvent::valueChanged);
    refreshPushOptions();
    tableView_->reloadData();
}

// Replaces the whole edit, so choices not yet saved are lost when this is called again.
void PushNotificationViewController::refreshPushOptions() {
    edit_ = chatsettings::PushOptionsEdit::fromOptions(chat()->pushOptions());
    // Any style other than 0 shows as on.
    pushDisplaySwitch_->setOn(edit_.displayStyle != 0, true);
}

// Writes only 0 or 1. The table needs no reload, since the switch already shows its new position.
void PushNotificationViewController::pushDisplayChanged() {
    edit_.displayStyle = pushDisplaySwitch_->isOn() ? 1 : 0;
}

// With no difference nothing is sent, and the screen closes all the same.
void PushNotificationViewController::savePushOptions() {
    // Sent without waiting: the outcome reaches only the library's listeners.
    if (const auto changes = chatsettings::pushOptionChanges(chat()->pushOptions(), edit_))
        chat()->updatePushOptions(*changes);
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

std::size_t PushNotificationViewController::numberOfSections(TableView&) { return 2; }

// The second section has one row for each entry of kNoDisturbChoices, and the row number is the
// index into it.
std::size_t PushNotificationViewController::numberOfRowsInSection(TableView&, std::size_t section) {
    return section == 0 ? 1 : std::size(kNoDisturbChoices);
}

// Both sections draw from one reuse pool, so a cell may arrive with the other section's contents.
// Everything that differs between them has to be set or cleared on each call.
TableViewCellPtr PushNotificationViewController::cellForRowAtIndexPath(TableView& table,
                                                                       const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::defaultStyle, "Cell");
    // A check mark left from an earlier use is taken out of the view tree before the pointer to it
    // is dropped.
    if (cell->accessoryView) cell->accessoryView->removeFromSuperview();
    cell->accessoryView = nullptr;
    if (indexPath.section == 0) {
        cell->textLabel()->setText(localizedString("setting.showDetail"));
        cell->accessoryType = TableViewCell::AccessoryType::none;
        contacts::placeSwitch(*cell, pushDisplaySwitch_, table.bounds().width());
        return cell;
    }
    // A cell that last served the first section may still hold the switch. It is removed only if
    // it sits in this very cell; removing it unconditionally would take it away from the cell now
    // showing it.
    if (pushDisplaySwitch_->superview().get() == cell->contentView().get())
        pushDisplaySwitch_->removeFromSuperview();
    const auto& choice = kNoDisturbChoices[indexPath.row];
    cell->textLabel()->setText(localizedString(choice.key));
    // The mark follows the status alone; the hours play no part in it.
    const bool chosen = choice.status == edit_.noDisturbingStatus;
    cell->accessoryType = chosen ? TableViewCell::AccessoryType::checkmark
                                 : TableViewCell::AccessoryType::none;
    // The mark drawn: the table reserves the accessory's room but draws no accessory type.
    cell->accessoryView = chosen ? contacts::checkmarkView() : nullptr;
    return cell;
}

std::optional<std::string> PushNotificationViewController::titleForHeaderInSection(
    TableView&, std::size_t section) {
    if (section == 0) return std::nullopt;
    return localizedString("setting.notDisturb");
}

bool PushNotificationViewController::canEditRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    return indexPath.section == 1;
}

double PushNotificationViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return contacts::kRowHeight;
}

double PushNotificationViewController::heightForHeaderInSection(TableView&, std::size_t section) {
    return section == 0 ? 0 : 30;
}

// Selection is only a tap here: the highlight is removed at once and the check mark carries the
// choice.
void PushNotificationViewController::didSelectRowAtIndexPath(TableView& table,
                                                             const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    // The bounds test protects the array access below, and taps in the switch's section end here.
    if (indexPath.section != 1 || indexPath.row >= std::size(kNoDisturbChoices)) return;
    const auto& choice = kNoDisturbChoices[indexPath.row];
    if (indexPath.row != 0) {
        edit_.choose(choice);
        tableView_->reloadData();
        return;
    }
    // All day silences every push: asked first.
    QKAlertView::showAlertWithTitle(
        localizedString("prompt"), localizedString("setting.sureNotDisturb"),
        [weak = weakSelf(), choice](int buttonIndex, QKAlertView&) {
            auto me = weak.lock();
            if (!me || buttonIndex == 0) return;
            me->edit_.choose(choice);
            me->tableView_->reloadData();
        },
        localizedString("no"), {localizedString("yes")});
}
