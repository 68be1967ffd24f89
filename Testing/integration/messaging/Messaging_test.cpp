// Messaging end to end: the chat library (anna) and a raw XMPP peer (bob) exchange every kind
// of message, plain and encrypted, through the chat-service simulator on loopback, with
// acknowledgements and attachments both ways.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChatService/Attachments/QKAttachmentDownload.h"
#include "ChatService/Attachments/QKAttachmentUpload.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessagePayload.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerAttachments.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerReceive.h"
#include "ChatService/QKChatManagerChat/Receive/QKOfflineMessageBuffer.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Graphics/Image.h"
#include "Testing/XmppSim/XmppSimReceipts.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/testkit/SourceTree.h"
#include "Utility/database/DXDBManager.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;

std::string bytesOf(const std::vector<std::uint8_t>& data) { return std::string(data.begin(), data.end()); }

std::string videoFixture() {
    return testkit::sourceTreePath("ChatService/Messages/testdata/green_640x480_3s.mp4").string();
}

std::string readAll(const std::optional<std::string>& path) {
    if (!path || path->empty()) return {};
    return platform::files::readFile(*path).value_or("");
}

// One kind of message: how to build its body and what the original attachment bytes are.
struct Kind {
    const char* name;
    QKMessageBodyType type;
    std::function<QKMessageBodyPtr()> body;
    std::string attachment;  // the bytes the receiver must end up with; "" for no attachment
};

std::vector<Kind> kinds() {
    const std::string picture = bytesOf(platform::Image::filled({64, 48}, platform::Color(0.2, 0.5, 0.9)).pngData());
    const std::string voice = std::string("#!AMR\n") + std::string(600, '\x3c');
    const std::string video = platform::files::readFile(videoFixture()).value_or("");
    const std::string file = "minutes of the parents' evening\n" + std::string(3000, 'x');
    return {
        {"text", QKMessageBodyTypeText,
         [] { return QKTextMessageBody::initWithChatObject(QKChatText::initWithText("Hello, Frau Weber! ✓")); }, ""},
        {"image", QKMessageBodyTypeImage,
         [picture] {
             return QKImageMessageBody::initWithImage(QKChatImage::initWithData(platform::asBytes(picture), "class.png"),
                                                      nullptr);
         },
         picture},
        {"voice", QKMessageBodyTypeVoice,
         [voice] {
             auto body = QKVoiceMessageBody::initWithChatObject(QKChatVoice::initWithData(platform::asBytes(voice), "v.amr"));
             body->setDuration(3);
             return body;
         },
         voice},
        {"video", QKMessageBodyTypeVideo,
         [video] {
             return QKVideoMessageBody::initWithChatObject(QKChatVideo::initWithData(platform::asBytes(video), "trip.mp4"));
         },
         video},
        {"location", QKMessageBodyTypeLocation,
         [] { return QKLocationMessageBody::initWithChatObject(QKChatLocation::initWithLatitude(48.1374, 11.5755, "Gate B")); },
         ""},
        {"file", QKMessageBodyTypeFile,
         [file] { return QKFileMessageBody::initWithChatObject(QKChatFile::initWithData(platform::asBytes(file), "minutes.txt")); },
         file},
        {"command", QKMessageBodyTypeCommand,
         [] {
             auto command = QKChatCommand::init();
             command->setCmd("refresh_timetable");
             return QKCommandMessageBody::initWithChatObject(command);
         },
         ""},
    };
}

