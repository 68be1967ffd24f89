/*
 * Builds outgoing message stanzas and sorts incoming ones into the kinds the receive side handles.
 * The classifier tests for acknowledgements first, then errors, then one-to-one chats and finally
 * group messages, and it returns at the first match. It relies on the small stanza tests and the
 * readers for receipts and send errors, and fills only the part of its result that belongs to the
 * kind found. Its state is the duplicate window and the last time stamp; the builders and readers
 * keep none. The codec at the end joins these stanzas to the payload code.
 */
#include "ChatService/Stanzas/QKMessageStanzas.h"

#include <algorithm>
#include <charconv>

#include "Platform/Core/Clock.h"
#include "Platform/Core/Dates.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"

namespace {

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Gives the address without its resource, or an empty string when it cannot be parsed. classify()
// uses the empty result to drop stanzas without a usable sender.
std::string bareOf(const std::string& jid) {
    if (jid.empty()) return {};
    auto parsed = XMPPJID::parse(jid);
    return parsed ? parsed->bare() : std::string{};
}

// In a room the resource is the occupant's nickname. It is empty both for an address without a
// resource and for one that cannot be parsed.
std::string resourceOf(const std::string& jid) {
    auto parsed = XMPPJID::parse(jid);
    return parsed ? parsed->resource() : std::string{};
}

std::string typeOf(const XMPPElement& m) { return m.attributeOr("type"); }

// Stricter than hasBody(), which also accepts an empty element.
bool hasNonEmptyChild(const XMPPElement& m, std::string_view name) {
    auto c = m.child(name);
    return c && !c->text().empty();
}

}  // namespace

namespace XMPPMessageTests {
bool isChat(const XMPPElement& m) { return typeOf(m) == "chat"; }
bool isGroupchat(const XMPPElement& m) { return typeOf(m) == "groupchat"; }
bool isNormal(const XMPPElement& m) { return typeOf(m) == "normal"; }
bool isError(const XMPPElement& m) { return typeOf(m) == "error"; }
bool hasBody(const XMPPElement& m) { return m.child("body") != nullptr; }
// A chat with a body stays a message even when it also carries a composing mark, so its text is
// not lost to a typing notice.
bool isChatState(const XMPPElement& m) {
    if (isChat(m) && hasBody(m)) return false;
    return m.child("composing", qkstanza::kChatStatesNs) != nullptr;
}
bool isEncrypted(const XMPPElement& m) { return m.child("encrypt") != nullptr; }
// The value is compared without regard to case, so "True" counts as well.
bool isAnonymousChat(const XMPPElement& m) { return lower(m.attributeOr("isAnonymous")) == "true"; }
bool isOffline(const XMPPElement& m) { return m.child("delay", qkstanza::kDelayNs) != nullptr; }
bool isRoomSubjectError(const XMPPElement& m) { return isError(m) && m.child("subject") != nullptr; }
bool isReadAck(const XMPPElement& m) { return m.child("acked", qkstanza::kReceiptsNs) != nullptr; }
bool isDeliveredAck(const XMPPElement& m) { return m.child("delivery", qkstanza::kReceiptsNs) != nullptr; }
// The body tells the server's acknowledgement from a plain delivery receipt: receiptAnswer() also
// writes a "received" child but no body, and must not be taken for an accepted message.
bool isSendSuccess(const XMPPElement& m) {
    return m.child("received", qkstanza::kReceiptsNs) != nullptr && hasBody(m);
}
int remoteChatState(const XMPPElement& m) {
    if (m.child("composing", qkstanza::kChatStatesNs)) return 1;
    if (m.child("paused", qkstanza::kChatStatesNs)) return 2;
    return 0;
}
}  // namespace XMPPMessageTests

XMPPElement::Ptr XMPPMessageStanzas::chatStanza(const XMPPChatdata& chat) {
    if (chat.rawMessage.empty()) return nullptr;
    auto m = XMPPElement::make("message");
    m->setAttribute("type", chat.isGroup ? "groupchat" : "chat");
    m->setAttribute("to", chat.toJid);
    m->setAttribute("id", chat.chatId);
    m->addChild("body")->setText(chat.rawMessage);
    // An empty element is the whole mark: isEncrypted() on the receiving side looks only for its
    // presence.
    if (chat.isEncrypted) m->addChild("encrypt");
    if (chat.isAnonymous) m->setAttribute("isAnonymous", "true");
    return m;
}

