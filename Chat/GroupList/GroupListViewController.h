#pragma once
// The app's door into chat: the chat groups of the logged-in user, fresh on every pull and group
// event. Opening a group writes the per-user display entries of the class address books
// (DisplayEntries.h), then opens the group's conversation. The newest request's answer is the
// list: an older answer that arrives later is dropped. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

class GroupListViewController : public BaseViewController<GroupListViewController>,
                                public ChatListener<GroupListViewController>,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "GroupListViewController";
    static constexpr const char* kCellIdentifier = "GroupCell";
    static constexpr const char* kGroupImage = "group_header";
    static constexpr double kRowHeight = 50;
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Empties the list and asks for the user's groups again.
    void reloadDataSource();

    const std::vector<ChatGroupSnapshot>& groups() const { return groups_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<platform::RefreshHeader>& refreshHeader() const { return refresh_; }

    // Table.
    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override {
        return groups_.size();
    }
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return kRowHeight;
    }
    void didSelectRowAtIndexPath(platform::TableView& table,
                                 const platform::IndexPath& indexPath) override;

    // Chat events.
    void groupListDidChange(const std::vector<ChatGroupSnapshot>& groups,
                            const QKErrorPtr& error) override;
    void groupDidChange(const ChatGroupSnapshot& group, const QKErrorPtr& error) override;

private:
    void pulled();
    void fetchGroups();
    void onGroups(std::uint64_t request, const ChatServices::Groups& groups,
                  const QKErrorPtr& error);
    void openGroup(const ChatGroupSnapshot& group);

    std::vector<ChatGroupSnapshot> groups_;
    std::uint64_t latestRequest_ = 0;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::RefreshHeader> refresh_;
};
