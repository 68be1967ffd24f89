/*
 * Builds a two-row table between a name header and a button footer, then fills it from a single
 * fetch. The answer is stored in group_, and reloadSubviewsInfo derives the label, the button and
 * the rows from it. A tap on the button goes through joinAction, which either joins directly or
 * asks for a message first and then sends an application. Requests go through libraryCall, which
 * hands the answer to a member function of this screen.
 */
#include "Chat/Contacts/PublicGroups/PublicGroupDetailViewController.h"

#include "Chat/Contacts/Chatrooms/ChatroomRules.h"
#include "Chat/Contacts/Chatrooms/ListParts.h"
#include "Chat/Contacts/PublicGroups/PublicGroupRules.h"
#include "Chat/Kit/LibraryCall.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextInput.h"

using namespace platform;

namespace {

constexpr double kDescriptionFontSize = 15;
constexpr double kDescriptionWidth = 220;

// Measures the text wrapped at the fixed width. The height limit of 100000 is only there so that a
// long description is not cut short.
double descriptionHeight(const std::string& description) {
    TextRequest request;
    request.text = description;
    request.style.font = Font::systemFont(kDescriptionFontSize);
    request.style.lineBreakMode = LineBreakMode::charWrap;
    return boundingRectForText(request, {kDescriptionWidth, 100000}).height();
}

std::shared_ptr<View> line(const Rect& frame) {
    auto view = std::make_shared<View>(frame);
    view->setBackgroundColor(Color::lightGray());
    return view;
}

}  // namespace

PublicGroupDetailViewController::PublicGroupDetailViewController(AppServicesPtr services,
                                                                 ChatContext context,
                                                                 std::string groupId)
    : BaseViewController(std::move(services), std::move(context)), groupId_(std::move(groupId)) {}

void PublicGroupDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto me = self();
    table_ = std::make_shared<TableView>(view()->bounds(), TableView::Style::plain);
    table_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    table_->setBackgroundColor(Color::white());
    table_->dataSource = me;
    table_->setDelegate(me);
    view()->addSubview(table_);
    // Header and footer must exist before fetchGroupInfo, since its answer writes to nameLabel_
    // and footerButton_ without checking them for null.
    makeHeader();
    makeFooter();
    chatroomlists::addBackButton(*this);
    fetchGroupInfo();
}

void PublicGroupDetailViewController::makeHeader() {
    auto header = std::make_shared<View>(Rect{0, 0, 320, 90});
    header->setBackgroundColor(Color::white());
    auto picture = std::make_shared<ImageView>(Rect{20, 20, 50, 50});
    picture->setImage(Image::named("groupPublicHeader"));
    header->addSubview(picture);
    const double width = header->frame().size.width;
    // The 100 taken off is the 80 to the left of the label plus a margin of 20 on the right, so a
    // 320 wide header gives a label of 220.
    nameLabel_ = std::make_shared<Label>(Rect{80, 20, width - 100, 30});
    nameLabel_->setBackgroundColor(Color::clear());
    header->addSubview(nameLabel_);
    header->addSubview(line({0, header->frame().size.height - 0.5, width, 0.5}));
    table_->setTableHeaderView(header);
}

void PublicGroupDetailViewController::makeFooter() {
    auto footer = std::make_shared<View>(Rect{0, 0, 320, 80});
    footer->setBackgroundColor(Color::white());
    const double width = footer->frame().size.width;
    footer->addSubview(line({0, 0, width, 0.5}));
    // A margin of 40 on both sides leaves 240 of the 320 for the button.
    footerButton_ = std::make_shared<Button>(Rect{40, 20, width - 80, 40});
    footerButton_->setTitle(localizedString("group.join"));
    footerButton_->setTitleColor(Color::white());
    footerButton_->setBackgroundColor(Color::fromRGB255(87, 186, 205));
    footerButton_->setEnabled(false);  // until the group is known
    onTap(*footerButton_, &PublicGroupDetailViewController::joinAction);
    footer->addSubview(footerButton_);
    table_->setTableFooterView(footer);
}

void PublicGroupDetailViewController::fetchGroupInfo() {
    // The request captures the chat object and the id by value, so it does not need this screen's
    // fields. No error hint is asked for, because onGroup shows a failure as an empty screen.
    libraryCall(
        *this, {.hud = "loadData", .hintOnError = false},
        [chat = chat(), id = groupId_](auto answer) { chat->fetchPublicGroupInfo(id, std::move(answer)); },
        &PublicGroupDetailViewController::onGroup);
}

void PublicGroupDetailViewController::onGroup(const ChatServices::PublicGroupInfo& info,
                                              const QKErrorPtr& error) {
    // A group that failed to load reads as none: no name, empty rows, a button that does nothing.
    group_ = error ? std::nullopt : std::optional(info);
    reloadSubviewsInfo();
}

