/*
 * Checks the payload in both directions: the exact JSON keys, the sender's name and address for
 * each kind of chat, encryption, and what the reader makes of odd or malformed input. Outgoing
 * tests build a message and inspect the text or the stanza record; incoming ones start from a
 * record made by incoming() and adjust its flags. The nickname lookup, the cryptor and the login
 * account are shared by the whole process, so within a test the order of replacing them and using
 * them matters.
 */
#include "ChatService/Messages/QKMessagePayload.h"

#include <set>

#include <gtest/gtest.h>

#include "ChatService/Messages/QKChatCryptor.h"
#include "ChatService/Messages/QKMessageFiles.h"
#include "ChatService/Messages/QKMessagesTestSupport.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "Platform/Core/Base64.h"

using platform::Json;
using qkmsgtest::keysOf;
using qkmsgtest::MessagesTest;

namespace {

// Wraps a text in the chat object and body that initWithReceiver expects.
std::shared_ptr<QKTextMessageBody> textBody(const std::string& text) {
    return QKTextMessageBody::initWithChatObject(QKChatText::initWithText(text));
}

// A record as the stanza layer hands it over.
XMPPChatdata incoming(const std::string& fromUser, const std::string& payload) {
    // Describes a plain one-to-one message to the test account. Tests for groups, rooms, anonymous
    // chats and encryption set the flags themselves and replace fromJid where the sender is a
    // group.
    QKUsernameConverter names;
    XMPPChatdata record;
    record.fromJid = names.username2Key(fromUser);
    record.toJid = names.username2Key(qkmsgtest::kAccount);
    record.chatId = "server-1";
    record.timestamp = 1'700'000'000'123;
    record.rawMessage = payload;
    return record;
}

class PayloadTest : public MessagesTest {};

TEST_F(PayloadTest, OneToOneTextHasExactlyItsKeys) {
    // The capital letter is deliberate: the receiver is expected below as "bob".
    auto message = QKMessage::initWithReceiver("Bob", {textBody("hello")});
    auto payload = platform::json::parse(*QKMessagePayload::messageToRawString(message));
    ASSERT_TRUE(payload);
    // Compares the whole key set, so an extra key fails the test as well; without an extension
    // there must be no "ext".
    EXPECT_EQ(keysOf(*payload), (std::set<std::string>{"from", "to", "bodies"}));
    EXPECT_EQ((*payload)["from"], qkmsgtest::kAccount);
    EXPECT_EQ((*payload)["to"], "bob");
    ASSERT_EQ((*payload)["bodies"].size(), 1u);
    EXPECT_EQ((*payload)["bodies"][0], (Json{{"type", "txt"}, {"msg", "hello"}}));

    // The extension has to come back unchanged, nested object included.
    message->setExt(Json{{"em_apns_ext", Json{{"k", 1}}}});
    EXPECT_EQ(platform::json::parse(*QKMessagePayload::messageToRawString(message))->at("ext"), message->ext());
}

TEST_F(PayloadTest, GroupSenderIsTheNicknameWhenKnown) {
    // Covers the three answers a lookup can give: a nickname for g1, an empty one for g2 and none
    // for other groups. The last two must both lead to the user name.
    QKMessagePayload::setGroupNicknameLookup(
        [](const std::string& user, const std::string& group) -> std::optional<std::string> {
            if (group == "g1" && user == qkmsgtest::kAccount) return std::string("Teacher Li");
            if (group == "g2") return std::string();
            return std::nullopt;
        });
    // The anonymous cases have the type Chat, so they show that the flag is tested first. The last
    // case sends to "g1" as a plain chat, where the known nickname must not be used.
    struct Case {
        const char* to;
        std::int64_t type;
        bool anonymous;
        std::string expected;
    } cases[] = {
        {"g1", QKMessageTypeGroupChat, false, "Teacher Li"},
        {"g2", QKMessageTypeGroupChat, false, qkmsgtest::kAccount},   // empty nickname
        {"g3", QKMessageTypeChatRoom, false, qkmsgtest::kAccount},    // not joined
        {"g1__nick", QKMessageTypeChat, true, "g1__Teacher Li"},
        {"g3__nick", QKMessageTypeChat, true, qkmsgtest::kAccount},
        {"g1", QKMessageTypeChat, false, qkmsgtest::kAccount},        // one-to-one: user name
    };
    for (const auto& c : cases) {
        auto message = QKMessage::initWithReceiver(c.to, {textBody("x")});
        message->setMessageType(c.type);
        message->setIsAnonymous(c.anonymous);
        EXPECT_EQ(QKMessagePayload::fromInMessage(message), c.expected) << c.to;
    }
    // The lookup above would answer nothing for this group, so the "" shows that an empty group id
    // is settled before the lookup is asked.
    EXPECT_EQ(QKMessagePayload::nickForAccount("x", ""), std::optional<std::string>(""));
}

// One case for each way serializeChat chooses an address. The anonymous chat has a group's address
// but must not be marked as a group.
TEST_F(PayloadTest, StanzaRecordAddressesEachKind) {
    QKUsernameConverter names;
    struct Case {
        const char* to;
        std::int64_t type;
        bool anonymous;
        std::string toJid;
        bool isGroup;
    } cases[] = {
        {"bob", QKMessageTypeChat, false, names.username2Key("bob"), false},
        {"g1", QKMessageTypeGroupChat, false, names.groupId2Key("g1"), true},
        {"r1", QKMessageTypeChatRoom, false, names.groupId2Key("r1"), true},
        {"g1__nick", QKMessageTypeChat, true, names.groupId2Key("g1", "nick"), false},
    };
    for (const auto& c : cases) {
        auto message = QKMessage::initWithReceiver(c.to, {textBody("x")});
        message->setMessageType(c.type);
        message->setIsAnonymous(c.anonymous);
        auto record = QKMessagePayload::serializeChat(message);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->fromJid, names.username2Key(qkmsgtest::kAccount));
        EXPECT_EQ(record->toJid, c.toJid) << c.to;
        EXPECT_EQ(record->isGroup, c.isGroup);
        // Only groups and rooms carry a group sender; in the other records it stays empty.
        EXPECT_EQ(record->groupSenderJid, c.isGroup ? record->fromJid : "");
        EXPECT_EQ(record->chatId, message->messageId());
        EXPECT_EQ(record->timestamp, message->timestamp());
        EXPECT_FALSE(record->isEncrypted);
        EXPECT_TRUE(platform::json::parse(record->rawMessage));
    }
    // A null message gives a null record instead of a crash.
    EXPECT_EQ(QKMessagePayload::serializeChat(nullptr), nullptr);
}

