/*
 * Shows the buddy list as table sections and keeps it in step with the chat library.
 * reloadDataSource reads the library's buddies into contactsSource_, groups them into dataSource_
 * and reloads the table. Chat events, the pull header and loaded profiles lead back to it, while a
 * confirmed deletion removes its single row in place. Table section 0 holds the fixed rows, so
 * group g of dataSource_ is table section g + 1, and the table methods convert between the two.
 * Searching runs over the flat contactsSource_ and keeps its results in the search controller.
 * Callbacks that may outlive the screen hold it weakly.
 */
#include "Chat/Contacts/Contacts/ContactsViewController.h"

#include <algorithm>

#include "Chat/Contacts/Contacts/AddFriendViewController.h"
#include "Chat/Contacts/Contacts/BuddyCall.h"
#include "Chat/Contacts/Robots/RobotListViewController.h"
#include "Chat/Kit/LibraryCall.h"
#include "Chat/Kit/QKAlertView.h"
#include "Chat/Search/QKSearchBar.h"
#include "Chat/Text/RealtimeSearchUtil.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/Text.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

using namespace platform;
using contacts::kRowHeight;

namespace {

// Set on a buddy row before showUser runs, so it stays in place when the directory has no avatar
// function.
constexpr const char* kBuddyAvatar = "chatListCellHead.png";

// Takes a localization key, not finished text; the title and the button are looked up in the same
// way.
void alertPrompt(const char* messageKey) {
    QKAlertView::showAlertWithTitle(localizedString("prompt"), localizedString(messageKey), {},
                                    localizedString("ok"), {});
}

}  // namespace

// No views exist until viewDidLoad, which is why the two reload methods test their view pointers
// first.
ContactsViewController::ContactsViewController(AppServicesPtr app, ChatContext context,
                                               contacts::ContactsDirectory directory)
    : BaseViewController(std::move(app), std::move(context)), directory_(std::move(directory)) {}

// Order matters here: the search controller is built on the finished search bar, and the badge
// label has to exist before the table asks for the applications row, which uses it without a null
// test.
void ContactsViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    listenToChat(chat());
    auto self = this->self();
    const auto bounds = view()->bounds();

    searchBar_ = std::make_shared<chatui::QKSearchBar>(Rect{0, 0, bounds.width(), 44});
    searchBar_->delegate = std::static_pointer_cast<SearchBarDelegate>(self);
    searchBar_->setPlaceholder(localizedString("search"));
    searchBar_->setBackgroundColor(Color(0.747, 0.756, 0.751, 1));
    view()->addSubview(searchBar_);

    // The table takes what the 44-point search bar leaves: in a view 568 high it starts at 44 and
    // is 524 high.
    tableView_ = std::make_shared<TableView>(
        Rect{0, 44, bounds.width(), bounds.height() - 44}, TableView::Style::plain);
    tableView_->separatorStyle = TableView::SeparatorStyle::none;
    tableView_->setBackgroundColor(Color::white());
    tableView_->setAutoresizingMask(AutoresizingMask::flexibleHeight);
    tableView_->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    tableView_->setTableFooterView(std::make_shared<View>());
    view()->addSubview(tableView_);

    // The screen owns the header and the header keeps this closure, so a strong capture would form
    // a cycle and the screen would not be freed.
    slimeView_ = contacts::attachRefreshHeader(tableView_, [weak = weakSelf()] {
        auto me = weak.lock();
        if (!me) return;
        // HUD and error hint are both off because the pull header itself shows the progress;
        // onBuddiesFetched closes it.
        libraryCall(
            *me, {.showHud = false, .hintOnError = false},
            [chat = me->chat()](auto answer) { chat->fetchBuddyList(std::move(answer)); },
            &ContactsViewController::onBuddiesFetched);
    });

    // With a height of 20 and a corner radius of 10 the label is a circle at its starting width
    // and becomes a pill when reloadApplyView widens it. Clipping keeps the red fill inside the
    // rounded corners.
    unapplyCountLabel_ = std::make_shared<Label>(Rect{36, 5, 20, 20});
    unapplyCountLabel_->setTextAlignment(TextAlignment::center);
    unapplyCountLabel_->setFont(Font::systemFont(11));
    unapplyCountLabel_->setBackgroundColor(Color::red());
    unapplyCountLabel_->setTextColor(Color::white());
    unapplyCountLabel_->layer().cornerRadius = 10;
    unapplyCountLabel_->setClipsToBounds(true);
    // Stays hidden until reloadApplyView finds at least one application.
    unapplyCountLabel_->setHidden(true);

    // The search controller gets its rows through the closures below, so the results table does
    // not pass through this class's own table methods.
    searchController_ = chatui::QKSearchDisplayController<QKBuddy>::create(searchBar_, self);
    searchController_->searchResultsTableView()->separatorStyle = TableView::SeparatorStyle::none;
    searchController_->cellForRowAtIndexPathCompletion = [weak = weakSelf()](
                                                             TableView& table,
                                                             const IndexPath& indexPath) {
        auto me = weak.lock();
        return me ? me->searchResultCell(table, indexPath) : nullptr;
    };
    searchController_->heightForRowAtIndexPathCompletion = [](TableView&, const IndexPath&) {
        return kRowHeight;
    };
    searchController_->didSelectRowAtIndexPathCompletion = [weak = weakSelf()](
                                                               TableView& table,
                                                               const IndexPath& indexPath) {
        // Deselecting needs just the table, so it happens even if the screen is already gone.
        table.deselectRow(indexPath, true);
        if (auto me = weak.lock()) me->selectSearchResult(indexPath);
    };

    // The badge follows the applications as they come and go, also while the list is on view
    // (on the next turn of the main queue: a change may come while the list is being read).
    if (!directory_.applicationsChangedNotification.empty())
        applicationsObserver_ = NotificationCenter::defaultCenter().addObserverForName(
            directory_.applicationsChangedNotification, {}, DispatchQueue::main(),
            [weak = weakSelf()](const Notification&) {
                if (auto me = weak.lock()) me->reloadApplyView();
            });

    // Has to come before loadProfiles, which is given the contactsSource_ filled here. The list
    // thus appears at once with the names already known.
    reloadDataSource();
    // Rows and letters follow the nicknames once their profiles are in.
    if (directory_.loadProfiles)
        directory_.loadProfiles(contactsSource_, [weak = weakSelf()] {
            if (auto me = weak.lock()) me->reloadDataSource();
        });
}

