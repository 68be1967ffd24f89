#pragma once

// Messaging rules of the simulated server: every accepted chat message gets a server id, is
// delivered under it and is acknowledged to its sender with
// <received xmlns="urn:xmpp:receipts" mid="server id">client id</received><body/>; read and
// delivered acknowledgements and delivery-receipt answers travel unchanged; errors can be
// injected (408 for sensitive words, 406 for a refused sender, 404 for an unknown receiver, late
// errors for messages already acknowledged), each with its defined condition. The same message
// sent again under its client id (same receiver, same body) is acknowledged again with its first
// server id and not delivered a second time; another message under a used id is a new one.
// Acknowledgements can be dropped or delayed. The body and its encrypt marker pass unread.
// Thread-safe.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

class XmppSimReceipts {
public:
    struct Outcome {
        XMPPElement::Ptr toSender;  // server acknowledgement or error, for the sending session
        XMPPElement::Ptr forward;   // what to route to the addressee; null when nothing goes on
        bool toSenderIsAck = false; // toSender is a server acknowledgement (not an error)
        bool repeated = false;      // the sender sent this client id before: not forwarded again
    };

    // Faults.
    void addSensitiveWord(std::string word);
    void refuseSender(std::string bareJid);
    void setAcknowledging(bool acknowledging);  // false: accepted messages get no server ack
    // The next `count` server acknowledgements are not sent (the messages still go on).
    void dropNextAcknowledgements(int count);
    // Server acknowledgements go out this long after the message was accepted (the server
    // applies it; real time, keep it short).
    void setAcknowledgementDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds acknowledgementDelay() const;

    // A message stanza from `senderFull` whose receiver exists.
    Outcome accept(const XMPPElement& stanza, const std::string& senderFull);
    // A chat message to a receiver that does not exist.
    static XMPPElement::Ptr notFound(const XMPPElement& stanza, const std::string& senderFull);

    // A late error for a message that was acknowledged already ("<server id>_late"), addressed
    // to its sender's full JID; null for an unknown server id.
    XMPPElement::Ptr lateError(const std::string& serverId, int code);
    // Full JID of the sender of an accepted message.
    std::optional<std::string> senderOf(const std::string& serverId) const;

    // A delivery-receipt answer ("received" without body).
    static bool isReceiptAnswer(const XMPPElement& stanza);
    // A "chat" or "groupchat" message with a body that is not an acknowledgement.
    static bool isChatMessage(const XMPPElement& stanza);

    // Observations.
    std::size_t acknowledgedCount() const;
    std::size_t receiptAnswers() const;  // delivery-receipt answers seen (and routed)
    std::size_t droppedAcknowledgements() const;
    std::size_t repeatedMessages() const;  // sent again under a client id already accepted
    std::vector<std::string> serverIds() const;

    static XMPPElement::Ptr errorStanza(const std::string& to, const std::string& id, int code,
                                        const std::string& text);

private:
    mutable std::mutex lock_;
    std::vector<std::string> sensitiveWords_;
    std::set<std::string> refusedSenders_;
    bool acknowledging_ = true;
    int dropAcks_ = 0;
    std::chrono::milliseconds ackDelay_{0};
    struct Accepted {
        std::string serverId;
        std::string fingerprint;  // receiver and body: what makes a resend the same message
    };
    std::map<std::string, Accepted> accepted_;  // sender bare JID + client id
    std::uint64_t nextId_ = 1;
    std::map<std::string, std::string> senders_;  // server id -> sender full JID
    std::vector<std::string> order_;
    std::size_t acknowledged_ = 0;
    std::size_t receiptAnswers_ = 0;
    std::size_t dropped_ = 0;
    std::size_t repeated_ = 0;

    XMPPElement::Ptr serverAck(const std::string& senderFull, const std::string& clientId,
                               const std::string& serverId);  // under lock_; null when dropped
};
