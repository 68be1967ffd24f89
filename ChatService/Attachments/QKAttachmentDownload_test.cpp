/*
 * Runs downloads against the simulated chat server of ChatCoreFixture, with messages put together
 * by hand to look received: remote paths lead to files the test has just uploaded, local paths to
 * places in a folder on disk. The constructor logs in and fetches a token before any upload;
 * store() uploads bytes, and picture() ties them to a message, plain or encrypted. The tests then
 * call downloadQueued or fetchMessage and compare the returned error, the bodies' statuses and the
 * files left behind.
 */
#include "ChatService/Attachments/QKAttachmentDownload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "ChatService/Attachments/QKAttachmentDownloads.h"
#include "ChatService/Messages/QKChatCryptor.h"
#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Graphics/Image.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"

namespace {

namespace files = platform::files;
using MessagePtr = std::shared_ptr<QKMessage>;

class AttachmentDownload : public ::testing::Test {
protected:
    AttachmentDownload() {
        sim.loginAs("anna", "secret-pw");
        EXPECT_TRUE(QKConfigManager::shareManager().fetchTokenFromServerWithError(nullptr));
        // The cryptor is set through a static call and would outlive the fixture, so it is reset
        // here and again in the destructor. encrypt() calls straight through chatCryptor()
        // afterwards, so it relies on a usable cryptor being there after a reset to null.
        QKChatManagerEncryption::setChatCryptor(nullptr);
        files::createDirectories(folder);
    }
    ~AttachmentDownload() override { QKChatManagerEncryption::setChatCryptor(nullptr); }

    using Stored = chatsim::ChatCoreFixture::StoredFile;
    static Stored store(const std::string& name, const std::string& bytes) {
        auto stored = chatsim::ChatCoreFixture::storeFile(name, bytes);
        // Reported here by name, so that a failed upload is not mistaken for a failed download
        // later on.
        EXPECT_FALSE(stored.url.empty()) << "upload of " << name;
        return stored;
    }

    std::string encrypt(const std::string& bytes) {
        auto cipher = QKChatManagerEncryption::chatCryptor()->encryptData(platform::asBytes(bytes), {});
        return cipher ? platform::bytesToString(*cipher) : std::string{};
    }

    // A received picture message: the picture on the server, its thumbnail to come.
    MessagePtr picture(int i, bool encrypted, const std::string& thumbnailBytes = {}) {
        // The number goes into the message id and the file names: 3 gives r3, p3.png and
        // thumb_p3.png. Two pictures with the same number in one test would write to the same
        // files.
        auto image = QKImageMessageBody::initWithImage(QKChatImage::init(), QKChatImage::init());
        auto main = store("p" + std::to_string(i), encrypted ? encrypt(png) : png);
        image->setRemotePath(main.url);
        image->setSecretKey(main.secret);
        image->setLocalPath(folder + "/p" + std::to_string(i) + ".png");
        image->setThumbnailLocalPath(folder + "/thumb_p" + std::to_string(i) + ".png");
        // A plain picture uses one address for both, and the server makes the thumbnail from the
        // picture. It cannot do that with cipher text, so an encrypted message carries a
        // separately uploaded thumbnail with its own secret.
        if (encrypted) {
            // Without bytes from the test, the thumbnail is the whole picture encrypted; a test
            // passes its own bytes to get one that does not decrypt.
            auto thumb = store("t" + std::to_string(i), thumbnailBytes.empty() ? encrypt(png) : thumbnailBytes);
            image->setThumbnailRemotePath(thumb.url);
            image->setThumbnailSecretKey(thumb.secret);
        } else {
            image->setThumbnailRemotePath(main.url);
        }
        image->setThumbnailDownloadStatus(QKAttachmentDownloadPending);
        auto message = QKMessage::initMessageWithID("r" + std::to_string(i), "bob", "anna", {image});
        message->setIsEncryptedOnServer(encrypted);
        return message;
    }

    static std::shared_ptr<QKImageMessageBody> imageOf(const MessagePtr& m) {
        // The cast is unchecked and relies on the picture being the first body, so tests add
        // further bodies only behind it.
        return std::static_pointer_cast<QKImageMessageBody>(m->messageBodies().at(0));
    }

