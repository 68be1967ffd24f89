#include "Chat/ConversationList/ChatListViewController.h"

#include "Chat/ConversationList/ConversationListRules.h"
#include "Chat/Text/ChatDate.h"
#include "Chat/Text/RealtimeSearchUtil.h"
#include "Chat/Text/RobotManager.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/LocalizedStrings.h"

using namespace platform;

namespace {

const Color kSearchBarColor{0.747, 0.756, 0.751};

std::string localized(std::string_view key) {
    return localizedString(key);
}

std::string robotNick(const std::string& username) {
    return chatui::RobotManager::sharedInstance().getRobotNickWithUsername(username);
}

std::optional<std::string> robotNickOfRobot(const std::string& username) {
    auto& robots = chatui::RobotManager::sharedInstance();
    if (!robots.isRobotWithUsername(username)) return std::nullopt;
    return robots.getRobotNickWithUsername(username);
}

ChatRoutes::ConversationKind kindOf(const ChatConversationSnapshot& conversation) {
    switch (conversation.conversationType) {
        case 1:
            return ChatRoutes::ConversationKind::group;
        case 2:
            return ChatRoutes::ConversationKind::chatroom;
        default:
            return ChatRoutes::ConversationKind::chat;
    }
}

}  // namespace

void ChatListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (chat()) {
        chat()->loadConversationsFromStore();
        const auto pruned = chatui::prunedChatters(chat()->conversations());
        if (!pruned.empty()) chat()->removeConversations(pruned, true);
    }
    const Size size = view()->bounds().size;
    searchBar_ = std::make_shared<chatui::QKSearchBar>(Rect{0, 0, size.width, kSearchBarHeight});
    searchBar_->delegate = std::static_pointer_cast<SearchBarDelegate>(self());
    searchBar_->setPlaceholder(localized("search"));
    searchBar_->setBackgroundColor(kSearchBarColor);
    view()->addSubview(searchBar_);

    table_ = std::make_shared<TableView>(
        Rect{0, kSearchBarHeight, size.width, size.height - kSearchBarHeight},
        TableView::Style::plain);
    table_->setAutoresizingMask(AutoresizingMask::flexibleHeight);
    table_->setBackgroundColor(Color::white());
    table_->separatorStyle = TableView::SeparatorStyle::none;
    table_->setTableFooterView(std::make_shared<View>());
    registerCells(*table_);
    table_->dataSource = std::static_pointer_cast<TableViewDataSource>(self());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self()));
    view()->addSubview(table_);
    refresh_ = RefreshHeader::attach(table_, [weak = weakSelf()] {
        if (auto me = weak.lock()) {
            me->refreshDataSource();
            me->refresh_->endRefreshing();
        }
    });
    setUpSearch();
}

void ChatListViewController::setUpSearch() {
    search_ = SearchDisplay::create(searchBar_, self());
    search_->searchResultsTableView()->separatorStyle = TableView::SeparatorStyle::none;
    std::weak_ptr<ChatListViewController> weak = weakSelf();
    search_->cellForRowAtIndexPathCompletion = [weak](TableView& table,
                                                      const IndexPath& indexPath) {
        auto cell = table.dequeueReusableCell(ChatListCell::kReuseIdentifier);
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
        table.deselectRow(indexPath, true);
        auto me = weak.lock();
        if (!me || indexPath.row >= me->search_->resultsSource.size()) return;
        me->searchBar_->resignFirstResponder();
        me->open(me->search_->resultsSource[indexPath.row].conversation);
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
    rows_ = chat() ? rowsOf(chatui::sortedNewestFirst(chat()->conversations()), true)
                   : std::vector<ConversationRow>{};
    if (table_) table_->reloadData();
    hideHud();
}

std::vector<ConversationRow> ChatListViewController::rowsOf(
    const std::vector<ChatConversationSnapshot>& conversations, bool cacheGroupNames) {
    const auto groups = chat()->groupList();
    std::vector<ConversationRow> rows;
    for (const auto& conversation : conversations) {
        auto look = chatui::rowLookOf(conversation, groups, robotNick, cacheGroupNames);
        ConversationRow row{.conversation = conversation,
                            .name = look.name,
                            .picture = look.picture,
                            .detail = chatui::summaryOf(conversation, localized),
                            .time = conversation.latestMessage
                                        ? chatui::formattedTimeFromTimeInterval(
                                              conversation.latestMessage->timestamp)
                                        : "",
                            .unreadCount = conversation.unreadMessagesCount,
                            .oddRow = rows.size() % 2 == 1};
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
    const auto chatter = rows_[indexPath.row].conversation.chatter;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(indexPath.row));
    table.deleteRows({indexPath}, TableView::RowAnimation::fade);
    chat()->removeConversation(chatter, true);
}

void ChatListViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.row < rows_.size()) open(rows_[indexPath.row].conversation);
}

void ChatListViewController::open(const ChatConversationSnapshot& conversation) {
    if (routes()) routes()->openConversation(*this, conversation.chatter, kindOf(conversation));
}

bool ChatListViewController::shouldBeginEditing(SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    return true;
}

void ChatListViewController::textDidChange(SearchBar&, const std::string& text) {
    std::weak_ptr<ChatListViewController> weak = weakSelf();
    chatui::RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<ConversationRow>(
        rows_, text,
        [](const ConversationRow& row) {
            return chatui::searchNameOf(row.conversation, robotNickOfRobot);
        },
        [weak](const std::optional<std::vector<ConversationRow>>& results) {
            if (!results) return;
            DispatchQueue::main()->async([weak, results = *results] {
                if (auto me = weak.lock()) me->onSearchResults(results);
            });
        });
}

void ChatListViewController::onSearchResults(const std::vector<ConversationRow>& results) {
    // Result rows name groups from the group list itself, never from the extension.
    std::vector<ChatConversationSnapshot> conversations;
    for (const auto& row : results) conversations.push_back(row.conversation);
    search_->resultsSource = rowsOf(conversations, false);
    search_->searchResultsTableView()->reloadData();
}

void ChatListViewController::searchButtonClicked(SearchBar& bar) {
    bar.resignFirstResponder();
}

void ChatListViewController::cancelButtonClicked(SearchBar& bar) {
    bar.setText("");
    chatui::RealtimeSearchUtil::currentUtil().realtimeSearchStop();
    bar.resignFirstResponder();
    bar.setShowsCancelButton(false, true);
}
