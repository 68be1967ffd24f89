/*
 * Decides for a message stanza what goes back to its sender and what goes on to its receiver, and
 * leaves the sending to the caller. In accept, stanzas that are not chat messages pass straight
 * through; chat messages meet the refusal checks, then the check for a repeat, and only then get a
 * new server id. The ids recorded there let senderOf and lateError find the sender later.
 * Settings, records and counters share one mutex.
 */
#include "Testing/XmppSim/XmppSimReceipts.h"

#include "Testing/XmppSim/XmppSimErrors.h"

#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {
constexpr const char* kReceipts = "urn:xmpp:receipts";

std::string bareOf(const std::string& jid) {
    auto parsed = XMPPJID::parse(jid);
    // An address that does not parse is used as it stands, so there is always a key to compare.
    return parsed ? parsed->bare() : jid;
}
}  // namespace

void XmppSimReceipts::addSensitiveWord(std::string word) {
    std::lock_guard lock(lock_);
    sensitiveWords_.push_back(std::move(word));
}

void XmppSimReceipts::refuseSender(std::string bareJid) {
    std::lock_guard lock(lock_);
    // Looked up by the sender's bare JID in accept, so it has to be given in that form.
    refusedSenders_.insert(std::move(bareJid));
}

void XmppSimReceipts::setAcknowledging(bool acknowledging) {
    std::lock_guard lock(lock_);
    acknowledging_ = acknowledging;
}

void XmppSimReceipts::dropNextAcknowledgements(int count) {
    std::lock_guard lock(lock_);
    // Replaces what is left of an earlier count instead of adding to it; 0 ends the dropping.
    dropAcks_ = count;
}

void XmppSimReceipts::setAcknowledgementDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(lock_);
    ackDelay_ = delay;
}

std::chrono::milliseconds XmppSimReceipts::acknowledgementDelay() const {
    std::lock_guard lock(lock_);
    return ackDelay_;
}

XMPPElement::Ptr XmppSimReceipts::serverAck(const std::string& senderFull, const std::string& clientId,
                                            const std::string& serverId) {
    // Checked first, so acknowledgements that are switched off neither use up dropAcks_ nor count
    // as dropped. With dropAcks_ at 2, the next two calls return null and the third builds an
    // acknowledgement.
    if (!acknowledging_) return nullptr;
    if (dropAcks_ > 0) {
        --dropAcks_;
        ++dropped_;
        return nullptr;
    }
    ++acknowledged_;
    auto ack = XMPPElement::make("message", xmppns::kClient);
    ack->setAttribute("to", senderFull);
    auto received = ack->addChild("received", kReceipts);
    received->setAttribute("mid", serverId);
    received->setText(clientId);
    ack->addChild("body")->setText(serverId);
    return ack;
}

XMPPElement::Ptr XmppSimReceipts::errorStanza(const std::string& to, const std::string& id, int code,
                                              const std::string& text) {
    auto m = XMPPElement::make("message", xmppns::kClient);
    if (!to.empty()) m->setAttribute("to", to);
    m->setAttribute("id", id);
    addXmppSimError(*m, code, text);
    return m;
}

bool XmppSimReceipts::isReceiptAnswer(const XMPPElement& stanza) {
    // The server's own acknowledgement also has a `received` child, but with a body, which is what
    // tells the two apart.
    return stanza.child("received", kReceipts) && !stanza.child("acked", kReceipts) &&
           !stanza.child("delivery", kReceipts) && !stanza.child("body");
}

bool XmppSimReceipts::isChatMessage(const XMPPElement& stanza) {
    const std::string type = stanza.attributeOr("type");
    return (type == "chat" || type == "groupchat") && stanza.child("body") && !stanza.child("acked", kReceipts) &&
           !stanza.child("delivery", kReceipts);
}

