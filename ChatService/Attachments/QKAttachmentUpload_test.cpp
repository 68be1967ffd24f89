/*
 * Runs uploads against a simulated chat server and then fetches the stored bytes back to compare
 * them. The fixture logs in and gets a token first, because uploads send it with each request.
 * Tests write their source files under the app's library folder, upload a message, and check the
 * body's new fields, the progress values and the temporary folder. Local originals must survive,
 * while upload copies must be gone.
 */
#include "ChatService/Attachments/QKAttachmentUpload.h"

#include <gtest/gtest.h>

#include <mutex>

#include "ChatService/Messages/QKChatCryptor.h"
#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Graphics/Image.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Utility/DNS/XDHttpManager.h"

namespace {

namespace files = platform::files;

class AttachmentUpload : public ::testing::Test {
protected:
    AttachmentUpload() {
        sim.loginAs("anna", "secret-pw");
        EXPECT_TRUE(QKConfigManager::shareManager().fetchTokenFromServerWithError(nullptr));
        // Cleared before and after each test, so a cryptor set elsewhere cannot change what these
        // tests encrypt with.
        QKChatManagerEncryption::setChatCryptor(nullptr);
    }
    ~AttachmentUpload() override { QKChatManagerEncryption::setChatCryptor(nullptr); }

    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string dir = platform::AppFolders::library() + "/chat/bob";
        files::createDirectories(dir);
        const std::string path = dir + "/" + name;
        EXPECT_FALSE(files::writeFileAtomically(path, bytes));
        return path;
    }

    // What the store holds for a body, fetched with its share secret.
    std::string stored(const IQKFileMessageBody& body) {
        const std::string target = platform::AppFolders::temporary() + "/fetched-" + body.uuid();
        QKErrorPtr error;
        EXPECT_TRUE(XDHttpManager::shareManager().downloadWithFullPath(
            *body.remotePath(), target, {{"share-secret", body.secretKey().value_or("")}}, nullptr, -1, nullptr,
            nullptr, &error))
            << (error ? error->description() : "");
        return files::readFile(target).value_or("");
    }

    // Collects progress values under a lock, so reports may come from other threads. The callback
    // keeps a pointer to this object, which must therefore outlive the upload.
    struct Reports {
        std::mutex mutex;
        std::vector<float> values;
        QKAttachmentProgress callback() {
            return [this](float f, const auto&, const auto&) {
                std::lock_guard lock(mutex);
                values.push_back(f);
            };
        }
    };

    chatsim::ChatCoreFixture sim;
};

TEST_F(AttachmentUpload, PlainFileGoesUpWithProgressAndTheBodyKeepsTheStoresAnswer) {
    std::string bytes(200 * 1024, 'a');
    // Fills the file with a pattern that runs through all 256 byte values, zero included, so text
    // handling or cutting at a zero byte would show. Index 1 gives 13, and index 20 gives 260,
    // which is stored as 4.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
    auto file = QKFileMessageBody::initWithChatObject(QKChatFile::initWithFile(writeFile("report.pdf", bytes), "report.pdf"));
    auto message = QKMessage::initWithReceiver("bob", {file});
    Reports reports;
    ASSERT_EQ(QKAttachmentUpload::uploadMessage(message, reports.callback()), nullptr);

    ASSERT_TRUE(file->remotePath());
    EXPECT_EQ(*file->remotePath(), sim.rest->baseUrl() + "/" + QKConfigManager::shareManager().urlAppkey() +
                                       "/chatfiles/" + file->uuid());
    EXPECT_FALSE(file->secretKey().value_or("").empty());
    EXPECT_EQ(stored(*file), bytes);
    // At least the opening 0 and the closing 1 must arrive; how many values come between depends
    // on the transfer.
    ASSERT_GE(reports.values.size(), 2u);
    EXPECT_EQ(reports.values.front(), 0.0f);
    EXPECT_EQ(reports.values.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(reports.values.begin(), reports.values.end()));
    // Guards against a second 1 from the closing step after the byte counter has already reached
    // the total.
    EXPECT_EQ(std::count(reports.values.begin(), reports.values.end(), 1.0f), 1) << "one closing report";
}

TEST_F(AttachmentUpload, EncryptedVoiceStoresCipherAndRemovesTheCopy) {
    const std::string bytes = "#!AMR voice bytes";
    auto voice = QKVoiceMessageBody::initWithChatObject(QKChatVoice::initWithFile(writeFile("v.amr", bytes), "v.amr"));
    auto message = QKMessage::initWithReceiver("bob", {voice});
    message->setRequireEncryption(true);
    // A null progress callback is allowed and must not be called.
    ASSERT_EQ(QKAttachmentUpload::uploadMessage(message, nullptr), nullptr);
    const std::string cipher = stored(*voice);
    EXPECT_NE(cipher, bytes);
    // Decrypting what the store returned proves that it holds the cipher of this very recording
    // and not merely different bytes.
    auto plain = QKChatManagerEncryption::chatCryptor()->decryptData(platform::asBytes(cipher), {message});
    ASSERT_TRUE(plain);
    EXPECT_EQ(platform::bytesToString(*plain), bytes);
    EXPECT_FALSE(files::exists(platform::AppFolders::temporary() + "/encrypted-v.amr"));
    EXPECT_TRUE(files::exists(*voice->localPath())) << "the original stays";
}

