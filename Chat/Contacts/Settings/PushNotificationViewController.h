#pragma once
// The push options: message detail in pushes (a switch) and the do-not-disturb period (three
// rows, the current one checked). Edits stay in the screen until "save", which sends only what
// changed and closes the screen; the back button drops them. Main thread only.

#include <memory>

#include "Chat/Contacts/Settings/SettingsRules.h"
#include "Chat/Kit/BaseViewController.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TableView.h"

class PushNotificationViewController : public BaseViewController<PushNotificationViewController>,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "PushNotificationViewController";
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;
    // The edit from the account's options.
    void refreshPushOptions();
    void savePushOptions();

    const chatsettings::PushOptionsEdit& edit() const { return edit_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::Switch>& pushDisplaySwitch() const { return pushDisplaySwitch_; }

    std::size_t numberOfSections(platform::TableView& tableView) override;
    std::size_t numberOfRowsInSection(platform::TableView& tableView, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(platform::TableView& tableView,
                                                       std::size_t section) override;
    bool canEditRowAtIndexPath(platform::TableView& tableView,
                               const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView& tableView,
                                   const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView& tableView, std::size_t section) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView,
                                 const platform::IndexPath& indexPath) override;

private:
    void pushDisplayChanged();

    chatsettings::PushOptionsEdit edit_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::Switch> pushDisplaySwitch_;
};
