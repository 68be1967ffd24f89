#pragma once
// One chatroom: a grid of its occupants (the members, then the owner), then its id, its
// description and its occupant count against its maximum. It fetches once, when its view loads
// (the library's two blocking calls run on a worker); until then the rows show what the library
// already holds. It only displays.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/MemberGrid.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

class ChatroomDetailViewController : public BaseViewController<ChatroomDetailViewController>,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ChatroomDetailViewController";
    enum Row : std::size_t { gridRow = 0, idRow, descriptionRow, countRow, rowCount };

    ChatroomDetailViewController(AppServicesPtr services, ChatContext context,
                                 std::string chatroomId = {});

    void viewDidLoad() override;
    void fetchChatroomInfo();
    // Shows the occupants of the last successful fetch.
    void reloadDataSource();
    // Lays the grid out again from dataSource().
    void refreshScrollView();

    const ChatServices::ChatroomInfo& chatroom() const { return chatroom_; }
    const std::vector<std::string>& dataSource() const { return dataSource_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return grid_.view(); }

    // TableViewDataSource / TableViewDelegate.
    std::size_t numberOfRowsInSection(platform::TableView& table, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& path) override;
    double heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

private:
    void onDetail(const ChatServices::ChatroomDetail& detail, const QKErrorPtr& error);

    ChatServices::ChatroomInfo chatroom_;
    std::optional<std::vector<std::string>> occupants_;
    std::vector<std::string> dataSource_;
    std::shared_ptr<platform::TableView> table_;
    chatui::MemberGrid grid_;  // without an add button
};
