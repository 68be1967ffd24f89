/*
 * Checks the conversation rules through tables of cases, and the row functions withTimeRows,
 * mergedOlder, rowsDeletedWith and rowOfMessage through small hand-built lists. The helpers build
 * message and time rows, and shape flattens a list to strings, so that one comparison covers both
 * content and order. Tests share no state; within the withTimeRows test, the second call depends
 * on what the first one left behind.
 */
#include "Chat/Conversation/ConversationRules.h"

#include <gtest/gtest.h>

#include "Chat/Conversation/ChatRows.h"

namespace conversation {
namespace {

// The sender differs from the login name used in the receipt cases, so a message counts as the
// other side's unless a case overwrites from.
ChatMessageSnapshot message(const std::string& id, std::int64_t ms, int kind = 1) {
    ChatMessageSnapshot m;
    m.messageId = id;
    m.timestamp = ms;
    m.from = "velto_peer";
    m.bodies = {ChatMessageBodySnapshot{.kind = kind}};
    return m;
}

// The id goes into both the snapshot and the model; shape reads the snapshot's.
ChatRow messageRow(const std::string& id, std::int64_t ms) {
    ChatRow row;
    row.message = message(id, ms);
    row.model.messageId = id;
    return row;
}

ChatRow timeRow(const std::string& text) {
    ChatRow row;
    row.time = text;
    return row;
}

// What a list looks like: "t:<text>" for time rows, the message id for message rows.
std::vector<std::string> shape(const ChatRows& rows) {
    std::vector<std::string> out;
    // The "t:" prefix keeps a time row apart from a message whose id equals its text.
    for (const auto& row : rows) out.push_back(row.isTime() ? "t:" + row.time : row.message.messageId);
    return out;
}

// Whole seconds make predictable labels: 100,000 ms becomes "100".
std::string secondsText(std::int64_t ms) { return std::to_string(ms / 1000); }

TEST(TimeRowRule, SixtySecondsEitherWayShareARow) {
    struct Case {
        std::optional<std::int64_t> last;
        std::int64_t message;
        bool timeRow;
    };
    // The first case tells "no time row yet" from a time row at 0, since both have a message at 0
    // ms. 61,000 to 0 is a difference of -61,000, which covers the backward limit.
    const Case cases[] = {
        {std::nullopt, 0, true},    {0, 60'000, false},  {0, 60'001, true},
        {61'000, 0, true},          {60'000, 0, false},  {5'000, 5'000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(needsTimeRow(c.last, c.message), c.timeRow)
            << (c.last ? *c.last : -1) << " -> " << c.message;
}

TEST(TimeRowRule, MessagesAtZeroFiftyAndAHundredSecondsGetRowsBeforeTheFirstAndTheThird) {
    std::optional<std::int64_t> last;
    // The gap is measured from the last time row, not from the previous message: "c" is only 50 s
    // after "b" but 100 s after the row at 0, so it gets its own.
    const auto rows = withTimeRows({messageRow("a", 0), messageRow("b", 50'000), messageRow("c", 100'000)},
                                   last, secondsText);
    EXPECT_EQ(shape(rows), (std::vector<std::string>{"t:0", "a", "b", "t:100", "c"}));
    // The call has moved last on to the newest time row, and the next call starts from it: 130,000
    // - 100,000 is 30,000 ms, too little for a row.
    EXPECT_EQ(last, 100'000);
    // A message 30 s after the newest time row joins it.
    EXPECT_EQ(shape(withTimeRows({messageRow("d", 130'000)}, last, secondsText)),
              std::vector<std::string>{"d"});
}

TEST(OlderPages, TheCurrentTopTimeRowGoesWhenTheOlderBlockShowsTheSameText) {
    const ChatRows current = {timeRow("10:00"), messageRow("c", 3), messageRow("d", 4)};
    // Both blocks start with "10:00", so the older block's row stays and heads all four messages.
    EXPECT_EQ(shape(mergedOlder({timeRow("10:00"), messageRow("a", 1), messageRow("b", 2)}, current)),
              (std::vector<std::string>{"t:10:00", "a", "b", "c", "d"}));
    // With different texts both time rows stay, each above its own messages.
    EXPECT_EQ(shape(mergedOlder({timeRow("09:58"), messageRow("a", 1)}, current)),
              (std::vector<std::string>{"t:09:58", "a", "t:10:00", "c", "d"}));
}

TEST(Deleting, ATimeRowIsNeverLeftWithoutAMessageBelowIt) {
    // Indexes count time rows too: 0, 2 and 5 are time rows, while a, b, c and d sit at 1, 3, 4
    // and 6.
    const ChatRows rows = {timeRow("1"), messageRow("a", 1), timeRow("2"), messageRow("b", 2),
                           messageRow("c", 3), timeRow("3"), messageRow("d", 4)};
    struct Case {
        std::size_t index;
        std::vector<std::size_t> gone;
    };
    const Case cases[] = {
        {1, {0, 1}},   // the only message under its time row takes it along
        {3, {3}},      // one of two under a time row keeps it
        {4, {4}},      // the last of two: the row above is a message
        {6, {5, 6}},   // the last message of the list, under its own time row
        {0, {}},       // a time row is not a message
        {9, {}},       // no such row
    };
    // The vectors are compared in order, so the indexes must come back ascending, the time row
    // before its message.
    for (const auto& c : cases) EXPECT_EQ(rowsDeletedWith(rows, c.index), c.gone) << c.index;
    EXPECT_EQ(rowOfMessage(rows, "c"), 4u);
    EXPECT_EQ(rowOfMessage(rows, "x"), std::nullopt);
}

TEST(ReadReceipts, DueOnlyForOneToOneMessagesFromThePeerWhileSeenAndMediaOnlyOnceOpened) {
    const ReadSituation seen{"velto_me", false, false};
    struct Case {
        const char* what;
        int kind;
        int messageType;
        bool acked;
        const char* from;
        ReadSituation situation;
        bool opened;
        bool due;
    };
    // The group and chatroom cases pass opened as true, so only the message type can refuse them.
    // The other refusals that aren't about media use text, which needs no opening.
    const Case cases[] = {
        {"text", 1, 0, false, "velto_peer", seen, false, true},
        {"location", 4, 0, false, "velto_peer", seen, false, true},
        {"picture unopened", 2, 0, false, "velto_peer", seen, false, false},
        {"picture opened", 2, 0, false, "velto_peer", seen, true, true},
        {"video opened", 3, 0, false, "velto_peer", seen, true, true},
        {"voice unopened", 5, 0, false, "velto_peer", seen, false, false},
        {"voice played", 5, 0, false, "velto_peer", seen, true, true},
        {"group text", 1, 1, false, "velto_peer", seen, true, false},
        {"chatroom text", 1, 2, false, "velto_peer", seen, true, false},
        {"acknowledged", 1, 0, true, "velto_peer", seen, false, false},
        {"own message", 1, 0, false, "velto_me", seen, false, false},
        {"in the background", 1, 0, false, "velto_peer", {"velto_me", true, false}, false, false},
        {"under the picker", 1, 0, false, "velto_peer", {"velto_me", false, true}, false, false},
    };
    for (const auto& c : cases) {
        // A fresh message per case keeps one case's fields from leaking into the next.
        auto m = message("m", 0, c.kind);
        m.messageType = c.messageType;
        m.isReadAcked = c.acked;
        m.from = c.from;
        EXPECT_EQ(shouldAckMessage(m, c.situation, c.opened), c.due) << c.what;
    }
    EXPECT_TRUE(shouldMarkMessageAsRead(seen));
    EXPECT_FALSE(shouldMarkMessageAsRead({"velto_me", true, false}));
    EXPECT_FALSE(shouldMarkMessageAsRead({"velto_me", false, true}));
}

TEST(SmallRules, ResendMenuBarButtonAndChatroomJoin) {
    // The array index is the delivery state, so 0 and 3 are the two that allow resending.
    const bool resend[] = {true, false, false, true};  // pending, delivering, delivered, failed
    for (int state = 0; state < 4; ++state) EXPECT_EQ(canResend(state), resend[state]) << state;

    EXPECT_EQ(menuItemKeys(1), (std::vector<std::string>{"copy", "delete"}));
    for (int kind : {2, 3, 4, 5, 6}) EXPECT_EQ(menuItemKeys(kind), std::vector<std::string>{"delete"});

    // image is a C string: EXPECT_STREQ compares its characters, where EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(barButtonFor(0).image, "delete");
    EXPECT_EQ(barButtonFor(0).width, 44);
    for (int type : {1, 2}) {
        EXPECT_STREQ(barButtonFor(type).image, "group_detail");
        EXPECT_EQ(barButtonFor(type).width, 60);
    }

    EXPECT_TRUE(joinGaveMembership(0));
    // Written as a number, this also pins the value of QKErrorChatroomJoined.
    EXPECT_TRUE(joinGaveMembership(1041));
    EXPECT_FALSE(joinGaveMembership(1003));
    EXPECT_FALSE(joinGaveMembership(1009));
}

}  // namespace
}  // namespace conversation
