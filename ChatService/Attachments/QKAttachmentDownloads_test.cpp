/*
 * Checks the download queue and the download plan without any network. The queue tests use
 * starters that only record, or that end the download at once, so the tests control when a slot
 * becomes free. The plan tests build bodies with known paths and secrets and compare whole
 * entries, including which secret is chosen and whether the server is asked for the thumbnail.
 * Only the on-demand check needs a real file on disk.
 */
#include "ChatService/Attachments/QKAttachmentDownloads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "Platform/Core/AppFolders.h"

namespace {

using MessagePtr = std::shared_ptr<QKMessage>;

// Each call makes a new object, and the queue tells messages apart by pointer, so a test that
// later calls finished must keep the pointer it added.
MessagePtr message(int i) { return QKMessage::initMessageWithID("m" + std::to_string(i), "bob", "anna", {}); }

TEST(AttachmentDownloadQueue, TwelveMessagesRunElevenAtOnce) {
    std::vector<MessagePtr> started;
    // The starter records and returns without ending anything, so slots stay taken until the test
    // calls finished.
    QKAttachmentDownloadQueue queue([&](const MessagePtr& m) { started.push_back(m); });
    std::vector<MessagePtr> messages;
    for (int i = 0; i < 12; ++i) messages.push_back(message(i));
    for (const auto& m : messages) queue.add(m);
    ASSERT_EQ(started.size(), 11u);
    EXPECT_EQ(queue.downloadingCount(), 11u);
    EXPECT_EQ(queue.waitingCount(), 1u);
    EXPECT_FALSE(queue.isDownloading(messages[11]));

    // Ending the first message frees one of the 11 slots, and the twelfth message starts inside
    // this very call, before finished returns.
    queue.finished(messages[0]);
    ASSERT_EQ(started.size(), 12u);
    EXPECT_EQ(started.back(), messages[11]) << "the waiting one starts when the first ends";
    EXPECT_EQ(queue.downloadingCount(), 11u);
    EXPECT_EQ(queue.waitingCount(), 0u);
    // Starts at 1 because message 0 has already ended; the other eleven, including the late
    // starter, empty the running set.
    for (int i = 1; i < 12; ++i) queue.finished(messages[i]);
    EXPECT_EQ(queue.downloadingCount(), 0u);
}

TEST(AttachmentDownloadQueue, WaitingMessagesStartInArrivalOrderAndSynchronousEndsDrainTheQueue) {
    std::vector<std::string> order;
    // The starter needs the queue's address before the queue exists, so it goes through a pointer
    // that is set before the first add.
    QKAttachmentDownloadQueue* self = nullptr;
    QKAttachmentDownloadQueue queue(
        [&](const MessagePtr& m) {
            order.push_back(m->messageId());
            // Calls back into the queue from within add. This would block forever if the starter
            // ran while the queue's mutex was held.
            self->finished(m);  // a download that ends at once
        },
        2);
    self = &queue;
    // Every add starts and ends its message before returning, so at most one of the two slots is
    // in use and the order is that of the calls.
    for (int i = 0; i < 5; ++i) queue.add(message(i));
    EXPECT_EQ(order, (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
    EXPECT_EQ(queue.downloadingCount(), 0u);
}

TEST(AttachmentDownloadQueue, ConcurrentAddsNeverExceedTheLimit) {
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    QKAttachmentDownloadQueue queue([&](const MessagePtr&) {
        // Nothing calls finished, so running only grows and the peak equals the total number of
        // starts.
        const int now = ++running;
        int seen = peak.load();
        // Raises peak to now unless another thread has already stored a higher value; a failed
        // exchange reloads seen, and the comparison is made again.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The step of 100 keeps ids distinct between threads: thread 1 uses 100 to 124, thread
            // 2 uses 200 to 224. In all, 8 times 25 gives 200 messages, 11 started and 189
            // waiting.
            for (int i = 0; i < 25; ++i) queue.add(message(t * 100 + i));
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(queue.downloadingCount(), 11u);
    EXPECT_EQ(peak.load(), 11);
    EXPECT_EQ(queue.waitingCount(), 200u - 11u);
}

class DownloadPlan : public ::testing::Test {
protected:
    // An empty argument leaves the thumbnail secret unset, which makes onDemandEntry choose the
    // server-made thumbnail.
    std::shared_ptr<QKImageMessageBody> image(const std::string& thumbSecret) {
        auto body = QKImageMessageBody::initWithImage(QKChatImage::init(), QKChatImage::init());
        body->setRemotePath("https://rest.example/org/app/chatfiles/u1");
        body->setSecretKey("main-secret");
        body->setThumbnailRemotePath("https://rest.example/org/app/chatfiles/t1");
        body->setThumbnailLocalPath(dir + "/thumb_u1.jpg");
        if (!thumbSecret.empty()) body->setThumbnailSecretKey(thumbSecret);
        return body;
    }
    platform::ScopedAppRoot root_;
    std::string dir = "plan";
};

TEST_F(DownloadPlan, QueueEntriesByBodyKind) {
    auto picture = image("thumb-secret");
    // The expected path is read back from the body instead of being built from dir, so the test
    // does not depend on how the body stores paths.
    const std::string thumbPath = picture->thumbnailLocalPath().value_or("");
    ASSERT_FALSE(thumbPath.empty());
    const auto plain = QKAttachmentDownloadPlan::queueEntries(*picture, false);
    ASSERT_EQ(plain.size(), 1u);
    // The same picture gives the main secret with the server flag when not encrypted, and its own
    // thumbnail secret without the flag when encrypted, as checked just below.
    EXPECT_EQ(plain[0], (QKDownloadEntry{"https://rest.example/org/app/chatfiles/t1", thumbPath, "main-secret", true}));
    const auto encrypted = QKAttachmentDownloadPlan::queueEntries(*picture, true);
    ASSERT_EQ(encrypted.size(), 1u);
    EXPECT_EQ(encrypted[0], (QKDownloadEntry{"https://rest.example/org/app/chatfiles/t1", thumbPath, "thumb-secret", false}));

    auto voice = QKVoiceMessageBody::initWithChatObject(QKChatVoice::init());
    voice->setRemotePath("https://rest.example/v1");
    voice->setLocalPath(dir + "/v1.amr");
    const auto voiceEntries = QKAttachmentDownloadPlan::queueEntries(*voice, false);
    ASSERT_EQ(voiceEntries.size(), 1u);
    // No secret was set on the voice body, so the entry carries an empty one and its headers would
    // have no share-secret.
    EXPECT_EQ(voiceEntries[0], (QKDownloadEntry{"https://rest.example/v1", *voice->localPath(), "", false}));

    auto file = QKFileMessageBody::initWithChatObject(QKChatFile::init());
    file->setRemotePath("https://rest.example/f1");
    file->setLocalPath(dir + "/f1.pdf");
    EXPECT_TRUE(QKAttachmentDownloadPlan::queueEntries(*file, false).empty()) << "files only on demand";
    EXPECT_TRUE(QKAttachmentDownloadPlan::queueEntries(*QKTextMessageBody::init(), false).empty());

    // On demand: whole file; nothing once it exists.
    auto entry = QKAttachmentDownloadPlan::onDemandEntry(*file, false, true);
    ASSERT_TRUE(entry);
    const std::string filePath = file->localPath().value_or("");
    EXPECT_EQ(entry->savePath, filePath);
    std::filesystem::create_directories(std::filesystem::path(filePath).parent_path());
    // Any content will do: only the file's existence turns the same call from an entry into none.
    std::ofstream(filePath) << "x";
    EXPECT_FALSE(QKAttachmentDownloadPlan::onDemandEntry(*file, false, true));
    EXPECT_FALSE(QKAttachmentDownloadPlan::onDemandEntry(*voice, false, false)) << "a voice body has no thumbnail";
    auto thumb = QKAttachmentDownloadPlan::onDemandEntry(*image(""), false, false);
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(thumb->isThumbsGeneratedOnServer);
    EXPECT_EQ(thumb->secretKey, "main-secret");
}

TEST(DownloadHeaders, TokenSecretAndThumbnailFlag) {
    using Headers = std::map<std::string, std::string>;
    EXPECT_EQ(QKAttachmentDownloadPlan::headers({"u", "p", "s", true}, "Bearer t"),
              (Headers{{"Authorization", "Bearer t"}, {"share-secret", "s"}, {"thumbnail", "true"}}));
    // An empty token, an empty secret and a false flag each leave their header out instead of
    // sending an empty value.
    EXPECT_EQ(QKAttachmentDownloadPlan::headers({"u", "p", "", false}, ""), Headers{});
}

}  // namespace