// The message id is written three times: on the stanza, as the body and on the acknowledgement
// child. receiptFromStanza() takes it from the child. With an empty id all three are left out, and
// so is the anonymous mark.
XMPPElement::Ptr XMPPMessageStanzas::ackStanza(const XMPPReceiptResp& r, XMPPAckKind kind) {
    auto m = XMPPElement::make("message");
    if (!r.toJid.empty()) m->setAttribute("to", r.toJid);
    if (!r.chatId.empty()) {
        m->setAttribute("id", r.chatId);
        m->addChild("body")->setText(r.chatId);
        if (r.isAnonymous) m->setAttribute("isAnonymous", "true");
    }
    auto ack = m->addChild(kind == XMPPAckKind::Read ? "acked" : "delivery", qkstanza::kReceiptsNs);
    if (!r.chatId.empty()) ack->setAttribute("id", r.chatId);
    return m;
}

XMPPElement::Ptr XMPPMessageStanzas::receiptAnswer(const XMPPElement& in) {
    using namespace XMPPMessageTests;
    // The type must be spelled out as "normal"; a stanza without a type gets no answer. A group
    // message is answered even without a body.
    if (!((isChat(in) && hasBody(in)) || isGroupchat(in) || isNormal(in))) return nullptr;
    auto m = XMPPElement::make("message");
    auto from = in.attribute("from");
    auto id = in.attribute("id");
    // The sender's address is used unshortened, so the answer reaches the same device or room
    // occupant.
    if (from) m->setAttribute("to", *from);
    if (id) m->setAttribute("id", *id);
    auto received = m->addChild("received", qkstanza::kReceiptsNs);
    // The child always has an id, empty when the incoming stanza had none, whereas the stanza's
    // own id is then left out.
    received->setAttribute("id", id.value_or(""));
    return m;
}

// The two ids sit in different places: the server's in the "mid" attribute, the client's in the
// text. For client id c1 and server id s9, receiptFromStanza() gives chatId c1 and mid s9.
XMPPElement::Ptr XMPPMessageStanzas::serverAckStanza(const std::string& to, const std::string& clientId,
                                                     const std::string& serverId) {
    auto m = XMPPElement::make("message");
    if (!to.empty()) m->setAttribute("to", to);
    auto received = m->addChild("received", qkstanza::kReceiptsNs);
    received->setAttribute("mid", serverId);
    received->setText(clientId);
    // isSendSuccess() requires a body, so without this line the stanza would not be recognised as
    // an acknowledgement.
    m->addChild("body")->setText("ack");
    return m;
}

XMPPElement::Ptr XMPPMessageStanzas::errorStanza(const std::string& to, const std::string& id, int code,
                                                 const std::string& text) {
    auto m = XMPPElement::make("message");
    m->setAttribute("type", "error");
    if (!to.empty()) m->setAttribute("to", to);
    // Written even when empty, but QKSendErrorParser::parse() gives nothing for an error stanza
    // without an id.
    m->setAttribute("id", id);
    auto error = m->addChild("error");
    error->setAttribute("code", std::to_string(code));
    error->setAttribute("type", "cancel");
    if (!text.empty()) error->addChild("text")->setText(text);
    return m;
}

XMPPReceiptResp XMPPMessageStanzas::receiptFromStanza(const XMPPElement& m) {
    XMPPReceiptResp r;
    const std::string from = m.attributeOr("from");
    r.fromJid = bareOf(from);
    r.toJid = bareOf(m.attributeOr("to"));
    // Only a starting value: the acknowledgement child found below replaces it, even with an empty
    // string when that child names no id.
    r.chatId = m.attributeOr("id");
    r.isAnonymous = XMPPMessageTests::isAnonymousChat(m);
    if (auto acked = m.child("acked", qkstanza::kReceiptsNs)) {
        r.chatId = acked->attributeOr("id");
        // fromJid has lost its resource by now, so for an anonymous chat the nickname is taken
        // from the full address.
        if (r.isAnonymous) r.anonymousNick = resourceOf(from);
    } else if (auto received = m.child("received", qkstanza::kReceiptsNs)) {
        r.chatId = received->text();
        r.mid = received->attributeOr("mid");
    } else if (auto delivery = m.child("delivery", qkstanza::kReceiptsNs)) {
        r.chatId = delivery->attributeOr("id");
        if (r.isAnonymous) r.anonymousNick = resourceOf(from);
    }
    return r;
}

QKErrorPtr QKSendErrorParser::errorForStanzaCode(int code) {
    switch (code) {
        case 408: return QKError::errorWithCode(QKErrorMessageContainSensitiveWords,
                                                "QKErrorMessageContainSensitiveWords");
        case 406: return QKError::errorWithCode(QKErrorInsufficientPrivilege, "QKErrorInsufficientPrivilege");
        case 404: return QKError::errorWithCode(QKErrorNotFound, "QKErrorNotFound");
        default: {
            std::string text = QKLocalizedString("error.MessageSendFailed");
            // The stanza code is kept in the text because 1037 alone does not tell one cause from
            // another: 500 ends the text with " [500]."
            text += " [" + std::to_string(code) + "].";
            return std::make_shared<QKError>(1037, std::move(text));
        }
    }
}

