/*
 * Checks attachment downloads on two levels, and the escaping of remote addresses with a table.
 * The DownloadQueue tests feed received records through the receive pipeline but replace the
 * transfer with a gate, so the test decides when each download ends and with what result. The
 * AttachmentFacade tests run real transfers against the simulated service and look at the files,
 * the statuses and the events. In both, a recorder turns listener events into strings such as
 * "status:p0:ok". Since the work runs on other threads, the tests wait for a condition before they
 * check.
 */
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerAttachments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <set>

#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/QKChatManagerChat/Receive/QKReceiveTestSupport.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Graphics/Image.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"

namespace {

using namespace qkrecvtest;
using ::testing::ElementsAre;
namespace files = platform::files;

// Automatic downloads whose end the test decides.
class GatedDownloads {
public:
    // Blocks the download's thread until its id is released. The start is recorded and announced
    // before the wait, which is what waitForStarted watches. Releases are kept in a set, so one
    // that comes before the start is not lost: the wait then ends at once.
    QKErrorPtr run(const QKMessagePtr& message) {
        std::unique_lock lock(mutex_);
        started_.push_back(message->messageId());
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_.count(message->messageId()) > 0; });
        return failing_.count(message->messageId()) ? QKError::errorWithCode(QKErrorAttachmentNotFound) : nullptr;
    }
    // The failure is noted under the same lock as the release, so run cannot wake between the two
    // and report success. Releasing an id twice changes nothing, which TearDown relies on.
    void release(const std::string& id, bool fail = false) {
        std::lock_guard lock(mutex_);
        released_.insert(id);
        if (fail) failing_.insert(id);
        // Every blocked download and waitForStarted share one condition variable, so all must wake
        // and test their own condition.
        changed_.notify_all();
    }
    // Counts all downloads started so far, not those running: after eleven starts and one release,
    // the next start is reached with 12. Gives false after ten seconds.
    bool waitForStarted(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_.size() >= count; });
    }
    // Returns a copy, because downloads may append to the list while the test examines it.
    std::vector<std::string> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::set<std::string> released_;
    std::set<std::string> failing_;
};

class DownloadQueue : public ReceiveTest {
protected:
    void SetUp() override {
        ReceiveTest::SetUp();
        // Must come after the base SetUp, which provides receive. From here on a queued message
        // ends up in the gate instead of a transfer.
        receive->attachments().setDownloaderForTesting([this](const QKMessagePtr& m) { return gate->run(m); });
    }
    void TearDown() override {
        // Opens the gate for p0 to p11 whether used or not, so that no download stays blocked when
        // a test ends early. A test that lets a message with another id into the queue has to
        // release it itself.
        for (int i = 0; i < 12; ++i) gate->release("p" + std::to_string(i));
        // Waits for the downloads to leave the queue before the base class tears down what they
        // use.
        platform::pumpUntil([&] { return receive->attachments().downloadingCount() == 0; });
        ReceiveTest::TearDown();
    }
    // For "p0" this gives an image body with the file name "p0.png" and the secret "s-p0". The
    // address is never contacted, since the gate stands in for the transfer.
    static std::string pictureBodies(const std::string& name) {
        return R"([{"type":"img","url":"http://127.0.0.1:9/chatfiles/)" + name + R"(","filename":")" + name +
               R"(.png","secret":"s-)" + name + R"("}])";
    }
    // Looks at the recorded events without removing them, so the test can still read them
    // afterwards.
    bool waitForEvents(std::size_t count) {
        return platform::pumpUntil([&] { return recorder->snapshot().size() >= count; });
    }
    std::shared_ptr<GatedDownloads> gate = std::make_shared<GatedDownloads>();
};