TEST_F(PayloadTest, EncryptedRoundTrip) {
    auto message = QKMessage::initWithReceiver("bob", {textBody("secret words")});
    message->setRequireEncryption(true);
    auto record = QKMessagePayload::serializeChat(message);
    ASSERT_TRUE(record->isEncrypted);
    auto cipher = platform::base64Decode(record->rawMessage);
    ASSERT_TRUE(cipher);
    // AES works in blocks of 16 bytes, so a padded ciphertext is a whole number of them.
    EXPECT_EQ(cipher->size() % 16, 0u);
    EXPECT_EQ(record->rawMessage.find("secret"), std::string::npos);

    QKChatCryptor cryptor(qkmsgtest::kTestKey);
    // The built-in cryptor needs no message, so it can be called with empty arguments.
    auto plain = cryptor.decryptData(*cipher, {});
    ASSERT_TRUE(plain);
    // Serialising the message again must give the same text, which holds because fromInMessage and
    // the body writers depend only on the message and the lookup.
    EXPECT_EQ(platform::bytesToString(*plain), *QKMessagePayload::messageToRawString(message));

    // The peer's side: the record arrives from us, addressed to the peer.
    QKConfigManager::shareManager().setLoginInfo("bob", "pw");
    // Reading replaces the record's ciphertext with plain text. The copy keeps the original for
    // the attempt with another key below.
    XMPPChatdata received = *record;
    auto back = QKMessagePayload::deserializeChat(received);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEncryptedOnServer());
    // That a message arrived encrypted does not make it ask for encryption itself; the two flags
    // are separate.
    EXPECT_FALSE(back->requireEncryption());
    EXPECT_EQ(std::static_pointer_cast<QKTextMessageBody>(back->messageBodies().at(0))->text(), "secret words");
    EXPECT_EQ(back->from(), qkmsgtest::kAccount);

    // Another key cannot read it.
    QKChatManagerEncryption::setChatCryptor(std::make_shared<QKChatCryptor>("another-key-0123456789abcdefghijkl"));
    XMPPChatdata wrongKey = *record;
    // Whether decryption itself fails or yields bytes that are no JSON object, the outcome must be
    // null.
    EXPECT_EQ(QKMessagePayload::deserializeChat(wrongKey), nullptr);
}

