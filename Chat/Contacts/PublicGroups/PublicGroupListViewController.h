#pragma once
// The chat server's public groups, page by page (the next page when the last row shows, never
// two at once; pulling down loads the first page again and drops any page still under way), a
// search of the loaded groups by name, and a search by exact group id (the loaded ones first,
// then the server). A row opens the group's detail.

#include <memory>
#include <string>
#include <vector>

#include "Chat/Contacts/Chatrooms/ListParts.h"
#include "Chat/Contacts/PublicGroups/GettingMoreFooterView.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/PagedLoader.h"
#include "Chat/Search/SearchDisplay.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

class PublicGroupListViewController : public BaseViewController<PublicGroupListViewController>,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "PublicGroupListViewController";
    using Loader = PagedLoader<ChatGroupSnapshot>;
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;
    // Loads the first page again.
    void reloadDataSource();

    const std::vector<ChatGroupSnapshot>& dataSource() const { return loader_.rows(); }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<GettingMoreFooterView>& footerView() const { return footer_; }
    const std::shared_ptr<chatui::SearchDisplay<ChatGroupSnapshot>>& search() const { return search_; }
    const std::shared_ptr<platform::RefreshHeader>& refreshHeader() const { return refresh_; }

    // TableViewDataSource / TableViewDelegate.
    std::size_t numberOfRowsInSection(platform::TableView& table, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& path) override;
    double heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
    void willDisplayCell(platform::TableView& table, platform::TableViewCell& cell,
                         const platform::IndexPath& path) override;
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

private:
    void fetch(const Loader::Request& request, bool withHud);
    void onPage(const Loader::Answered& answered, const QKErrorPtr& error);
    void pulledToRefresh();
    void searchById(platform::SearchBar& bar);
    void onFoundById(const ChatGroupSnapshot& group, const QKErrorPtr& error);
    void openGroup(const ChatGroupSnapshot& group);

    Loader loader_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<GettingMoreFooterView> footer_;
    std::shared_ptr<chatui::SearchDisplay<ChatGroupSnapshot>> search_;
    std::shared_ptr<platform::RefreshHeader> refresh_;
};