// What a receiver must see of a body, beyond its type; attachments are compared elsewhere.
void expectSameContent(const Kind& kind, const QKMessageBodyPtr& body) {
    ASSERT_TRUE(body) << kind.name;
    ASSERT_EQ(body->messageBodyType(), kind.type) << kind.name;
    switch (kind.type) {
        case QKMessageBodyTypeText:
            EXPECT_EQ(std::static_pointer_cast<QKTextMessageBody>(body)->text(), "Hello, Frau Weber! ✓");
            break;
        case QKMessageBodyTypeLocation: {
            auto location = std::static_pointer_cast<QKLocationMessageBody>(body);
            EXPECT_DOUBLE_EQ(location->latitude(), 48.1374);
            EXPECT_DOUBLE_EQ(location->longitude(), 11.5755);
            EXPECT_EQ(location->address(), "Gate B");
            break;
        }
        case QKMessageBodyTypeCommand:
            EXPECT_EQ(std::static_pointer_cast<QKCommandMessageBody>(body)->action(), "refresh_timetable");
            break;
        case QKMessageBodyTypeVoice:
            EXPECT_EQ(std::static_pointer_cast<QKVoiceMessageBody>(body)->duration(), 3);
            break;
        default:
            break;
    }
}

// The attachment the receiver fetched: pictures are re-encoded for upload, so a picture only
// has to decode to the same size; every other file arrives byte for byte.
void expectSameAttachment(const Kind& kind, const QKMessageBodyPtr& body) {
    if (kind.attachment.empty()) return;
    auto file = std::dynamic_pointer_cast<IQKFileMessageBody>(body);
    ASSERT_TRUE(file) << kind.name;
    const std::string bytes = readAll(file->localPath());
    if (kind.type == QKMessageBodyTypeImage) {
        auto picture = platform::Image::decode(platform::asBytes(bytes));
        ASSERT_TRUE(picture) << "the picture decodes";
        EXPECT_EQ(picture.pixelWidth(), 64);
        EXPECT_FALSE(readAll(std::static_pointer_cast<QKImageMessageBody>(body)->thumbnailLocalPath()).empty())
            << "and has its thumbnail";
    } else {
        EXPECT_EQ(bytes.size(), kind.attachment.size()) << kind.name;
        EXPECT_TRUE(bytes == kind.attachment) << kind.name << ": the attachment arrives as it was sent";
    }
}

class MessagingEndToEnd : public ::testing::Test {
protected:
    explicit MessagingEndToEnd(msgtest::MessagingHarness::Options options = {}) : harness(options) {}

    void SetUp() override {
        ASSERT_EQ(harness.loginAnna(), 0);
        ASSERT_TRUE(harness.loginBob());
    }

    // Anna's send through the chat manager, waiting for its outcome.
    QKErrorPtr annaSends(const QKMessagePtr& message) {
        auto outcome = harness.sendAsAnna(message);
        EXPECT_TRUE(platform::pumpUntil([&] { return outcome->done; }, 20s));
        return outcome->error;
    }

    msgtest::MessagingHarness harness;
};