TEST_F(DownloadQueue, TwelveReceivedPicturesElevenDownloadAtOnceTheTwelfthWhenOneEnds) {
    for (int i = 0; i < 12; ++i) {
        const std::string id = "p" + std::to_string(i);
        receiveRecord(oneToOne(id, "bob", false, pictureBodies(id)));
    }
    // Once eleven have started and are held by the gate, the counts below cannot move: 11 running
    // and 1 waiting.
    ASSERT_TRUE(gate->waitForStarted(11));
    EXPECT_EQ(receive->attachments().downloadingCount(), 11u);
    EXPECT_EQ(receive->attachments().waitingCount(), 1u);
    EXPECT_EQ(gate->started().size(), 11u);
    ASSERT_TRUE(waitForEvents(12 + 11)) << "twelve messages, eleven download starts";
    auto first = events();
    EXPECT_EQ(std::count_if(first.begin(), first.end(),
                            [](const std::string& e) { return e.rfind("status:", 0) == 0; }),
              11);
    EXPECT_EQ(std::count(first.begin(), first.end(), "status:p11:ok"), 0) << "the twelfth waits";

    // Ending p0 frees one slot, which p11 takes. That makes three new events: the progress and end
    // of p0 and the start of p11. Their order is left open by the matcher.
    gate->release("p0");
    ASSERT_TRUE(gate->waitForStarted(12));
    EXPECT_EQ(gate->started().back(), "p11");
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_THAT(events(), ::testing::IsSupersetOf({"progress:p0:100", "status:p0:ok", "status:p11:ok"}));

    // All twelve have started by now, so no new start can mix in, and the failure's end must be
    // the only event.
    gate->release("p1", true);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_THAT(events(), ElementsAre("status:p1:1010")) << "a failed download has no progress event";
    for (int i = 2; i < 12; ++i) gate->release("p" + std::to_string(i));
    ASSERT_TRUE(platform::pumpUntil([&] { return receive->attachments().downloadingCount() == 0; }));
    EXPECT_EQ(receive->attachments().waitingCount(), 0u);
}

TEST_F(DownloadQueue, TheStartEventFindsTheThumbnailDownloading) {
    // What a listener reads when the start event reaches it.
    struct AtStart : QKChatManagerDelegate {
        void didMessageAttachmentsStatusChanged(const MessagePtr& m, const QKErrorPtr&) override {
            std::lock_guard lock(mutex);
            // Keeps the first event's reading only, so the status event at the end of the download
            // cannot overwrite it.
            if (status) return;
            status = std::static_pointer_cast<QKImageMessageBody>(m->messageBodies().at(0))->thumbnailDownloadStatus();
        }
        // The status is written on the listener queue and polled from the test's thread.
        std::mutex mutex;
        std::optional<std::uint64_t> status;
    };
    auto atStart = std::make_shared<AtStart>();
    chatManager->addDelegate(atStart, listenerQueue);
    receiveRecord(oneToOne("p0", "bob", false, pictureBodies("p0")));
    ASSERT_TRUE(gate->waitForStarted(1));  // the download stays open until released
    ASSERT_TRUE(platform::pumpUntil([&] {
        std::lock_guard lock(atStart->mutex);
        return atStart->status.has_value();
    }));
    chatManager->removeDelegate(atStart.get());
    // Read without the lock, as the value no longer changes once it is set. It is the thumbnail's
    // status that counts, because the automatic download fetches only that.
    EXPECT_EQ(*atStart->status, static_cast<std::uint64_t>(QKAttachmentDownloading));
}