    // Members are built in this order, so the simulation is up before the folder path is read and
    // is torn down after it.
    chatsim::ChatCoreFixture sim;
    std::string folder = platform::AppFolders::library() + "/chat/bob";
    // A real PNG rather than arbitrary bytes, because the server scales it and a test decodes the
    // outcome.
    std::string png = [] {
        auto bytes = platform::Image::filled({64, 48}, platform::Color(0.2, 0.6, 0.9)).pngData();
        return std::string(bytes.begin(), bytes.end());
    }();
};

TEST_F(AttachmentDownload, TwelvePicturesElevenAtOnceThumbnailsPlainAndEncrypted) {
    std::vector<MessagePtr> started;
    // The callback only notes which messages may start; the test runs the downloads itself and so
    // decides when each one ends.
    QKAttachmentDownloadQueue queue([&](const MessagePtr& m) { started.push_back(m); });
    std::vector<MessagePtr> messages;
    // Odd numbers are encrypted, which gives six messages of each kind.
    for (int i = 0; i < 12; ++i) messages.push_back(picture(i, i % 2 == 1));
    for (const auto& m : messages) queue.add(m);
    ASSERT_EQ(started.size(), 11u);

    // The downloads end one by one; the twelfth starts when the first ends.
    for (std::size_t done = 0; done < started.size(); ++done) {
        // A copy, not a reference: finished() can start the waiting message, which appends to this
        // vector and may move its storage. The loop reads the size anew each round for the same
        // reason and so reaches the twelfth.
        const auto message = started[done];
        EXPECT_EQ(QKAttachmentDownload::downloadQueued(message), nullptr) << message->messageId();
        queue.finished(message);
        if (done == 0) {
            EXPECT_EQ(started.size(), 12u);
        }
    }
    EXPECT_EQ(queue.downloadingCount(), 0u);
    for (const auto& m : messages) {
        auto image = imageOf(m);
        EXPECT_EQ(image->thumbnailDownloadStatus(), QKAttachmentDownloadSucceeded) << m->messageId();
        auto thumb = files::readFile(*image->thumbnailLocalPath());
        ASSERT_TRUE(thumb) << m->messageId();
        // The encrypted thumbnail was uploaded as the encrypted picture itself, so decryption must
        // give back exactly those bytes. A plain one is scaled by the server, so the test can only
        // ask that it decodes to a picture.
        if (m->isEncryptedOnServer()) {
            EXPECT_EQ(*thumb, png) << "decrypted in place";
        } else {
            EXPECT_FALSE(platform::Image::decode(platform::asBytes(*thumb)).isEmpty()) << "a server-made thumbnail";
        }
        EXPECT_FALSE(files::exists(*image->localPath())) << "automatic downloads never fetch the picture";
    }
}

TEST_F(AttachmentDownload, ScreensReadTheStatesWhileTheQueueMovesThem) {
    // The queue runs a download on its own thread while a screen's snapshot reads the body.
    auto message = picture(0, false);
    auto image = imageOf(message);
    std::atomic<bool> done{false};
    std::thread download([&] {
        EXPECT_EQ(QKAttachmentDownload::downloadQueued(message), nullptr);
        done = true;
    });
    std::set<std::uint64_t> seen;
    // Polls without a pause to catch as many states as it can. Which ones it sees depends on
    // timing, so the check below only rules out other values and does not ask for each state to
    // appear.
    while (!done) {
        seen.insert(image->thumbnailDownloadStatus());
        seen.insert(image->attachmentDownloadStatus());
    }
    // Joined before the final status is read, and before the locals that the thread refers to go
    // away.
    download.join();
    EXPECT_EQ(image->thumbnailDownloadStatus(), QKAttachmentDownloadSucceeded);
    // Only states the download moves through are ever read.
    for (auto state : seen) {
        EXPECT_TRUE(state == QKAttachmentDownloadPending || state == QKAttachmentDownloading ||
                    state == QKAttachmentDownloadSucceeded) << state;
    }
}

TEST_F(AttachmentDownload, FailuresEndWithStatusTwo) {
    // Encrypted thumbnail that does not decrypt: nothing left, 1010.
    auto broken = picture(20, true, "not a cipher text");
    auto error = QKAttachmentDownload::downloadQueued(broken);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorAttachmentNotFound);
    EXPECT_EQ(imageOf(broken)->thumbnailDownloadStatus(), QKAttachmentDownloadFailed);
    EXPECT_FALSE(files::exists(*imageOf(broken)->thumbnailLocalPath()));