TEST_F(AttachmentUpload, MissingFilesAndMissingStoreFail) {
    struct Case {
        const char* name;
        bool encrypted;
        bool appKey;
        int code;
    };
    // The row without an app key must stay last, because it changes the shared configuration and
    // any row after it would run without a store path.
    const Case cases[] = {
        {"plain, file missing", false, true, QKErrorAttachmentNotFound},
        {"encrypted, file missing", true, true, QKErrorAttachmentNotFound},
        {"no store path", false, false, QKErrorIllegalURI},
    };
    for (const auto& c : cases) {
        // The row without a store path gets a real file, so that the missing file cannot be the
        // cause of its error.
        const std::string path = c.appKey ? platform::AppFolders::library() + "/chat/bob/gone.pdf"
                                          : writeFile("here.pdf", "x");
        auto file = QKFileMessageBody::initWithChatObject(QKChatFile::init());
        file->setLocalPath(path);
        auto message = QKMessage::initWithReceiver("bob", {file});
        message->setRequireEncryption(c.encrypted);
        if (!c.appKey) {
            QKSDKConfigModel config;
            config.appKey = "";
            QKConfigManager::shareManager().setSdkConfig(config);
        }
        Reports reports;
        auto error = QKAttachmentUpload::uploadMessage(message, reports.callback());
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_EQ(error->errorCode(), c.code) << c.name;
        EXPECT_FALSE(file->remotePath()) << c.name;
        // An encrypted message with a missing file fails while the plan is made, before any
        // progress is reported, so the list may be empty. Where reports exist, the last must be 0
        // and not a false success.
        if (!reports.values.empty()) {
            EXPECT_EQ(reports.values.back(), 0.0f) << c.name;
        }
    }
}

TEST_F(AttachmentUpload, PictureIsReencodedIntoAnUploadCopyAndAResendDoesNotCompound) {
    auto pngBytes = platform::Image::filled({200, 100}, platform::Color(0.9, 0.3, 0.1)).pngData();
    const std::string original(pngBytes.begin(), pngBytes.end());
    auto chatImage = QKChatImage::initWithFile(writeFile("pic.png", original), "pic.png");
    auto options = std::make_shared<QKChatImageOptions>();
    options->setCompressionQuality(0.6);
    chatImage->setImageOptions(options);
    auto image = QKImageMessageBody::initWithImage(chatImage, QKChatImage::init());
    auto message = QKMessage::initWithReceiver("bob", {image});

    std::vector<std::string> uploads;
    // Sends the same message twice. Had the second attempt started from the first one's result,
    // the width would shrink from 200 to 120 and then to 72.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_EQ(QKAttachmentUpload::uploadMessage(message, nullptr), nullptr) << attempt;
        uploads.push_back(stored(*image));
        EXPECT_EQ(files::readFile(*image->localPath()).value_or(""), original) << "the original stays as it is";
        EXPECT_FALSE(files::exists(platform::AppFolders::temporary() + "/upload-pic.png")) << "copy removed";
    }
    for (const auto& bytes : uploads) {
        // Checks the decoded size and not the bytes, since the encoder's exact output does not
        // matter here.
        auto picture = platform::Image::decode(platform::asBytes(bytes));
        ASSERT_FALSE(picture.isEmpty());
        // 0.6 times 200 by 100 gives 120 by 60, for both attempts.
        EXPECT_EQ(picture.pixelWidth(), 120);
        EXPECT_EQ(picture.pixelHeight(), 60);
    }
}

TEST(ChatProgressAdapter, ClampsAndNamesItsMessage) {
    auto message = QKMessage::initMessageWithID("m1", "anna", "bob", {});
    std::vector<std::pair<float, std::shared_ptr<QKMessage>>> seen;
    QKChatProgressAdapter adapter([&](float f, const auto& m, const auto&) { seen.emplace_back(f, m); }, message);
    // Values outside 0 to 1 are drawn to the nearer end, so 1.5 arrives as 1 and -0.2 as 0, while
    // 0.25 passes unchanged.
    adapter.setProgress(1.5f);
    adapter.setProgress(-0.2f);
    adapter.setProgress(0.25f);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, 1.0f);
    EXPECT_EQ(seen[1].first, 0.0f);
    EXPECT_EQ(seen[2].first, 0.25f);
    EXPECT_EQ(seen[2].second, message);
    // An adapter without a callback must accept reports and do nothing.
    QKChatProgressAdapter silent(nullptr, message);
    silent.setProgress(0.5f);
}

}  // namespace
