/*
 * Links the connection manager to the chat listeners: outgoing records become stanzas, and
 * incoming batches are answered, classified and announced. Chats sent while disconnected wait in
 * pendingChats_ and go out on reconnect; pendingLock_ guards that list and orders new sends behind
 * the flush. Incoming batches and the reconnect hook must run on the manager's queue, since the
 * filter's result depends on the stanzas it saw before.
 */
#include "ChatService/Stanzas/XMPPManagerChat.h"

#include "ChatService/Base/QKQueueCheck.h"

#include <algorithm>
#include <cassert>

#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"

// The caller must keep the returned pointer: the hooks do not keep the part alive, and once it is
// gone they do nothing.
std::shared_ptr<XMPPManagerChat> XMPPManagerChat::install(std::shared_ptr<XMPPManager> xmpp) {
    if (!xmpp) return nullptr;
    std::shared_ptr<XMPPManagerChat> chat(new XMPPManagerChat(xmpp));
    // The manager holds the hooks, the part holds the manager: the hooks hold the part weakly.
    std::weak_ptr<XMPPManagerChat> weak = chat;
    xmpp->setMessageBatchHandler([weak](const std::vector<XMPPElement::Ptr>& stanzas) {
        if (auto self = weak.lock()) self->didReceiveMessages(stanzas);
    });
    xmpp->setReconnectHandler([weak] {
        if (auto self = weak.lock()) self->_handleReconnect();
    });
    return chat;
}

std::shared_ptr<XMPPManagerChat> XMPPManagerChat::sharedInstance() {
    static const std::shared_ptr<XMPPManagerChat> instance = install(XMPPManager::sharedInstance());
    return instance;
}

// xmpp_ must be declared before filter_ in the class, because the filter's callback takes its
// pointer from it. The callback holds a plain pointer, which stays valid because xmpp_ owns a
// share of the manager.
XMPPManagerChat::XMPPManagerChat(std::shared_ptr<XMPPManager> xmpp)
    : xmpp_(std::move(xmpp)), filter_([manager = xmpp_.get()](const std::string& id) {
          return manager->rememberMessageId(id);
      }) {}

// A sender that cannot be parsed is refused, and so is any named sender while the own address is
// unknown. Resources are ignored: with the own address a@c/desk, a stanza from a@c/phone counts as
// the account's own.
bool XMPPManagerChat::fromOwnServer(const XMPPElement& stanza) const {
    // No sender, the account's own server, or the account's own address.
    const std::string from = stanza.attributeOr("from");
    if (from.empty()) return true;
    auto sender = XMPPJID::parse(from);
    if (!sender) return false;
    const XMPPJID own = xmpp_->myJID();
    if (own.empty()) return false;
    if (sender->user().empty()) return sender->domain() == own.domain();
    return sender->bare() == own.bare();
}

bool XMPPManagerChat::isConnected() const {
    return xmpp_->isConnected();
}

bool XMPPManagerChat::sendChat(const XMPPChatdata& record) {
    return _sendRawMessage(record.rawMessage, record.toJid, record.isGroup, record.chatId,
                           record.isEncrypted, record.isAnonymous);
}

// True means the stanza was handed to the connection. False does not always mean that the record
// is waiting: an empty payload sent while connected is refused and not kept.
bool XMPPManagerChat::sendMessage(const XMPPChatdata& record) {
    // Under the pending lock, so a send that races a reconnect's flush goes out behind it.
    std::lock_guard lock(pendingLock_);
    if (!isConnected()) {
        pendingChats_.push_back(record);
        return false;
    }
    return sendChat(record);
}

bool XMPPManagerChat::_sendRawMessage(const std::string& payload, const std::string& to,
                                      bool isGroupChat, const std::string& messageId,
                                      bool needEncrypt, bool isAnonymousChat) {
    // The connection is checked again here, because it may have dropped since the caller looked.
    if (payload.empty() || !isConnected()) return false;
    XMPPChatdata chat;
    chat.rawMessage = payload;
    chat.toJid = to;
    chat.isGroup = isGroupChat;
    chat.chatId = messageId;
    chat.isEncrypted = needEncrypt;
    chat.isAnonymous = isAnonymousChat;
    auto stanza = XMPPMessageStanzas::chatStanza(chat);
    if (!stanza) return false;
    xmpp_->sendElement(std::move(stanza));
    return true;
}

// Without a connection the acknowledgement is dropped; unlike chats, nothing is kept here for a
// later connection. The same holds for both forms of sendDelivered.
void XMPPManagerChat::sendAck(const XMPPReceiptResp& receipt) {
    if (isConnected())
        xmpp_->sendElement(XMPPMessageStanzas::ackStanza(receipt, XMPPAckKind::Read));
}

void XMPPManagerChat::sendDelivered(const XMPPReceiptResp& receipt) {
    if (isConnected())
        xmpp_->sendElement(XMPPMessageStanzas::ackStanza(receipt, XMPPAckKind::Delivered));
}

