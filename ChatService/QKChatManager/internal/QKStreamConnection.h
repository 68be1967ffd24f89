#pragma once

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
};
