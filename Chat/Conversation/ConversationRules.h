#pragma once
// The conversation screen's decisions, as pure functions: time rows, read receipts and read
// marks, resending, the long-press menu, the bar button and the chatroom join's outcome.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Kit/ChatSnapshots.h"

namespace conversation {

// A message gets a time row of its own when it lies more than 60 s after or before the last
// time row, or when there is none yet.
inline constexpr std::int64_t kTimeRowMilliseconds = 60'000;
bool needsTimeRow(std::optional<std::int64_t> lastTimeRowMs, std::int64_t messageMs);

// Messages come in pages of this many.
inline constexpr int kPageSize = 20;

// What decides receipts and read marks besides the message.
struct ReadSituation {
    std::string loginUsername;
    bool appInBackground = false;
    bool screenInvisible = false;
};
// A read receipt is due for a one-to-one message from the other side not acknowledged yet,
// while the app is in front and the screen visible; pictures, videos and voice only once
// opened.
bool shouldAckMessage(const ChatMessageSnapshot& message, const ReadSituation& situation,
                      bool opened);
// Arriving messages are marked read while the app is in front and the screen visible.
bool shouldMarkMessageAsRead(const ReadSituation& situation);

// A failed or pending message may be sent again.
bool canResend(int deliveryState);

// The long-press menu: "copy" and "delete" for text, "delete" for the rest.
std::vector<std::string> menuItemKeys(int bodyKind);

// The right bar button: the member list for groups and chatrooms, clearing for one-to-one.
struct BarButton {
    const char* image;
    double width;
};
BarButton barButtonFor(int conversationType);

// A join that succeeded, or found the chatroom joined already (1041), is a membership.
bool joinGaveMembership(int errorCode);

// The first body's kind, 0 for a message without bodies.
int bodyKindOf(const ChatMessageSnapshot& message);

}  // namespace conversation
