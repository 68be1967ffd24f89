#pragma once
// The app's door into chat: the chat groups of the logged-in user, fresh on every pull and group
// event. Opening a group writes the per-user display entries of the class address books
// (DisplayEntries.h), then opens the group's conversation. The newest request's answer is the
// list: an older answer that arrives later is dropped. The search bar heads the table and
// searches the groups by subject; a result opens its conversation without writing entries.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "Chat/Search/QKSearchBar.h"
#include "Chat/Search/QKSearchDisplayController.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

class GroupListViewController : public BaseViewController<GroupListViewController>,
                                public ChatListener<GroupListViewController>,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate,
                                public platform::SearchBarDelegate,
                                public platform::SearchDisplayDelegate {
public:
    using SearchDisplay = chatui::QKSearchDisplayController<ChatGroupSnapshot>;
    static constexpr const char* kClassName = "GroupListViewController";
    static constexpr const char* kCellIdentifier = "GroupCell";
    static constexpr const char* kGroupImage = "group_header";
    static constexpr double kRowHeight = 50;
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Empties the list and asks for the user's groups again.
    void reloadDataSource();
    // The public groups, and the creation of a group.
    void showPublicGroupList();
    void createGroup();

    const std::vector<ChatGroupSnapshot>& groups() const { return groups_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<platform::RefreshHeader>& refreshHeader() const { return refresh_; }
    const std::shared_ptr<chatui::QKSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<SearchDisplay>& searchController() const { return search_; }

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

    // Search bar and search display.
    bool shouldBeginEditing(platform::SearchBar& bar) override;
    void textDidChange(platform::SearchBar& bar, const std::string& text) override;
    void searchButtonClicked(platform::SearchBar& bar) override;
    void cancelButtonClicked(platform::SearchBar& bar) override;
    void didEndSearch(platform::SearchDisplayController& controller) override;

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
    void setUpSearch();
    void onSearchResults(const std::vector<ChatGroupSnapshot>& results);

    std::vector<ChatGroupSnapshot> groups_;
    std::uint64_t latestRequest_ = 0;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::RefreshHeader> refresh_;
    std::shared_ptr<chatui::QKSearchBar> searchBar_;
    std::shared_ptr<SearchDisplay> search_;
};
