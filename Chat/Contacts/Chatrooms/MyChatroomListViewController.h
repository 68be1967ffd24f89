#pragma once
// The chatrooms the logged-in user joined once on this device (read again at every
// appearance), by name without regard to case, under an entry row that opens the server's
// chatroom list. A row opens its conversation; deleting one forgets it on this device only; a
// kick out of one, for any reason, forgets it too.

#include <memory>
#include <string>
#include <vector>

#include "Chat/Contacts/Chatrooms/ChatroomRules.h"
#include "Chat/Contacts/Chatrooms/ListParts.h"
#include "Chat/Contacts/Chatrooms/OnceJoinedChatrooms.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "Chat/Search/SearchDisplay.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

class MyChatroomListViewController : public BaseViewController<MyChatroomListViewController>,
                                     public ChatListener<MyChatroomListViewController>,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "MyChatroomListViewController";
    using MyChatroom = chatroomrules::MyChatroom;
    enum Section : std::size_t { entrySection = 0, chatroomSection = 1 };
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Reads the records again.
    void reloadDataSource();
    void showChatroomList();

    const std::vector<MyChatroom>& dataSource() const { return dataSource_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<chatui::SearchDisplay<MyChatroom>>& search() const { return search_; }
    const std::shared_ptr<platform::RefreshHeader>& refreshHeader() const { return refresh_; }

    // TableViewDataSource / TableViewDelegate.
    std::size_t numberOfSections(platform::TableView& table) override;
    std::size_t numberOfRowsInSection(platform::TableView& table, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& path) override;
    bool canEditRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
    void commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle style,
                            const platform::IndexPath& path) override;
    platform::TableViewCell::EditingStyle editingStyleForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& path) override;
    double heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
    double heightForHeaderInSection(platform::TableView& table, std::size_t section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& table,
                                                           std::size_t section) override;
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

    // ChatEvents.
    void kickedOutOfChatroom(const std::string& chatroomId, std::int64_t reason) override;

private:
    OnceJoinedChatrooms store() const;
    void openChatroom(const MyChatroom& chatroom);
    // By value: the id may be a row's, which this takes out.
    void forget(std::string chatroomId);

    std::vector<MyChatroom> dataSource_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<chatui::SearchDisplay<MyChatroom>> search_;
    std::shared_ptr<platform::RefreshHeader> refresh_;
};
