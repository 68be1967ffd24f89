/*
 * Shows the chat settings as one list whose switches write each change straight to the chat
 * library, the user defaults or both. The switches are made once when the view loads, and the
 * cells only carry them, so a switch's state survives the reuse of cells. Other rows push a screen
 * or ask the routes for one. Logout runs through the library, and its answer decides between a
 * hint and clearing the applications, followed by a notification.
 */
#include "Chat/Contacts/Settings/SettingsViewController.h"

#include "Chat/Contacts/Contacts/BlackListViewController.h"
#include "Chat/Contacts/Settings/DebugViewController.h"
#include "Chat/Contacts/Settings/EditNicknameViewController.h"
#include "Chat/Contacts/Settings/PushNotificationViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "Chat/Kit/LibraryCall.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/Text.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

namespace {

// A row's string table key, and whether it gets the arrow of a row that leads to another screen.
struct RowText {
    const char* key;
    bool opensScreen;
};
// Indexed by Row, so the entries must keep the order of that enum and number rowCount: row 4 is
// useIpRow and reads "setting.useIp". A new row also needs its place in the switch array of
// cellForRowAtIndexPath.
constexpr RowText kRows[] = {
    {"setting.autoLogin", false},       {"title.apnsSetting", true},
    {"title.buddyBlock", true},         {"title.debug", true},
    {"setting.useIp", false},           {"setting.deleteConWhenLeave", false},
    {"setting.iospushname", true},      {"setting.showCallInfo", false},
    {"setting.personalInfo", true},
};

}  // namespace

// The directory is kept for two uses: it is handed to the blacklist screen, and its
// clearApplications runs after a logout.
SettingsViewController::SettingsViewController(AppServicesPtr app, ChatContext context,
                                               contacts::ContactsDirectory directory)
    : BaseViewController(std::move(app), std::move(context)), directory_(std::move(directory)) {}

void SettingsViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = this->self();
    setTitle(localizedString("title.setting"));
    view()->setBackgroundColor(Color(0.88, 0.88, 0.88, 1));
    tableView_ = std::make_shared<TableView>(view()->bounds(), TableView::Style::plain);
    tableView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    tableView_->setBackgroundColor(Color::white());
    tableView_->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    view()->addSubview(tableView_);

    autoLoginSwitch_ = makeSwitch(chat()->isAutoLoginEnabled(), &SettingsViewController::autoLoginChanged);
    ipSwitch_ = makeSwitch(chat()->isUseIp(), &SettingsViewController::useIpChanged);
    delConversationSwitch_ = makeSwitch(chat()->isAutoDeleteConversationWhenLeaveGroup(),
                                        &SettingsViewController::delConversationChanged);
    // This state lives in the user defaults and not in the library; it is off when nothing is
    // stored.
    showCallInfoSwitch_ = makeSwitch(UserDefaults::standard()->boolForKey(chatKey::showCallInfo),
                                     &SettingsViewController::showCallInfoChanged);
    tableView_->setTableFooterView(makeFooterView());
    // Comes last, since it uses the table and the switches created above.
    refreshConfig();
}

// The state is set before the handler is attached, so showing the first value cannot be taken for
// a change by the user and written back.
std::shared_ptr<Switch> SettingsViewController::makeSwitch(bool on,
                                                          void (SettingsViewController::*changed)()) {
    auto control = std::make_shared<Switch>();
    control->setOn(on);
    control->addTarget(self(), changed, ControlEvent::valueChanged);
    return control;
}

std::shared_ptr<View> SettingsViewController::makeFooterView() {
    // The button keeps 10 points free on both sides: at a width of 320 it is 300 wide. Width and
    // user name are read once, when the view loads.
    const double width = view()->bounds().width();
    auto [footer, button] = contacts::footerWithButton(
        width, {10, 20, width - 20, 45}, Color::fromRGB255(254, 100, 80),
        formatString(localizedString("setting.loginUser"), {chat()->loginUsername()}));
    logoutButton_ = button;
    onTap(*logoutButton_, &SettingsViewController::logoutAction);
    return footer;
}

// Must not run before viewDidLoad, as it uses the switches and the table unchecked. The switches
// for deleting conversations and for call information keep what they show.
void SettingsViewController::refreshConfig() {
    autoLoginSwitch_->setOn(chat()->isAutoLoginEnabled(), true);
    ipSwitch_->setOn(chat()->isUseIp(), true);
    tableView_->reloadData();
}

