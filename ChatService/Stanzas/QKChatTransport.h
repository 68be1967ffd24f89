#pragma once

#include <string>
#include <vector>

struct XMPPChatdata;
struct XMPPReceiptResp;

// What the send and receive pipelines need of the chat stream: the XMPP manager's chat part
// implements it, tests put a fake in its place. Thread-safe.
class QKChatTransport {
public:
    virtual ~QKChatTransport() = default;
    virtual bool isConnected() const = 0;
    // Sends one chat stanza. False when nothing went out: an empty payload, or the stream is
    // down, in which case the record waits in the pending chats and goes out after the next
    // reconnect.
    virtual bool sendMessage(const XMPPChatdata& record) = 0;
    // Drops the record of this chat id from the pending chats, so a message the send pipeline
    // declared failed is not sent later behind the user's back.
    virtual void removePendingChat(const std::string& /*chatId*/) {}
    // Read and delivered acknowledgements; dropped when the stream is down.
    virtual void sendAck(const XMPPReceiptResp& receipt) = 0;
    virtual void sendDelivered(const XMPPReceiptResp& receipt) = 0;
    // Delivered acknowledgements of a received batch, in order and in one write.
    virtual void sendDelivered(const std::vector<XMPPReceiptResp>& receipts) = 0;
};
