// The long-press menu (copy, delete), clearing the conversation, and leaving the screen when
// its group is gone. The menu holds on to the message it was opened on by id, so a reload, a
// pull or an offline batch in between never makes it act on another row.
#include <algorithm>
#include <set>
#include <utility>

#include "Chat/Cells/MessageCell.h"
#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Kit/QKAlertView.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SearchBar.h"

using namespace conversation;

void ChatViewController::handleLongPress(platform::GestureRecognizer& recognizer) {
    // A recognizer goes through several states in one press; acting on the first alone opens the
    // menu once.
    if (recognizer.state() != platform::GestureRecognizer::State::began || rows_.empty() ||
        !tableView_)
        return;
    const auto indexPath =
        tableView_->indexPathForRowAtPoint(recognizer.locationInView(tableView_.get()));
    if (indexPath) showMenuForRow(indexPath->row);
}

// Time rows, rows past the end and rows without a message cell at the moment get no menu.
void ChatViewController::showMenuForRow(std::size_t row) {
    if (row >= rows_.size() || rows_[row].isTime() || !tableView_) return;
    auto cell = std::dynamic_pointer_cast<chatui::MessageCell>(
        tableView_->cellForRowAtIndexPath({0, row}));
    if (!cell) return;
    cell->becomeFirstResponder();
    // messageIdDidChange also rewrites this id, so the menu still finds a message that is renamed
    // while it is open.
    longPressMessageId_ = rows_[row].message.messageId;
    auto& menu = platform::MenuController::shared();
    // The menu is shared, so items left from an earlier press would pile up.
    menu.menuItems.clear();
    for (const auto& key : menuItemKeys(bodyKindOf(rows_[row].message))) {
        // Any key other than "copy" is bound to deletion, so a new key in menuItemKeys needs a
        // branch of its own here.
        auto action = key == "copy" ? &ChatViewController::copyMenuAction
                                    : &ChatViewController::deleteMenuAction;
        menu.menuItems.push_back({platform::localizedString(key), bind(action)});
    }
    // The rectangle and the view passed with it must use the same coordinates: a frame goes with
    // the superview, bounds with the cell itself.
    if (auto bubble = cell->bubbleView()) {
        if (auto superview = bubble->superview())
            menu.setTargetRect(bubble->frame(), superview);
    } else {
        menu.setTargetRect(cell->bounds(), cell);
    }
    menu.setMenuVisible(true, true);
}

void ChatViewController::copyMenuAction() {
    // Taking the id out lets one menu act once. If the message has gone in the meantime, rowOf
    // finds nothing and the pasteboard keeps its content.
    const auto id = std::exchange(longPressMessageId_, std::nullopt);
    if (!id) return;
    if (auto index = rowOf(*id)) platform::Pasteboard::general().string = rows_[*index].model.content;
}

void ChatViewController::deleteMenuAction() {
    const auto id = std::exchange(longPressMessageId_, std::nullopt);
    if (!id) return;
    const auto index = rowOf(*id);
    if (!index) return;
    showArrivedRows();  // the deletion is an update of the rows the table already counts
    // One message may take further rows with it. The indexes refer to rows_ as it stands, so
    // nothing may change it before the loop below.
    const auto doomed = rowsDeletedWith(rows_, *index);
    // The message is read from its row, so this comes before rows_ is rebuilt.
    if (chat()) chat()->removeMessage(rows_[*index].message);
    std::erase_if(messages_, [&](const ChatMessageSnapshot& message) { return message.messageId == *id; });
    ChatRows kept;
    std::vector<platform::IndexPath> paths;
    const std::set<std::size_t> gone(doomed.begin(), doomed.end());
    // With rows 2 and 3 of five doomed, paths holds 2 and 3 and kept gets the old rows 0, 1 and 4.
    // The paths keep the numbering from before the deletion, as the table expects.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (gone.count(i))
            paths.push_back({0, i});
        else
            kept.push_back(std::move(rows_[i]));
    }
    // numberOfRowsInSection answers from rows_, so it must be shortened before the table's update.
    rows_ = std::move(kept);
    // With no rows left, the next message is treated as the first and not spaced against a deleted
    // one.
    if (rows_.empty()) lastTimeRowMs_.reset();
    if (!tableView_) return;
    tableView_->beginUpdates();
    tableView_->deleteRows(paths, platform::TableView::RowAnimation::fade);
    tableView_->endUpdates();
}

// ---- Clearing ----

void ChatViewController::clearConversation() {
    if (chat()) chat()->removeAllMessages(chatter_, conversationType_);
    messages_.clear();
    lastTimeRowMs_.reset();
    // A menu still open now has no message to act on.
    longPressMessageId_.reset();
    replaceRows({});
}

void ChatViewController::removeAllMessagesAsked() {
    if (rows_.empty()) return showHint(platform::localizedString("message.noMessage"));
    std::weak_ptr<ChatViewController> weak = weakSelf();
    QKAlertView::showAlertWithTitle(
        platform::localizedString("prompt"), platform::localizedString("sureToDelete"),
        [weak](int buttonIndex, QKAlertView&) {
            // The cancel button is 0 and "ok", the first of the others, is 1.
            if (buttonIndex != 1) return;
            if (auto me = weak.lock()) me->clearConversation();
        },
        platform::localizedString("cancel"), {platform::localizedString("ok")});
}

void ChatViewController::removeAllMessagesNotified(const platform::Notification& notification) {
    if (rows_.empty()) return showHint(platform::localizedString("message.noMessage"));
    // The object is the group id, posted as a shared text.
    auto groupId = notification.object.as<std::string>();
    // The notice reaches this screen for other groups too; only its own id clears the list.
    if (!isChatGroup() || !groupId || *groupId != chatter_) return;
    clearConversation();
    showHint(platform::localizedString("message.noMessage"));
}

// ---- The group gone ----

void ChatViewController::popBackToAndOff(bool animated) {
    auto navigation = navigationController();
    if (!navigation) return;
    const auto& stack = navigation->viewControllers();
    // This pointer also keeps the screen alive while the stack lets go of it.
    auto me = sharedController();
    if (std::find(stack.begin(), stack.end(), me) == stack.end()) return;
    // Screens above this one go first, without animation: a stack of A, this, B becomes A, this,
    // and then A.
    navigation->popToViewController(me, false);
    navigation->popViewController(animated);
}

void ChatViewController::exitGroup() { popBackToAndOff(true); }

void ChatViewController::didLeaveGroup(const ChatGroupSnapshot& group, std::int64_t,
                                       const QKErrorPtr&) {
    if (isChatGroup() && group.groupId == chatter_) popBackToAndOff(false);
}