// This also brings the badge up to date when the directory names no notification and no observer
// was registered.
void ContactsViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    reloadApplyView();
}

// Replaces both lists completely before the table reloads, so rows and data agree. Pointers from
// buddyAt and index paths taken earlier are no longer reliable after this call.
void ContactsViewController::reloadDataSource() {
    contactsSource_ = contacts::contactsSource(chat()->buddyList(), chat()->blockedList(),
                                               chat()->loginUsername());
    // Grouping goes by the display name, not the user name: "zed42" with the nickname "Anna" is
    // handed over as "Anna". The closure can fall back on the user name, so a missing nickname
    // does no harm.
    dataSource_ = contacts::LetterSections<QKBuddy>::byPinyin(
        contactsSource_,
        [this](const QKBuddy& buddy) { return directory_.displayName(buddy.username); },
        IndexedCollation::current());
    // May run before viewDidLoad, when there is no table yet; the data is then ready for later.
    if (tableView_) tableView_->reloadData();
}

// Counts afresh from the directory on every call, so repeated or late calls do no harm. Zero hides
// the label instead of showing "0".
void ContactsViewController::reloadApplyView() {
    if (!unapplyCountLabel_) return;
    const auto count = directory_.applications().size();
    if (count == 0) {
        unapplyCountLabel_->setHidden(true);
        return;
    }
    const auto text = formatString("%i", {static_cast<std::int64_t>(count)});
    unapplyCountLabel_->setText(text);
    auto frame = unapplyCountLabel_->frame();
    // Clamps the width to 20 to 50 points: text measured at 7 gives 20, at 32 gives 32. The font
    // must match the one set in viewDidLoad or the measure is off. The origin is kept, so the
    // badge grows to the right.
    frame.size.width = std::max(20.0, std::min(50.0, measureText(text, Font::systemFont(11), 50).width));
    unapplyCountLabel_->setFrame(frame);
    unapplyCountLabel_->setHidden(false);
}

void ContactsViewController::addFriendAction() {
    if (auto navigation = navigationController())
        navigation->pushViewController(
            std::make_shared<AddFriendViewController>(services(), chatContext(), directory_), true);
}

// The changed names are not used: the rebuild reads both lists from the chat library again.
void ContactsViewController::blockedListDidChange(const std::vector<std::string>&) {
    reloadDataSource();
}

void ContactsViewController::buddyListDidChange(const std::vector<QKBuddy>&) {
    reloadDataSource();
}