XmppSimReceipts::Outcome XmppSimReceipts::accept(const XMPPElement& stanza, const std::string& senderFull) {
    Outcome out;
    // Only counted here: without a body it is no chat message either, so the next branch passes it
    // on as a copy.
    if (isReceiptAnswer(stanza)) {
        std::lock_guard lock(lock_);
        ++receiptAnswers_;
    }
    if (!isChatMessage(stanza)) {
        out.forward = stanza.clone();
        return out;
    }
    const std::string clientId = stanza.attributeOr("id");
    const std::string body = stanza.childText("body");
    std::lock_guard lock(lock_);
    for (const auto& word : sensitiveWords_) {
        // An empty word would be found in every body. Both refusals return before anything is
        // recorded, so a refused message uses up no server id and is checked afresh when sent
        // again.
        if (!word.empty() && body.find(word) != std::string::npos) {
            out.toSender = errorStanza(senderFull, clientId, 408, "sensitive words");
            return out;
        }
    }
    if (refusedSenders_.count(bareOf(senderFull))) {
        out.toSender = errorStanza(senderFull, clientId, 406, "not allowed");
        return out;
    }
    // A second send of the same message under its client id (a resend after a lost
    // acknowledgement) is acknowledged again and not delivered twice. An id alone does not name
    // a message: a client may use it again, in a later connection, for another one.
    const std::string acceptedKey = bareOf(senderFull) + '\n' + clientId;
    // Both keys use bare JIDs: a message with id `7` sent from `a@x/phone` is recognised when it
    // is sent again from `a@x/pc`. The newline keeps the two parts from running together.
    const std::string fingerprint = bareOf(stanza.attributeOr("to")) + '\n' + body;
    // Without a client id a resend cannot be recognised, so each such message counts as new.
    if (!clientId.empty()) {
        if (auto it = accepted_.find(acceptedKey); it != accepted_.end() && it->second.fingerprint == fingerprint) {
            ++repeated_;
            out.repeated = true;
            // Goes through the same fault settings as a first acknowledgement, so it can be
            // dropped as well and toSender may be null.
            out.toSender = serverAck(senderFull, clientId, it->second.serverId);
            out.toSenderIsAck = out.toSender != nullptr;
            return out;
        }
    }
    const std::string serverId = "srv" + std::to_string(nextId_++);
    senders_[serverId] = senderFull;
    order_.push_back(serverId);
    // Replaces the entry of an earlier, different message under the same id, so only the latest
    // one is recognised as a resend.
    if (!clientId.empty()) accepted_[acceptedKey] = {serverId, fingerprint};
    // Body, encrypt marker and every other child travel as they came: the server never reads
    // the payload.
    out.forward = stanza.clone();
    // Set on the copy; the caller's stanza keeps the client id.
    out.forward->setAttribute("id", serverId);
    out.toSender = serverAck(senderFull, clientId, serverId);
    out.toSenderIsAck = out.toSender != nullptr;
    return out;
}

XMPPElement::Ptr XmppSimReceipts::notFound(const XMPPElement& stanza, const std::string& senderFull) {
    return errorStanza(senderFull, stanza.attributeOr("id"), 404, "not found");
}

XMPPElement::Ptr XmppSimReceipts::lateError(const std::string& serverId, int code) {
    std::lock_guard lock(lock_);
    auto it = senders_.find(serverId);
    if (it == senders_.end()) return nullptr;
    // errorStanza takes no lock, so it can be called while lock_ is held. For `srv3` the error
    // carries the id `srv3_late`.
    return errorStanza(it->second, serverId + "_late", code, "late error");
}

std::optional<std::string> XmppSimReceipts::senderOf(const std::string& serverId) const {
    std::lock_guard lock(lock_);
    auto it = senders_.find(serverId);
    if (it == senders_.end()) return std::nullopt;
    return it->second;
}

std::size_t XmppSimReceipts::acknowledgedCount() const {
    std::lock_guard lock(lock_);
    return acknowledged_;
}

std::size_t XmppSimReceipts::receiptAnswers() const {
    std::lock_guard lock(lock_);
    return receiptAnswers_;
}

std::size_t XmppSimReceipts::droppedAcknowledgements() const {
    std::lock_guard lock(lock_);
    return dropped_;
}

std::size_t XmppSimReceipts::repeatedMessages() const {
    std::lock_guard lock(lock_);
    return repeated_;
}

std::vector<std::string> XmppSimReceipts::serverIds() const {
    std::lock_guard lock(lock_);
    // A copy in the order of acceptance; repeats add nothing to it.
    return order_;
}
