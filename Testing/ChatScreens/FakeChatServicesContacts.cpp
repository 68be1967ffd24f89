// The contacts, robot and chat settings screens' part of the fake: the end of the session and
// the buddies.
#include <algorithm>

#include "Platform/Core/Json.h"
#include "Testing/ChatScreens/FakeChatServices.h"

namespace chatscreens {

// ---- Session ----

void FakeChatServices::login(const std::string& name, const std::string&,
                             Answer<std::string> answer) {
    // The password is neither checked nor recorded.
    calls.push_back("login " + name);
    // Taken before answer() because the name may change only on success. It changes at once, so
    // loginUsername() gives the new name while the answer is still on its way or held.
    QKErrorPtr error = failureOf("login");
    if (!error && ready) username = name;
    // When `ready` is false the error is still null here; answer() then makes it QKErrorNotLogin
    // and empties the name in the result.
    this->answer("login", std::move(answer), name, std::move(error));
}

void FakeChatServices::registerAccount(const std::string& name, const std::string&,
                                       Answer<std::string> answer) {
    calls.push_back("registerAccount " + name);
    // Registering doesn't log in: `username` stays as it was.
    this->answer("registerAccount", std::move(answer), name);
}

void FakeChatServices::logoff(Answer<bool> answer) {
    calls.push_back("logoff");
    QKErrorPtr error = failureOf("logoff");
    if (!error && ready) username.clear();
    this->answer("logoff", std::move(answer), true, std::move(error));
}

void FakeChatServices::setAutoLoginEnabled(bool enabled) {
    // The std::string is needed: two character pointers can't be joined with +.
    calls.push_back(std::string("setAutoLoginEnabled ") + (enabled ? "on" : "off"));
    autoLogin = enabled;
}

void FakeChatServices::setUseIp(bool on) {
    calls.push_back(std::string("setUseIp ") + (on ? "on" : "off"));
    useIp = on;
}

void FakeChatServices::setAutoDeleteConversationWhenLeaveGroup(bool enabled) {
    calls.push_back(std::string("setAutoDeleteConversationWhenLeaveGroup ") +
                    (enabled ? "on" : "off"));
    autoDeleteConversation = enabled;
}

// There is no callback, so the outcome reaches the screen only as pushOptionsDidChange. That goes
// through raise(), which holdAnswers doesn't delay, and failNext() has no effect here.
void FakeChatServices::updatePushOptions(const QKPushNotificationOptions& changes) {
    calls.push_back("updatePushOptions " + changes.updateBody().dump());
    if (!ready) {
        raise([](ChatEvents& listener) {
            listener.pushOptionsDidChange({}, QKError::errorWithCode(QKErrorNotLogin));
        });
        // Leaves before the merge, so `push` keeps its old values.
        return;
    }
    // The service keeps what was sent and answers with the whole record.
    if (changes.nickname) push.nickname = changes.nickname;
    // Fields not set in `changes` keep their value: sending only a display style leaves the
    // nickname and the quiet hours alone.
    if (changes.displayStyle) push.displayStyle = changes.displayStyle;
    if (changes.noDisturbStatus) push.noDisturbStatus = changes.noDisturbStatus;
    if (changes.noDisturbingStartH) push.noDisturbingStartH = changes.noDisturbingStartH;
    if (changes.noDisturbingEndH) push.noDisturbingEndH = changes.noDisturbingEndH;
    // Each event carries its own copy, so two updates in a row raise two events, the first without
    // the second's changes.
    raise([options = push](ChatEvents& listener) { listener.pushOptionsDidChange(options, nullptr); });
}

void FakeChatServices::setApnsNickname(const std::string& nickname, Answer<bool> answer) {
    calls.push_back("setApnsNickname " + nickname);
    QKErrorPtr error = failureOf("setApnsNickname");
    // Kept in both places, so pushOptions() shows the new nickname too. No event is raised.
    if (!error) push.nickname = apnsNickname = nickname;
    this->answer("setApnsNickname", std::move(answer), true, std::move(error));
}

// ---- Buddies ----

void FakeChatServices::fetchBuddyList(Answer<Buddies> answer) {
    calls.push_back("fetchBuddyList");
    // Answers `buddies` even when `roster` is filled, unlike rosterList().
    this->answer("fetchBuddyList", std::move(answer), buddies);
}

void FakeChatServices::addBuddy(const std::string& name, const std::string& message,
                                Answer<bool> answer) {
    // Only the request is recorded; `buddies` doesn't change until a test or another call changes
    // it.
    calls.push_back("addBuddy " + name + " " + message);
    this->answer("addBuddy", std::move(answer), true);
}

void FakeChatServices::deleteBuddy(const std::string& name, Answer<bool> answer) {
    calls.push_back("deleteBuddy " + name);
    QKErrorPtr error = failureOf("deleteBuddy");
    // Compares with QKBuddy's == against a buddy made from the name alone. A name not in the list
    // removes nothing, and the answer is still a success.
    if (!error) std::erase(buddies, QKBuddy::buddyWithUsername(name));
    this->answer("deleteBuddy", std::move(answer), true, std::move(error));
}

void FakeChatServices::blockBuddy(const std::string& name, Answer<bool> answer) {
    calls.push_back("blockBuddy " + name);
    QKErrorPtr error = failureOf("blockBuddy");
    this->answer("blockBuddy", std::move(answer), true, error);
    // answer() works out the not-ready error for itself and doesn't hand it back, so `ready` is
    // tested again here to keep `blocked` unchanged.
    if (error || !ready) return;
    blocked.push_back(name);
    raise([list = blocked](ChatEvents& listener) { listener.blockedListDidChange(list); });
}

void FakeChatServices::unblockBuddy(const std::string& name, Answer<bool> answer) {
    calls.push_back("unblockBuddy " + name);
    QKErrorPtr error = failureOf("unblockBuddy");
    // Removes every equal entry, so a name blocked twice is gone after one call. Unlike
    // blockBuddy(), this raises no event.
    if (!error) std::erase(blocked, name);
    this->answer("unblockBuddy", std::move(answer), true, std::move(error));
}

}  // namespace chatscreens
