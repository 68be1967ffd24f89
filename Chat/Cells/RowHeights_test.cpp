#include "Chat/Cells/RowHeights.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Chat/Cells/BubbleSizes.h"

namespace chatui::rows {
namespace {

MessageRow rowOf(BodyKind kind, bool isSender, ConversationKind conversation) {
    MessageRow row;
    row.kind = kind;
    row.isSender = isSender;
    row.conversation = conversation;
    row.content = "hello";
    row.size = {200, 100};
    row.address = "Park";
    return row;
}

TEST(RowHeights, TheBubblePlus25OrTheMinimumPlus8) {
    const double text = std::trunc(bubbles::textBubbleHeight("hello"));
    struct Case {
        BodyKind kind;
        bool isSender;
        ConversationKind conversation;
        double height;
    };
    const Case cases[] = {
        {BodyKind::text, true, ConversationKind::oneToOne, std::max(text + 25, 50.0) + 8},
        {BodyKind::text, false, ConversationKind::group, 78},
        {BodyKind::text, false, ConversationKind::chatroom, 78},
        {BodyKind::text, true, ConversationKind::group, std::max(text + 25, 50.0) + 8},
        {BodyKind::image, false, ConversationKind::oneToOne, 76 + 25 + 8},
        {BodyKind::image, false, ConversationKind::group, 76 + 25 + 8},
        {BodyKind::video, true, ConversationKind::oneToOne, 76 + 25 + 8},
        {BodyKind::voice, true, ConversationKind::oneToOne, 41 + 25 + 8},
        {BodyKind::voice, false, ConversationKind::group, 78},
        {BodyKind::location, false, ConversationKind::oneToOne, 111 + 25 + 8},
        {BodyKind::file, true, ConversationKind::oneToOne, 73},
        {BodyKind::command, false, ConversationKind::oneToOne, 73},
        {BodyKind::file, false, ConversationKind::group, 78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << (c.isSender ? " sent" : " received") << " in "
                                        << int(c.conversation));
        EXPECT_DOUBLE_EQ(rowHeight(rowOf(c.kind, c.isSender, c.conversation), false), c.height);
    }
}

TEST(RowHeights, BubbleHeightsAreTruncatedToWholePoints) {
    MessageRow row = rowOf(BodyKind::image, true, ConversationKind::oneToOne);
    row.size = {300, 100};  // bubble height 40 + 16 = 56
    EXPECT_DOUBLE_EQ(rowHeight(row, false), 89);
    row.size = {350, 100};  // 120 × 100 / 350 + 16 = 50.28…
    EXPECT_DOUBLE_EQ(rowHeight(row, false), 50 + 25 + 8);
    EXPECT_DOUBLE_EQ(kTimeRowHeight, 40);
}

TEST(RowHeights, IdentifiersNameTheSideAndTheKind) {
    struct Case {
        BodyKind kind;
        bool isSender;
        const char* identifier;
    };
    const Case cases[] = {
        {BodyKind::text, true, "MessageCellSenderText"},      {BodyKind::text, false, "MessageCellReceiverText"},
        {BodyKind::image, true, "MessageCellSenderImage"},    {BodyKind::video, false, "MessageCellReceiverVideo"},
        {BodyKind::location, true, "MessageCellSenderLocation"}, {BodyKind::voice, false, "MessageCellReceiverAudio"},
        {BodyKind::file, true, "MessageCellSender"},          {BodyKind::command, false, "MessageCellReceiver"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellIdentifier(rowOf(c.kind, c.isSender, ConversationKind::group)), c.identifier);
    EXPECT_STREQ(kTimeCellIdentifier, "MessageCellTime");
}

}  // namespace
}  // namespace chatui::rows