void ContactsViewController::buddyDidAccept(const std::string&) { reloadDataSource(); }

void ContactsViewController::buddyDidRemove(const std::string&) { reloadDataSource(); }

// Success and failure take the same path. The header must be closed in both cases or it would go
// on spinning, and the rebuild reads the library's current list instead of the argument.
void ContactsViewController::onBuddiesFetched(const std::vector<QKBuddy>&, const QKErrorPtr&) {
    slimeView_->endRefreshing();
    reloadDataSource();
}

// ---- Table ----

const QKBuddy* ContactsViewController::buddyAt(const IndexPath& indexPath) const {
    // Section 0 is ruled out first because the index is unsigned and 0 - 1 would wrap to a huge
    // number. With three groups, sections 1 to 3 are valid and section 3 reads groups[2]. The
    // result points into dataSource_, so it must not be kept across a rebuild or an erase.
    if (indexPath.section == 0 || indexPath.section > dataSource_.groups.size()) return nullptr;
    const auto& group = dataSource_.groups[indexPath.section - 1];
    return indexPath.row < group.size() ? &group[indexPath.row] : nullptr;
}

// The reverse of buddyAt: a match in group 0 comes back as table section 1. Empty when the user is
// not in the grouped list.
std::optional<IndexPath> ContactsViewController::indexPathOf(const std::string& username) const {
    auto path = dataSource_.pathOf([&](const QKBuddy& buddy) { return buddy.username == username; });
    if (path) ++path->section;  // below the fixed rows' section
    return path;
}

// Gives 1 for an empty buddy list, so the fixed rows remain.
std::size_t ContactsViewController::numberOfSections(TableView&) {
    return dataSource_.groups.size() + 1;
}

std::size_t ContactsViewController::numberOfRowsInSection(TableView&, std::size_t section) {
    if (section == 0) return fixedRowCount;
    return dataSource_.rowCount(section - 1);
}

// The applications row has its own reuse identifier, so the badge and its fixed title do not turn
// up in a recycled buddy row. The other rows share "ContactListCell" and therefore set image and
// name on each pass.
TableViewCellPtr ContactsViewController::cellForRowAtIndexPath(TableView& table,
                                                               const IndexPath& indexPath) {
    if (indexPath.section == 0 && indexPath.row == applyRow) {
        auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell("FriendCell"));
        if (!cell) {
            cell = std::make_shared<BaseTableViewCell>("FriendCell");
            cell->imageView()->setImage(Image::named("newFriends"));
            cell->textLabel()->setText(localizedString("title.apply"));
        }
        // There is one badge label for the whole screen. If the table supplies a different cell,
        // the label moves to it; if it already sits there, nothing is added.
        if (unapplyCountLabel_->superview().get() != cell.get()) cell->addSubview(unapplyCountLabel_);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell("ContactListCell"));
    if (!cell) {
        cell = std::make_shared<BaseTableViewCell>("ContactListCell");
        // Set once when the cell is made, and this is how a long press on its image reaches the
        // screen.
        cell->delegate = std::static_pointer_cast<BaseTableCellDelegate>(self());
    }
    // A recycled cell still carries the path of its former row, so it is renewed each time.
    cell->indexPath = indexPath;
    if (indexPath.section == 0) {
        // Both arrays are indexed by FixedRow. Entry 0 is a filler, since the applications row has
        // returned above; a new fixed row needs an entry in each array or the lookup runs past the
        // end.
        static const char* const images[] = {"", "groupPrivateHeader", "groupPublicHeader",
                                             "groupPublicHeader"};
        static const char* const titles[] = {"", "title.group", "title.chatroomlist",
                                             "title.robotlist"};
        cell->imageView()->setImage(Image::named(images[indexPath.row]));
        cell->setUsername(localizedString(titles[indexPath.row]));
        return cell;
    }
    cell->imageView()->setImage(Image::named(kBuddyAvatar));
    if (const auto* buddy = buddyAt(indexPath)) {
        cell->setUsername(buddy->username);
        // Comes after setUsername so that the text label ends up with the display name.
        directory_.showUser(*cell, buddy->username);
    }
    return cell;
}

// The login user's own row, if listed, can be swiped too; commitEditingStyle turns that deletion
// down.
bool ContactsViewController::canEditRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    return indexPath.section > 0;
}