TEST_F(DownloadQueue, OnlyPicturesVideosAndVoiceAreQueuedOnlineOrOffline) {
    // The text and the file come in before the picture, so if either were queued it would be ahead
    // of p0 and likely show up in the started list.
    receiveRecord(oneToOne("t1", "bob", false));
    receiveRecord(oneToOne("f1", "bob", false, R"([{"type":"file","url":"http://127.0.0.1:9/chatfiles/f1","filename":"f.pdf"}])"));
    receiveRecord(oneToOne("p0", "bob", true, pictureBodies("p0")));
    ASSERT_TRUE(gate->waitForStarted(1));
    EXPECT_THAT(gate->started(), ElementsAre("p0"));
}

// Real transfers against the simulated chat service's file store.
class AttachmentFacade : public ::testing::Test {
protected:
    // The login comes first, then the token. Checks here use EXPECT, because the fatal ASSERT
    // forms return from the function and cannot be used in a constructor.
    AttachmentFacade() {
        sim.loginAs("anna", "secret-pw");
        EXPECT_TRUE(QKConfigManager::shareManager().fetchTokenFromServerWithError(nullptr));
        files::createDirectories(folder);
        chatManager = QKChatManager::sharedInstance();
        attachments = QKChatManagerAttachments::create(chatManager);
        listenerQueue = platform::DispatchQueue::create("test.recorder");
        recorder = std::make_shared<Recorder>(listenerQueue);
        chatManager->addDelegate(recorder, listenerQueue);
    }
    // The chat manager is a shared instance that outlives the test; without this the recorder
    // would go on receiving the events of later tests.
    ~AttachmentFacade() override { chatManager->removeDelegate(recorder.get()); }

    std::string store(const std::string& name, const std::string& bytes, std::string* secret) {
        auto stored = chatsim::ChatCoreFixture::storeFile(name, bytes);
        EXPECT_FALSE(stored.url.empty()) << "upload of " << name;
        *secret = stored.secret;
        return stored.url;
    }
    // A received picture: on the server, nothing local yet.
    QKMessagePtr picture(const std::string& id, bool onServer = true) {
        // The two empty images only give the body its shape; the paths and statuses set below
        // replace what matters to a fetch.
        auto image = QKImageMessageBody::initWithImage(QKChatImage::init(), QKChatImage::init());
        std::string secret;
        // The missing variant names a path on the same server where nothing was stored, so the
        // server answers but the fetch fails. Its secret stays empty.
        const std::string url = onServer ? store(id, png, &secret) : sim.rest->baseUrl() + "/chatfiles/missing";
        image->setRemotePath(url);
        image->setSecretKey(secret);
        // Whole picture and thumbnail share one remote file. The tests tell the two fetches apart
        // by which local path exists and which status changed.
        image->setThumbnailRemotePath(url);
        image->setLocalPath(folder + "/" + id + ".png");
        image->setThumbnailLocalPath(folder + "/thumb_" + id + ".png");
        // Both statuses start as pending, so a later succeeded or failed can only come from the
        // fetch under test.
        image->setAttachmentDownloadStatus(QKAttachmentDownloadPending);
        image->setThumbnailDownloadStatus(QKAttachmentDownloadPending);
        return QKMessage::initMessageWithID(id, "bob", "anna", {image});
    }
    static std::shared_ptr<QKImageMessageBody> imageOf(const QKMessagePtr& m) {
        // The unchecked cast holds because picture puts exactly one image body into the message.
        return std::static_pointer_cast<QKImageMessageBody>(m->messageBodies().at(0));
    }

    chatsim::ChatCoreFixture sim;
    std::string folder = platform::AppFolders::library() + "/chat/bob";
    // A real 64 by 48 PNG, kept as a string so that it can be compared directly with what readFile
    // returns.
    std::string png = [] {
        auto bytes = platform::Image::filled({64, 48}, platform::Color(0.2, 0.6, 0.9)).pngData();
        return std::string(bytes.begin(), bytes.end());
    }();
    std::shared_ptr<QKChatManager> chatManager;
    std::shared_ptr<QKChatManagerAttachments> attachments;
    std::shared_ptr<platform::DispatchQueue> listenerQueue;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(AttachmentFacade, FetchFormsReportToTheListenersOrOnlyToTheCompletion) {
    // Listener form.
    auto whole = picture("w1");
    std::vector<float> fractions;
    std::mutex fractionsLock;
    // The progress callback may run on the background thread of the fetch, hence the lock around
    // the list.
    attachments->asyncFetchMessage(whole, [&](float f, const QKMessagePtr&, const QKMessageBodyPtr&) {
        std::lock_guard lock(fractionsLock);
        fractions.push_back(f);
    });
    ASSERT_TRUE(platform::pumpUntil([&] { return !recorder->snapshot().empty(); }));
    // Exactly one event: progress went to the callback and not to the listeners. take also empties
    // the recorder, so the next wait does not end on this old event.
    EXPECT_THAT(recorder->take(), ElementsAre("fetched:w1:ok"));
    auto thumbnail = picture("tl1");
    attachments->asyncFetchMessageThumbnail(thumbnail, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return !recorder->snapshot().empty(); }));
    EXPECT_THAT(recorder->take(), ElementsAre("fetchedThumbnail:tl1:ok"));
    EXPECT_EQ(imageOf(thumbnail)->thumbnailDownloadStatus(), QKAttachmentDownloadSucceeded);
    // With one remote file behind both paths, the absence of the whole picture's local file is the
    // proof that only the thumbnail was fetched.
    EXPECT_FALSE(files::exists(*imageOf(thumbnail)->localPath())) << "only the thumbnail";
    EXPECT_EQ(imageOf(whole)->attachmentDownloadStatus(), QKAttachmentDownloadSucceeded);
    EXPECT_EQ(files::readFile(*imageOf(whole)->localPath()), png);
    {
        std::lock_guard lock(fractionsLock);
        ASSERT_FALSE(fractions.empty());
        EXPECT_EQ(fractions.back(), 1.0f);
    }

    // Completion forms: on the given queue, nothing to the listeners.
    auto queue = platform::DispatchQueue::create("test.completion");
    struct Outcome {
        bool done = false;
        bool onQueue = false;
        QKErrorPtr error;
    };
    auto outcome = std::make_shared<Outcome>();
    std::mutex outcomeLock;
    auto completion = [&, outcome, queue](const QKMessagePtr&, const QKErrorPtr& error) {
        std::lock_guard lock(outcomeLock);
        outcome->done = true;
        // Noted inside the completion, since only there can it be seen which queue is running it.
        outcome->onQueue = queue->isCurrent();
        outcome->error = error;
    };
    auto done = [&] {
        std::lock_guard lock(outcomeLock);
        return outcome->done;
    };
    // Needed before each further fetch: with done still true from the last one, the wait would end
    // before the new completion ran.
    auto reset = [&] {
        std::lock_guard lock(outcomeLock);
        *outcome = {};
    };

    auto thumbnailOnly = picture("t1");
    attachments->asyncFetchMessageThumbnail(thumbnailOnly, nullptr, completion, queue);
    ASSERT_TRUE(platform::pumpUntil(done));
    EXPECT_TRUE(outcome->onQueue);
    EXPECT_EQ(outcome->error, nullptr);
    EXPECT_EQ(imageOf(thumbnailOnly)->thumbnailDownloadStatus(), QKAttachmentDownloadSucceeded);
    EXPECT_TRUE(files::exists(*imageOf(thumbnailOnly)->thumbnailLocalPath()));
    EXPECT_FALSE(files::exists(*imageOf(thumbnailOnly)->localPath())) << "only the thumbnail";

    reset();
    auto missing = picture("m1", false);
    attachments->asyncFetchMessage(missing, nullptr, completion, queue);
    ASSERT_TRUE(platform::pumpUntil(done));
    ASSERT_NE(outcome->error, nullptr);
    EXPECT_EQ(imageOf(missing)->attachmentDownloadStatus(), QKAttachmentDownloadFailed);
    // Sends an empty block through the listener queue and waits for it, so an event already queued
    // there is recorded before the check that there is none.
    listenerQueue->sync([] {});
    EXPECT_TRUE(recorder->take().empty()) << "completion forms fire no listener event";

    // A nil message: nothing fetched, no error.
    QKErrorPtr error = QKError::errorWithCode(QKErrorServerTimeout);
    EXPECT_EQ(attachments->fetchMessage(nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, nullptr);
}

TEST_F(AttachmentFacade, TheAutomaticDownloadFetchesTheThumbnailAndReportsStartProgressAndEnd) {
    auto message = picture("a1");
    attachments->addMessageToDownloadQueue(message);
    ASSERT_TRUE(platform::pumpUntil([&] { return recorder->snapshot().size() >= 3; }));
    // The first and last strings are equal because start and end both carry no error; only their
    // position tells them apart.
    EXPECT_THAT(recorder->take(), ElementsAre("status:a1:ok", "progress:a1:100", "status:a1:ok"));
    EXPECT_EQ(imageOf(message)->thumbnailDownloadStatus(), QKAttachmentDownloadSucceeded);
    EXPECT_TRUE(files::exists(*imageOf(message)->thumbnailLocalPath()));
    EXPECT_FALSE(files::exists(*imageOf(message)->localPath())) << "never the whole picture";

    auto failing = picture("a2", false);
    attachments->addMessageToDownloadQueue(failing);
    // Two events are enough for a failure, start and end, as the progress event is sent on success
    // only.
    ASSERT_TRUE(platform::pumpUntil([&] { return recorder->snapshot().size() >= 2; }));
    auto seen = recorder->take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "status:a2:ok");
    // Only the absence of "ok" is required; which error a missing file gives is left open.
    EXPECT_NE(seen[1], "status:a2:ok");
    EXPECT_EQ(imageOf(failing)->thumbnailDownloadStatus(), QKAttachmentDownloadFailed);
    // The end event is sent before the queue is told that the download finished, so the count may
    // still be 1 here. Waiting keeps background work from running on into the teardown.
    ASSERT_TRUE(platform::pumpUntil([&] { return attachments->downloadingCount() == 0; }));
}

}  // namespace

