// The group detail's layout, loading and rows.
#include "Chat/Contacts/Groups/ChatGroupDetailViewController.h"

#include "Chat/Contacts/Groups/GroupBansViewController.h"
#include "Chat/Contacts/Groups/GroupRules.h"
#include "Chat/Contacts/Groups/GroupSettingViewController.h"
#include "Chat/Contacts/Groups/GroupSubjectChangingViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "Chat/Kit/LibraryCall.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/NavigationController.h"

using grouprules::DetailRow;
using platform::IndexPath;
using platform::localizedString;
using platform::Rect;

// The id is stored first, so fetchGroupInfo has something to ask for even when the group isn't in
// the user's list. A listed group then replaces the basic record, and the remaining detail fields
// wait for the fetch.
ChatGroupDetailViewController::ChatGroupDetailViewController(AppServicesPtr services,
                                                             ChatContext context,
                                                             const std::string& groupId)
    : BaseViewController(std::move(services), std::move(context)),
      grid_([this] { addContact(); }) {
    chatGroup_.group.groupId = groupId;
    if (chat())
        for (const auto& listed : chat()->groupList())
            if (listed.groupId == groupId) {
                chatGroup_.group = listed;
                break;
            }
}

// The order matters. The table comes before makeFooterView, which reads its width, and the footer,
// the long press and the grid's frame come before fetchGroupInfo, whose answer leads to code that
// uses them.
void ChatGroupDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    listenToChat(chat());
    groupscreens::setBackButton(*this);
    tableView_ = std::make_shared<platform::TableView>(view()->bounds(),
                                                       platform::TableView::Style::plain);
    tableView_->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth |
                                    platform::AutoresizingMask::flexibleHeight);
    tableView_->dataSource = std::static_pointer_cast<platform::TableViewDataSource>(self());
    tableView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self()));
    view()->addSubview(tableView_);
    makeFooterView();
    tableView_->setTableFooterView(footerView_);

    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    tap->addTarget(self(), &ChatGroupDetailViewController::tapView);
    // Lets touches go on to the rows and buttons, as this recognizer covers the whole view.
    tap->cancelsTouchesInView = false;
    view()->addGestureRecognizer(tap);
    // Made here but not attached: refreshScrollView puts it on the grid when the user is the
    // owner.
    longPress_ = std::make_shared<platform::LongPressGestureRecognizer>();
    longPress_->minimumPressDuration = 0.5;
    longPress_->addTarget(self(), &ChatGroupDetailViewController::deleteContactBegin);
    observe(chatNotification::groupBansChanged, &ChatGroupDetailViewController::groupBansChanged);

    // The grid keeps 10 points free on either side, so a table 320 wide gives it 300. One tile's
    // height is the starting value, before rebuild has laid out any occupants.
    grid_.view()->setFrame({10, 10, tableView_->bounds().width() - 20, tilegrid::kTileSide});
    fetchGroupInfo();
}

// The chat pointer and group id are copied into the request, and the result comes back through
// onGroupInfo.
void ChatGroupDetailViewController::fetchGroupInfo() {
    libraryCall(*this, {.hud = "loadData", .otherErrorKey = "group.fetchInfoFail"},
                [chat = chat(), id = chatGroup_.group.groupId](auto answer) {
                    chat->fetchGroupDetail(id, std::move(answer));
                },
                &ChatGroupDetailViewController::onGroupInfo);
}

void ChatGroupDetailViewController::onGroupInfo(const Detail& group, const QKErrorPtr& error) {
    if (error) return;  // the shown group stays
    chatGroup_ = group;
    reloadDataSource();
}

// Brings the whole screen in line with chatGroup_. Ownership is worked out first because the grid,
// the rows and the footer all depend on it. Until this has run, isOwner_ has its initial false and
// the footer made in viewDidLoad shows neither leave nor destroy.
void ChatGroupDetailViewController::reloadDataSource() {
    isOwner_ = grouprules::isOwner(chatGroup_.group.owner, chat()->loginUsername());
    dataSource_ = chatGroup_.group.occupants;
    refreshScrollView();
    refreshFooterView();
    hideHud();
}

// Runs on the groupBansChanged notification. It fills the grid again from the group held here,
// without a new fetch and without touching ownership or the footer.
void ChatGroupDetailViewController::groupBansChanged() {
    dataSource_ = chatGroup_.group.occupants;
    refreshScrollView();
}