void ContactsViewController::commitEditingStyle(TableView& table,
                                                TableViewCell::EditingStyle style,
                                                const IndexPath& indexPath) {
    if (style != TableViewCell::EditingStyle::remove) return;
    const auto* buddy = buddyAt(indexPath);
    if (!buddy) return;
    // A copy, because buddy points into dataSource_, which any rebuild replaces.
    const auto username = buddy->username;
    if (username == chat()->loginUsername()) {
        alertPrompt("friend.notDeleteSelf");
        table.reloadData();
        return;
    }
    // Acted on by name when the answer comes: the list may have changed meanwhile.
    buddyCall(*this, {.showHud = false, .hintOnError = false}, &ChatServices::deleteBuddy, username,
              &ContactsViewController::onBuddyDeleted);
}

// The row is removed after the server call has answered, so a failed deletion leaves both lists as
// they were.
void ContactsViewController::onBuddyDeleted(const std::string& username, const QKErrorPtr& error) {
    if (error) {
        showHint(formatString(localizedString("deleteFailed"), {error->description()}));
        tableView_->reloadData();
        return;
    }
    // Compares with a buddy built from the name alone, so the match rests on QKBuddy's equality.
    // If nothing matches, nothing is removed.
    std::erase(contactsSource_, QKBuddy::buddyWithUsername(username));
    const auto indexPath = indexPathOf(username);
    // A chat event may already have rebuilt the list without this buddy; then there is no row left
    // to animate away.
    if (!indexPath) return;
    tableView_->beginUpdates();
    // The data and the table must lose the same row within one update, or their row counts
    // disagree. The group is kept even if this was its last row: the number of sections stays the
    // same, which fits deleting a row and no section. For table section 3, row 1, the entry erased
    // is groups[2][1].
    auto& group = dataSource_.groups[indexPath->section - 1];
    group.erase(group.begin() + static_cast<std::ptrdiff_t>(indexPath->row));
    tableView_->deleteRows({*indexPath}, TableView::RowAnimation::fade);
    tableView_->endUpdates();
}

std::vector<std::string> ContactsViewController::sectionIndexTitles(TableView&) {
    return dataSource_.indexTitles();
}

// The index lists only the letters with rows: a title stands for its letter's section.
std::size_t ContactsViewController::sectionForSectionIndexTitle(TableView&, const std::string& title, std::size_t index) {
    const auto group = dataSource_.groupOfTitle(title);
    // Group 2 becomes table section 3. A title without a group falls back to its position in the
    // index.
    return group ? *group + 1 : index;
}

double ContactsViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return kRowHeight;
}

// Section 0 has height 0 here and no view in viewForHeaderInSection; the two answers belong
// together.
double ContactsViewController::heightForHeaderInSection(TableView&, std::size_t section) {
    return section == 0 ? 0 : dataSource_.headerHeight(section - 1);
}

std::shared_ptr<View> ContactsViewController::viewForHeaderInSection(TableView& table,
                                                                     std::size_t section) {
    return section == 0 ? nullptr : dataSource_.headerView(section - 1, table.bounds().width());
}

void ContactsViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.section > 0) {
        if (const auto* buddy = buddyAt(indexPath)) openConversation(buddy->username);
        return;
    }
    // May be null, in which case taps on the first three fixed rows do nothing. The robot list
    // needs no routes and is pushed directly.
    auto* paths = routes();
    switch (indexPath.row) {
        case applyRow:
            if (paths) paths->openApplications(*this);
            break;
        case groupRow:
            if (paths) paths->openGroupList(*this);
            break;
        case chatroomRow:
            if (paths) paths->openChatroomList(*this);
            break;
        case robotRow:
            if (auto navigation = navigationController())
                navigation->pushViewController(
                    std::make_shared<RobotListViewController>(services(), chatContext()), true);
            break;
        default:
            break;
    }
}

// Refuses a chat with oneself. An empty login name skips that test, so it is not taken for a
// match.
void ContactsViewController::openConversation(const std::string& username) {
    const auto login = chat()->loginUsername();
    if (!login.empty() && login == username) {
        alertPrompt("friend.notChatSelf");
        return;
    }
    if (auto* paths = routes())
        paths->openConversation(*this, username, ChatRoutes::ConversationKind::chat);
}

// ---- Blocking ----

