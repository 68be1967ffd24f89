#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKPushNotificationOptions.h"

// The push manager: the device's push token and its binding to the chat account, the
// account's push options and the groups whose notifications are switched off. Its blocking
// operations speak REST (ChatService/README.md) and must run off the main thread. Thread-safe.
class QKPushManager {
public:
    static QKPushManager& sharedInstance();

    // The live options: changes reach the server only through updatePushOptions.
    QKPushNotificationOptionsPtr pushNotificationOptions() const;
    // A copy of the ignored group ids.
    std::vector<std::string> ignoredGroupIds() const;
    void setIgnoredGroupIds(std::vector<std::string> groupIds);

    std::string deviceToken() const;
    void setDeviceToken(std::string token);

    // Bind or unbind the device token to the login account; nothing to do without a token.
    bool bindDeviceToken(QKErrorPtr* error);
    bool unbindDeviceToken(QKErrorPtr* error);

    // Sends the set fields; on success the server's record becomes the current options.
    QKPushNotificationOptionsPtr updatePushOptions(const QKPushNotificationOptions& options, QKErrorPtr* error);
    // Reads the account's record (at login): push options and ignored groups.
    bool fetchPushOptionsFromServer(QKErrorPtr* error);
    // Switches a group's notifications off (ignore) or on; returns the ignored ids.
    std::vector<std::string> ignoreGroupPushNotification(const std::string& groupId, bool ignore, QKErrorPtr* error);

    // Log-off: forgets the options and the ignored groups (the device token stays).
    void clear();

private:
    QKPushManager();
    std::vector<std::string> readIgnored(const platform::Json& record) const;

    mutable std::mutex mutex_;
    QKPushNotificationOptionsPtr options_;
    std::vector<std::string> ignoredGroupIds_;
    std::string deviceToken_;
};

using IPushManager = QKPushManager;
