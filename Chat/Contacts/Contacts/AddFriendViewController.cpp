/*
 * Takes a typed name, shows it as a single result row and sends a friend request for it. The
 * search button passes the name through contacts::friendSearch, and only an accepted name becomes
 * the content of dataSource_. Tapping the row checks the name against the roster, asks for a
 * message in an alert and then sends the request; success pops the screen. selectedIndexPath_
 * carries the tapped row over to the alert's answer, so it has to be set before the alert is
 * shown.
 */
#include "Chat/Contacts/Contacts/AddFriendViewController.h"

#include "Chat/Contacts/Contacts/Parts/ContactsRules.h"
#include "Chat/Kit/LibraryCall.h"
#include "Chat/Kit/QKAlertView.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Text.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;
using contacts::kRowHeight;

namespace {

void alertOk(const std::string& title, const std::string& message) {
    QKAlertView::showAlertWithTitle(title, message, {}, localizedString("ok"), {});
}

}  // namespace

// The add label starts 60 from the right edge and is 50 wide, which leaves a margin of 10: in a
// cell 320 wide it spans 260 to 310. Its y of 0 is only a start value, which layoutSubviews
// replaces. It is a plain label without an action; the request starts from the selection of the
// row.
AddFriendCell::AddFriendCell(std::string reuseIdentifier)
    : BaseTableViewCell(std::move(reuseIdentifier)),
      addLabel_(std::make_shared<Label>(Rect{frame().width() - 60, 0, 50, 30})) {
    addLabel_->setBackgroundColor(Color::fromRGB255(10, 82, 104));
    addLabel_->setTextAlignment(TextAlignment::center);
    addLabel_->setText(localizedString("add"));
    addLabel_->setTextColor(Color::white());
    addLabel_->setFont(Font::systemFont(14));
    contentView()->addSubview(addLabel_);
}

void AddFriendCell::layoutSubviews() {
    // The base layout runs first, because the 70 is taken off the width the text label has after
    // it. Those 70 are the 60 the add label takes up from the right edge and 10 more as a gap.
    BaseTableViewCell::layoutSubviews();
    auto text = textLabel()->frame();
    text.size.width -= 70;
    textLabel()->setFrame(text);
    auto add = addLabel_->frame();
    // Centres the label, which is 30 high: in a cell 50 high, y becomes 10.
    add.origin.y = (frame().height() - 30) / 2;
    addLabel_->setFrame(add);
}

AddFriendViewController::AddFriendViewController(AppServicesPtr app, ChatContext context,
                                                 contacts::ContactsDirectory directory)
    : BaseViewController(std::move(app), std::move(context)), directory_(std::move(directory)) {}

void AddFriendViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = this->self();
    setTitle(localizedString("friend.add"));
    view()->setBackgroundColor(Color::white());
    const auto bounds = view()->bounds();

    tableView_ = std::make_shared<TableView>(bounds, TableView::Style::plain);
    tableView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    tableView_->separatorStyle = TableView::SeparatorStyle::none;
    tableView_->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    // This view only provides the grey band behind the text field. The field is not its child but
    // is added to the table further down.
    headerView_ = std::make_shared<View>(Rect{0, 0, bounds.width(), 60});
    headerView_->setBackgroundColor(Color(0.88, 0.88, 0.88, 1));
    tableView_->setTableHeaderView(headerView_);
    tableView_->setTableFooterView(std::make_shared<View>());
    view()->addSubview(tableView_);

    auto search = std::make_shared<Button>(Button::Type::custom);
    search->setFrame({0, 0, 60, 44});
    search->setTitle(localizedString("search"));
    search->setTitleColor(Color::fromRGB255(32, 134, 158));
    search->setTitleColor(Color::white(), ControlState::highlighted);
    onTap(*search, &AddFriendViewController::searchAction);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(search));
    contacts::installBackButton(*this);

    textField_ = std::make_shared<TextField>(Rect{10, 10, bounds.width() - 20, 40});
    textField_->layer().borderColor = Color::lightGray();
    textField_->layer().borderWidth = 0.5;
    textField_->layer().cornerRadius = 3;
    // An empty view 5 wide, shown at all times, keeps the text off the field's border.
    textField_->leftView = std::make_shared<View>(Rect{0, 0, 5, 30});
    textField_->leftViewMode = TextFieldViewMode::always;
    textField_->contentVerticalAlignment = ContentVerticalAlignment::center;
    textField_->clearButtonMode = TextFieldViewMode::whileEditing;
    textField_->font = Font::systemFont(15);
    textField_->setBackgroundColor(Color::white());
    textField_->placeholder = localizedString("friend.inputNameToSearch");
    textField_->returnKeyType = ReturnKeyType::done;
    textField_->delegate = std::static_pointer_cast<TextFieldDelegate>(self);
    // Added to the table itself, so the field scrolls along with the header it lies over. It spans
    // y 10 to 50 in a header 60 high, which leaves 10 above and below.
    tableView_->addSubview(textField_);
}