TEST_F(MessagingEndToEnd, AnnaSendsEveryKindPlainAndEncryptedAndGetsBobsAcknowledgements) {
    for (bool encrypted : {false, true}) {
        for (const auto& kind : kinds()) {
            SCOPED_TRACE(std::string(kind.name) + (encrypted ? " encrypted" : " plain"));
            auto message = QKMessage::initWithReceiver(kBob, {kind.body()});
            message->setRequireEncryption(encrypted);
            const std::string clientId = message->messageId();
            ASSERT_EQ(annaSends(message), nullptr);
            EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);
            const std::string serverId = message->messageId();
            EXPECT_NE(serverId, clientId) << "the server's id replaces the client's";

            // Bob gets it under the server id, encrypted on the wire when asked.
            ASSERT_TRUE(platform::pumpUntil([&] { return harness.bob->receivedWithId(serverId).has_value(); }, 10s));
            auto record = *harness.bob->receivedWithId(serverId);
            EXPECT_EQ(record.isEncrypted, encrypted);
            if (encrypted) {
                EXPECT_EQ(record.rawMessage.find("bodies"), std::string::npos) << "no clear text";
            }
            auto received = QKMessagePayload::deserializeChat(record);
            ASSERT_TRUE(received);
            EXPECT_EQ(received->from(), std::string(kAnna));
            ASSERT_EQ(received->messageBodies().size(), 1u);
            expectSameContent(kind, received->messageBodies()[0]);
            if (!kind.attachment.empty()) {
                auto body = std::static_pointer_cast<IQKFileMessageBody>(received->messageBodies()[0]);
                ASSERT_TRUE(body->remotePath().has_value());
                EXPECT_EQ(body->secretKey().has_value(), true) << "restricted files carry their share secret";
                EXPECT_EQ(QKAttachmentDownload::fetchMessage(received, false, {}), nullptr);
                EXPECT_EQ(QKAttachmentDownload::fetchMessage(received, true, {}), nullptr);
                expectSameAttachment(kind, received->messageBodies()[0]);
            }

            // Bob's acknowledgements reach anna's listeners and her database.
            harness.bob->sendDeliveredAck(kAnna, serverId);
            harness.bob->sendReadAck(kAnna, serverId);
            ASSERT_TRUE(platform::pumpUntil([&] {
                auto read = harness.events->readResponses();
                auto delivered = harness.events->deliveredResponses();
                auto names = [&](const std::vector<QKReceipt>& list) {
                    return std::any_of(list.begin(), list.end(), [&](const QKReceipt& r) { return r.chatId == serverId; });
                };
                return names(read) && names(delivered);
            }, 10s));
            if (kind.type != QKMessageBodyTypeCommand) {
                ASSERT_TRUE(platform::pumpUntil([&] {
                    auto row = DXDBManager::sharedInstance().fetchMessageForID(serverId);
                    return row && row->isReadAcked;
                }, 10s)) << "read acknowledgement stored";
                auto row = DXDBManager::sharedInstance().fetchMessageForID(serverId);
                EXPECT_EQ(row->deliveryState, QKMessageDeliveryStateDelivered);
                EXPECT_EQ(row->requireEncryption, encrypted);
            } else {
                EXPECT_FALSE(DXDBManager::sharedInstance().fetchMessageForID(serverId)) << "commands are not stored";
            }
        }
    }
    EXPECT_TRUE(harness.bob->errors().empty());
    // Bob's library part answered every message with its delivery receipt: ending his connection
    // gives nothing back to the server.
    EXPECT_EQ(harness.server->dropUser(kBob), 1);
    EXPECT_EQ(harness.server->redeliveredCount(), 0u);
    EXPECT_EQ(harness.server->offlineCount(kBob), 0u);
}

TEST_F(MessagingEndToEnd, BobSendsEveryKindPlainAndEncryptedAndGetsAnnasAcknowledgements) {
    harness.manager->enableDeliveryNotification();
    for (bool encrypted : {false, true}) {
        for (const auto& kind : kinds()) {
            SCOPED_TRACE(std::string(kind.name) + (encrypted ? " encrypted" : " plain"));
            auto message = QKMessage::initWithReceiver(kAnna, kBob, {kind.body()});
            message->setRequireEncryption(encrypted);
            if (!kind.attachment.empty()) {
                ASSERT_EQ(QKAttachmentUpload::uploadMessage(message, {}), nullptr);
            }
            const std::string clientId = harness.bob->send(message);
            ASSERT_TRUE(platform::pumpUntil([&] { return harness.bob->serverIdFor(clientId).has_value(); }, 10s));
            const std::string serverId = *harness.bob->serverIdFor(clientId);

            ASSERT_TRUE(platform::pumpUntil([&] { return harness.events->receivedWithId(serverId) != nullptr; }, 10s));
            auto received = harness.events->receivedWithId(serverId);
            EXPECT_EQ(received->from(), std::string(kBob));
            EXPECT_EQ(received->conversationChatter(), kBob);
            ASSERT_EQ(received->messageBodies().size(), 1u);
            expectSameContent(kind, received->messageBodies()[0]);

            // Pictures, videos and voice recordings start downloading by themselves; the file
            // comes on demand.
            if (kind.type == QKMessageBodyTypeImage || kind.type == QKMessageBodyTypeVideo ||
                kind.type == QKMessageBodyTypeVoice) {
                ASSERT_TRUE(platform::pumpUntil([&] { return harness.events->attachmentStatusChanges()[serverId].size() == 2; }, 20s));
                EXPECT_EQ(harness.events->attachmentStatusChanges()[serverId].back(), nullptr) << "downloaded";
            }
            if (!kind.attachment.empty()) {
                QKErrorPtr error;
                harness.chat->attachments().fetchMessage(received, {}, &error);
                EXPECT_EQ(error, nullptr) << (error ? error->description() : "");
                expectSameAttachment(kind, received->messageBodies()[0]);
            }

            // The delivered acknowledgement goes out by itself, the read one when asked.
            if (kind.type != QKMessageBodyTypeCommand) {
                ASSERT_TRUE(platform::pumpUntil([&] {
                    auto acks = harness.bob->deliveredAcks();
                    return std::any_of(acks.begin(), acks.end(), [&](const auto& a) { return a.chatId == serverId; });
                }, 10s));
                harness.chat->sendReadAckForMessage(received);
                ASSERT_TRUE(platform::pumpUntil([&] {
                    auto acks = harness.bob->readAcks();
                    return std::any_of(acks.begin(), acks.end(), [&](const auto& a) { return a.chatId == serverId; });
                }, 10s));
                EXPECT_TRUE(received->isReadAcked());
                auto row = DXDBManager::sharedInstance().fetchMessageForID(serverId);
                ASSERT_TRUE(row) << "stored under the server id";
                EXPECT_EQ(row->conversationChatter, kBob);
            }
        }
    }
    // Every message was stored once (commands are not stored).
    auto rows = DXDBManager::sharedInstance().fetchAllMessagesForChatter(kBob, kAnna);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 2 * (kinds().size() - 1));
}

