#pragma once
// The chat client's contacts: a search bar over four fixed rows (applications with their badge,
// groups, chatrooms, robots) and the login user's buddies under the letters of the indexed
// collation. A buddy row opens the conversation, a swipe deletes the friendship, a long press
// offers to block the buddy. The list is rebuilt when it loads, when the blocked list or the
// buddy list changes (a request accepted, a buddy gone) and after a pull; appearing refreshes the
// badge. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Contacts/Contacts/Parts/ContactsParts.h"
#include "Chat/Contacts/Contacts/Parts/ContactsRules.h"
#include "Chat/Kit/BaseTableViewCell.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "Chat/Search/QKSearchBar.h"
#include "Chat/Search/QKSearchDisplayController.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"

class ContactsViewController : public BaseViewController<ContactsViewController>,
                               public ChatListener<ContactsViewController>,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public platform::SearchBarDelegate,
                               public BaseTableCellDelegate {
public:
    static constexpr const char* kClassName = "ContactsViewController";
    // The fixed rows of section 0.
    enum FixedRow : std::size_t { applyRow = 0, groupRow, chatroomRow, robotRow, fixedRowCount };

    ContactsViewController(AppServicesPtr app, ChatContext context,
                           contacts::ContactsDirectory directory = {});

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The list rebuilt from the library's buddies and blocked list.
    void reloadDataSource();
    // The applications badge from the applications waiting.
    void reloadApplyView();
    // Opens the friend search.
    void addFriendAction();

    const contacts::LetterSections<QKBuddy>& dataSource() const { return dataSource_; }
    const std::vector<QKBuddy>& contactsSource() const { return contactsSource_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::Label>& unapplyCountLabel() const { return unapplyCountLabel_; }
    const std::shared_ptr<chatui::QKSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<chatui::QKSearchDisplayController<QKBuddy>>& searchController() const {
        return searchController_;
    }
    const std::shared_ptr<platform::RefreshHeader>& slimeView() const { return slimeView_; }

    // Chat events.
    void blockedListDidChange(const std::vector<std::string>& blocked) override;
    void buddyListDidChange(const std::vector<QKBuddy>& buddies) override;
    void buddyDidAccept(const std::string& username) override;
    void buddyDidRemove(const std::string& username) override;

    // Table.
    std::size_t numberOfSections(platform::TableView& tableView) override;
    std::size_t numberOfRowsInSection(platform::TableView& tableView, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(platform::TableView& tableView,
                               const platform::IndexPath& indexPath) override;
    void commitEditingStyle(platform::TableView& tableView,
                            platform::TableViewCell::EditingStyle style,
                            const platform::IndexPath& indexPath) override;
    std::vector<std::string> sectionIndexTitles(platform::TableView& tableView) override;
    std::size_t sectionForSectionIndexTitle(platform::TableView& tableView, const std::string& title,
                                            std::size_t index) override;
    double heightForRowAtIndexPath(platform::TableView& tableView,
                                   const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView& tableView, std::size_t section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& tableView,
                                                           std::size_t section) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView,
                                 const platform::IndexPath& indexPath) override;

    // Search bar.
    bool shouldBeginEditing(platform::SearchBar& bar) override;
    void textDidChange(platform::SearchBar& bar, const std::string& text) override;
    void searchButtonClicked(platform::SearchBar& bar) override;
    void cancelButtonClicked(platform::SearchBar& bar) override;

    // A long press on a buddy row offers to block the buddy.
    void cellImageViewLongPressAtIndexPath(const platform::IndexPath& indexPath) override;

private:
    // The buddy of a row of section k >= 1.
    const QKBuddy* buddyAt(const platform::IndexPath& indexPath) const;
    std::optional<platform::IndexPath> indexPathOf(const std::string& username) const;
    void openConversation(const std::string& username);
    void blockBuddyAt(const platform::IndexPath& indexPath);
    void onBuddyDeleted(const std::string& username, const QKErrorPtr& error);
    void onBuddyBlocked(const std::string& username, const QKErrorPtr& error);
    void onBuddiesFetched(const std::vector<QKBuddy>& buddies, const QKErrorPtr& error);
    void showSearchResults(const std::vector<QKBuddy>& results);
    platform::TableViewCellPtr searchResultCell(platform::TableView& table,
                                                const platform::IndexPath& indexPath);
    void selectSearchResult(const platform::IndexPath& indexPath);

    contacts::ContactsDirectory directory_;
    std::optional<platform::IndexPath> currentLongPressIndex_;
    std::vector<QKBuddy> contactsSource_;
    contacts::LetterSections<QKBuddy> dataSource_;
    std::shared_ptr<platform::Label> unapplyCountLabel_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<chatui::QKSearchBar> searchBar_;
    std::shared_ptr<platform::RefreshHeader> slimeView_;
    std::shared_ptr<chatui::QKSearchDisplayController<QKBuddy>> searchController_;
    std::shared_ptr<platform::ActionSheet> blockSheet_;
    std::shared_ptr<platform::NotificationObserverToken> applicationsObserver_;
};
