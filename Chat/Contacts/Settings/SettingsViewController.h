#pragma once
// The chat client's settings: automatic login, IP access, deleting a group's conversation when
// leaving it, showing call information (switches); the push options, the blacklist, the debug
// screen, the push nickname and the own profile (rows that open screens); and the logout button
// under the list. The switches show the states the screen was set up with. Main thread only.

#include <memory>
#include <string>

#include "Chat/Contacts/Contacts/Parts/ContactsParts.h"
#include "Chat/Kit/BaseViewController.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TableView.h"

class SettingsViewController : public BaseViewController<SettingsViewController>,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "SettingsViewController";
    // Posted after a logout, with {"loginState": false} as its information.
    static constexpr const char* kLoginStateChange = "loginStateChange";

    enum Row : std::size_t {
        autoLoginRow = 0,
        apnsRow,
        blacklistRow,
        debugRow,
        useIpRow,
        deleteConversationRow,
        pushNameRow,
        showCallInfoRow,
        personalInfoRow,
        rowCount
    };

    SettingsViewController(AppServicesPtr app, ChatContext context,
                           contacts::ContactsDirectory directory = {});

    void viewDidLoad() override;
    // The automatic-login and IP switches from the library's current values.
    void refreshConfig();
    void logoutAction();

    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::Switch>& autoLoginSwitch() const { return autoLoginSwitch_; }
    const std::shared_ptr<platform::Switch>& ipSwitch() const { return ipSwitch_; }
    const std::shared_ptr<platform::Switch>& delConversationSwitch() const {
        return delConversationSwitch_;
    }
    const std::shared_ptr<platform::Switch>& showCallInfoSwitch() const {
        return showCallInfoSwitch_;
    }
    const std::shared_ptr<platform::Button>& logoutButton() const { return logoutButton_; }

    std::size_t numberOfRowsInSection(platform::TableView& tableView, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView& tableView,
                                   const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView,
                                 const platform::IndexPath& indexPath) override;

private:
    std::shared_ptr<platform::Switch> makeSwitch(bool on, void (SettingsViewController::*changed)());
    std::shared_ptr<platform::View> makeFooterView();
    void autoLoginChanged();
    void useIpChanged();
    void delConversationChanged();
    void showCallInfoChanged();
    void onLoggedOff(const bool& done, const QKErrorPtr& error);
    void push(const std::shared_ptr<platform::ViewController>& screen);

    contacts::ContactsDirectory directory_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::Switch> autoLoginSwitch_;
    std::shared_ptr<platform::Switch> ipSwitch_;
    std::shared_ptr<platform::Switch> delConversationSwitch_;
    std::shared_ptr<platform::Switch> showCallInfoSwitch_;
    std::shared_ptr<platform::Button> logoutButton_;
};
