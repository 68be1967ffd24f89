#pragma once

#include <memory>
#include <string>

#include "Chat/Cells/Bubbles.h"
#include "Chat/Cells/MessageRow.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TableView.h"

namespace chatui {

// One message row: the avatar, the sender's name in group and chatroom conversations, the
// bubble of the row's kind and, for sent messages, the status side view left of the bubble
// (resend button for pending and failed, a spinner while delivering, the read mark once read).
// The cell is made for one identifier (rows::cellIdentifier), builds its views once for that
// side and kind, and setRow only refreshes them. Taps on the avatar and the resend button send
// their router events; the bubble sends its own.
class MessageCell : public platform::TableViewCell {
public:
    MessageCell(const MessageRow& row, bool robotConversation = false);
    std::string className() const override { return "MessageCell"; }

    void setRow(const MessageRow& row);
    const MessageRow& row() const { return row_; }
    void layoutSubviews() override;
    bool canBecomeFirstResponder() const override { return true; }

    const std::shared_ptr<platform::ImageView>& headImageView() const { return headImageView_; }
    const std::shared_ptr<platform::Label>& nameLabel() const { return nameLabel_; }
    // Null for files and commands.
    const std::shared_ptr<BubbleView>& bubbleView() const { return bubbleView_; }
    // The side view and its parts; null on received rows.
    const std::shared_ptr<platform::View>& activityView() const { return activityView_; }
    const std::shared_ptr<platform::Button>& retryButton() const { return retryButton_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activity() const { return activity_; }
    const std::shared_ptr<platform::Label>& hasRead() const { return hasRead_; }

private:
    void layoutStatus();

    MessageRow row_;
    std::shared_ptr<platform::ImageView> headImageView_;
    std::shared_ptr<platform::Label> nameLabel_;
    std::shared_ptr<BubbleView> bubbleView_;
    std::shared_ptr<platform::View> activityView_;
    std::shared_ptr<platform::Button> retryButton_;
    std::shared_ptr<platform::ActivityIndicatorView> activity_;
    std::shared_ptr<platform::Label> hasRead_;
};

// A time separator row (rows::kTimeCellIdentifier, 40 points): the formatted time, centred.
class TimeCell : public platform::TableViewCell {
public:
    TimeCell();
    std::string className() const override { return "TimeCell"; }
    void setTime(std::string formatted);
};

}  // namespace chatui