void ChatGroupDetailViewController::refreshScrollView() {
    // Taking the recognizer off before the owner check covers both cases: an owner's repeated
    // refresh doesn't attach it twice, and a user who is no longer the owner loses it.
    grid_.view()->removeGestureRecognizer(longPress_);
    // Only the owner long-presses avatars.
    if (isOwner_) grid_.view()->addGestureRecognizer(longPress_);
    // The grid is rebuilt before the table reloads, since the height of row 0 is read from the
    // grid's new layout.
    grid_.rebuild(dataSource_, grouprules::showsAddButton(isOwner_, chatGroup_.style),
                  tableView_->bounds().width(), chat()->loginUsername(),
                  bind(&ChatGroupDetailViewController::removeOccupant));
    tableView_->reloadData();
}

std::size_t ChatGroupDetailViewController::numberOfRowsInSection(platform::TableView&, std::size_t) {
    // The count, the cells and the selection all ask detailRows with the same flag, so they agree
    // on what a row number means. A change of isOwner_ therefore needs a reloadData, which
    // refreshScrollView does.
    return grouprules::detailRows(isOwner_).size();
}

double ChatGroupDetailViewController::heightForRowAtIndexPath(platform::TableView&,
                                                              const IndexPath& indexPath) {
    // Row 0 holds the grid and grows with it: a layout 100 high gives a row of 140. The other rows
    // are 50 high.
    return indexPath.row == 0 ? grid_.layout().height + 40 : 50;
}

platform::TableViewCellPtr ChatGroupDetailViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const IndexPath& indexPath) {
    const auto row = grouprules::detailRows(isOwner_).at(indexPath.row);
    // The grid's row has a cell of its own: a reused row cell never carries the grid.
    const char* identifier = row == DetailRow::grid ? "GridCell" : "Cell";
    auto cell = tableView.dequeueReusableCell(identifier);
    if (!cell)
        cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::value1,
                                                         identifier);
    // A reused cell still has what its last row set, such as the arrow of the settings row, so
    // both properties are reset before the switch.
    cell->accessoryType = platform::TableViewCell::AccessoryType::none;
    cell->selectionStyle = platform::TableViewCell::SelectionStyle::defaultStyle;
    switch (row) {
        case DetailRow::grid:
            cell->selectionStyle = platform::TableViewCell::SelectionStyle::none;
            // There is one grid view for the life of the screen, and it is placed in the cell
            // instead of being built anew.
            cell->contentView()->addSubview(grid_.view());
            break;
        case DetailRow::groupId:
            cell->textLabel()->setText(localizedString("group.id"));
            cell->detailTextLabel()->setText(chatGroup_.group.groupId);
            break;
        case DetailRow::occupantCount:
            cell->textLabel()->setText(localizedString("group.occupantCount"));
            // Counts the occupants of chatGroup_, not the names in dataSource_, so the text
            // follows the group last received.
            cell->detailTextLabel()->setText(grouprules::occupantCountText(
                chatGroup_.group.occupants.size(), chatGroup_.maxUsersCount));
            break;
        case DetailRow::settings:
        case DetailRow::subject:
        case DetailRow::bans:
            cell->textLabel()->setText(localizedString(row == DetailRow::settings ? "title.groupSetting"
                                                       : row == DetailRow::subject
                                                           ? "title.groupSubjectChanging"
                                                           : "title.groupBlackList"));
            // This cell may have shown the group id or the count before, and the old text would
            // otherwise stay beside the new title.
            cell->detailTextLabel()->setText("");
            cell->accessoryType = platform::TableViewCell::AccessoryType::disclosureIndicator;
            break;
    }
    return cell;
}

void ChatGroupDetailViewController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                            const IndexPath& indexPath) {
    // Comes before the switch, so rows that lead nowhere lose their highlight too.
    tableView.deselectRow(indexPath, true);
    std::shared_ptr<platform::ViewController> next;
    switch (grouprules::detailRows(isOwner_).at(indexPath.row)) {
        case DetailRow::settings:
            // The next screen is built from chatGroup_ as it stands at the tap, with the changes
            // from earlier answers in it.
            next = std::make_shared<GroupSettingViewController>(services(), chatContext(), chatGroup_);
            break;
        case DetailRow::subject:
            next = std::make_shared<GroupSubjectChangingViewController>(services(), chatContext(),
                                                                        chatGroup_);
            break;
        case DetailRow::bans:
            next = std::make_shared<GroupBansViewController>(services(), chatContext(), chatGroup_);
            break;
        // The grid, id and count rows leave here, so next is set whenever the push below is
        // reached.
        default:
            return;
    }
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}