void ContactsViewController::cellImageViewLongPressAtIndexPath(const IndexPath& indexPath) {
    // Fixed rows give no buddy, so a long press on them ends here, as does one on the login user's
    // own row.
    const auto* buddy = buddyAt(indexPath);
    if (!buddy || buddy->username == chat()->loginUsername()) return;
    currentLongPressIndex_ = indexPath;
    blockSheet_ = std::make_shared<ActionSheet>("", nullptr, localizedString("cancel"),
                                                localizedString("friend.block"),
                                                std::vector<std::string>{});
    // The screen holds the sheet and the sheet holds this closure, hence the weak capture.
    blockSheet_->onClick = [weak = weakSelf()](ActionSheet& sheet, int buttonIndex) {
        auto me = weak.lock();
        if (!me) return;
        const auto pressed = me->currentLongPressIndex_;
        // Cleared whichever button was pressed, so a cancelled press leaves no path behind for a
        // later one.
        me->currentLongPressIndex_.reset();
        // The sheet has no further buttons, so anything but cancel means block.
        if (buttonIndex != sheet.cancelButtonIndex() && pressed) me->blockBuddyAt(*pressed);
    };
    auto window = Application::shared().keyWindow();
    // The key window lets the sheet cover the whole screen; the own view stands in when there is
    // none.
    blockSheet_->showInView(window ? std::static_pointer_cast<View>(window) : view());
}

void ContactsViewController::blockBuddyAt(const IndexPath& indexPath) {
    const auto* buddy = buddyAt(indexPath);
    if (!buddy) return;
    // Takes down a HUD still showing before this call puts up its own.
    hideHud();
    buddyCall(*this, {.hud = "wait"}, &ChatServices::blockBuddy, buddy->username,
              &ContactsViewController::onBuddyBlocked);
}

void ContactsViewController::onBuddyBlocked(const std::string&, const QKErrorPtr&) {
    // The blocked buddy leaves the list with the blocked list's change that follows.
}

// ---- Search ----

bool ContactsViewController::shouldBeginEditing(SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    return true;
}

// Matches against display names in contactsSource_, so "zed42" nicknamed "Anna" is looked up as
// "Anna". The name closure has its own copy of the directory and does not depend on the screen
// staying alive.
void ContactsViewController::textDidChange(SearchBar&, const std::string& text) {
    chatui::RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<QKBuddy>(
        contactsSource_, text,
        [directory = directory_](const QKBuddy& buddy) -> std::optional<std::string> {
            return directory.displayName(buddy.username);
        },
        [weak = weakSelf()](const std::optional<std::vector<QKBuddy>>& results) {
            // No value means there is nothing to show, and the earlier results stay; an empty
            // vector does go through and clears them.
            if (!results) return;
            // The table may be touched on the main queue alone, so the results are copied into the
            // block and the screen is looked up again when it runs.
            DispatchQueue::main()->async([weak, results = *results] {
                if (auto me = weak.lock()) me->showSearchResults(results);
            });
        });
}

// The new results must be in place before the reload, because searchResultCell reads them by row.
void ContactsViewController::showSearchResults(const std::vector<QKBuddy>& results) {
    searchController_->resultsSource = results;
    searchController_->searchResultsTableView()->reloadData();
}

void ContactsViewController::searchButtonClicked(SearchBar& bar) { bar.resignFirstResponder(); }

void ContactsViewController::cancelButtonClicked(SearchBar& bar) {
    chatui::cancelRealtimeSearch(bar);
}

TableViewCellPtr ContactsViewController::searchResultCell(TableView& table,
                                                          const IndexPath& indexPath) {
    // Cells made here get neither delegate nor index path, so a long press on a search result does
    // not offer blocking.
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell("ContactListCell"));
    if (!cell) cell = std::make_shared<BaseTableViewCell>("ContactListCell");
    cell->imageView()->setImage(Image::named(kBuddyAvatar));
    // Guards against a row beyond the current results; such a cell keeps the placeholder image and
    // gets no name.
    if (indexPath.row < searchController_->resultsSource.size()) {
        const auto& username = searchController_->resultsSource[indexPath.row].username;
        cell->setUsername(username);
        directory_.showUser(*cell, username);
    }
    return cell;
}

void ContactsViewController::selectSearchResult(const IndexPath& indexPath) {
    if (indexPath.row >= searchController_->resultsSource.size()) return;
    // Copied because resultsSource is replaced whenever new results arrive.
    const auto username = searchController_->resultsSource[indexPath.row].username;
    const auto login = chat()->loginUsername();
    // openConversation tests this as well; testing here first leaves the keyboard up when the
    // choice is refused.
    if (!login.empty() && login == username) {
        alertPrompt("friend.notChatSelf");
        return;
    }
    searchBar_->resignFirstResponder();
    openConversation(username);
}