// The keyboard's done key only puts the keyboard away; the search starts from the bar button.
bool AddFriendViewController::shouldReturn(TextField& field) {
    field.resignFirstResponder();
    return true;
}

void AddFriendViewController::searchAction() {
    textField_->resignFirstResponder();
    const auto typed = textField_->text();
    // The decision is made from the typed name, the user's own login name and the applications in
    // the directory. Only the show case touches dataSource_, so an earlier result stays in the
    // table after the other outcomes.
    switch (contacts::friendSearch(typed, chat()->loginUsername(), directory_.applications())) {
        case contacts::FriendSearch::nothing:
            return;
        case contacts::FriendSearch::refuseSelf:
            alertOk(localizedString("prompt"), localizedString("friend.notAddSelf"));
            return;
        case contacts::FriendSearch::refuseRepeat:
            alertOk(localizedString("prompt"),
                    formatString(localizedString("friend.repeatInvite"), {typed}));
            return;
        case contacts::FriendSearch::show:
            // Replaces any earlier result, so the table has at most one row. The row shows the
            // text as typed; no lookup of the name takes place here.
            dataSource_ = {typed};
            tableView_->reloadData();
            return;
    }
}

std::size_t AddFriendViewController::numberOfRowsInSection(TableView&, std::size_t) {
    return dataSource_.size();
}

TableViewCellPtr AddFriendViewController::cellForRowAtIndexPath(TableView& table,
                                                                const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<AddFriendCell>(table.dequeueReusableCell("AddFriendCell"));
    if (!cell) cell = std::make_shared<AddFriendCell>("AddFriendCell");
    cell->imageView()->setImage(Image::named("chatListCellHead.png"));
    // The text is set only for a row that dataSource_ has, yet a cell is returned in either case.
    if (indexPath.row < dataSource_.size()) cell->textLabel()->setText(dataSource_[indexPath.row]);
    return cell;
}

double AddFriendViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return kRowHeight;
}

void AddFriendViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.row >= dataSource_.size()) return;
    // Kept for the alert's handler, which runs after this method has returned and is not given a
    // path.
    selectedIndexPath_ = indexPath;
    const auto& name = dataSource_[indexPath.row];
    // The roster is asked at the tap and not at the search, so a buddy added in between is
    // noticed. Only the ask case goes on to the message alert; the other two end with a notice.
    switch (contacts::friendRequest(name, chat()->rosterList())) {
        case contacts::FriendRequest::alreadyBuddy:
            alertOk(formatString(localizedString("friend.repeat"), {name}), "");
            return;
        case contacts::FriendRequest::alreadyAsked:
            alertOk(formatString(localizedString("friend.repeatApply"), {name}), "");
            return;
        case contacts::FriendRequest::ask:
            showMessageAlertView();
            return;
    }
}

void AddFriendViewController::showMessageAlertView() {
    messageAlert_ = std::make_shared<AlertView>("", localizedString("saySomething"),
                                                localizedString("cancel"),
                                                std::vector<std::string>{localizedString("ok")});
    messageAlert_->alertViewStyle = AlertView::Style::plainTextInput;
    // The handler holds the screen weakly, because the screen keeps the alert in messageAlert_ and
    // a strong capture would make a cycle.
    messageAlert_->onClick = [weak = weakSelf()](AlertView& alert, int buttonIndex) {
        auto me = weak.lock();
        if (!me || buttonIndex == alert.cancelButtonIndex() || !me->selectedIndexPath_) return;
        // An empty text does not stop the request. It goes to contacts::friendRequestMessage
        // together with the login name, and the result of that is what gets sent.
        const auto typed = alert.textField() ? alert.textField()->text() : std::string();
        me->sendFriendApplyAtIndexPath(
            *me->selectedIndexPath_,
            contacts::friendRequestMessage(me->chat()->loginUsername(), typed));
    };
    messageAlert_->show();
}

void AddFriendViewController::sendFriendApplyAtIndexPath(const IndexPath& indexPath,
                                                         const std::string& message) {
    // The name is looked up again by the stored path, so the row is checked against the present
    // dataSource_. An empty name is not sent.
    if (indexPath.row >= dataSource_.size() || dataSource_[indexPath.row].empty()) return;
    // The call captures its own copies of the name and the message, so it does not depend on
    // dataSource_ staying as it is. The answer callback is moved into addBuddy and can be handed
    // over only once; the outcome then arrives in onApplySent.
    libraryCall(
        *this,
        {.hud = "friend.sendApply",
         .successHint = "friend.sendApplySuccess",
         .otherErrorKey = "friend.sendApplyFail"},
        [chat = chat(), name = dataSource_[indexPath.row], message](auto answer) {
            chat->addBuddy(name, message, std::move(answer));
        },
        &AddFriendViewController::onApplySent);
}

// A null error alone counts as success, and the bool is not looked at. After an error the screen
// stays open with its result row, so the user can tap it again.
void AddFriendViewController::onApplySent(const bool&, const QKErrorPtr& error) {
    if (error) return;
    if (auto navigation = navigationController()) navigation->popViewController(true);
}