// Bob's client ids of five messages he sent while anna was away; empty when that failed.
std::vector<std::string> fiveMessagesWhileAnnaIsAway(msgtest::MessagingHarness& harness) {
    const int sessions = harness.server->sessionCount();
    harness.logoffAnna();
    // Away means the server has ended her session, not only that her goodbye is on its way: a
    // message sent before that reaches the closing session, and comes back later than the batch.
    if (!platform::pumpUntil([&] { return harness.server->sessionCount() == sessions - 1; }, 10s)) return {};
    std::vector<std::string> clientIds;
    for (int i = 0; i < 5; ++i) {
        auto message = QKMessage::initWithReceiver(
            kAnna, kBob, {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("away " + std::to_string(i)))});
        clientIds.push_back(harness.bob->send(message));
    }
    if (!platform::pumpUntil([&] { return harness.bob->acknowledgedCount() == 5; }, 10s)) return {};
    EXPECT_EQ(harness.server->offlineCount(kAnna), 5u);
    return clientIds;
}

TEST_F(MessagingEndToEnd, WhatArrivedWhileAwayIsAnnouncedAsOneOfflineBatch) {
    const auto clientIds = fiveMessagesWhileAnnaIsAway(harness);
    ASSERT_EQ(clientIds.size(), 5u);

    ASSERT_EQ(harness.loginAnna(), 0);
    ASSERT_TRUE(platform::pumpUntil([&] { return harness.events->offlinePeriodsFinished() == 1; }, 20s));
    EXPECT_EQ(harness.events->offlineCount(), 5u);
    for (const auto& clientId : clientIds) {
        auto serverId = *harness.bob->serverIdFor(clientId);
        auto message = harness.events->receivedWithId(serverId);
        ASSERT_TRUE(message) << serverId;
        EXPECT_TRUE(message->isOfflineMessage());
        EXPECT_TRUE(DXDBManager::sharedInstance().fetchMessageForID(serverId));
    }
}

// An offline tick far longer than any wait of the test. The chat manager lives as long as the
// program, its offline buffer with the tick of the first harness: set here, and given back.
class MessagingWithALongOfflineTick : public MessagingEndToEnd {
protected:
    void SetUp() override {
        auto& buffer = harness.chat->receive(qkLibraryKey()).offlineMessageBuffer();
        tickBefore_ = buffer.offlineMessageCacheSeconds();
        buffer.setOfflineMessageCacheSeconds(3600);
        MessagingEndToEnd::SetUp();
    }
    void TearDown() override { harness.chat->receive(qkLibraryKey()).offlineMessageBuffer().setOfflineMessageCacheSeconds(tickBefore_); }

private:
    double tickBefore_ = 0;
};

