#pragma once
// The user's own settings of a group: whether its messages are blocked for the user, and whether
// its push notifications come with a prompt or silently. The owner has only the push switch,
// which applies at once; a member has both and applies them with the save button. Main thread
// only.

#include <memory>

#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatServices.h"
#include "Platform/UI/TableView.h"

namespace platform {
class Switch;
}

class GroupSettingViewController : public BaseViewController<GroupSettingViewController>,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "GroupSettingViewController";
    GroupSettingViewController(AppServicesPtr services, ChatContext context,
                               ChatServices::GroupDetail group);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void saveAction();
    void isIgnoreGroup(bool ignore);
    void pushSwitchChanged();
    void blockSwitchChanged();

    bool isOwner() const { return isOwner_; }
    const std::shared_ptr<platform::Switch>& pushSwitch() const { return pushSwitch_; }
    const std::shared_ptr<platform::Switch>& blockSwitch() const { return blockSwitch_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }

    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return 50; }
    void didSelectRowAtIndexPath(platform::TableView& tableView,
                                 const platform::IndexPath& indexPath) override;

private:
    void onBlocked(const ChatServices::GroupDetail& group, const QKErrorPtr& error);
    void onIgnored(const ChatServices::Names& ignored, const QKErrorPtr& error);

    ChatServices::GroupDetail group_;
    bool isOwner_;
    std::shared_ptr<platform::Switch> pushSwitch_;
    std::shared_ptr<platform::Switch> blockSwitch_;
    std::shared_ptr<platform::TableView> tableView_;
};
