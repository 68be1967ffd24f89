// Robots.
#include "Chat/Kit/Quorvix/QuorvixServices.h"

namespace quorvixservices {

ChatServices::Robots QuorvixChatServices::robotList() const {
    auto robots = part(&QKChatManager::robots);
    // Without a robots part the result is an empty list, with no error to tell why.
    return robots ? robots->robotList() : Robots{};
}

void QuorvixChatServices::fetchRobots(Answer<Robots> answer) {
    auto robots = part(&QKChatManager::robots);
    if (!robots) return notReady(std::move(answer));
    // The answer goes in unwrapped, as robots need no snapshot.
    robots->asyncFetchRobotsFromServerWithCompletion(std::move(answer));
}

}  // namespace quorvixservices