std::optional<QKSendError> QKSendErrorParser::parse(const XMPPElement& m) {
    if (!XMPPMessageTests::isError(m)) return std::nullopt;
    std::string id = m.attributeOr("id");
    // With one underscore, "m1_2" names message m1. An id with two or more, such as "a_b_c", is
    // kept whole, since the suffix could not be told from the id.
    if (id.empty()) return std::nullopt;
    // A late error names "<id>_<suffix>": exactly one underscore splits off the suffix.
    if (std::count(id.begin(), id.end(), '_') == 1) id = id.substr(0, id.find('_'));
    QKSendError out;
    out.messageId = id;
    out.fromBareJid = bareOf(m.attributeOr("from"));
    if (auto error = m.child("error")) {
        const std::string code = error->attributeOr("code");
        int value = 0;
        auto [ptr, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
        // The whole text must be a number: "408" gives 408, while "408x", an empty text or a
        // number too large for int gives 0. Code 0 then maps to the general error 1037.
        out.stanzaCode = (ec == std::errc{} && ptr == code.data() + code.size()) ? value : 0;
    }
    out.error = errorForStanzaCode(out.stanzaCode);
    return out;
}

// The names are compared exactly. A message without a sender or an empty login account never
// matches, so such an error changes no message.
bool QKSendErrorParser::appliesToSender(const std::optional<std::string>& messageFrom,
                                        const std::string& loginAccount) {
    return messageFrom && !loginAccount.empty() && *messageFrom == loginAccount;
}

std::int64_t XMPPIncomingMessageFilter::stanzaTimestamp(const XMPPElement& m) {
    if (auto delay = m.child("delay", qkstanza::kDelayNs)) {
        // A delay stamp that cannot be parsed falls through to the current time, just like a
        // missing one.
        if (auto ms = platform::parseXmppDateTime(delay->attributeOr("stamp"))) return *ms;
    }
    return platform::Clock::shared().millisecondsSince1970();
}

// Spreads chats with equal stamps so that they keep their order of arrival: three stamps of 100 in
// a row give 100, 101, 102. lastStamp_ holds the unadjusted value, so the third 100 is still
// recognised as a repeat. These fields are not covered by recentLock_, so calls must come one at a
// time.
std::int64_t XMPPIncomingMessageFilter::adjustSameStamp(std::int64_t stamp) {
    if (stamp == lastStamp_) return stamp + (++sameStampCount_);
    sameStampCount_ = 0;
    lastStamp_ = stamp;
    return stamp;
}

// Asking also records: the first call for an id returns false and remembers it, and a second call
// for the same stanza returns true. Call it once per stanza. A stanza without an id is never a
// duplicate and is not remembered.
bool XMPPIncomingMessageFilter::isDuplicated(const XMPPElement& m) {
    auto id = m.attribute("id");
    if (!id) return false;
    // The callback returns true for a new id, hence the negation. The filter's own window and lock
    // are then not used.
    if (rememberId_) return !rememberId_(*id);
    std::lock_guard lock(recentLock_);
    if (std::find(recentIds_.begin(), recentIds_.end(), *id) != recentIds_.end()) return true;
    // The oldest id makes room for the new one. After ids 1 to 11, id 1 has left the window and
    // would pass as new. Meeting a known id again does not move it to the end.
    if (recentIds_.size() >= kWindow) recentIds_.erase(recentIds_.begin());
    recentIds_.push_back(*id);
    return false;
}

// Only the ids go; the last time stamp and its counter stay as they are.
void XMPPIncomingMessageFilter::clearRecentIds() {
    std::lock_guard lock(recentLock_);
    recentIds_.clear();
}

XMPPIncomingMessage XMPPIncomingMessageFilter::classify(const XMPPElement& m, const std::string& ownDomain,
                                                        bool fromRoomOccupant) {
    using namespace XMPPMessageTests;
    using Kind = XMPPIncomingMessage::Kind;
    XMPPIncomingMessage out;
    // Acknowledgements come before the message tests because they can carry a body: one with type
    // "chat" would otherwise be shown as a message containing an id. They are also taken without a
    // valid sender.
    if (isReadAck(m)) {
        out.kind = Kind::ReadAck;
        out.receipt = XMPPMessageStanzas::receiptFromStanza(m);
        return out;
    }
    if (isSendSuccess(m)) {
        out.kind = Kind::SendSuccess;
        out.receipt = XMPPMessageStanzas::receiptFromStanza(m);
        return out;
    }
    if (isDeliveredAck(m)) {
        out.kind = Kind::DeliveredAck;
        out.receipt = XMPPMessageStanzas::receiptFromStanza(m);
        return out;
    }
    if (isError(m)) {
        // The bounce of a delivery-receipt answer (a server that refuses private messages in a
        // room refuses the answer to a group message): no message of ours failed.
        if (m.child("received", qkstanza::kReceiptsNs)) return out;
        out.kind = Kind::SendError;
        // Empty when the stanza has no id, although the kind is still SendError, so callers must
        // check it before use.
        out.error = QKSendErrorParser::parse(m);
        return out;
    }
    const std::string from = m.attributeOr("from");
    // A chat record needs a sender: a stanza whose "from" is no address is nobody's message.
    if (bareOf(from).empty()) return out;
    if (isChat(m)) {
        if (hasBody(m)) {
            // Only chats with a body get this far, so typing notices take no place in the
            // duplicate window.
            if (isDuplicated(m)) {
                out.kind = Kind::Duplicate;
                return out;
            }
            XMPPChatdata& c = out.chat;
            c.timestamp = adjustSameStamp(stanzaTimestamp(m));
            c.chatId = m.attributeOr("id");
            c.fromJid = bareOf(from);
            c.toJid = bareOf(m.attributeOr("to"));
            c.rawMessage = m.childText("body");
            c.isEncrypted = isEncrypted(m);
            c.isOfflineMessage = isOffline(m);
            // A marked chat is anonymous even without a nickname. For a room occupant without the
            // mark, the sender must have a resource, because otherwise there is no nickname to
            // show.
            if (isAnonymousChat(m) || (fromRoomOccupant && !resourceOf(from).empty())) {
                c.isAnonymous = true;
                c.anonymousNick = resourceOf(from);
            }
            out.kind = Kind::Chat;
        } else if (isChatState(m)) {
            out.kind = Kind::ChatState;
            out.chatStateChatter = bareOf(from);
            out.chatState = remoteChatState(m);
        }
        // Each stanza of type "chat" ends here, including one with neither a body nor a chat
        // state, which stays Ignored.
        return out;
    }
    // Group path.
    const bool fullFrom = !resourceOf(from).empty();
    const bool groupBody = isGroupchat(m) && hasNonEmptyChild(m, "body");
    // From a full address only a group message with non-empty text passes. From a bare one a body
    // of some kind is enough here, but the groupBody test below still keeps it from becoming a
    // chat.
    const bool bodyTest = fullFrom ? groupBody : hasBody(m);
    // A group stanza with a non-empty subject is ignored even when it has a body, so a subject
    // change does not appear as a message.
    if (!bodyTest || (isGroupchat(m) && hasNonEmptyChild(m, "subject")) || isRoomSubjectError(m)) return out;
    if (!groupBody) {
        if (isGroupchat(m) && isChatState(m)) {
            out.kind = Kind::ChatState;
            out.chatStateChatter = resourceOf(from) + "@" + ownDomain;
            out.chatState = remoteChatState(m);
        }
        return out;
    }
    auto roomtype = m.child("roomtype");
    auto delay = m.child("delay");
    const bool chatroomHistory = roomtype && delay && roomtype->attributeOr("type") == "chatroom";
    // Replayed chatroom history skips the duplicate test, so messages seen before are delivered
    // again. Because the test is not called, their ids also do not push live ones out of the
    // window.
    if (!chatroomHistory && isDuplicated(m)) {
        out.kind = Kind::Duplicate;
        return out;
    }
    XMPPChatdata& c = out.chat;
    // Unlike one-to-one chats, group messages keep their stamp as it is, so two can have the same
    // time.
    c.timestamp = stanzaTimestamp(m);
    c.chatId = m.attributeOr("id");
    c.fromJid = bareOf(from);
    c.toJid = bareOf(m.attributeOr("to"));
    c.isGroup = true;
    c.rawMessage = m.childText("body");
    c.isEncrypted = isEncrypted(m);
    c.isOfflineMessage = isOffline(m);
    // fromJid holds just the room, so this is where the sending occupant is named. isAnonymous is
    // not set on this path, so a nickname here does not mean an anonymous chat.
    c.anonymousNick = resourceOf(from);
    if (roomtype) c.isChatroom = roomtype->attributeOr("type") == "chatroom";
    out.kind = Kind::Chat;
    return out;
}

#include "ChatService/Messages/QKMessagePayload.h"

XMPPElement::Ptr QKMessageStanzaCodec::stanzaForMessage(const std::shared_ptr<QKMessage>& message) {
    auto chat = QKMessagePayload::serializeChat(message);
    // Null has two sources: no payload could be written, or chatStanza() was given an empty one.
    return chat ? XMPPMessageStanzas::chatStanza(*chat) : nullptr;
}

std::shared_ptr<QKMessage> QKMessageStanzaCodec::messageForChat(XMPPChatdata& chat) {
    return QKMessagePayload::deserializeChat(chat);
}
