#pragma once
// The friend picker of the group screens: the user's friends in the letter sections of the
// indexed collation (searched by name as the user types), marked in the table's selection mode
// (in the search results too, kept in step with the list), the chosen ones as a strip of avatars
// along the bottom with the done button. Names chosen already (a group's occupants) can be
// locked: they show marked, cannot be unmarked and are left out of the result. The opener sets
// `didFinishSelectedSources` and pushes the screen; an answer of true closes it. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Contacts/Groups/QKChooseViewController.h"
#include "Chat/Search/QKSearchDisplayController.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"

namespace platform {
class Button;
class ScrollView;
}  // namespace platform

class ContactSelectionViewController : public QKChooseViewController<ContactSelectionViewController>,
                                       public platform::SearchBarDelegate {
public:
    static constexpr const char* kClassName = "ContactSelectionViewController";
    using Names = std::vector<std::string>;

    ContactSelectionViewController(AppServicesPtr services, ChatContext context,
                                   Names blockSelectedUsernames = {});

    // didFinishSelectedSources gets the newly chosen user names, in the order chosen.
    void viewDidLoad() override;
    void loadDataSource() override;
    void doneAction() override;
    bool isBlockUsername(const std::string& username) const;

    // What the screen shows, for its tests.
    const Names& selectedContacts() const { return selectedContacts_; }
    const std::shared_ptr<platform::Button>& doneButton() const { return doneButton_; }
    const std::shared_ptr<platform::ScrollView>& footerScrollView() const { return footerScrollView_; }
    const std::shared_ptr<platform::SearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<chatui::QKSearchDisplayController<std::string>>& searchController() const {
        return searchController_;
    }

    // Search bar.
    bool shouldBeginEditing(platform::SearchBar& bar) override;
    void textDidChange(platform::SearchBar& bar, const std::string& text) override;
    void searchButtonClicked(platform::SearchBar& bar) override;
    void cancelButtonClicked(platform::SearchBar& bar) override;

    // Table (the sections, headers, index and heights are the choice list's).
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override;
    bool shouldHighlightRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override;

private:
    void preselectLockedNames();
    void reloadFooterView();
    void makeSearchController();
    void showResults(const Names& results);
    // A friend chosen or unchosen in the search results, marked the same way in the list.
    void chooseResult(const std::string& name);
    void unchooseResult(const std::string& name);
    std::optional<platform::IndexPath> rowOf(const std::string& name) const;
    platform::TableViewCellPtr nameCell(platform::TableView& tableView, const std::string& name);

    Names contactsSource_;
    Names selectedContacts_;         // in the order chosen, locked ones included
    Names blockSelectedUsernames_;
    std::shared_ptr<platform::SearchBar> searchBar_;
    std::shared_ptr<chatui::QKSearchDisplayController<std::string>> searchController_;
    std::shared_ptr<platform::View> footerView_;
    std::shared_ptr<platform::ScrollView> footerScrollView_;
    std::shared_ptr<platform::Button> doneButton_;
};
