// Push-notification category: push options, the push nickname, ignored groups, device binding.
#include "ChatService/QKChatManager/QKChatManager.h"

#include "ChatService/Base/QKAsync.h"
#include "ChatService/QKPushManager/QKPushManager.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/QKSDKSettingsFile.h"

namespace {
// Key of the nickname in the local settings; renaming it would lose the values already stored.
constexpr const char* kApnsNickname = "ApnsNickname";
}

QKPushNotificationOptionsPtr QKChatManager::pushNotificationOptions() const {
    return QKPushManager::sharedInstance().pushNotificationOptions();
}

QKPushNotificationOptionsPtr QKChatManager::updatePushOptions(const QKPushNotificationOptions& options,
                                                              QKErrorPtr* error) {
    return QKPushManager::sharedInstance().updatePushOptions(options, error);
}

// The blocking call runs in the background and its outcome goes to the delegates, failures
// included, so a listener has to look at the error first. The options are copied into the block
// because the caller's reference may be gone when it runs.
void QKChatManager::asyncUpdatePushOptions(const QKPushNotificationOptions& options) {
    QKRunInBackground([this, options] {
        QKErrorPtr error;
        auto updated = updatePushOptions(options, &error);
        delegates_.invoke(&QKChatManagerPushNotificationDelegate::didUpdatePushOptions, updated, error);
    });
}

// Same work as the listener form, but the outcome goes to the completion alone. The queue is
// settled by QKCompletionQueue before the background work begins.
void QKChatManager::asyncUpdatePushOptions(const QKPushNotificationOptions& options, PushOptionsCompletion completion,
                                           QueuePtr queue) {
    QKRunInBackground([this, options, completion = std::move(completion), queue = QKCompletionQueue(queue)] {
        QKErrorPtr error;
        auto updated = updatePushOptions(options, &error);
        // An empty completion skips only the report; the update has been made. The results are
        // captured by copy, since these locals end before the queue runs the block.
        if (completion) queue->async([=] { completion(updated, error); });
    });
}

// Reads the local settings without asking the service; a nickname never stored gives an empty
// string.
std::string QKChatManager::apnsNickname() const {
    return QKConfigManager::shareManager().settings()->stringValue(kApnsNickname).value_or("");
}

// While logged in, the service comes first and the local copy follows only if it accepted, so the
// two do not drift apart. While logged out, only the local copy changes. A failed update leaves
// the old nickname in place, which the caller can see by reading it back.
void QKChatManager::setApnsNickname(const std::string& nickname) {
    auto settings = QKConfigManager::shareManager().settings();
    if (isLoggedIn()) {
        // An unchanged name costs no request: with "Ann" stored, setting "Ann" again ends here.
        if (nickname == apnsNickname()) return;
        QKPushNotificationOptions options;
        options.nickname = nickname;
        QKErrorPtr error;
        if (!updatePushOptions(options, &error)) return;
    }
    settings->setValue(kApnsNickname, nickname);
}

std::vector<std::string> QKChatManager::ignoreGroupPushNotification(const std::string& groupId, bool isIgnore,
                                                                    QKErrorPtr* error) {
    return QKPushManager::sharedInstance().ignoreGroupPushNotification(groupId, isIgnore, error);
}

// Group id and flag are copied for the background block, and the resulting list goes to the
// delegates together with the error.
void QKChatManager::asyncIgnoreGroupPushNotification(const std::string& groupId, bool isIgnore) {
    QKRunInBackground([this, groupId, isIgnore] {
        QKErrorPtr error;
        auto ids = ignoreGroupPushNotification(groupId, isIgnore, &error);
        delegates_.invoke(&QKChatManagerPushNotificationDelegate::didIgnoreGroupPushNotification, ids, error);
    });
}

void QKChatManager::asyncIgnoreGroupPushNotification(const std::string& groupId, bool isIgnore,
                                                     IgnoredGroupsCompletion completion, QueuePtr queue) {
    QKRunInBackground([this, groupId, isIgnore, completion = std::move(completion), queue = QKCompletionQueue(queue)] {
        QKErrorPtr error;
        auto ids = ignoreGroupPushNotification(groupId, isIgnore, &error);
        // As with the push options, the list and the error are copied for the later call.
        if (completion) queue->async([=] { completion(ids, error); });
    });
}

std::vector<std::string> QKChatManager::ignoredGroupIds() const { return QKPushManager::sharedInstance().ignoredGroupIds(); }

// The result of the call itself is not used; listeners tell success from failure by the error,
// null meaning bound.
void QKChatManager::asyncBindDeviceToken() {
    QKRunInBackground([this] {
        QKErrorPtr error;
        QKPushManager::sharedInstance().bindDeviceToken(&error);
        delegates_.invoke(&QKChatManagerPushNotificationDelegate::didBindDeviceWithError, error);
    });
}
