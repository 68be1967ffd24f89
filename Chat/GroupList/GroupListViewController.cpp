/*
 * Lists the logged-in user's chat groups, filters them by subject through a search display, and
 * hands openings to routes(). viewDidLoad builds the table and search objects first and asks for
 * the groups last, so an answer finds them ready. First load, pulls and chat events all go through
 * fetchGroups, whose answer returns to onGroups and replaces groups_. The result table works from
 * its own copy in search_->resultsSource, so a reload leaves shown results alone.
 */
#include "Chat/GroupList/GroupListViewController.h"

#include <algorithm>

#include "App/Kit/AppKeys.h"
#include "App/UIHelpers/CustomUI.h"
#include "Chat/Kit/DisplayEntries.h"
#include "Chat/Kit/BaseTableViewCell.h"
#include "Chat/Search/QKSearchBar.h"
#include "Chat/Text/RealtimeSearchUtil.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"

using namespace platform;

namespace {

// The height of the campus corner's tab bar, which the list stays above.
constexpr double kTabBarHeight = 50;
constexpr double kNavigationBottom = 64;

constexpr double kSearchBarHeight = 44;
const Color kSearchBarColor{0.747, 0.756, 0.751};

// Returns a reference into the group, so the group must outlive its use. Id "g1" with an empty
// subject gives "g1".
const std::string& titleOf(const ChatGroupSnapshot& group) {
    return group.subject.empty() ? group.groupId : group.subject;
}

}  // namespace

void GroupListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto navigation = navigationController())
        navigation->navigationBar()->setItemTintColor(CustomUI::hexStringToColor("#2dc80e"));
    listenToChat(chat());
    // viewDidLayoutSubviews places the table clear of the bars itself; automatic insets would add
    // the bar's height a second time.
    automaticallyAdjustsScrollViewInsets = false;

    table_ = std::make_shared<TableView>(view()->bounds(), TableView::Style::plain);
    table_->setBackgroundColor(Color::white());
    table_->setTableFooterView(std::make_shared<View>());
    table_->dataSource = std::static_pointer_cast<TableViewDataSource>(self());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self()));
    refresh_ = RefreshHeader::attach(table_, bind(&GroupListViewController::pulled));
    view()->addSubview(table_);
    setUpSearch();

    navigationItem().setLeftBarButtonItem(
        BarButtonItem::withImage(Image::named("nav_back"), [weak = weakSelf()](BarButtonItem&) {
            // The button belongs to this controller's own navigation item, so a strong capture
            // would be a cycle that keeps both alive.
            if (auto me = weak.lock(); me && me->navigationController())
                me->navigationController()->popViewController(true);
        }));
    reloadDataSource();
}

void GroupListViewController::setUpSearch() {
    searchBar_ = std::make_shared<chatui::QKSearchBar>(
        Rect{0, 0, view()->bounds().size.width, kSearchBarHeight});
    searchBar_->delegate = std::static_pointer_cast<SearchBarDelegate>(self());
    searchBar_->setPlaceholder(localizedString("search"));
    searchBar_->setBackgroundColor(kSearchBarColor);
    table_->setTableHeaderView(searchBar_);
    search_ = SearchDisplay::create(searchBar_, self());
    search_->delegate = std::static_pointer_cast<SearchDisplayDelegate>(self());
    search_->searchResultsTableView()->separatorStyle = TableView::SeparatorStyle::none;
    // search_ belongs to this controller and stores the closures below, so they must not own the
    // controller.
    std::weak_ptr<GroupListViewController> weak = weakSelf();
    search_->cellForRowAtIndexPathCompletion = [weak](TableView& table,
                                                      const IndexPath& indexPath) {
        auto cell = table.dequeueReusableCell(SearchDisplay::kDefaultCellIdentifier);
        if (!cell)
            cell = std::make_shared<BaseTableViewCell>(SearchDisplay::kDefaultCellIdentifier);
        auto me = weak.lock();
        if (me && indexPath.row < me->search_->resultsSource.size()) {
            const auto& group = me->search_->resultsSource[indexPath.row];
            cell->imageView()->setImage(
                Image::named(group.isPublic ? "groupPublicHeader" : "groupPrivateHeader"));
            cell->textLabel()->setText(group.subject);
        }
        return cell;
    };
    search_->heightForRowAtIndexPathCompletion = [](TableView&, const IndexPath&) {
        return kRowHeight;
    };
    // A result opens its conversation as it is: no display entries, the back button unchanged.
    search_->didSelectRowAtIndexPathCompletion = [weak](TableView& table,
                                                        const IndexPath& indexPath) {
        table.deselectRow(indexPath, true);
        auto me = weak.lock();
        if (!me || indexPath.row >= me->search_->resultsSource.size()) return;
        me->searchBar_->resignFirstResponder();
        const auto& group = me->search_->resultsSource[indexPath.row];
        if (me->routes())
            me->routes()->openConversation(*me, group.groupId, ChatRoutes::ConversationKind::group,
                                           {.title = group.subject});
    };
}

bool GroupListViewController::shouldBeginEditing(SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    return true;
}

// Each edit searches groups_ by subject. The answer is copied into a block for the main queue,
// because the reference passed in is only good during the callback and the table belongs to the
// main thread. An answer without a value leaves the earlier results standing.
void GroupListViewController::textDidChange(SearchBar&, const std::string& text) {
    std::weak_ptr<GroupListViewController> weak = weakSelf();
    chatui::RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<ChatGroupSnapshot>(
        groups_, text,
        [](const ChatGroupSnapshot& group) { return std::optional<std::string>(group.subject); },
        [weak](const std::optional<std::vector<ChatGroupSnapshot>>& results) {
            if (!results) return;
            DispatchQueue::main()->async([weak, results = *results] {
                if (auto me = weak.lock()) me->onSearchResults(results);
            });
        });
}

