// The group detail's footer: clearing the group's messages (announced to its conversation),
// leaving (members) or destroying (the owner) the group, and the group's push switch that no
// control shows.
#include "Chat/Contacts/Groups/ChatGroupDetailViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "Chat/Kit/LibraryCall.h"
#include "Chat/Kit/QKAlertView.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Controls.h"

using platform::Color;
using platform::localizedString;
using platform::Rect;

namespace {
// The button comes back without a tap action or a parent view; makeFooterView binds the action,
// and the button shows once it is added to the footer.
std::shared_ptr<platform::Button> footerButton(const Rect& frame, const char* key, Color background) {
    auto button = std::make_shared<platform::Button>(frame);
    button->setTitle(localizedString(key));
    button->setTitleColor(Color::white());
    button->setBackgroundColor(background);
    return button;
}
const Color kLeaveRed{191 / 255.0, 48 / 255.0, 49 / 255.0, 1};
}  // namespace

// Needs tableView_ to exist, since its width sets the button widths. The destroy and leave buttons
// are built on the same frame but not added here: refreshFooterView adds the one that fits the
// user's role.
void ChatGroupDetailViewController::makeFooterView() {
    const double w = tableView_->bounds().width();
    footerView_ = std::make_shared<platform::View>(Rect{0, 0, w, 160});
    footerView_->setBackgroundColor(Color::clear());
    clearButton_ = footerButton({20, 40, w - 40, 35}, "group.removeAllMessages",
                                Color(87 / 255.0, 186 / 255.0, 205 / 255.0, 1));
    onTap(*clearButton_, &ChatGroupDetailViewController::clearAction);
    footerView_->addSubview(clearButton_);
    // The clear button spans 40 to 75, so this frame starts at 105 and ends at 140, inside the
    // footer's height of 160.
    const Rect below{20, clearButton_->frame().maxY() + 30, w - 40, 35};
    dissolveButton_ = footerButton(below, "group.destroy", kLeaveRed);
    onTap(*dissolveButton_, &ChatGroupDetailViewController::dissolveAction);
    exitButton_ = footerButton(below, "group.leave", kLeaveRed);
    onTap(*exitButton_, &ChatGroupDetailViewController::exitAction);
}

// Swaps the two buttons to match isOwner_, so that flag must be up to date before the call. The
// superview check keeps a repeated refresh from adding the shown button again.
void ChatGroupDetailViewController::refreshFooterView() {
    auto& shown = isOwner_ ? dissolveButton_ : exitButton_;
    auto& gone = isOwner_ ? exitButton_ : dissolveButton_;
    gone->removeFromSuperview();
    if (!shown->superview()) footerView_->addSubview(shown);
}

void ChatGroupDetailViewController::clearAction() {
    QKAlertView::showAlertWithTitle(
        localizedString("prompt"), localizedString("sureToDelete"),
        [weak = weakSelf()](int button, QKAlertView&) {
            auto me = weak.lock();
            // Index 1 goes ahead; another index, or a controller that is gone by then, posts
            // nothing.
            if (!me || button != 1) return;
            // Nothing is deleted here. The notification carries the group id in a string of its
            // own, which doesn't depend on this controller's lifetime, and the clearing is left to
            // its observers.
            platform::NotificationCenter::defaultCenter().post(
                chatNotification::removeAllMessages,
                std::make_shared<std::string>(me->chatGroup().group.groupId));
        },
        localizedString("cancel"), {localizedString("ok")});
}

void ChatGroupDetailViewController::dissolveAction() {
    // The request works on its own copies of the chat pointer and the group id, and its answer
    // goes to onExited, which leaving the group shares.
    libraryCall(*this, {.hud = "group.destroy", .otherErrorKey = "group.destroyFail"},
                [chat = chat(), id = chatGroup_.group.groupId](auto answer) {
                    chat->destroyGroup(id, std::move(answer));
                },
                &ChatGroupDetailViewController::onExited);
}

void ChatGroupDetailViewController::exitAction() {
    libraryCall(*this, {.hud = "group.leave", .otherErrorKey = "group.leaveFail"},
                [chat = chat(), id = chatGroup_.group.groupId](auto answer) {
                    chat->leaveGroup(id, std::move(answer));
                },
                &ChatGroupDetailViewController::onExited);
}

// The group's conversation closes itself and everything above it, this screen included.
void ChatGroupDetailViewController::onExited(const Detail&, const QKErrorPtr& error) {
    // After a failure nothing is posted, so the screen stays open with its group.
    if (!error) platform::NotificationCenter::defaultCenter().post(chatNotification::exitGroup);
}

void ChatGroupDetailViewController::configureAction() {
    if (!chat()) return;
    // The current "enabled" flag is passed as the "ignore" flag, which makes this a toggle:
    // enabled true asks to ignore pushes, enabled false asks to stop ignoring them.
    chat()->ignoreGroupPushNotification(chatGroup_.group.groupId, chatGroup_.isPushNotificationEnabled,
                                        [](const Names&, const QKErrorPtr&) {});
}

void ChatGroupDetailViewController::ignoredGroupPushesDidChange(const Names& groupIds, const QKErrorPtr&) {
    std::string list;
    // A separator goes before each id but the first, so "a" and "b" give "a, b".
    for (const auto& id : groupIds) list += (list.empty() ? "" : ", ") + id;
    platform::log::logger("chat")->info("ignored group list:({}).", list);
}
