/*
 * Runs the conversation list screen: reads the conversations from the chat service, turns them
 * into rows and opens the one that is tapped. refreshDataSource rebuilds rows_ from scratch when
 * the screen appears and when the user pulls to refresh. Search filters those rows, and its hits
 * go through rowsOf again on the main queue to become result rows. The screen listens to the chat
 * service from viewWillAppear until viewWillDisappear. Most steps allow for a missing chat
 * service, but rowsOf and removeConversationsFromDB rely on their callers to have checked it.
 */
#include "Chat/ConversationList/ChatListViewController.h"

#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Chat/ConversationList/ConversationListRules.h"
#include "Chat/Text/ChatDate.h"
#include "Chat/Search/QKSearchBar.h"
#include "Chat/Text/RealtimeSearchUtil.h"
#include "Chat/Text/RobotManager.h"
#include "ChatService/Base/QKChatManagerDefines.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Log.h"

using namespace platform;

namespace {

const Color kSearchBarColor{0.747, 0.756, 0.751};
const Color kNetworkStateColor{1, 0.780, 0.780, 0.5};
constexpr double kNetworkStateHeight = 44;

std::string localized(std::string_view key) {
    return localizedString(key);
}

// A one-to-one row's chat user: a robot by its nickname, anyone else by the profile's.
std::string chatterName(const std::string& username) {
    auto& robots = chatui::RobotManager::sharedInstance();
    if (robots.isRobotWithUsername(username)) return robots.getRobotNickWithUsername(username);
    return UserProfileManager::sharedInstance()->getNickNameWithUsername(username);
}

// The avatar of a one-to-one row's chat user, when the profile has one (robots have none).
std::string chatterAvatar(const ChatConversationSnapshot& conversation) {
    // The type is tested first, so the id of a group or chatroom is not looked up as a user name.
    if (conversation.conversationType != 0 ||
        chatui::RobotManager::sharedInstance().isRobotWithUsername(conversation.chatter))
        return "";
    const auto profile =
        UserProfileManager::sharedInstance()->getUserProfileByUsername(conversation.chatter);
    return profile ? profile->imageUrl : "";
}

ChatRoutes::ConversationKind kindOf(const ChatConversationSnapshot& conversation) {
    switch (conversation.conversationType) {
        case 1:
            return ChatRoutes::ConversationKind::group;
        case 2:
            return ChatRoutes::ConversationKind::chatroom;
        // Type 0 and any value not listed above open as a one-to-one chat.
        default:
            return ChatRoutes::ConversationKind::chat;
    }
}

}  // namespace

void ChatListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Loading comes before the removal below, which picks what to remove from
    // chat()->conversations().
    if (chat()) chat()->loadConversationsFromStore();
    removeEmptyConversationsFromDB();
    const Size size = view()->bounds().size;
    searchBar_ = std::make_shared<chatui::QKSearchBar>(Rect{0, 0, size.width, kSearchBarHeight});
    searchBar_->delegate = std::static_pointer_cast<SearchBarDelegate>(self());
    searchBar_->setPlaceholder(localized("search"));
    searchBar_->setBackgroundColor(kSearchBarColor);
    view()->addSubview(searchBar_);

    table_ = std::make_shared<TableView>(
        Rect{0, kSearchBarHeight, size.width, size.height - kSearchBarHeight},
        TableView::Style::plain);
    // The frame is worked out once from the view's size at load; the flexible height lets the
    // table follow later changes.
    table_->setAutoresizingMask(AutoresizingMask::flexibleHeight);
    table_->setBackgroundColor(Color::white());
    table_->separatorStyle = TableView::SeparatorStyle::none;
    table_->setTableFooterView(std::make_shared<View>());
    registerCells(*table_);
    table_->dataSource = std::static_pointer_cast<TableViewDataSource>(self());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self()));
    view()->addSubview(table_);
    // The controller keeps the refresh header and the header keeps this closure, so the closure
    // holds the controller weakly to avoid a cycle. The rows are rebuilt before refreshDataSource
    // returns, so the refresh can be ended right after it.
    refresh_ = RefreshHeader::attach(table_, [weak = weakSelf()] {
        if (auto me = weak.lock()) {
            me->refreshDataSource();
            me->refresh_->endRefreshing();
        }
    });
    // Takes its width from table_, and setUpSearch needs searchBar_, so both calls must stay below
    // the creation of those views.
    setUpNetworkStateView();
    setUpSearch();
}

void ChatListViewController::removeEmptyConversationsFromDB() {
    if (chat()) removeConversationsFromDB(chatui::prunedChatters(chat()->conversations()));
}

void ChatListViewController::removeChatroomConversationsFromDB() {
    if (chat()) removeConversationsFromDB(chatui::chatroomChatters(chat()->conversations()));
}

// Uses chat() without a test, so a caller must have checked it, as the two methods above do. An
// empty list ends here without a call to the chat service.
void ChatListViewController::removeConversationsFromDB(const std::vector<std::string>& chatters) {
    if (!chatters.empty()) chat()->removeConversations(chatters, true);
}

