#pragma once
// The friend search: the typed chat user name becomes the one result row (nothing is looked up
// on the server) and choosing it sends that user a friend request with a short message, after
// the checks against the login user, the applications waiting and the roster. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Contacts/Contacts/Parts/ContactsParts.h"
#include "Chat/Kit/BaseTableViewCell.h"
#include "Chat/Kit/BaseViewController.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TextInput.h"

// A result row: the name, and the "add" marker at its right.
class AddFriendCell : public BaseTableViewCell {
public:
    explicit AddFriendCell(std::string reuseIdentifier);
    std::string className() const override { return "AddFriendCell"; }
    const std::shared_ptr<platform::Label>& addLabel() const { return addLabel_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> addLabel_;
};

class AddFriendViewController : public BaseViewController<AddFriendViewController>,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate,
                                public platform::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "AddFriendViewController";

    AddFriendViewController(AppServicesPtr app, ChatContext context,
                            contacts::ContactsDirectory directory = {});

    void viewDidLoad() override;

    // The search button: the typed name checked, then shown as the one row.
    void searchAction();
    // Sends the request to the row's user with the message.
    void sendFriendApplyAtIndexPath(const platform::IndexPath& indexPath, const std::string& message);

    const std::vector<std::string>& dataSource() const { return dataSource_; }
    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }

    std::size_t numberOfRowsInSection(platform::TableView& tableView, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView& tableView,
                                   const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView,
                                 const platform::IndexPath& indexPath) override;
    // Return only closes the keyboard.
    bool shouldReturn(platform::TextField& field) override;

private:
    void showMessageAlertView();
    void onApplySent(const bool& sent, const QKErrorPtr& error);

    contacts::ContactsDirectory directory_;
    std::vector<std::string> dataSource_;
    std::shared_ptr<platform::View> headerView_;
    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<platform::TableView> tableView_;
    std::optional<platform::IndexPath> selectedIndexPath_;
    std::shared_ptr<platform::AlertView> messageAlert_;
};