// Builds all stanzas first and hands them over in one call, in the order of the receipts.
void XMPPManagerChat::sendDelivered(const std::vector<XMPPReceiptResp>& receipts) {
    if (receipts.empty() || !isConnected()) return;
    std::vector<XMPPElement::Ptr> stanzas;
    stanzas.reserve(receipts.size());
    for (const auto& receipt : receipts) stanzas.push_back(XMPPMessageStanzas::ackStanza(receipt, XMPPAckKind::Delivered));
    xmpp_->sendElements(std::move(stanzas));
}

// Returns a copy made under the lock, so the caller can walk through it while other threads send
// or remove.
std::vector<XMPPChatdata> XMPPManagerChat::pendingChats() const {
    std::lock_guard lock(pendingLock_);
    return pendingChats_;
}

// Removes every waiting record with this id; an unknown id changes nothing.
void XMPPManagerChat::removePendingChat(const std::string& chatId) {
    std::lock_guard lock(pendingLock_);
    std::erase_if(pendingChats_, [&](const XMPPChatdata& chat) { return chat.chatId == chatId; });
}

// Sends the waiting chats and drops those that went out. It holds pendingLock_ throughout and
// therefore uses sendChat, which does not take the lock, where sendMessage would.
void XMPPManagerChat::_handleReconnect() {
    QK_ASSERT_ON_QUEUE(xmpp_->queue());
    assert(xmpp_->queue()->isCurrent());
    if (!isConnected()) return;
    std::lock_guard lock(pendingLock_);
    // What does not go out (an empty payload, or the stream dropped again) stays where it was.
    std::erase_if(pendingChats_, [&](const XMPPChatdata& chat) { return sendChat(chat); });
}

void XMPPManagerChat::didReceiveMessage(const XMPPElement::Ptr& stanza) { didReceiveMessages({stanza}); }

// Works in two passes: first the receipt answers for the whole batch, then classification and
// announcement. Neighbouring chats are grouped, but another event closes the group: chat 1, chat
// 2, read acknowledgement, chat 3 reaches the listeners as [1, 2], the acknowledgement, [3].
void XMPPManagerChat::didReceiveMessages(const std::vector<XMPPElement::Ptr>& stanzas) {
    QK_ASSERT_ON_QUEUE(xmpp_->queue());
    assert(xmpp_->queue()->isCurrent());  // the last stamp belongs to "xmpp_queue"
    // The delivery-receipt answers come before anything else, duplicates included.
    std::vector<XMPPElement::Ptr> answers;
    for (const auto& stanza : stanzas) {
        if (auto answer = stanza ? XMPPMessageStanzas::receiptAnswer(*stanza) : nullptr) answers.push_back(std::move(answer));
    }
    if (!answers.empty()) xmpp_->sendElements(std::move(answers));

    using Kind = XMPPIncomingMessage::Kind;
    auto& listeners = xmpp_->delegates();
    std::vector<XMPPChatdata> chats;  // consecutive chat records, announced together
    auto announceChats = [&] {
        // The exchange hands over the collected chats and leaves the list empty for the next
        // group.
        if (!chats.empty()) listeners.invoke(&XMPPDelegateChat::didReceiveMessages, xmpp_, std::exchange(chats, {}));
    };
    for (const auto& stanza : stanzas) {
        if (!stanza) continue;
        // Stanzas must be classified one by one in stream order, as the filter compares each with
        // the ids and the stamp before it. The last argument lets a private chat through one of
        // the account's rooms count as anonymous even without its mark.
        auto incoming = filter_.classify(*stanza, xmpp_->myJID().domain(), xmpp_->comesFromAttachedRoom(*stanza));
        if (incoming.kind == Kind::Chat) {
            chats.push_back(std::move(incoming.chat));
            continue;
        }
        // These kinds announce nothing, so they do not close the group either: chats on both sides
        // of a duplicate are still announced together.
        if (incoming.kind == Kind::Ignored || incoming.kind == Kind::Duplicate) continue;
        announceChats();  // the events keep the stream's order
        switch (incoming.kind) {
            case Kind::ReadAck:
                listeners.invoke(&XMPPDelegateChat::didReceiveHasReadResponse, xmpp_, incoming.receipt);
                break;
            case Kind::SendSuccess:
                // Only the server can say it took a message: from a peer it would turn an unsent
                // message delivered and give it the peer's id.
                if (fromOwnServer(*stanza))
                    listeners.invoke(&XMPPDelegateChat::didMessageSendSuccess, xmpp_, incoming.receipt);
                break;
            case Kind::DeliveredAck:
                listeners.invoke(&XMPPDelegateChat::didReceiveHasDeliveredResponse, xmpp_, incoming.receipt);
                break;
            case Kind::SendError:
                // The listener gets the stanza itself, because the filter's result carries no
                // error details.
                listeners.invoke(&XMPPDelegateChat::didMessageSendFailure, xmpp_, stanza);
                break;
            case Kind::ChatState:
                listeners.invoke(&XMPPDelegateChat::chatStateDidChanged, xmpp_, incoming.chatStateChatter,
                                 incoming.chatState);
                break;
            default:
                break;
        }
    }
    // Announces the chats collected after the last other event; without this a batch that ends in
    // chats would lose them.
    announceChats();
}