void ChatListViewController::setUpNetworkStateView() {
    const double width = table_->bounds().size.width;
    // The banner is built once and not added to any view here; isConnect puts it in as the table
    // header and takes it out again.
    networkStateView_ = std::make_shared<View>(Rect{0, 0, width, kNetworkStateHeight});
    networkStateView_->setBackgroundColor(kNetworkStateColor);
    auto image = std::make_shared<ImageView>(Rect{10, 12, 20, 20});
    image->setImage(Image::named("messageSendFail"));
    networkStateView_->addSubview(image);
    // The icon ends at x 30, so the label starts at 35 and is 45 narrower than the table. At a
    // width of 320 it runs from 35 to 310, which leaves a margin of 10.
    auto label = std::make_shared<Label>(Rect{
        image->frame().maxX() + 5, 0, width - (image->frame().maxX() + 15), kNetworkStateHeight});
    label->setFont(Font::systemFont(15));
    label->setTextColor(Color::gray());
    label->setBackgroundColor(Color::clear());
    label->setText(localized("network.disconnection"));
    networkStateView_->addSubview(label);
}

void ChatListViewController::isConnect(bool connected) {
    // As a table header the banner moves the rows down instead of covering them, and nullptr
    // removes it. Before viewDidLoad has made the table, the call does nothing.
    if (table_) table_->setTableHeaderView(connected ? nullptr : networkStateView_);
}

void ChatListViewController::networkChanged(int state) {
    // Every state other than disconnected counts as connected and hides the banner.
    isConnect(state != QKConnectionDisconnected);
}

void ChatListViewController::offlineMessagesWillReceive() {
    platform::log::logger("chat")->info("{}", localized("message.beginReceiveOffine"));
}

void ChatListViewController::offlineMessagesDidFinish() {
    platform::log::logger("chat")->info("{}", localized("message.endReceiveOffine"));
}

void ChatListViewController::setUpSearch() {
    search_ = SearchDisplay::create(searchBar_, self());
    search_->searchResultsTableView()->separatorStyle = TableView::SeparatorStyle::none;
    // search_ belongs to this controller and stores the closures below. A strong pointer in them
    // would keep the controller alive through its own member.
    std::weak_ptr<ChatListViewController> weak = weakSelf();
    search_->cellForRowAtIndexPathCompletion = [weak](TableView& table,
                                                      const IndexPath& indexPath) {
        auto cell = table.dequeueReusableCell(ChatListCell::kReuseIdentifier);
        // The queue may have no cell to reuse, so one is made here. The table needs a cell in any
        // case: if the controller is gone or the row lies past the results, the cell goes back
        // without being configured.
        if (!cell) cell = std::make_shared<ChatListCell>();
        auto me = weak.lock();
        if (me && indexPath.row < me->search_->resultsSource.size())
            std::static_pointer_cast<ChatListCell>(cell)->configure(
                me->search_->resultsSource[indexPath.row]);
        return cell;
    };
    search_->heightForRowAtIndexPathCompletion = [](TableView&, const IndexPath&) {
        return ChatListCell::kHeight;
    };
    search_->didSelectRowAtIndexPathCompletion = [weak](TableView& table,
                                                        const IndexPath& indexPath) {
        // Deselecting comes before the checks, so the highlight goes away even when nothing can be
        // opened.
        table.deselectRow(indexPath, true);
        auto me = weak.lock();
        if (!me || indexPath.row >= me->search_->resultsSource.size()) return;
        me->searchBar_->resignFirstResponder();
        // A search hit passes no name delegate, whereas a row tapped in the list passes this
        // controller.
        me->open(me->search_->resultsSource[indexPath.row], {});
    };
}

void ChatListViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    refreshDataSource();
    listenToChat(chat());
}

void ChatListViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // Covered by another screen, the list catches up when it shows again.
    if (chat()) chat()->removeListener(this);
}

void ChatListViewController::refreshDataSource() {
    // Without a chat service the list becomes empty, and rowsOf, which uses the service untested,
    // is not called.
    rows_ = chat() ? rowsOf(chatui::sortedNewestFirst(chat()->conversations()), true)
                   : std::vector<ConversationRow>{};
    // The table does not exist before viewDidLoad; the rows are then kept without a reload.
    if (table_) table_->reloadData();
    hideHud();
}

