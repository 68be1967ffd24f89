#pragma once
// Every conversation of the logged-in chat account, newest first: the partner's or the group's
// name and picture, the latest message in short with its time, and the unread count. It
// searches by name, deletes a conversation (with its messages) by swiping, and opens the
// conversation screen. When it loads it prunes the stored conversations without messages and
// every chatroom conversation. It follows the library's events only while it is shown.
// Main thread only.

#include <memory>
#include <vector>

#include "Chat/ConversationList/ChatListCell.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "Chat/Search/QKSearchBar.h"
#include "Chat/Search/QKSearchDisplayController.h"
#include "Platform/UI/ScrollView.h"

class ChatListViewController : public BaseViewController<ChatListViewController>,
                               public ChatListener<ChatListViewController>,
                               public ModelListSource<ChatListCell>,
                               public platform::SearchBarDelegate,
                               public ChatViewControllerDelegate {
public:
    static constexpr const char* kClassName = "ChatListViewController";
    static constexpr double kSearchBarHeight = 44;
    using SearchDisplay = chatui::QKSearchDisplayController<ConversationRow>;
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Rebuilds the rows from the library's conversations.
    void refreshDataSource();
    // Clean-ups of the stored conversations (with their messages): those without messages and
    // every chatroom one (when the view loads), or only the chatroom ones.
    void removeEmptyConversationsFromDB();
    void removeChatroomConversationsFromDB();
    // The disconnection banner heads the table while the chat stream is down: `isConnect` by
    // the stream being up, `networkChanged` by the network's state (QKConnectionDisconnected).
    void isConnect(bool connected);
    void networkChanged(int state);
    const std::shared_ptr<platform::View>& networkStateView() const { return networkStateView_; }

    const std::vector<ConversationRow>& rows() const { return rows_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<chatui::QKSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<SearchDisplay>& searchController() const { return search_; }
    const std::shared_ptr<platform::RefreshHeader>& refreshHeader() const { return refresh_; }

    // Table.
    const std::vector<ConversationRow>& listModels() const override { return rows_; }
    bool canEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return true;
    }
    void commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle style,
                            const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& table,
                                 const platform::IndexPath& indexPath) override;

    // Search bar.
    bool shouldBeginEditing(platform::SearchBar& bar) override;
    void textDidChange(platform::SearchBar& bar, const std::string& text) override;
    void searchButtonClicked(platform::SearchBar& bar) override;
    void cancelButtonClicked(platform::SearchBar& bar) override;

    // The conversations opened from a row: their chat users by profile.
    std::optional<std::string> nickNameWithChatter(const std::string& chatter) override;
    std::optional<std::string> avatarWithChatter(const std::string& chatter) override;

    // Chat events.
    void conversationListDidChange(const std::vector<ChatConversationSnapshot>&) override {
        refreshDataSource();
    }
    void unreadMessagesCountDidChange() override { refreshDataSource(); }
    void groupListDidChange(const std::vector<ChatGroupSnapshot>&, const QKErrorPtr&) override {
        refreshDataSource();
    }
    void offlineMessagesWillReceive() override;
    void offlineMessagesDidReceive(const std::vector<ChatMessageSnapshot>&) override {
        refreshDataSource();
    }
    void offlineMessagesDidFinish() override;
    void connectionStateDidChange(bool connected) override { isConnect(connected); }

private:
    // The rows of the conversations in this order; with `cacheGroupNames`, group rows found in
    // the group list write their name into the conversation's extension.
    std::vector<ConversationRow> rowsOf(const std::vector<ChatConversationSnapshot>& conversations,
                                        bool cacheGroupNames);
    void setUpSearch();
    void setUpNetworkStateView();
    void removeConversationsFromDB(const std::vector<std::string>& chatters);
    void onSearchResults(const std::vector<ConversationRow>& results);
    // Titled as the row names it; `names` names its chat users (none: their user names).
    void open(const ConversationRow& row, std::weak_ptr<ChatViewControllerDelegate> names);

    std::vector<ConversationRow> rows_;
    std::shared_ptr<chatui::QKSearchBar> searchBar_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::RefreshHeader> refresh_;
    std::shared_ptr<SearchDisplay> search_;
    std::shared_ptr<platform::View> networkStateView_;
};
