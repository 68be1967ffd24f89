/*
 * Turns messages into stanza records and received records back into messages. On the way out,
 * serializeChat derives the addresses, has messageToRawString build the JSON text and encrypts it
 * if the message asks for that. On the way in, chatdataToMessage decrypts, parses and rebuilds
 * addresses and bodies, and deserializeChat then adds the record's id, time and flags. The group
 * nickname lookup is the one piece of changeable state kept here; a mutex guards it, since it may
 * be installed on one thread and used on another.
 */
#include "ChatService/Messages/QKMessagePayload.h"

#include <mutex>

#include <fmt/core.h>

#include "ChatService/Messages/QKAnonymousHelper.h"
#include "ChatService/Messages/QKChatCryptor.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "Platform/Core/Base64.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/utils/QKLog.h"

using platform::Json;
namespace pj = platform::json;

namespace {

constexpr const char* kClass = "QKChatManager";

const QKUsernameConverter& converter() {
    static const QKUsernameConverter instance;  // keeps no state
    return instance;
}

// Created on first use, like the slot below, so a lookup can be installed even during static
// initialisation.
std::mutex& lookupMutex() {
    static std::mutex mutex;
    return mutex;
}
// Returns a reference to the shared slot, so callers must hold lookupMutex for as long as they use
// it.
QKMessagePayload::GroupNicknameLookup& lookupSlot() {
    static QKMessagePayload::GroupNicknameLookup lookup;
    return lookup;
}

// Strips ASCII white space at both ends; text of nothing else gives "".
std::string trimmed(const std::string& text) {
    static constexpr const char* kSpace = " \t\n\r\v\f";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

}  // namespace

void QKMessagePayload::setGroupNicknameLookup(GroupNicknameLookup lookup) {
    std::lock_guard lock(lookupMutex());
    // An empty function is allowed and switches the lookup off again.
    lookupSlot() = std::move(lookup);
}

std::optional<std::string> QKMessagePayload::nickForAccount(const std::string& account, const std::string& groupId) {
    if (groupId.empty()) return std::string();
    GroupNicknameLookup lookup;
    {
        std::lock_guard lock(lookupMutex());
        // The lookup is copied under the lock and called after its release, so it may take its
        // time or even install another lookup without a deadlock. A call that has begun can
        // therefore still run the old lookup after a replacement.
        lookup = lookupSlot();
    }
    if (!lookup) return std::nullopt;
    return lookup(account, groupId);
}

std::string QKMessagePayload::fromInMessage(const QKMessagePtr& message) {
    std::string sender = message->from().value_or("");
    // Tested before the message type, because anonymous chats have the type Chat and would
    // otherwise get the plain user name. With the receiver "g1__nick" and the nickname "Teacher
    // Li" in g1, the result is "g1__Teacher Li".
    if (message->isAnonymous()) {
        std::string groupId;
        QKAnonymousHelper::parseChatter(message->to().value_or(""), &groupId, nullptr);
        auto nickname = nickForAccount(sender, groupId);
        if (!nickname || nickname->empty()) return sender;
        return QKAnonymousHelper::generateChatter(groupId, *nickname);
    }
    if (message->messageType() != QKMessageTypeChat) {
        auto nickname = nickForAccount(sender, message->to().value_or(""));
        return nickname && !nickname->empty() ? *nickname : sender;
    }
    return sender;
}

std::optional<std::string> QKMessagePayload::messageToRawString(const QKMessagePtr& message) {
    if (!message) return std::nullopt;
    Json bodies = Json::array();
    for (const auto& body : message->messageBodies()) {
        Json d = QKMessage::createMessageBodyDictFromBody(body);
        // A body without a payload form is skipped and the rest still travel, so "bodies" may be
        // empty but is present in the payload.
        if (!d.is_null()) bodies.push_back(std::move(d));
    }
    Json payload = Json::object();
    if (message->from()) payload["from"] = fromInMessage(message);
    if (message->to()) payload["to"] = *message->to();
    payload["bodies"] = std::move(bodies);
    if (!message->ext().is_null()) payload["ext"] = message->ext();
    return pj::serialize(payload);
}

XMPPChatdataPtr QKMessagePayload::serializeChat(const QKMessagePtr& message) {
    if (!message) return nullptr;
    auto record = std::make_shared<XMPPChatdata>();
    const auto& names = converter();
    std::string to = message->to().value_or("");
    record->fromJid = names.username2Key(message->from().value_or(""));
    // The type decides before the anonymous flag. An anonymous chat is addressed to a member
    // inside a group, "g1__nick" giving the key of group g1 with "nick", yet it does not count as
    // a group message below.
    if (message->messageType() != QKMessageTypeChat) {
        record->toJid = names.groupId2Key(to);
    } else if (message->isAnonymous()) {
        std::string groupId, nickname;
        QKAnonymousHelper::parseChatter(to, &groupId, &nickname);
        record->toJid = names.groupId2Key(groupId, nickname);
    } else {
        record->toJid = names.username2Key(to);
    }
    record->isAnonymous = message->isAnonymous();
    record->isGroup = message->messageType() == QKMessageTypeGroupChat ||
                      message->messageType() == QKMessageTypeChatRoom;
    // Set only for groups and chat rooms, where it repeats the sender's own address.
    if (record->isGroup) record->groupSenderJid = record->fromJid;
    record->chatId = message->messageId();
    record->timestamp = message->timestamp();

    std::optional<std::string> payload = messageToRawString(message);
    if (message->requireEncryption()) {
        record->isEncrypted = true;
        std::optional<platform::Bytes> cipher;
        // The message goes along as an argument, so that an installed cryptor can choose by its id
        // or addresses.
        if (payload) cipher = QKChatManagerEncryption::chatCryptor()->encryptData(platform::asBytes(*payload), {message});
        // A failed encryption drops the payload. The plain text must not remain here, as it would
        // be sent in a record marked encrypted.
        payload = cipher ? std::optional<std::string>(platform::base64Encode(*cipher)) : std::nullopt;
    }
    record->rawMessage = payload.value_or("");
    return record;
}

// Decryption writes the plain text back into the record while isEncrypted stays set, so an
// encrypted record can be passed only once; use a copy to read it again.
QKMessagePtr QKMessagePayload::chatdataToMessage(XMPPChatdata& record) {
    const auto& names = converter();
    if (record.isEncrypted) {
        // The real message does not exist before decryption, so the cryptor gets a provisional one
        // with just the addresses and the id.
        auto args = QKMessage::init();
        args->setFrom(record.isGroup ? names.key2GroupId(record.fromJid) : names.key2Username(record.fromJid));
        args->setTo(names.key2Username(record.toJid));
        args->setMessageId(record.chatId);
        auto cipher = platform::base64Decode(record.rawMessage, platform::Base64Foreign::Skip);
        std::optional<platform::Bytes> plain;
        if (cipher) plain = QKChatManagerEncryption::chatCryptor()->decryptData(*cipher, {args});
        // A failed decryption leaves an empty text, which the parser below refuses, so it ends in
        // the same null result as malformed JSON.
        record.rawMessage = plain ? platform::bytesToString(*plain) : std::string();
    }
    auto parsed = pj::parse(record.rawMessage);
    if (!parsed || !parsed->is_object()) {
        // The text is a message's content: never above debug.
        QKLOG_DEBUG(kClass, "_chatdataToMessage:",
                    fmt::format("convert from json string failed, string:{}", record.rawMessage));
        QKLOG_WARN(kClass, "_chatdataToMessage:", fmt::format("convert from json string failed, id:{}", record.chatId));
        return nullptr;
    }
    const Json& payload = *parsed;
    std::string payloadFrom = pj::string(payload, "from").value_or("");
    std::string payloadTo = pj::string(payload, "to").value_or("");
    std::string loginAccount = QKConfigManager::shareManager().loginAccount();

    std::string sender, receiver, groupSender;
    // In a group the conversation takes the sender's place: the message comes "from" the group,
    // and the member who wrote it is kept as groupSender. An anonymous nickname goes before the
    // user name in the payload.
    if (record.isGroup) {
        sender = payloadTo;
        receiver = loginAccount;
        groupSender = !record.anonymousNick.empty() ? record.anonymousNick : payloadFrom;
    } else if (record.isAnonymous) {
        sender = QKAnonymousHelper::generateChatter(names.key2GroupId(record.fromJid), record.anonymousNick);
        receiver = payloadTo;
    } else {
        // The stanza's address is what the server authenticated; the payload's "from" is only
        // what the peer claims.
        sender = names.key2Username(record.fromJid);
        receiver = loginAccount;
        if (payload.contains("from") && trimmed(payloadFrom) != trimmed(sender)) {
            QKLOG_WARN(kClass, "_chatdataToMessage:",
                       fmt::format("payload sender differs from the stanza's, ignored; id:{}", record.chatId));
        }
    }

    // Attachments go to the folder of the conversation: the group's, or the sender's as the
    // stanza names it.
    Json addressing = record.isGroup ? Json{{"to", payloadTo}} : Json{{"from", trimmed(sender)}};
    QKMessage::Bodies bodies;
    if (const Json* list = pj::array(payload, "bodies")) {
        for (const Json& element : *list) {
            // Elements are judged one by one, so an odd or unknown body is lost without taking the
            // message with it.
            if (!element.is_object()) continue;
            if (auto body = QKMessage::createMessageBodyFromBodyDict(element, addressing, record.isGroup)) {
                bodies.push_back(std::move(body));
            }
        }
    }
    auto message = QKMessage::initWithReceiver(trimmed(receiver), bodies);
    message->setFrom(trimmed(sender));
    if (const Json* ext = pj::object(payload, "ext")) message->setExt(*ext);
    // Tested before isGroup, because records of chat rooms carry both flags.
    if (record.isChatroom) {
        message->setGroupSenderName(groupSender);
        message->setMessageType(QKMessageTypeChatRoom);
    } else if (record.isGroup) {
        message->setGroupSenderName(groupSender);
        message->setMessageType(QKMessageTypeGroupChat);
    } else {
        message->setMessageType(QKMessageTypeChat);
    }
    return message;
}

QKMessagePtr QKMessagePayload::deserializeChat(XMPPChatdata& record) {
    auto message = chatdataToMessage(record);
    if (!message) return nullptr;
    message->setIsOfflineMessage(record.isOfflineMessage);
    message->setMessageType(record.isChatroom ? QKMessageTypeChatRoom
                                              : (record.isGroup ? QKMessageTypeGroupChat : QKMessageTypeChat));
    message->setMessageId(record.chatId);
    message->setTimestamp(record.timestamp);
    message->setIsEncryptedOnServer(record.isEncrypted);
    message->setIsAnonymous(record.isAnonymous);
    // The sender set by chatdataToMessage is the group in group messages, so this names the
    // conversation in every case.
    message->setConversationChatter(message->from().value_or(""));
    return message;
}
