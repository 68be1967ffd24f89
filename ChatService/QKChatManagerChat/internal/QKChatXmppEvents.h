#pragma once

// The messaging part's inner adapter: the XMPP manager's chat events (on "chat_queue") reach the
// send pipeline in the library's terms, and the receive-side ones go on to the receive pipeline.
// Library-internal: the messaging part's public header names nothing of the XMPP layer.
//
// The adapter lives inside its part; listenerOf() hands it out sharing the part's lifetime, so an
// event under way keeps the part alive.
#include <memory>
#include <vector>

#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerReceive.h"
#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"

class QKChatManagerChat::XmppEvents : public XMPPDelegate {
public:
    explicit XmppEvents(QKChatManagerChat& part) : part_(part) {}
    static std::shared_ptr<XMPPDelegate> listenerOf(const std::shared_ptr<QKChatManagerChat>& part) {
        return {part, part->xmppEvents_.get()};
    }
    static XmppEvents& of(QKChatManagerChat& part) { return *part.xmppEvents_; }

    void didMessageSendSuccess(std::shared_ptr<XMPPManager>, const XMPPReceiptResp& response) override {
        part_.handleSendSuccess(response.chatId, response.mid);
    }
    // An error stanza about a sent message.
    void didMessageSendFailure(std::shared_ptr<XMPPManager>, const XMPPElement::Ptr& stanza) override;
    void xmppDidDisconnect() override { part_.handleDisconnect(); }
    // xmppDidReconnect is deliberately not handled: the chat manager's reconnect hook runs the
    // reconnect pass, after the stored acknowledgements went out.
    void didReceiveMessages(std::shared_ptr<XMPPManager>, const std::vector<XMPPChatdata>& records) override {
        part_.receive_->didReceiveMessages(records);
    }
    void didReceiveAllOfflineMessages(std::shared_ptr<XMPPManager>) override {
        part_.receive_->didReceiveAllOfflineMessages();
    }
    void didReceiveHasReadResponse(std::shared_ptr<XMPPManager>, const XMPPReceiptResp& response) override {
        part_.receive_->didReceiveHasReadResponse(response);
    }
    void didReceiveHasDeliveredResponse(std::shared_ptr<XMPPManager>, const XMPPReceiptResp& response) override {
        part_.receive_->didReceiveHasDeliveredResponse(response);
    }

private:
    QKChatManagerChat& part_;
};