// Can be called repeatedly: everything shown is worked out again from group_ and the current group
// list, so no earlier text or button state is left over.
void PublicGroupDetailViewController::reloadSubviewsInfo() {
    nameLabel_->setText(group_ ? chatroomrules::rowTitle(group_->group.subject, group_->group.groupId)
                               : std::string());
    // Membership comes from the chat's own list of groups, not from the fetched info.
    const bool joined = publicgrouprules::isJoined(
        chat()->groupList(), group_ ? std::optional(group_->group) : std::nullopt);
    footerButton_->setEnabled(!joined);
    footerButton_->setAlpha(joined ? 0.5 : 1);  // a joined group's button shows it cannot be used
    if (joined) {
        // Titles belong to a control state. The joined text is set for the disabled state that was
        // just chosen, and the join text stays stored for the normal one.
        footerButton_->setTitle(localizedString("group.joined"), ControlState::disabled);
    } else {
        footerButton_->setTitle(localizedString("group.join"), ControlState::normal);
    }
    // The description row's height depends on the text, so the rows have to be measured again as
    // well as redrawn.
    table_->reloadData();
}

void PublicGroupDetailViewController::joinAction() {
    // The group's style decides between applying and joining; 0 is passed while no group is
    // loaded.
    switch (publicgrouprules::joinActionFor(group_ ? group_->style : 0)) {
    case publicgrouprules::JoinAction::apply:
        return showMessageAlertView();
    case publicgrouprules::JoinAction::join:
        return joinGroup();
    case publicgrouprules::JoinAction::none:
        return;
    }
}

void PublicGroupDetailViewController::joinGroup() {
    libraryCall(
        *this, {.hud = "group.join.ongoing", .otherErrorKey = "group.join.fail"},
        [chat = chat(), id = groupId_](auto answer) { chat->joinPublicGroup(id, std::move(answer)); },
        &PublicGroupDetailViewController::onJoined);
}

// Success closes this screen. After an error it stays open, so the button can be tapped again.
void PublicGroupDetailViewController::onJoined(const ChatGroupSnapshot&, const QKErrorPtr& error) {
    if (error) return;
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

void PublicGroupDetailViewController::showMessageAlertView() {
    auto alert = std::make_shared<AlertView>("", localizedString("saySomething"), localizedString("cancel"),
                                             std::vector<std::string>{localizedString("ok")});
    alert->alertViewStyle = AlertView::Style::plainTextInput;
    // The alert holds the screen weakly, so an open alert does not keep it alive, and a click
    // after the screen is gone does nothing.
    alert->onClick = [weak = weakSelf()](AlertView& shown, int button) {
        auto me = weak.lock();
        if (!me || button == shown.cancelButtonIndex()) return;
        auto field = shown.textField();
        // The message may be empty: neither an empty field nor a missing one stops the
        // application.
        me->applyJoinGroup(field ? field->text() : std::string());
    };
    alert->show();
}

void PublicGroupDetailViewController::applyJoinGroup(const std::string& message) {
    // The group's name is copied when the call is made, and is empty if no group is loaded. The
    // group itself is addressed by groupId_.
    libraryCall(
        *this, {.hud = "group.sendingApply", .successHint = "group.sendApplyRepeat"},
        [chat = chat(), id = groupId_, name = group_ ? group_->group.subject : std::string(),
         message](auto answer) { chat->applyToJoinPublicGroup(id, name, message, std::move(answer)); },
        &PublicGroupDetailViewController::onApplied);
}

// The screen stays open whatever the answer; the hint says it.
void PublicGroupDetailViewController::onApplied(const ChatGroupSnapshot&, const QKErrorPtr&) {}

std::size_t PublicGroupDetailViewController::numberOfRowsInSection(TableView&, std::size_t) {
    return rowCount;
}

TableViewCellPtr PublicGroupDetailViewController::cellForRowAtIndexPath(TableView& table,
                                                                        const IndexPath& path) {
    // Both rows share one reuse identifier, so a cell may come back from the other row. That is
    // why both labels are set each time, to an empty string if there is no group.
    auto cell = table.dequeueReusableCell("DetailCell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::value1, "DetailCell");
    const bool owner = path.row == ownerRow;
    cell->textLabel()->setText(localizedString(owner ? "group.owner" : "group.describe"));
    cell->detailTextLabel()->setText(!group_ ? std::string()
                                     : owner ? group_->group.owner
                                             : group_->group.description);
    return cell;
}

double PublicGroupDetailViewController::heightForRowAtIndexPath(TableView&, const IndexPath& path) {
    // The owner row is fixed at 50; the other follows its measured text, which is empty until a
    // group is loaded.
    if (path.row == ownerRow) return 50;
    return publicgrouprules::descriptionRowHeight(
        descriptionHeight(group_ ? group_->group.description : std::string()));
}
