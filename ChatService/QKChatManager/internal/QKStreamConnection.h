#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ChatService/Base/QKError.h"

// What the chat manager asks of its chat-stream connection (the XMPP connection manager plugs
// in here). Without one, the library behaves as if the stream were down.
class QKStreamConnection {
public:
    virtual ~QKStreamConnection() = default;
    virtual bool isConnected() const = 0;
    // Closes the stream (the background task expired).
    virtual void disconnect() = 0;
    // Connects and authenticates again with the stored login.
    virtual void reconnect() = 0;
    // Forgets what is waiting to be sent (the application terminates).
    virtual void clearSendState() = 0;

    // Connects, authenticates as `username` (bare name) with the password and binds; blocking,
    // bounded by the connection's own time-outs. Null on success, else 1003 (unreachable),
    // 1004 (time-out), 1005 (refused credentials) or the server's code.
    virtual QKErrorPtr login(const std::string& /*username*/, const std::string& /*password*/) {
        return QKError::errorWithCode(QKErrorServerNotReachable);
    }
    // Closes the session; `done` runs once the server has answered (or the stream is gone).
    virtual void logoff(std::function<void(const QKErrorPtr&)> done) { done(nullptr); }
};