TEST_F(PayloadTest, DefaultCryptorUsesTheConfiguredKey) {
    QKChatCryptor cryptor;
    EXPECT_EQ(cryptor.defaultKey(), qkmsgtest::kTestKey);
    auto text = cryptor.encryptString("hello", {});
    ASSERT_TRUE(text);
    EXPECT_EQ(cryptor.decryptString(*text, {}), "hello");
    // These are 11 bytes, not a multiple of 16, so they cannot be a complete ciphertext.
    EXPECT_FALSE(cryptor.decryptData(platform::asBytes("not sixteen"), {}));
}

TEST_F(PayloadTest, ReplacementCryptorSeesTheMessage) {
    // Passes the bytes through unchanged and notes the id of the message it was given. With
    // args.at(0) it also proves that a message is passed at all, since at() throws on an empty
    // list.
    struct Recording : IQKChatCryptor {
        std::string seenId;
        std::optional<platform::Bytes> encryptData(platform::ByteView data, const Args& args) override {
            seenId = args.at(0)->messageId();
            return platform::Bytes(data.begin(), data.end());
        }
        std::optional<platform::Bytes> decryptData(platform::ByteView data, const Args& args) override {
            seenId = args.at(0)->messageId();
            return platform::Bytes(data.begin(), data.end());
        }
    };
    auto cryptor = std::make_shared<Recording>();
    QKChatManagerEncryption::setChatCryptor(cryptor);
    auto message = QKMessage::initWithReceiver("bob", {textBody("x")});
    message->setRequireEncryption(true);
    auto record = QKMessagePayload::serializeChat(message);
    EXPECT_EQ(cryptor->seenId, message->messageId());
    // A new id on the record shows where the argument comes from: when reading, it must be the
    // record's id and not that of the message sent before.
    record->chatId = "incoming-id";
    EXPECT_TRUE(QKMessagePayload::chatdataToMessage(*record));
    EXPECT_EQ(cryptor->seenId, "incoming-id");

    // A cryptor that fails leaves the record without payload, so nothing is sent in the clear.
    struct Failing : IQKChatCryptor {
        std::optional<platform::Bytes> encryptData(platform::ByteView, const Args&) override { return std::nullopt; }
        std::optional<platform::Bytes> decryptData(platform::ByteView, const Args&) override { return std::nullopt; }
    };
    QKChatManagerEncryption::setChatCryptor(std::make_shared<Failing>());
    auto failed = QKMessagePayload::serializeChat(message);
    // The record still says encrypted although its payload is empty, so the failure cannot pass
    // for a plain message.
    EXPECT_TRUE(failed->isEncrypted);
    EXPECT_EQ(failed->rawMessage, "");
}

TEST_F(PayloadTest, OneToOneSenderIsTheStanzasAddress) {
    // The payload claims another sender and another receiver than the stanza. Both claims must be
    // ignored, and so must the folder they would lead to.
    auto record = incoming("anna", R"({"from":"mallory","to":"somebody","bodies":[{"type":"txt","msg":"hi"},
                                       {"type":"file","url":"https://rest.test/chatfiles/f1"}]})");
    auto message = QKMessagePayload::deserializeChat(record);
    ASSERT_TRUE(message);
    auto file = std::dynamic_pointer_cast<QKFileMessageBody>(message->messageBodies().at(1));
    ASSERT_TRUE(file);
    // The file's path joins the folder of "anna", the stanza's sender, with "f1", the last
    // component of the URL.
    EXPECT_EQ(file->localPath(), *QKMessageFiles::chatterDir("anna") + "/f1");
    EXPECT_EQ(message->from(), "anna");
    EXPECT_EQ(message->to(), qkmsgtest::kAccount);
    // In a one-to-one chat the conversation is named after the sender.
    EXPECT_EQ(message->conversationChatter(), "anna");
    EXPECT_EQ(message->messageId(), "server-1");
    EXPECT_EQ(message->timestamp(), 1'700'000'000'123);
    EXPECT_EQ(message->messageType(), QKMessageTypeChat);
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStatePending);
}