void SettingsViewController::autoLoginChanged() { chat()->setAutoLoginEnabled(autoLoginSwitch_->isOn()); }

// The library takes the value for its own use, and the user defaults keep it under
// identifierUseIp. Both have to be written, or the two would disagree.
void SettingsViewController::useIpChanged() {
    chat()->setUseIp(ipSwitch_->isOn());
    auto defaults = UserDefaults::standard();
    defaults->setBool(ipSwitch_->isOn(), chatKey::identifierUseIp);
    defaults->synchronize();
}

void SettingsViewController::delConversationChanged() {
    chat()->setAutoDeleteConversationWhenLeaveGroup(delConversationSwitch_->isOn());
}

void SettingsViewController::showCallInfoChanged() {
    auto defaults = UserDefaults::standard();
    defaults->setBool(showCallInfoSwitch_->isOn(), chatKey::showCallInfo);
    defaults->synchronize();
}

// The general error hint is turned off because onLoggedOff decides which errors to show; otherwise
// "not logged in" would appear as a failure although it counts as success.
void SettingsViewController::logoutAction() {
    libraryCall(*this, {.hud = "setting.logoutOngoing", .hintOnError = false},
                [chat = chat()](auto answer) { chat->logoff(std::move(answer)); },
                &SettingsViewController::onLoggedOff);
}

// Only the error decides; the answer's bool is ignored.
void SettingsViewController::onLoggedOff(const bool&, const QKErrorPtr& error) {
    // Not logged in counts as logged off.
    if (error && error->errorCode() != QKErrorNotLogin) {
        showHint(error->description());
        return;
    }
    // The callback is optional, and a default directory may come without one. It runs before the
    // notification, so observers find the applications already cleared.
    if (directory_.clearApplications) directory_.clearApplications();
    NotificationCenter::defaultCenter().post(kLoginStateChange, {}, Json{{"loginState", false}});
}

std::size_t SettingsViewController::numberOfRowsInSection(TableView&, std::size_t) { return rowCount; }

TableViewCellPtr SettingsViewController::cellForRowAtIndexPath(TableView& table,
                                                               const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::defaultStyle, "Cell");
    // A reused cell carries no switch of another row.
    for (const auto& subview : cell->contentView()->subviews())
        if (std::dynamic_pointer_cast<Switch>(subview)) subview->removeFromSuperview();
    // Keeps the two lookups below inside their arrays; a row past the end gets a cell without new
    // content.
    if (indexPath.row >= rowCount) return cell;
    const auto& row = kRows[indexPath.row];
    cell->textLabel()->setText(localizedString(row.key));
    // Set in both cases, because a reused cell may still have the arrow of its former row.
    cell->accessoryType = row.opensScreen ? TableViewCell::AccessoryType::disclosureIndicator
                                          : TableViewCell::AccessoryType::none;
    // In the order of Row, with nullptr for rows without a switch: index 4 is the IP switch, index
    // 5 the one for deleting conversations.
    const std::shared_ptr<Switch> switches[] = {autoLoginSwitch_, nullptr, nullptr, nullptr,
                                                ipSwitch_, delConversationSwitch_, nullptr,
                                                showCallInfoSwitch_, nullptr};
    if (const auto& control = switches[indexPath.row])
        contacts::placeSwitch(*cell, control, table.bounds().width());
    return cell;
}

double SettingsViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return contacts::kRowHeight;
}

// Rows with a switch fall through to the default and do nothing, so their setting changes only
// through the switch itself.
void SettingsViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    switch (indexPath.row) {
        case apnsRow:
            push(std::make_shared<PushNotificationViewController>(services(), chatContext()));
            break;
        case blacklistRow:
            push(std::make_shared<BlackListViewController>(services(), chatContext(), directory_));
            break;
        case debugRow:
            push(std::make_shared<DebugViewController>(services(), chatContext()));
            break;
        case pushNameRow:
            push(std::make_shared<EditNicknameViewController>(services(), chatContext()));
            break;
        case personalInfoRow:
            // Without routes the tap has no effect beyond deselecting the row.
            if (auto* paths = routes()) paths->openOwnProfileEditor(*this);
            break;
        default:
            break;
    }
}

// Outside a navigation controller there is nowhere to push, and the new screen is simply dropped.
void SettingsViewController::push(const std::shared_ptr<ViewController>& screen) {
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}
