// Buddies.
#include "Chat/Kit/Quorvix/QuorvixServices.h"

namespace quorvixservices {

ChatServices::Names QuorvixChatServices::blockedList() const {
    auto buddies = part(&QKChatManager::buddies);
    // A missing part, a missing list and an empty list all read as no names, so a caller cannot
    // tell them apart.
    return buddies ? buddies->blockedList().value_or(Names{}) : Names{};
}

void QuorvixChatServices::fetchBlockedList(Answer<Names> answer) {
    auto buddies = part(&QKChatManager::buddies);
    if (!buddies) return notReady(std::move(answer));
    buddies->asyncFetchBlockedListWithCompletion(
        [answer = std::move(answer)](const LibraryNames& names, const QKErrorPtr& error) {
            // A missing list becomes an empty one, so the error has to be looked at before taking
            // it as "nobody is blocked".
            answer(names.value_or(Names{}), error);
        },
        nullptr);
}

void QuorvixChatServices::didUpdateBlockedList(const LibraryNames& blocked) {
    // Unwrapped once before the loop, so the listeners are handed the same names.
    const auto names = blocked.value_or(Names{});
    each([&](ChatEvents& listener) { listener.blockedListDidChange(names); });
}

}  // namespace quorvixservices
