#pragma once
// The row of the conversation list: the picture, the name, the latest message and its time, and
// a red badge with the unread count that keeps its colour through selection and highlighting.

#include <cstdint>
#include <memory>
#include <string>

#include "App/Kit/ModelCell.h"
#include "Chat/Kit/ChatSnapshots.h"
#include "Platform/UI/Controls.h"

// One conversation as its row shows it.
struct ConversationRow {
    ChatConversationSnapshot conversation;
    std::string name;
    std::string picture;    // the placeholder image's name
    std::string avatarURL;  // the chat user's avatar, loaded over the placeholder; empty: none
    std::string detail;     // the latest message in short
    std::string time;
    std::int64_t unreadCount = 0;
    bool oddRow = false;  // rows count from 0; odd rows are shaded
    bool operator==(const ConversationRow&) const = default;
};

class ChatListCell : public ModelCell<ConversationRow> {
public:
    static constexpr const char* kReuseIdentifier = "chatListCell";
    static constexpr double kHeight = 60;
    ChatListCell(Style style = Style::value1, std::string reuseIdentifier = kReuseIdentifier);
    std::string className() const override { return "ChatListCell"; }
    static double height(const ConversationRow&, double) { return kHeight; }

    void configure(const ConversationRow& row) override;
    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<platform::Label>& unreadLabel() const { return unreadLabel_; }
    const std::shared_ptr<platform::Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<platform::View>& lineView() const { return lineView_; }

private:
    void keepBadgeRed();

    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::Label> unreadLabel_;
    std::shared_ptr<platform::Label> detailLabel_;
    std::shared_ptr<platform::View> lineView_;
};