namespace {

TEST(RemoteUrl, AFileBodysAddressIsEscapedExactlyOnce) {
    // Pairs of raw and escaped spellings must meet in one result: the character in the third
    // address is the three UTF-8 bytes E5 9B BE, so it and the fourth give the same. "?", "=", "&"
    // and "#" pass through unchanged, while "100%25" decodes to "100%" and has to get its escape
    // back.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://h/chatfiles/a b.jpg", "http://h/chatfiles/a%20b.jpg"},
        {"http://h/chatfiles/a%20b.jpg", "http://h/chatfiles/a%20b.jpg"},
        {"http://h/图.jpg", "http://h/%E5%9B%BE.jpg"},
        {"http://h/%E5%9B%BE.jpg", "http://h/%E5%9B%BE.jpg"},
        {"http://h/x?a=1&b=2#f", "http://h/x?a=1&b=2#f"},
        {"http://h/100%25", "http://h/100%25"},
        {"http://h/%zz", std::nullopt},    // not an escape
        {"http://h/%FF", std::nullopt},    // not UTF-8
    };
    for (const auto& [remote, expected] : cases) {
        auto image = QKImageMessageBody::init();
        image->setRemotePath(std::string(remote));
        EXPECT_EQ(QKChatManagerAttachments::remoteUrlForMessageBody(image), expected) << remote;
    }
    // The three ways to have no address at all: a file body without a remote path, a body that is
    // no file, and no body.
    EXPECT_EQ(QKChatManagerAttachments::remoteUrlForMessageBody(QKImageMessageBody::init()), std::nullopt);
    EXPECT_EQ(QKChatManagerAttachments::remoteUrlForMessageBody(QKTextMessageBody::init()), std::nullopt);
    EXPECT_EQ(QKChatManagerAttachments::remoteUrlForMessageBody(nullptr), std::nullopt);
}

}  // namespace