    // A file the server does not have.
    auto missing = picture(21, false);
    // The address is on the simulated server, so the transfer gets a real answer, and its 404 is
    // passed on as the error code instead of being replaced by the attachment error.
    imageOf(missing)->setThumbnailRemotePath(sim.rest->baseUrl() + "/" +
                                             QKConfigManager::shareManager().urlAppkey() + "/chatfiles/nope");
    error = QKAttachmentDownload::downloadQueued(missing);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), 404);
    EXPECT_EQ(imageOf(missing)->thumbnailDownloadStatus(), QKAttachmentDownloadFailed);

    // A file body beside the picture: files are fetched only on demand, so it is missing.
    auto mixed = picture(22, false);
    auto file = QKFileMessageBody::initWithChatObject(QKChatFile::init());
    file->setLocalPath(folder + "/f22.pdf");
    // The picture's thumbnail can be fetched, but f22.pdf is not on disk, so the check after the
    // transfers fails the whole message.
    mixed->addMessageBody(file);
    error = QKAttachmentDownload::downloadQueued(mixed);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorAttachmentNotFound);
}

TEST_F(AttachmentDownload, OnDemandFetchReportsProgressAndSkipsFilesAlreadyThere) {
    auto message = picture(30, true);
    std::vector<float> reports;
    auto progress = [&](float f, const auto&, const auto&) { reports.push_back(f); };
    // The true asks for the picture itself, so the attachment's status is the one to look at, not
    // the thumbnail's.
    EXPECT_EQ(QKAttachmentDownload::fetchMessage(message, true, progress), nullptr);
    auto image = imageOf(message);
    EXPECT_EQ(image->attachmentDownloadStatus(), QKAttachmentDownloadSucceeded);
    EXPECT_EQ(files::readFile(*image->localPath()).value_or(""), png);
    ASSERT_FALSE(reports.empty());
    // The closing report, sent once the file has been decrypted, whatever shares the transfer
    // reported before it.
    EXPECT_EQ(reports.back(), 1.0f);

    reports.clear();
    EXPECT_EQ(QKAttachmentDownload::fetchMessage(message, true, progress), nullptr);
    // The picture is on disk by now, so the body gets no entry and even the closing report is left
    // out, while the status still ends as succeeded.
    EXPECT_TRUE(reports.empty()) << "nothing fetched again";
    EXPECT_EQ(image->attachmentDownloadStatus(), QKAttachmentDownloadSucceeded);
    EXPECT_EQ(QKAttachmentDownload::fetchMessage(nullptr, true, progress), nullptr);
}

// A file that does not decrypt leaves nothing behind and fails the fetch, also when a later
// body of the same message arrives well.
TEST_F(AttachmentDownload, OnDemandFetchFailsWhenAFileDoesNotDecrypt) {
    auto message = picture(40, true);
    auto broken = imageOf(message);
    auto garbage = store("g40", "not a cipher text");
    // Only the remote side is swapped: the body keeps its local path but now receives bytes that
    // do not decrypt.
    broken->setRemotePath(garbage.url);
    broken->setSecretKey(garbage.secret);
    // Just the body is taken from the second message. Encryption is marked on the message and not
    // on the body, so this picture has to be encrypted as well to arrive intact in the first one.
    auto good = imageOf(picture(41, true));
    message->addMessageBody(good);

    std::vector<float> reports;
    auto error = QKAttachmentDownload::fetchMessage(message, true, [&](float f, const auto&, const auto& body) {
        // Only the broken body's reports are kept; the good body comes later, and its closing 1
        // would otherwise be the last value.
        if (body == broken) reports.push_back(f);
    });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorAttachmentNotFound);
    EXPECT_FALSE(files::exists(*broken->localPath()));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 0.0f);
    EXPECT_EQ(files::readFile(*good->localPath()).value_or(""), png) << "the other body still arrives";
    EXPECT_EQ(broken->attachmentDownloadStatus(), QKAttachmentDownloadFailed);
}

}  // namespace
