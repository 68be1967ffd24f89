#pragma once

// Robots: the service's robot accounts, listed over REST and kept in the account database
// (table Robot) and in memory.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKGuarded.h"
#include "ChatService/Base/QKRobot.h"

class QKChatManager;

// Thread-safe. The fetch waits for the REST answer (up to 40 s) on the caller's thread.
class QKChatManagerRobot : public std::enable_shared_from_this<QKChatManagerRobot> {
public:
    using Robots = std::vector<QKRobot>;
    using RobotsCompletion = std::function<void(const Robots&, const QKErrorPtr&)>;
    static constexpr double kFetchTimeoutSeconds = 40;

    // The robots of the shared chat manager; emptied at its log-off.
    static std::shared_ptr<QKChatManagerRobot> sharedInstance();
    static std::shared_ptr<QKChatManagerRobot> install(std::shared_ptr<QKChatManager> chatManager);

    // The activated robots of the server's list, in its order; none with the error (1002, 1003,
    // or the REST error). The database follows the list (new rows inserted, known ones
    // replaced, missing ones deleted), and so does the in-memory list.
    std::optional<Robots> fetchRobotsFromServerWithError(QKErrorPtr* error);
    // The same on the global queue; the completion (may be null) runs on the main queue.
    void asyncFetchRobotsFromServerWithCompletion(RobotsCompletion completion);
    // The in-memory list, read from the database while it is empty.
    Robots robotList();

    // The robots of the server's answer {"entities": [record...]}, in its order; none when the
    // answer is not an object.
    static std::optional<Robots> robotsOfAnswer(const platform::Json& answer);

private:
    explicit QKChatManagerRobot(std::shared_ptr<QKChatManager> chatManager);
    void installLoginHooks();

    const std::shared_ptr<QKChatManager> chatManager_;
    std::mutex fetchLock_;  // one fetch compares and writes the rows at a time
    QKGuarded<Robots> robotList_;
};
