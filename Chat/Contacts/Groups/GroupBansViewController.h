#pragma once
// The users banned from a group, as a grid of avatars; the owner lifts a ban in edit mode (a long
// press starts it, a tap anywhere ends it) with an avatar's delete badge. Leaving after an unban
// was started tells the group detail ("GroupBansChanged"). Main thread only.

#include <memory>

#include "Chat/Contacts/Groups/GroupScreenParts.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatServices.h"
#include "Platform/UI/Gesture.h"

class GroupBansViewController : public BaseViewController<GroupBansViewController> {
public:
    static constexpr const char* kClassName = "GroupBansViewController";
    GroupBansViewController(AppServicesPtr services, ChatContext context,
                            ChatServices::GroupDetail group);

    void viewDidLoad() override;
    void fetchGroupBans();
    void refreshScrollView();
    void setScrollViewEditing(bool editing);
    void unban(long index);
    void back();
    void tapView(platform::GestureRecognizer& recognizer);
    void longPressAction(platform::GestureRecognizer& recognizer);

    const ChatServices::GroupDetail& group() const { return group_; }
    const chatui::MemberGrid& grid() const { return grid_; }
    bool isUpdate() const { return isUpdate_; }

private:
    void onBans(const ChatServices::GroupDetail& group, const QKErrorPtr& error);
    void onUnbanned(const ChatServices::GroupDetail& group, const QKErrorPtr& error);

    ChatServices::GroupDetail group_;
    bool isUpdate_ = false;
    chatui::MemberGrid grid_;
};