void GroupListViewController::onSearchResults(const std::vector<ChatGroupSnapshot>& results) {
    search_->resultsSource = results;
    search_->searchResultsTableView()->reloadData();
}

void GroupListViewController::searchButtonClicked(SearchBar& bar) {
    bar.resignFirstResponder();
}

void GroupListViewController::cancelButtonClicked(SearchBar& bar) {
    chatui::cancelRealtimeSearch(bar);
}

// Clearing the header first makes the second call put the bar in anew, instead of naming the view
// the table already has.
void GroupListViewController::didEndSearch(SearchDisplayController&) {
    table_->setTableHeaderView(nullptr);
    table_->setTableHeaderView(searchBar_);
}

void GroupListViewController::showPublicGroupList() {
    if (routes()) routes()->openPublicGroupList(*this);
}

void GroupListViewController::createGroup() {
    if (routes()) routes()->openGroupCreation(*this);
}

// Uses the view's origin in window coordinates to see how far the bar covers it. At window y 0 the
// top is 64 - 0 = 64; at y 64 it is 0, and lower still the max holds it at 0. Among tabs, a view
// 568 high at y 0 leaves a table of 568 - 64 - 50 = 454.
void GroupListViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (!table_) return;
    // Among the campus corner's tabs the view lies under the navigation bar and the tab bar;
    // pushed on a navigation it begins below the bar.
    const double top = std::max(0.0, kNavigationBottom - view()->convertPointTo({0, 0}, nullptr).y);
    const double bottom = tabBarController() ? kTabBarHeight : 0;
    const Size size = view()->bounds().size;
    table_->setFrame({0, top, size.width, size.height - top - bottom});
}

// The rows go before the fetch, so a failed one leaves the list empty. The table reload must
// follow the clear at once, or the table would still count rows that groups_ no longer has.
void GroupListViewController::reloadDataSource() {
    groups_.clear();
    if (table_) table_->reloadData();
    fetchGroups();
}

// Unlike reloadDataSource this keeps the old rows, so a failed pull loses nothing.
void GroupListViewController::pulled() {
    fetchGroups();
    // The pull ends at once; the answer replaces the list when it comes.
    refresh_->endRefreshing();
}

void GroupListViewController::fetchGroups() {
    if (!chat()) return;
    // Numbers each request so that onGroups can tell the newest. With 1 and 2 under way,
    // latestRequest_ is 2: answer 2 is shown, and answer 1 is dropped whether it comes before or
    // after.
    const auto request = ++latestRequest_;
    chat()->fetchMyGroups(
        [weak = weakSelf(), request](const ChatServices::Groups& groups, const QKErrorPtr& error) {
            if (auto me = weak.lock()) me->onGroups(request, groups, error);
        });
}

// A failed newest request still outdates the older ones: if 2 fails and 1 succeeds later, 1 is
// dropped too and the list stays as it was.
void GroupListViewController::onGroups(std::uint64_t request, const ChatServices::Groups& groups,
                                       const QKErrorPtr& error) {
    // A failure keeps what the list shows; only the newest request's answer counts.
    if (error || request != latestRequest_) return;
    groups_ = groups;
    table_->reloadData();
}

TableViewCellPtr GroupListViewController::cellForRowAtIndexPath(TableView& table,
                                                                const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<BaseTableViewCell>(kCellIdentifier);
    cell->textLabel()->setLineBreakMode(LineBreakMode::truncateMiddle);
    cell->imageView()->setImage(Image::named(kGroupImage));
    // Set on both paths, since a reused cell still carries another row's title; a row past the end
    // gets an empty one instead of a read outside groups_.
    cell->textLabel()->setText(indexPath.row < groups_.size() ? titleOf(groups_[indexPath.row])
                                                              : "");
    return cell;
}

void GroupListViewController::didSelectRowAtIndexPath(TableView& table,
                                                      const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.row >= groups_.size()) return;
    // From the first group on, back buttons in the whole app show only their arrow.
    navigationItem().setBackBarButtonItem(std::make_shared<BarButtonItem>());
    BarButtonItemAppearance::shared().backButtonTitlePositionAdjustment = {0, -60};
    openGroup(groups_[indexPath.row]);
}

// The entries are written before the route is called, so the conversation can find them from its
// start. The group is a reference into groups_, so nothing here may reload the list before that
// call.
void GroupListViewController::openGroup(const ChatGroupSnapshot& group) {
    auto defaults = UserDefaults::standard();
    const auto role = defaults->stringForKey(userDefault::power).value_or("");
    chatui::writeDisplayEntries(
        *defaults, chatui::displayEntriesForGroup(
                       role, group.subject, defaults->objectForKey(userDefault::ClassStongxunlu),
                       defaults->objectForKey(userDefault::ClassTtongxunlu)));
    if (routes())
        routes()->openConversation(*this, group.groupId, ChatRoutes::ConversationKind::group,
                                   {.title = titleOf(group)});
}

void GroupListViewController::groupListDidChange(const std::vector<ChatGroupSnapshot>&,
                                                 const QKErrorPtr&) {
    reloadDataSource();
}

// On an error nothing is reloaded, because a reload would first empty the list.
void GroupListViewController::groupDidChange(const ChatGroupSnapshot&, const QKErrorPtr& error) {
    if (!error) reloadDataSource();
}
