#pragma once

// The message stanzas of messaging: building the chat stanza and the acknowledgements, reading
// server acknowledgements, read/delivered acknowledgements and send errors, and classifying an
// incoming message stanza. Pure functions over XMPPElement trees, safe from any thread; the
// stateful part (duplicate window and time stamps) is XMPPIncomingMessageFilter.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Messages/XMPPChatdata.h"
#include "ChatService/Base/QKError.h"
#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

namespace qkstanza {
inline constexpr const char* kReceiptsNs = "urn:xmpp:receipts";
inline constexpr const char* kChatStatesNs = "http://jabber.org/protocol/chatstates";
inline constexpr const char* kDelayNs = "urn:xmpp:delay";
}  // namespace qkstanza

// One acknowledgement as the stream layer sees it. `chatId` names the acknowledged message;
// `mid` is the id the server gave a message it accepted.
struct XMPPReceipt {
    std::string fromJid;
    std::string toJid;
    std::string chatId;
    std::string mid;
    std::string anonymousNick;
    std::int64_t timestamp = 0;
    bool isGroup = false;
    bool isAnonymous = false;
};
struct XMPPReceiptResp : XMPPReceipt {};

enum class XMPPAckKind { Read, Delivered };

// Stanza tests.
namespace XMPPMessageTests {
bool isChat(const XMPPElement& m);
bool isGroupchat(const XMPPElement& m);
bool isNormal(const XMPPElement& m);
bool isError(const XMPPElement& m);
bool hasBody(const XMPPElement& m);
bool isChatState(const XMPPElement& m);
bool isEncrypted(const XMPPElement& m);
bool isAnonymousChat(const XMPPElement& m);
bool isOffline(const XMPPElement& m);
bool isRoomSubjectError(const XMPPElement& m);
bool isReadAck(const XMPPElement& m);
bool isDeliveredAck(const XMPPElement& m);
// "received" in the receipts namespace together with a "body": the server accepted a message.
bool isSendSuccess(const XMPPElement& m);
// 1 composing, 2 paused, 0 neither.
int remoteChatState(const XMPPElement& m);
}  // namespace XMPPMessageTests

class XMPPMessageStanzas {
public:
    // The chat stanza of a record; null when the payload is empty.
    static XMPPElement::Ptr chatStanza(const XMPPChatdata& chat);
    // A read or delivered acknowledgement.
    static XMPPElement::Ptr ackStanza(const XMPPReceiptResp& receipt, XMPPAckKind kind);
    // The standard delivery-receipt answer to an incoming stanza (a chat message with a body, a
    // group message, a normal message); null when none is due. A group message's answer goes to
    // the sending occupant: the room service takes it as the member's confirmation.
    static XMPPElement::Ptr receiptAnswer(const XMPPElement& incoming);
    // The server's acknowledgement of an accepted message (what the simulator sends).
    static XMPPElement::Ptr serverAckStanza(const std::string& to, const std::string& clientId,
                                            const std::string& serverId);
    // A send error for a message id.
    static XMPPElement::Ptr errorStanza(const std::string& to, const std::string& id, int code,
                                        const std::string& text);

    // The receipt record of a read, delivered or server acknowledgement stanza.
    static XMPPReceiptResp receiptFromStanza(const XMPPElement& m);
};

// A send error read from an error stanza: the id of the failed message (without the suffix a
// late error adds after "_"), the sender's bare JID and the mapped error.
struct QKSendError {
    std::string messageId;
    std::string fromBareJid;
    int stanzaCode = 0;
    QKErrorPtr error;
};

class QKSendErrorParser {
public:
    // 408 -> 1014, 406 -> 1008, 404 -> 404, anything else -> 1037 with the code in the text.
    static QKErrorPtr errorForStanzaCode(int code);
    // Nothing unless the stanza has type "error" and a non-empty id.
    static std::optional<QKSendError> parse(const XMPPElement& m);
    // An error stanza may change only a message the logged-in account sent.
    static bool appliesToSender(const std::optional<std::string>& messageFrom,
                                const std::string& loginAccount);
};

// What an incoming message stanza turned out to be.
struct XMPPIncomingMessage {
    enum class Kind { ReadAck, SendSuccess, DeliveredAck, SendError, Chat, ChatState, Ignored, Duplicate };
    Kind kind = Kind::Ignored;
    XMPPReceiptResp receipt;  // ReadAck, SendSuccess, DeliveredAck
    XMPPChatdata chat;        // Chat
    std::optional<QKSendError> error;  // SendError
    std::string chatStateChatter;      // ChatState
    int chatState = 0;
};

// Duplicate window (the last ten ids), last stamp and same-stamp counter of the incoming side.
// classify() runs on the XMPP manager's queue; the window has its own lock.
class XMPPIncomingMessageFilter {
public:
    static constexpr std::size_t kWindow = 10;

    // Records an id in a duplicate window kept elsewhere; false when the id was there already.
    using RememberId = std::function<bool(const std::string& id)>;

    XMPPIncomingMessageFilter() = default;
    // Uses the given window instead of its own (the XMPP manager's, emptied at log-off).
    explicit XMPPIncomingMessageFilter(RememberId rememberId) : rememberId_(std::move(rememberId)) {}

    // `ownDomain` is the domain of the stream's own JID (names group chat-state chatters).
    // `fromRoomOccupant`: the sender is an occupant of one of the account's rooms, so a chat from
    // it is an anonymous chat even when a server dropped the "isAnonymous" mark on the way.
    XMPPIncomingMessage classify(const XMPPElement& m, const std::string& ownDomain = {},
                                 bool fromRoomOccupant = false);

    bool isDuplicated(const XMPPElement& m);
    // Empties the filter's own window at log-off (a window kept elsewhere is its keeper's).
    void clearRecentIds();

    // Time stamp of a stanza: the delay stamp when present, else the current time.
    static std::int64_t stanzaTimestamp(const XMPPElement& m);

private:
    std::int64_t adjustSameStamp(std::int64_t stamp);

    RememberId rememberId_;
    std::mutex recentLock_;
    std::vector<std::string> recentIds_;
    std::int64_t lastStamp_ = -1;
    std::int64_t sameStampCount_ = 0;
};

class QKMessage;

// The seams the send and receive pipelines call.
class QKMessageStanzaCodec {
public:
    // The chat stanza of a message (payload written, encrypted when the message asks); null when
    // no payload can be written.
    static XMPPElement::Ptr stanzaForMessage(const std::shared_ptr<QKMessage>& message);
    // The message of a received chat record; null when the payload cannot be read.
    static std::shared_ptr<QKMessage> messageForChat(XMPPChatdata& chat);
};
