#pragma once

// The XMPP manager's messaging part: sends chat stanzas (holding them while the stream is down
// and sending them after the next reconnect), sends read and delivered acknowledgements, and
// turns every incoming message stanza into the XMPPDelegateChat events of the manager's
// listeners.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChatService/Messages/XMPPChatdata.h"
#include "ChatService/Stanzas/QKChatTransport.h"
#include "ChatService/Stanzas/QKMessageStanzas.h"

class XMPPManager;

// Thread-safe. Incoming stanzas and reconnects are handled on the manager's queue "xmpp_queue";
// the pending chats have their own lock, held for a whole flush.
class XMPPManagerChat : public QKChatTransport {
public:
    // A messaging part hooked onto `xmpp`: it takes the manager's message stanzas and its
    // reconnect step. Installing another part on the same manager unhooks this one.
    static std::shared_ptr<XMPPManagerChat> install(std::shared_ptr<XMPPManager> xmpp);
    // The part of XMPPManager::sharedInstance(), installed on first use.
    static std::shared_ptr<XMPPManagerChat> sharedInstance();

    const std::shared_ptr<XMPPManager>& xmppManager() const { return xmpp_; }

    // QKChatTransport.
    bool isConnected() const override;
    // Connected: sends the record's chat stanza, true when it went out. Not connected: the record
    // joins the pending chats and the answer is false.
    bool sendMessage(const XMPPChatdata& record) override;
    void sendAck(const XMPPReceiptResp& receipt) override;
    void sendDelivered(const XMPPReceiptResp& receipt) override;
    void sendDelivered(const std::vector<XMPPReceiptResp>& receipts) override;

    // Builds and sends one chat stanza; false (nothing sent, nothing queued) when the payload is
    // empty or the stream is not connected.
    bool _sendRawMessage(const std::string& payload, const std::string& to, bool isGroupChat,
                         const std::string& messageId, bool needEncrypt,
                         bool isAnonymousChat = false);

    // The records waiting for a connection, oldest first.
    std::vector<XMPPChatdata> pendingChats() const;
    // Takes the record of `chatId` out of the pending chats (a message the send pipeline gave up
    // on must not go out later).
    void removePendingChat(const std::string& chatId) override;

    // One incoming message stanza (on "xmpp_queue"): the delivery-receipt answer first, then the
    // recognition and the event.
    void didReceiveMessage(const XMPPElement::Ptr& stanza);
    // Stanzas that came one after another: their delivery-receipt answers first, in one write,
    // then each recognised in order; consecutive chat records reach the listeners as one event.
    void didReceiveMessages(const std::vector<XMPPElement::Ptr>& stanzas);
    // After a reconnect authenticated (on "xmpp_queue"): sends the pending chats in order; those
    // that do not go out stay, once.
    void _handleReconnect();

private:
    explicit XMPPManagerChat(std::shared_ptr<XMPPManager> xmpp);
    bool sendChat(const XMPPChatdata& record);
    // Whether a stanza comes from the account's server (or its own address), not from a peer.
    bool fromOwnServer(const XMPPElement& stanza) const;

    const std::shared_ptr<XMPPManager> xmpp_;
    // Its duplicate window is the manager's (emptied at log-off); its last stamp lives as long
    // as this part. Used on "xmpp_queue" only.
    XMPPIncomingMessageFilter filter_;

    mutable std::mutex pendingLock_;
    std::vector<XMPPChatdata> pendingChats_;  // guarded by pendingLock_
};