// The server hands over what it kept at the login: once it has, the batch is announced and the
// receiving period ends, without waiting for the next tick.
TEST_F(MessagingWithALongOfflineTick, TheOfflineBatchEndsOnceTheServerHandedEverythingOver) {
    ASSERT_EQ(fiveMessagesWhileAnnaIsAway(harness).size(), 5u);
    ASSERT_EQ(harness.loginAnna(), 0);
    ASSERT_TRUE(platform::pumpUntil([&] { return harness.events->offlinePeriodsFinished() == 1; }, 20s));
    EXPECT_EQ(harness.events->offlineCount(), 5u);
    EXPECT_EQ(harness.events->offlineBatches(), 1);
}

// Short acknowledgement waits: these sends are meant to run out of them.
class MessagingFailures : public MessagingEndToEnd {
protected:
    MessagingFailures() : MessagingEndToEnd(shortWaits()) {}
    static msgtest::MessagingHarness::Options shortWaits() {
        msgtest::MessagingHarness::Options options;
        options.ackTimeout = 300ms;
        return options;
    }
};

TEST_F(MessagingFailures, ServerRefusalsAndLostAcknowledgementsEndAsFailures) {
    harness.server->receipts().addSensitiveWord("forbidden");
    auto refused = QKMessage::initWithReceiver(
        kBob, {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("a forbidden word"))});
    // The error stanza marks the message failed with 1014; the waiting send itself ends when its
    // wait runs out.
    auto error = annaSends(refused);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(refused->deliveryState(), QKMessageDeliveryStateFailure);
    ASSERT_TRUE(platform::pumpUntil([&] { return harness.events->sendErrors().count(refused->messageId()) > 0; }));
    EXPECT_EQ(harness.events->sendErrors().at(refused->messageId()), QKErrorMessageContainSensitiveWords);
    auto row = DXDBManager::sharedInstance().fetchMessageForID(refused->messageId());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->deliveryState, QKMessageDeliveryStateFailure);

    harness.server->receipts().dropNextAcknowledgements(1);
    auto unacknowledged = QKMessage::initWithReceiver(
        kBob, {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("nobody confirms this"))});
    error = annaSends(unacknowledged);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorServerTimeout);
    EXPECT_EQ(unacknowledged->deliveryState(), QKMessageDeliveryStateFailure);
    EXPECT_TRUE(harness.chat->waitingSendCount() == 0);

    // A late error for a delivered message: the message turns failed under its server id.
    auto late = QKMessage::initWithReceiver(kBob, {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("ok?"))});
    ASSERT_EQ(annaSends(late), nullptr);
    const std::string serverId = late->messageId();
    ASSERT_TRUE(harness.server->sendLateError(serverId, 406));
    ASSERT_TRUE(platform::pumpUntil([&] { return harness.events->sendErrors().count(serverId) > 0; }));
    EXPECT_EQ(harness.events->sendErrors().at(serverId), QKErrorInsufficientPrivilege);
    EXPECT_EQ(late->deliveryState(), QKMessageDeliveryStateFailure);
    EXPECT_EQ(DXDBManager::sharedInstance().fetchMessageForID(serverId)->deliveryState, QKMessageDeliveryStateFailure);
}

// A send whose waiter gave up at once (a failed assertion, a wait that ran out): its completion
// still owns the outcome it writes, and lets it go only once written.
TEST_F(MessagingFailures, ASendOutlivingItsWaiterCompletesIntoMemoryItOwns) {
    harness.server->receipts().dropNextAcknowledgements(1);
    auto message = QKMessage::initWithReceiver(
        kBob, {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("nobody waits for this"))});
    std::weak_ptr<msgtest::SendOutcome> outcome = harness.sendAsAnna(message);
    ASSERT_FALSE(outcome.expired()) << "the waiter is gone; the completion keeps the outcome";
    ASSERT_TRUE(platform::pumpUntil([&] { return outcome.expired(); }, 5s)) << "and releases it once written";
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateFailure);
}

}  // namespace