TEST_F(PayloadTest, GroupAndAnonymousRecords) {
    QKUsernameConverter names;
    XMPPChatdata group = incoming("x", R"({"from":"anna","to":"Group1","bodies":[]})");
    // Replaces the user address made by incoming(), since a group message arrives from the group.
    group.fromJid = names.groupId2Key("group1");
    group.isGroup = true;
    auto fromGroup = QKMessagePayload::deserializeChat(group);
    ASSERT_TRUE(fromGroup);
    // The payload's "to" supplies the group, and "Group1" is expected in lower case.
    EXPECT_EQ(fromGroup->from(), "group1");
    EXPECT_EQ(fromGroup->conversationChatter(), "group1");
    EXPECT_EQ(fromGroup->to(), qkmsgtest::kAccount);
    EXPECT_EQ(fromGroup->groupSenderName(), "anna");
    EXPECT_EQ(fromGroup->messageType(), QKMessageTypeGroupChat);

    // The copy keeps isGroup set, so this record carries both flags and must still come out as a
    // chat room.
    XMPPChatdata room = group;
    room.rawMessage = R"({"from":"anna","to":"room1","bodies":[]})";
    room.isChatroom = true;
    room.anonymousNick = "Nick";
    auto fromRoom = QKMessagePayload::deserializeChat(room);
    // The nickname takes precedence over "anna" from the payload.
    EXPECT_EQ(fromRoom->groupSenderName(), "Nick");
    EXPECT_EQ(fromRoom->messageType(), QKMessageTypeChatRoom);

    XMPPChatdata anonymous = incoming("x", R"({"from":"whoever","to":"g1__me","bodies":[]})");
    anonymous.fromJid = names.groupId2Key("g1", "Nick");
    anonymous.isAnonymous = true;
    anonymous.anonymousNick = "Nick";
    auto fromAnonymous = QKMessagePayload::deserializeChat(anonymous);
    // The chatter is put together from the group in the stanza's address and the nickname, and
    // "Nick" is expected in lower case.
    EXPECT_EQ(fromAnonymous->from(), "g1__nick");
    // The receiver is the payload's "to" here, not the login account, because the user takes part
    // under a chatter of the group.
    EXPECT_EQ(fromAnonymous->to(), "g1__me");
    EXPECT_TRUE(fromAnonymous->isAnonymous());
}

TEST_F(PayloadTest, ReaderTakesWhatItCanFromOddPayloads) {
    // Of the five elements, the number, the string and the unknown type "zzz" are dropped; the
    // text and the location remain, in their order.
    auto record = incoming("anna", R"({"from":"anna","bodies":[1,{"type":"txt","msg":"a"},{"type":"zzz"},"s",
                                       {"type":"loc","lat":"1.5","lng":2}],"ext":"not an object"})");
    auto message = QKMessagePayload::deserializeChat(record);
    ASSERT_TRUE(message);
    auto bodies = message->messageBodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The latitude came as the string "1.5", so numbers written as text are accepted too.
    EXPECT_DOUBLE_EQ(std::static_pointer_cast<QKLocationMessageBody>(bodies[1])->latitude(), 1.5);
    // An "ext" that is not an object is ignored and does not spoil the message.
    EXPECT_TRUE(message->ext().is_null());

    // Here "bodies" is an object instead of an array. The message still exists, only without
    // bodies.
    auto noBodies = incoming("anna", R"({"from":"anna","bodies":{"type":"txt"}})");
    auto empty = QKMessagePayload::deserializeChat(noBodies);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->messageBodies().empty());
}

// Payloads that give no message at all.
TEST_F(PayloadTest, MalformedPayloadsGiveNoMessage) {
    // The plain cases fail in parsing or because the result is no object. In the encrypted ones,
    // readable JSON must not be taken as it stands once the flag is set, and "short" decodes to 5
    // bytes, less than one block. The deep nesting checks that the parser gives up cleanly instead
    // of exhausting the stack.
    struct Case {
        const char* name;
        std::string raw;
        bool encrypted;
    } cases[] = {
        {"empty", "", false},
        {"not json", "hello", false},
        {"array", "[]", false},
        {"string", "\"x\"", false},
        {"truncated", R"({"from":"a","bodies":[)", false},
        {"trailing bytes", R"({"bodies":[]} x)", false},
        {"invalid utf-8", std::string("{\"from\":\"\xff\xfe\"}"), false},
        {"encrypted but plain", R"({"bodies":[]})", true},
        {"encrypted, no base64", "!!!!", true},
        {"encrypted, bad length", platform::base64Encode("short"), true},
        {"ext nested 70,000 deep", R"({"bodies":[],"ext":)" + std::string(70'000, '[') + std::string(70'000, ']') + "}",
         false},
    };
    for (const auto& c : cases) {
        XMPPChatdata record = incoming("anna", c.raw);
        record.isEncrypted = c.encrypted;
        // The case name is printed on failure, as the raw texts would be hard to tell apart.
        EXPECT_EQ(QKMessagePayload::deserializeChat(record), nullptr) << c.name;
    }
}

}  // namespace
