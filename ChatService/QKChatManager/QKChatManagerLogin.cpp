// Login category: the login information the screens may see, and account registration.
#include "ChatService/QKChatManager/QKChatManager.h"

#include <algorithm>

#include "ChatService/Base/QKAsync.h"
#include "ChatService/QKDeviceManager.h"
#include "Platform/Core/Text.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"
#include "Utility/utils/QKLog.h"

namespace pj = platform::json;

// Returns a null JSON value unless username, password and token are all present, so a login that
// has no token yet yields no login information. When all three are there, only the username is
// passed on; the password and token are held back.
platform::Json QKChatManager::loginInfo() const {
    auto info = QKConfigManager::shareManager().loginInfo();
    auto username = pj::string(info, "username").value_or("");
    auto password = pj::string(info, "password").value_or("");
    auto token = pj::string(info, "token").value_or("");
    if (username.empty() || password.empty() || token.empty()) return nullptr;
    return {{"username", username}};
}

bool QKChatManager::registerNewAccount(const std::string& username, const std::string& password, QKErrorPtr* error) {
    if (username.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorInvalidUsernameNULL));
        return false;
    }
    if (password.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorInvalidPasswordNULL));
        return false;
    }
    auto name = platform::lowercased(username);
    // Runs on the lowercased name, so "Bob.Smith" passes as "bob.smith" while "bob smith" fails on
    // the space. Bytes outside ASCII match none of the ranges and are refused too. An empty name
    // would pass all_of, hence the separate check above.
    bool valid = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    });
    if (!valid) {
        QKSetError(error, QKError::errorWithCode(QKErrorInvalidUsernameChar));
        return false;
    }
    if (!QKDeviceManager::sharedInstance().isNetworkReachable()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNetworkNotConnected));
        return false;
    }
    QKErrorPtr failure;
    auto answer = XDHttpManager::shareManager().httpWithApiAfterAppkey(
        "users", XDHttpMethodPOST, {}, platform::Json{{"username", name}, {"password", password}}, -1, 1, &failure);
    if (!answer) {
        // A refused connection is reported as an unreachable server, the same mapping that
        // fetchLoginToken uses, so callers meet one code for both.
        if (failure->errorCode() == QKErrorServerConnectionRefused) failure = QKError::errorWithCode(QKErrorServerNotReachable);
        QKLOG_INFO("QKChatManager", "registerNewAccount", "error:" + std::to_string(failure->errorCode()));
        QKSetError(error, failure);
        return false;
    }
    QKSetError(error, nullptr);
    return true;
}

void QKChatManager::asyncRegisterNewAccount(const std::string& username, const std::string& password) {
    QKRunInBackground([this, username, password] {
        QKErrorPtr error;
        registerNewAccount(username, password, &error);
        delegates_.invoke(&QKChatManagerLoginDelegate::didRegisterNewAccount, username, password, error);
    });
}

void QKChatManager::asyncRegisterNewAccount(const std::string& username, const std::string& password,
                                            RegisterCompletion completion, QueuePtr queue) {
    // The queue is settled before the background work starts. The completion receives the username
    // as the caller gave it, not the lowercased form sent to the server. The queued block copies
    // its values because the locals here may be gone when it runs.
    QKRunInBackground([this, username, password, completion = std::move(completion), queue = QKCompletionQueue(queue)] {
        QKErrorPtr error;
        registerNewAccount(username, password, &error);
        if (completion) queue->async([=] { completion(username, password, error); });
    });
}
