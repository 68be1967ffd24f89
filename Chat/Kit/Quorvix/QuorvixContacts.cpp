// The contacts, robot and chat settings screens' part: the end of the session (login,
// registration, log-off, settings and push options) and the buddies. The library's blocking
// forms run on a worker and answer on the main queue.
#include <functional>

#include "Chat/Kit/Quorvix/QuorvixServices.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"

namespace quorvixservices {
namespace {

// Runs a blocking library call on the global queue, then answers on the main queue.
template <class Result>
void offMain(std::function<Result(QKErrorPtr*)> call, ChatServices::Answer<Result> answer) {
    // The job is mutable so that the captured answer can be moved out of it; it runs once.
    platform::DispatchQueue::global()->async(
        [call = std::move(call), answer = std::move(answer)]() mutable {
            QKErrorPtr error;
            // The call gets the address of the error and may leave it alone, in which case the
            // answer carries a null error beside the result.
            Result result = call(&error);
            answerLater(std::move(answer), std::move(result), std::move(error));
        });
}

std::string usernameOf(const platform::Json& loginInfo) {
    // Shared by the login answer and the login event, so both report an empty name when the info
    // has no string under "username".
    return loginInfo.is_object() && loginInfo.contains("username") &&
                   loginInfo["username"].is_string()
               ? loginInfo["username"].get<std::string>()
               : std::string();
}

}  // namespace

// ---- Session ----

std::string QuorvixChatServices::sdkVersion() const {
    // Asked of the facade itself, so no chat manager is needed for it.
    return Quorvix::sharedInstance()->sdkVersion();
}

void QuorvixChatServices::login(const std::string& username, const std::string& password,
                                Answer<std::string> answer) {
    auto chat = manager();
    if (!chat) return notReady(std::move(answer));
    chat->asyncLoginWithUsername(
        username, password,
        [answer = std::move(answer)](const platform::Json& info, const QKErrorPtr& error) {
            // A failed login also comes through here, possibly with an empty name; the error is
            // what tells the two apart.
            answer(usernameOf(info), error);
        },
        nullptr);
}

void QuorvixChatServices::loadAccountData() {
    auto chat = manager();
    if (!chat) return;
    // The steps run one after another in a single job: the load starts once the import has
    // returned, and the group fetch after the load. No answer is given, so the caller does not
    // learn when they are done.
    platform::DispatchQueue::global()->async([chat] {
        chat->importDataToNewDatabase();
        chat->loadDataFromDatabase();
        // The groups part is looked up only now, after the load, and the fetch is skipped when
        // there is none.
        if (auto groups = chat->groups()) groups->asyncFetchMyGroupsList();
    });
}

void QuorvixChatServices::registerAccount(const std::string& username, const std::string& password,
                                          Answer<std::string> answer) {
    auto chat = manager();
    if (!chat) return notReady(std::move(answer));
    // The second string of the completion is left unnamed and dropped, so the answer carries only
    // the account name and the error.
    chat->asyncRegisterNewAccount(
        username, password,
        [answer = std::move(answer)](const std::string& name, const std::string&,
                                     const QKErrorPtr& error) { answer(name, error); },
        nullptr);
}

void QuorvixChatServices::logoff(Answer<bool> answer) {
    auto chat = manager();
    if (!chat) return notReady(std::move(answer));
    // The `true` asks for the device token to be unbound along with the log-off.
    chat->asyncLogoffWithUnbindDeviceToken(
        true,
        [answer = std::move(answer)](const platform::Json&, const QKErrorPtr& error) {
            // The bool is derived from the error, so the two cannot disagree.
            answer(!error, error);
        },
        nullptr);
}

bool QuorvixChatServices::isAutoLoginEnabled() const {
    auto chat = manager();
    // Without a manager the setting reads as off, the same as when it is switched off.
    return chat && chat->isAutoLoginEnabled();
}

void QuorvixChatServices::setAutoLoginEnabled(bool enabled) {
    // Without a manager the change is dropped, and nothing tells the caller; isReady() can be
    // asked first.
    if (auto chat = manager()) chat->setIsAutoLoginEnabled(enabled);
}

bool QuorvixChatServices::isUseIp() const {
    auto chat = manager();
    return chat && chat->isUseIp();
}

void QuorvixChatServices::setUseIp(bool useIp) {
    if (auto chat = manager()) chat->setIsUseIp(useIp);
}

bool QuorvixChatServices::isAutoDeleteConversationWhenLeaveGroup() const {
    auto chat = manager();
    // As with the other switches, false can also mean that there is no manager yet.
    return chat && chat->isAutoDeleteConversationWhenLeaveGroup();
}

void QuorvixChatServices::setAutoDeleteConversationWhenLeaveGroup(bool enabled) {
    if (auto chat = manager()) chat->setIsAutoDeleteConversationWhenLeaveGroup(enabled);
}

QKPushNotificationOptions QuorvixChatServices::pushOptions() const {
    auto chat = manager();
    auto options = chat ? chat->pushNotificationOptions() : nullptr;
    // Returned as a copy, so editing the result changes nothing in the library until it is passed
    // to updatePushOptions(). A missing manager or missing options give the default values.
    return options ? *options : QKPushNotificationOptions{};
}

void QuorvixChatServices::updatePushOptions(const QKPushNotificationOptions& changes) {
    // Takes no answer, so a caller is not told here whether the update worked.
    if (auto chat = manager()) chat->asyncUpdatePushOptions(changes);
}

void QuorvixChatServices::setApnsNickname(const std::string& nickname, Answer<bool> answer) {
    auto chat = manager();
    if (!chat) return notReady(std::move(answer));
    offMain<bool>(
        [chat, nickname](QKErrorPtr*) {
            // The error slot is left unnamed because nothing is written to it: the answer is true
            // with a null error as soon as the call returns.
            chat->setApnsNickname(nickname);
            return true;
        },
        std::move(answer));
}

void QuorvixChatServices::didLoginWithInfo(const platform::Json& loginInfo,
                                           const QKErrorPtr& error) {
    const auto name = usernameOf(loginInfo);
    // Sent for failures too, so a listener has to look at the error before it treats the user as
    // logged in.
    each([&](ChatEvents& listener) { listener.didLogin(name, error); });
}

void QuorvixChatServices::didLogoffWithError(const QKErrorPtr& error) {
    each([&](ChatEvents& listener) { listener.didLogoff(error); });
}

void QuorvixChatServices::didRegisterNewAccount(const std::string& username, const std::string&,
                                                const QKErrorPtr& error) {
    each([&](ChatEvents& listener) { listener.didRegisterAccount(username, error); });
}

void QuorvixChatServices::didConnectionStateChanged(QKConnectionState state) {
    each([&](ChatEvents& listener) {
        // The library's states are folded into a bool: anything other than QKConnectionConnected
        // reaches the listeners as not connected.
        listener.connectionStateDidChange(state == QKConnectionConnected);
    });
}

void QuorvixChatServices::willAutoReconnect() {
    each([](ChatEvents& listener) { listener.willAutoReconnect(); });
}

void QuorvixChatServices::didAutoReconnectFinishedWithError(const QKErrorPtr& error) {
    each([&](ChatEvents& listener) { listener.didAutoReconnect(error); });
}

void QuorvixChatServices::didUpdatePushOptions(const QKPushNotificationOptionsPtr& options,
                                               const QKErrorPtr& error) {
    // The options may be null, and default ones stand in then. A listener should look at the error
    // before it takes them as the user's settings.
    const auto copy = options ? *options : QKPushNotificationOptions{};
    each([&](ChatEvents& listener) { listener.pushOptionsDidChange(copy, error); });
}

void QuorvixChatServices::didIgnoreGroupPushNotification(
    const std::vector<std::string>& ignoredGroupList, const QKErrorPtr& error) {
    each([&](ChatEvents& listener) {
        listener.ignoredGroupPushesDidChange(ignoredGroupList, error);
    });
}

// ---- Buddies ----

ChatServices::Buddies QuorvixChatServices::buddyList() const {
    auto buddies = part(&QKChatManager::buddies);
    // Answers at once on the calling thread; a missing part reads as an empty list, the same as
    // having no buddies.
    return buddies ? buddies->buddyList() : Buddies{};
}

ChatServices::Buddies QuorvixChatServices::rosterList() const {
    auto buddies = part(&QKChatManager::buddies);
    // Goes through loadBuddyList() where buddyList() above reads the library's buddyList(); this
    // too runs on the calling thread.
    return buddies ? buddies->loadBuddyList() : Buddies{};
}

void QuorvixChatServices::fetchBuddyList(Answer<Buddies> answer) {
    auto buddies = part(&QKChatManager::buddies);
    if (!buddies) return notReady(std::move(answer));
    // The answer is handed over as the library's completion without a wrapper, so its parameters
    // have to fit what the library passes.
    buddies->asyncFetchBuddyListWithCompletion(std::move(answer), nullptr);
}

void QuorvixChatServices::addBuddy(const std::string& username, const std::string& message,
                                   Answer<bool> answer) {
    auto buddies = part(&QKChatManager::buddies);
    if (!buddies) return notReady(std::move(answer));
    offMain<bool>(
        [buddies, username, message](QKErrorPtr* error) {
            // Both the bool and the error come from the library here, while blockBuddy() works the
            // bool out from the error.
            return buddies->addBuddy(username, message, error);
        },
        std::move(answer));
}

void QuorvixChatServices::deleteBuddy(const std::string& username, Answer<bool> answer) {
    auto buddies = part(&QKChatManager::buddies);
    auto chat = part(&QKChatManager::chat);
    // Both parts are checked before anything starts, so a buddy is not removed when there is no
    // chat part to remove the conversation with.
    if (!buddies || !chat) return notReady(std::move(answer));
    offMain<bool>(
        [buddies, chat, username](QKErrorPtr* error) {
            // The order matters: when the removal fails, the conversation is kept and the error
            // filled by the library goes out with false.
            if (!buddies->removeBuddy(username, true, error)) return false;
            // The result of this step is not looked at, so a true answer speaks for the buddy's
            // removal and not for the conversation's.
            chat->removeConversationByChatter(username, true, true);
            return true;
        },
        std::move(answer));
}

void QuorvixChatServices::blockBuddy(const std::string& username, Answer<bool> answer) {
    auto buddies = part(&QKChatManager::buddies);
    if (!buddies) return notReady(std::move(answer));
    buddies->asyncBlockBuddy(
        username, QKBuddyBlockRelationshipBoth,
        [answer = std::move(answer)](const std::string&, const QKErrorPtr& error) {
            // The name the library passes back is dropped; the caller already knows whom it asked
            // to block.
            answer(!error, error);
        },
        nullptr);
}

void QuorvixChatServices::unblockBuddy(const std::string& username, Answer<bool> answer) {
    auto buddies = part(&QKChatManager::buddies);
    if (!buddies) return notReady(std::move(answer));
    buddies->asyncUnblockBuddy(
        username,
        [answer = std::move(answer)](const std::string&, const QKErrorPtr& error) {
            answer(!error, error);
        },
        nullptr);
}

void QuorvixChatServices::didReceiveBuddyRequest(const std::string& username,
                                                 const std::optional<std::string>& message) {
    // Listeners get a plain string, so a request without a message looks the same as one with an
    // empty message.
    const auto text = message.value_or("");
    each([&](ChatEvents& listener) { listener.didReceiveBuddyRequest(username, text); });
}

void QuorvixChatServices::didAcceptedByBuddy(const std::string& username) {
    // didAcceptBuddySucceed() below sends the same event, so a listener cannot tell from it which
    // side did the accepting.
    each([&](ChatEvents& listener) { listener.buddyDidAccept(username); });
}

void QuorvixChatServices::didRejectedByBuddy(const std::string& username) {
    each([&](ChatEvents& listener) { listener.buddyDidReject(username); });
}

void QuorvixChatServices::didAcceptBuddySucceed(const std::string& username) {
    each([&](ChatEvents& listener) { listener.buddyDidAccept(username); });
}

void QuorvixChatServices::didRemovedByBuddy(const std::string& username) {
    each([&](ChatEvents& listener) { listener.buddyDidRemove(username); });
}

void QuorvixChatServices::didUpdateBuddyList(const Buddies& buddyList, const Buddies&, bool) {
    // Only the first list is passed on, as the whole new list; the second list and the flag are
    // dropped, so listeners replace their rows rather than apply a change.
    each([&](ChatEvents& listener) { listener.buddyListDidChange(buddyList); });
}

void QuorvixChatServices::didFetchedBuddyList(const Buddies& buddyList, const QKErrorPtr& error) {
    // A failed fetch is not announced, which keeps a listener from replacing its buddies with the
    // list of a failed answer. A successful one goes out as the same event as an update.
    if (error) return;
    each([&](ChatEvents& listener) { listener.buddyListDidChange(buddyList); });
}

}  // namespace quorvixservices