std::vector<ConversationRow> ChatListViewController::rowsOf(
    const std::vector<ChatConversationSnapshot>& conversations, bool cacheGroupNames) {
    // Read once and used for the whole run, so every row is named from the same group list. The
    // rows come out in the order of the conversations passed in.
    const auto groups = chat()->groupList();
    std::vector<ConversationRow> rows;
    for (const auto& conversation : conversations) {
        auto look = chatui::rowLookOf(conversation, groups, chatterName, cacheGroupNames);
        // This row is not in rows yet, so rows.size() is its own index: 0 for the first, which
        // stays white, and 1 for the second, which is shaded. A conversation without a latest
        // message has no timestamp to format and gets an empty time.
        ConversationRow row{.conversation = conversation,
                            .name = look.name,
                            .picture = look.picture,
                            .avatarURL = chatterAvatar(conversation),
                            .detail = chatui::summaryOf(conversation, localized),
                            .time = conversation.latestMessage
                                        ? chatui::formattedTimeFromTimeInterval(
                                              conversation.latestMessage->timestamp)
                                        : "",
                            .unreadCount = conversation.unreadMessagesCount,
                            .oddRow = rows.size() % 2 == 1};
        // The new extension goes to the chat service and into the row as well. The row's
        // conversation was copied a few lines above and would otherwise keep the old extension,
        // which a later search over rows_ would then be given.
        if (look.cacheExt) {
            chat()->setConversationExt(conversation.chatter, *look.cacheExt);
            row.conversation.ext = *look.cacheExt;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void ChatListViewController::commitEditingStyle(TableView& table, TableViewCell::EditingStyle style,
                                                const IndexPath& indexPath) {
    if (style != TableViewCell::EditingStyle::remove || indexPath.row >= rows_.size()) return;
    // A copy, not a reference, since the erase below destroys the row it comes from and the name
    // is still needed for the last call.
    const auto chatter = rows_[indexPath.row].conversation.chatter;
    // rows_ shrinks before the table is told to drop the row, so the data source and the table
    // agree while the deletion is animated.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(indexPath.row));
    table.deleteRows({indexPath}, TableView::RowAnimation::fade);
    chat()->removeConversation(chatter, true);
}

void ChatListViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    // The list names and pictures the chat users of the conversations it opens.
    if (indexPath.row < rows_.size())
        open(rows_[indexPath.row], std::static_pointer_cast<ChatViewControllerDelegate>(self()));
}

void ChatListViewController::open(const ConversationRow& row,
                                  std::weak_ptr<ChatViewControllerDelegate> names) {
    // Without routes a tap opens nothing. The title is the name the row shows, and the delegate is
    // passed as a weak pointer, so it does not keep the list alive.
    if (routes())
        routes()->openConversation(*this, row.conversation.chatter, kindOf(row.conversation),
                                   {.title = row.name, .names = std::move(names)});
}

std::optional<std::string> ChatListViewController::nickNameWithChatter(const std::string& chatter) {
    return UserProfileManager::sharedInstance()->getNickNameWithUsername(chatter);
}

std::optional<std::string> ChatListViewController::avatarWithChatter(const std::string& chatter) {
    const auto profile = UserProfileManager::sharedInstance()->getUserProfileByUsername(chatter);
    // A missing profile and an empty URL give the same answer, so a caller gets either a URL with
    // content or none at all.
    if (!profile || profile->imageUrl.empty()) return std::nullopt;
    return profile->imageUrl;
}

bool ChatListViewController::shouldBeginEditing(SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    return true;
}

void ChatListViewController::textDidChange(SearchBar&, const std::string& text) {
    std::weak_ptr<ChatListViewController> weak = weakSelf();
    // Searches rows_, the list as last built, so a conversation that is not in it yet cannot be
    // found.
    chatui::RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<ConversationRow>(
        rows_, text,
        [](const ConversationRow& row) {
            // Looks users up with chatterName, as rowsOf does, so the search works with the same
            // names that the rows are given. The result is wrapped because the lookup here returns
            // an optional.
            return chatui::searchNameOf(row.conversation, [](const std::string& username) {
                return std::optional<std::string>(chatterName(username));
            });
        },
        [weak](const std::optional<std::vector<ConversationRow>>& results) {
            // No value leaves the results on screen as they are; an empty vector is a value and
            // goes on to clear them.
            if (!results) return;
            // The table may only be touched on the main queue, so the results are copied into the
            // task to outlive this callback. The weak pointer is locked there, because the screen
            // may be gone by the time the task runs.
            DispatchQueue::main()->async([weak, results = *results] {
                if (auto me = weak.lock()) me->onSearchResults(results);
            });
        });
}

void ChatListViewController::onSearchResults(const std::vector<ConversationRow>& results) {
    // Result rows name groups from the group list itself, never from the extension.
    std::vector<ChatConversationSnapshot> conversations;
    // Only the conversations are taken over, and rowsOf makes new rows, so the shading counts from
    // 0 again. Hits from list rows 1 and 3, both shaded there, become rows 0 and 1, the first
    // white and the second shaded.
    for (const auto& row : results) conversations.push_back(row.conversation);
    search_->resultsSource = rowsOf(conversations, false);
    search_->searchResultsTableView()->reloadData();
}

void ChatListViewController::searchButtonClicked(SearchBar& bar) {
    // Each change of the text has already started a search, so the button has just the keyboard to
    // put away.
    bar.resignFirstResponder();
}

void ChatListViewController::cancelButtonClicked(SearchBar& bar) {
    chatui::cancelRealtimeSearch(bar);
}
