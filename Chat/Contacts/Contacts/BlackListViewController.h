#pragma once
// The users the login user has blocked, under the letters of the indexed collation; deleting a
// row unblocks the user. The list loads when the screen loads (its pull-to-refresh started at
// once) and again on every pull; the library may wait up to 40 s for the server meanwhile, off
// the main thread. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Chat/Contacts/Contacts/Parts/ContactsParts.h"
#include "Chat/Contacts/Contacts/Parts/ContactsRules.h"
#include "Chat/Kit/BaseViewController.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

class BlackListViewController : public BaseViewController<BlackListViewController>,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "BlackListViewController";
    BlackListViewController(AppServicesPtr app, ChatContext context,
                            contacts::ContactsDirectory directory = {});

    void viewDidLoad() override;
    // Fetches the blocked list and files it under the letters.
    void reloadDataSource();

    const contacts::LetterSections<std::string>& dataSource() const { return dataSource_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::RefreshHeader>& slimeView() const { return slimeView_; }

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

private:
    void onBlockedList(const std::vector<std::string>& names, const QKErrorPtr& error);
    void onUnblocked(const std::string& username, const QKErrorPtr& error);

    contacts::ContactsDirectory directory_;
    contacts::LetterSections<std::string> dataSource_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::RefreshHeader> slimeView_;
};
