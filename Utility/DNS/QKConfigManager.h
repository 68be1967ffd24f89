#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ChatService/Base/QKError.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKSDKConfigModel.h"

class QKSDKSettingsFile;

// The configuration singleton: the registration's app key and options, the login account and
// its secrets, the REST token and the settings file. The password and the token stay inside
// the library: they are registered with the log as secrets and never persisted here.
// Thread-safe.
class QKConfigManager {
public:
    static QKConfigManager& shareManager();

    QKSDKConfigModel sdkConfig() const;
    void setSdkConfig(QKSDKConfigModel model);

    // "" when none is configured.
    std::string appkey() const;
    // The app key with "#" replaced by "/": the first part of REST paths.
    std::string urlAppkey() const;

    // The login chat user name, "" when nobody is logged in.
    std::string loginAccount() const;
    // "username", "password", "token" and, once the stream login started, "jid", "resource",
    // "LastLoginTime". Holds secrets: never log it, never hand it to screens.
    platform::Json loginInfo() const;
    void setLoginInfo(const std::string& username, const std::string& password);
    void setLoginInfoValue(const std::string& key, const platform::Json& value);
    void setAccessToken(const std::string& token);
    void clearLoginInfo();
    // "Bearer " and the REST access token, or "".
    std::string restToken() const;

    // The roster version stored for the login account ("" without one).
    std::string rosterVersion() const;
    void setRosterVersion(const std::optional<std::string>& version);

    // The settings file of the current app root.
    std::shared_ptr<QKSDKSettingsFile> settings() const;
    // The payload key (deployment setting "chat.payloadKey").
    std::string payloadKey() const;

    // Fetches a new REST token with the login account's password (standard password grant)
    // and keeps it. False with the error set when that fails.
    bool fetchTokenFromServerWithError(QKErrorPtr* error);

    // Forgets everything (tests).
    void resetForTesting();

private:
    QKConfigManager() = default;

    mutable std::mutex mutex_;
    QKSDKConfigModel config_;               // guarded by mutex_
    platform::Json loginInfo_ = platform::Json::object();
    mutable platform::PerRootInstance<QKSDKSettingsFile> settings_;  // the settings file of the current app root
};
