/*
 * Shows a group's block and push settings as table rows, each carrying a switch that lives as long
 * as the screen. group_ holds the last state learned from the library, the switches hold what the
 * user wants, and saving sends the difference. Requests go out through libraryCall, and their
 * answers land in onBlocked and onIgnored, which update group_ only on success. The list of rows
 * depends on the block switch's live position, so a flip of either switch reloads the table.
 */
#include "Chat/Contacts/Groups/GroupSettingViewController.h"

#include <algorithm>

#include "Chat/Contacts/Groups/GroupRules.h"
#include "Chat/Contacts/Groups/GroupScreenParts.h"
#include "Chat/Kit/LibraryCall.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Controls.h"

using grouprules::SettingRow;
using platform::localizedString;

namespace {
const LibraryCallTexts kSaving{.hud = "group.setting.save", .successHint = "group.setting.success",
                               .otherErrorKey = "group.setting.fail"};
}  // namespace

// group_ is declared before isOwner_ and so is already filled when isOwner_ reads it; the group
// parameter has been moved from by then. Without a chat the user counts as a non-owner.
GroupSettingViewController::GroupSettingViewController(AppServicesPtr services,
                                                       ChatContext context,
                                                       ChatServices::GroupDetail group)
    : BaseViewController(std::move(services), std::move(context)),
      group_(std::move(group)),
      isOwner_(chat() && grouprules::isOwner(group_.group.owner, chat()->loginUsername())) {}

void GroupSettingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(localizedString("title.groupSetting"));
    groupscreens::setBackButton(*this);
    // The action holds the screen weakly: the screen owns this item through its navigation item,
    // so a strong pointer would keep both alive.
    if (!isOwner_)
        navigationItem().setRightBarButtonItem(platform::BarButtonItem::withTitle(
            localizedString("save"), [weak = weakSelf()](platform::BarButtonItem&) {
                if (auto me = weak.lock()) me->saveAction();
            }));
    // Both switches are made before the table, whose row methods dereference them without a check.
    pushSwitch_ = std::make_shared<platform::Switch>();
    pushSwitch_->addAction(platform::ControlEvent::valueChanged,
                           bind(&GroupSettingViewController::pushSwitchChanged), this);
    pushSwitch_->setOn(group_.isPushNotificationEnabled, true);
    blockSwitch_ = std::make_shared<platform::Switch>();
    blockSwitch_->addAction(platform::ControlEvent::valueChanged,
                            bind(&GroupSettingViewController::blockSwitchChanged), this);
    blockSwitch_->setOn(group_.isBlocked, true);

    tableView_ = std::make_shared<platform::TableView>(view()->bounds(),
                                                       platform::TableView::Style::plain);
    tableView_->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth |
                                    platform::AutoresizingMask::flexibleHeight);
    tableView_->dataSource = std::static_pointer_cast<platform::TableViewDataSource>(self());
    tableView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self()));
    tableView_->setTableFooterView(std::make_shared<platform::View>());
    view()->addSubview(tableView_);
    tableView_->reloadData();
}

void GroupSettingViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    hideHud();
}

std::size_t GroupSettingViewController::numberOfRowsInSection(platform::TableView&, std::size_t) {
    // Counted from the switch's present position, not from group_.isBlocked, so a flip that is not
    // saved yet already counts.
    return grouprules::settingRows(isOwner_, blockSwitch_->isOn()).size();
}

platform::TableViewCellPtr GroupSettingViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::defaultStyle, "Cell");
    // The same call as in numberOfRowsInSection, so an index means the setting that was counted
    // there. This holds only while the table is reloaded after each flip of the block switch.
    const auto row = grouprules::settingRows(isOwner_, blockSwitch_->isOn()).at(indexPath.row);
    // A reused cell may hold the other row's switch.
    for (const auto& control : {pushSwitch_, blockSwitch_})
        if (control->superview() == cell->contentView()) control->removeFromSuperview();
    const auto& control = row == SettingRow::push ? pushSwitch_ : blockSwitch_;
    cell->textLabel()->setText(localizedString(
        row == SettingRow::blockMessages  ? "group.setting.blockMessage"
        : pushSwitch_->isOn()             ? "group.setting.receiveAndPrompt"
                                          : "group.setting.receiveAndUnprompt"));
    // The 50 below must equal heightForRowAtIndexPath for the switch to sit centred. In a table
    // 320 wide, a switch of 50 by 30 lands at x = 320 - 60 = 260 and y = (50 - 30) / 2 = 10.
    const auto size = control->sizeThatFits({});
    const double contentHeight = 50;
    control->setFrame({tableView.bounds().width() - (size.width + 10),
                       (contentHeight - size.height) / 2, size.width, size.height});
    cell->contentView()->addSubview(control);
    return cell;
}

void GroupSettingViewController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
}

void GroupSettingViewController::pushSwitchChanged() {
    // An owner's flip is sent without comparing it with group_. The reload after it is needed for
    // members too, as the row's text follows the switch.
    if (isOwner_) isIgnoreGroup(!pushSwitch_->isOn());  // off: the group's pushes come silently
    tableView_->reloadData();
}

void GroupSettingViewController::blockSwitchChanged() { tableView_->reloadData(); }

// Each setting that differs from the group goes on its own; a failed one is tried again by the
// next save, since the switches keep what the user set.
void GroupSettingViewController::saveAction() {
    // The id and the wanted state are copied into the request, so a flip made while it runs does
    // not alter what was asked.
    if (blockSwitch_->isOn() != group_.isBlocked)
        libraryCall(*this, kSaving,
                    [chat = chat(), id = group_.group.groupId, block = blockSwitch_->isOn()](auto answer) {
                        chat->blockGroupMessages(id, block, std::move(answer));
                    },
                    &GroupSettingViewController::onBlocked);
    // The switch says "enabled" and the request says "ignore", hence the negation: with pushes
    // enabled in group_ and the switch off, isIgnoreGroup(true) goes out.
    if (pushSwitch_->isOn() != group_.isPushNotificationEnabled) isIgnoreGroup(!pushSwitch_->isOn());
}

void GroupSettingViewController::isIgnoreGroup(bool ignore) {
    libraryCall(*this, kSaving,
                [chat = chat(), id = group_.group.groupId, ignore](auto answer) {
                    chat->ignoreGroupPushNotification(id, ignore, std::move(answer));
                },
                &GroupSettingViewController::onIgnored);
}

void GroupSettingViewController::onBlocked(const ChatServices::GroupDetail& group,
                                           const QKErrorPtr& error) {
    // The state the library answers is stored, not the switch's, and the next save compares
    // against it.
    if (!error) group_.isBlocked = group.isBlocked;
}

void GroupSettingViewController::onIgnored(const ChatServices::Names& ignored, const QKErrorPtr& error) {
    // The answer lists ignored group ids, so enabled means absent from it: for the group "g1",
    // {"g1", "g7"} gives false and an empty list gives true.
    if (!error)
        group_.isPushNotificationEnabled =
            std::find(ignored.begin(), ignored.end(), group_.group.groupId) == ignored.end();
}
