#pragma once
// The chatrooms the chat server offers, in one fetch (pulling down fetches again; only the
// newest answer shows), searched by name; a row opens its chatroom's conversation. A chatroom
// that was destroyed leaves the list when its kick arrives.

#include <memory>
#include <string>
#include <vector>

#include "Chat/Contacts/Chatrooms/ListParts.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "Chat/Kit/PagedLoader.h"
#include "Chat/Search/SearchDisplay.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

class ChatroomListViewController : public BaseViewController<ChatroomListViewController>,
                                   public ChatListener<ChatroomListViewController>,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ChatroomListViewController";
    using Loader = PagedLoader<ChatroomSnapshot>;
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;
    // Fetches the whole list again.
    void reloadDataSource();

    const std::vector<ChatroomSnapshot>& dataSource() const { return loader_.rows(); }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<chatui::SearchDisplay<ChatroomSnapshot>>& search() const { return search_; }
    const std::shared_ptr<platform::RefreshHeader>& refreshHeader() const { return refresh_; }

    // TableViewDataSource / TableViewDelegate.
    std::size_t numberOfRowsInSection(platform::TableView& table, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& path) override;
    double heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

    // ChatEvents.
    void kickedOutOfChatroom(const std::string& chatroomId, std::int64_t reason) override;

private:
    void onChatrooms(const Loader::Answered& answered, const QKErrorPtr& error);
    void pulledToRefresh();
    void openChatroom(const ChatroomSnapshot& chatroom);

    Loader loader_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<chatui::SearchDisplay<ChatroomSnapshot>> search_;
    std::shared_ptr<platform::RefreshHeader> refresh_;
};
