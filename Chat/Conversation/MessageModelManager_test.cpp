/*
 * Checks the row builder by feeding it handmade message snapshots and comparing the fields of the
 * rows it returns. withBody supplies a received message with one body, and each case then changes
 * the sender, type, body or extension it is about. The builder reads thumbnails from disk, so the
 * body kind test first writes a small picture into a scoped folder. The tests share no state.
 */
#include "Chat/Conversation/MessageModelManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Graphics/Image.h"
#include "Platform/Core/AppFolders.h"

namespace {

using chatui::BodyKind;

// The sender is the peer and the type is one-to-one unless told otherwise, so with "velto_me"
// logged in the message counts as received; a test that wants an own message must change `from`.
ChatMessageSnapshot withBody(ChatMessageBodySnapshot body, int messageType = 0) {
    ChatMessageSnapshot m;
    m.messageId = "m1";
    m.messageType = messageType;
    m.from = "velto_peer";
    m.bodies = {std::move(body)};
    return m;
}

TEST(MessageModel, TheSenderIsTheStampedOccupantInGroupsAndTheStreamSenderOneToOne) {
    struct Case {
        const char* what;
        int messageType;
        const char* from;
        const char* groupSender;
        const char* username;
        bool isSender;
    };
    // In the group and chatroom cases `from` holds a value that would give a wrong row if it were
    // read. In "group from a member" it is "velto_me", so taking it as the sender would turn
    // isSender true.
    const Case cases[] = {
        {"one-to-one from the peer", 0, "velto_peer", "", "velto_peer", false},
        {"one-to-one own", 0, "velto_me", "", "velto_me", true},
        // Sent by the user from another device: the room stamps the user as the occupant.
        {"group own from another device", 1, "group1", "velto_me", "velto_me", true},
        {"group from a member", 1, "velto_me", "velto_peer", "velto_peer", false},
        {"chatroom from a member", 2, "room", "velto_peer", "velto_peer", false},
    };
    for (const auto& c : cases) {
        auto m = withBody({.kind = 1, .text = "hi"}, c.messageType);
        m.from = c.from;
        m.groupSenderName = c.groupSender;
        const auto row = MessageModelManager::modelWithMessage(m, "velto_me");
        EXPECT_EQ(row.username, c.username) << c.what;
        EXPECT_EQ(row.isSender, c.isSender) << c.what;
        EXPECT_EQ(static_cast<int>(row.conversation), c.messageType) << c.what;
    }
    EXPECT_FALSE(MessageModelManager::modelWithMessage(withBody({.kind = 1}), "").isSender)
        << "nobody logged in";
}

TEST(MessageModel, EachBodyKindFillsItsFields) {
    platform::ScopedAppRoot root;
    const std::filesystem::path dir = root.path();
    const auto thumbnail = (dir / "thumb.png").string();
    // The file has to exist before a row is built from it; the assertion ends the test here, as
    // the later checks for a loaded thumbnail depend on it.
    ASSERT_TRUE(platform::Image::filled({40, 30}, platform::Color(1, 0, 0)).writePng(thumbnail));

    auto text = MessageModelManager::modelWithMessage(
        withBody({.kind = 1, .text = "ok [:D] and [(F)]"}), "velto_me");
    EXPECT_EQ(text.kind, BodyKind::text);
    // Each bracketed code becomes one emoji, and the words around them stay as they were.
    EXPECT_EQ(text.content, "ok \U0001F603 and \U0001F339");

    ChatMessageBodySnapshot picture{.kind = 2, .localPath = "/big.jpg", .remotePath = "http://files/1",
                                    .thumbnailLocalPath = thumbnail, .width = 640, .height = 480};
    // The peer is the sender, so the row gets the URL for the full picture and an empty image,
    // although the thumbnail is loaded.
    auto received = MessageModelManager::modelWithMessage(withBody(picture), "velto_me");
    EXPECT_EQ(received.imageRemoteURL, "http://files/1");
    EXPECT_TRUE(received.image.isEmpty());
    EXPECT_FALSE(received.thumbnailImage.isEmpty());
    EXPECT_EQ(received.size.width, 640);
    // Same body, other sender: the opposite result comes from isSender alone. The URL stays empty
    // even though the body has a remote path.
    auto own = withBody(picture);
    own.from = "velto_me";
    auto sent = MessageModelManager::modelWithMessage(own, "velto_me");
    EXPECT_TRUE(sent.imageRemoteURL.empty());
    EXPECT_FALSE(sent.image.isEmpty());

    // This video is from the peer and still has its image filled, since for videos the thumbnail
    // is copied whoever sent it.
    auto video = MessageModelManager::modelWithMessage(
        withBody({.kind = 3, .thumbnailLocalPath = thumbnail, .width = 320, .height = 240}), "velto_me");
    EXPECT_EQ(video.kind, BodyKind::video);
    EXPECT_FALSE(video.image.isEmpty());
    EXPECT_EQ(video.size.height, 240);

    auto place = MessageModelManager::modelWithMessage(
        withBody({.kind = 4, .latitude = 48.1, .longitude = 11.5, .address = "Gate B"}), "velto_me");
    EXPECT_EQ(place.address, "Gate B");
    EXPECT_DOUBLE_EQ(place.latitude, 48.1);
    EXPECT_DOUBLE_EQ(place.longitude, 11.5);

    auto missingFile = MessageModelManager::modelWithMessage(
        withBody({.kind = 2, .thumbnailLocalPath = (dir / "gone.png").string()}), "velto_me");
    EXPECT_TRUE(missingFile.thumbnailImage.isEmpty()) << "a missing file gives no picture";

    // With no body the builder returns before its switch, so kind is 0, but fields set earlier,
    // such as messageId, are kept.
    ChatMessageSnapshot empty;
    empty.messageId = "e";
    auto none = MessageModelManager::modelWithMessage(empty, "velto_me");
    EXPECT_EQ(static_cast<int>(none.kind), 0);
    EXPECT_EQ(none.messageId, "e");
}

TEST(MessageModel, VoiceKeepsItsPlayedFlagInTheExtension) {
    auto voice = withBody({.kind = 5, .localPath = "/v.amr", .duration = 7});
    auto row = MessageModelManager::modelWithMessage(voice, "velto_me");
    EXPECT_EQ(row.time, 7);
    EXPECT_FALSE(row.isPlayed);
    EXPECT_EQ(MessageModelManager::playedFlagToStore(voice), platform::Json({{"isPlayed", false}}))
        << "a voice message shown without extension gets one stored";

    // An object without the key reads as not played, yet nothing is offered for storing, because
    // that takes a null extension.
    voice.ext = {{"other", 1}};
    EXPECT_FALSE(MessageModelManager::modelWithMessage(voice, "velto_me").isPlayed);
    EXPECT_EQ(MessageModelManager::playedFlagToStore(voice), std::nullopt)
        << "an extension without the flag is kept as it came";

    voice.ext = {{"isPlayed", true}};
    EXPECT_TRUE(MessageModelManager::modelWithMessage(voice, "velto_me").isPlayed);
    // The extension is null here, so it is the text kind alone that rules out storing a flag.
    EXPECT_EQ(MessageModelManager::playedFlagToStore(withBody({.kind = 1})), std::nullopt);
}

}  // namespace
