/*
 * Each rule answers from its arguments alone and keeps no state, so callers may ask in any order.
 * Only shouldAckMessage leans on another rule here, taking the message's kind from bodyKindOf.
 */
#include "Chat/Conversation/ConversationRules.h"

#include "ChatService/Base/QKError.h"

namespace conversation {

namespace {

constexpr int kText = 1, kImage = 2, kVideo = 3, kVoice = 5;

}  // namespace

bool needsTimeRow(std::optional<std::int64_t> lastTimeRowMs, std::int64_t messageMs) {
    if (!lastTimeRowMs) return true;
    const auto difference = messageMs - *lastTimeRowMs;
    // Both comparisons are strict: a gap of exactly 60,000 ms in either direction needs no row,
    // 60,001 ms does.
    return difference > kTimeRowMilliseconds || difference < -kTimeRowMilliseconds;
}

int bodyKindOf(const ChatMessageSnapshot& message) {
    return message.bodies.empty() ? 0 : message.bodies.front().kind;
}

bool shouldAckMessage(const ChatMessageSnapshot& message, const ReadSituation& situation,
                      bool opened) {
    if (message.messageType != 0) return false;
    if (message.isReadAcked) return false;
    if (message.from == situation.loginUsername) return false;
    if (situation.appInBackground || situation.screenInvisible) return false;
    const int kind = bodyKindOf(message);
    // Only the first body decides. Kind 0, from a message without bodies, falls through to the
    // return below and is acknowledged without being opened, as text is.
    if (kind == kImage || kind == kVideo || kind == kVoice) return opened;
    return true;
}

bool shouldMarkMessageAsRead(const ReadSituation& situation) {
    return !situation.appInBackground && !situation.screenInvisible;
}

bool canResend(int deliveryState) { return deliveryState == 3 || deliveryState == 0; }

std::vector<std::string> menuItemKeys(int bodyKind) {
    if (bodyKind == kText) return {"copy", "delete"};
    return {"delete"};
}

BarButton barButtonFor(int conversationType) {
    if (conversationType != 0) return {"group_detail", 60};
    return {"delete", 44};
}

bool joinGaveMembership(int errorCode) {
    return errorCode == 0 || errorCode == QKErrorChatroomJoined;
}

}  // namespace conversation
