/*
 * Checks what ChatSendHelper hands to the services, using a fake that records each message in
 * chat.outgoing, and the play or stop decisions of MessageReadManager. The first test sends five
 * kinds and reads the records back by index, so the order of the sends and of the checks must
 * match. The second drives one reader through a series of taps in which each step depends on the
 * state the one before left.
 */
#include "Chat/Conversation/ChatSendHelper.h"

#include <gtest/gtest.h>

#include "Chat/Conversation/MessageReadManager.h"
#include "Testing/ChatScreens/FakeChatServices.h"

namespace {

TEST(ChatSendHelper, EachKindIsOneBodyToTheChatterWithTheTypeAndExtensionAsked) {
    chatscreens::FakeChatServices chat;
    chat.username = "velto_me";
    // Only the picture gets this extension, so the test sees both an object and a null one passed
    // on.
    const platform::Json robot = {{"qk_robot_message", true}};

    auto text = ChatSendHelper::sendTextMessageWithString(chat, "word \U0001F603", "velto_peer", 0,
                                                          false, nullptr);
    auto picture = ChatSendHelper::sendImageMessageWithImage(
        chat, platform::Image::filled({30, 20}, platform::Color(0, 0, 1)), "group1", 1, false, robot);
    ChatSendHelper::sendVoice(chat, "/voice/1.amr", 4, "room1", 2, false, nullptr);
    ChatSendHelper::sendVideo(chat, "/movies/a.mp4", "velto_peer", 0, false, nullptr);
    ChatSendHelper::sendLocationLatitude(chat, 48.1, 11.5, "Gate B", "velto_peer", 0, false, nullptr);

    // An ASSERT, because the lines below index into outgoing and would read past its end if a send
    // were lost.
    ASSERT_EQ(chat.outgoing.size(), 5u);
    const auto& sentText = chat.outgoing[0];
    EXPECT_EQ(sentText.body.text, "word [:D]") << "emoji travel as their codes";
    EXPECT_EQ(sentText.to, "velto_peer");
    EXPECT_TRUE(sentText.ext.is_null());
    EXPECT_EQ(text.bodies.front().text, "word [:D]");
    EXPECT_FALSE(text.messageId.empty()) << "the message comes back at once";

    const auto& sentPicture = chat.outgoing[1];
    EXPECT_EQ(sentPicture.body.kind, 2);
    EXPECT_EQ(sentPicture.body.displayName, "image");
    EXPECT_DOUBLE_EQ(sentPicture.compressionQuality, 0.6);
    EXPECT_EQ(sentPicture.picture.size().width, 30);
    EXPECT_EQ(sentPicture.messageType, 1);
    EXPECT_EQ(sentPicture.ext, robot);
    EXPECT_EQ(picture.messageType, 1);

    const auto& voice = chat.outgoing[2];
    EXPECT_EQ(voice.body.kind, 5);
    EXPECT_EQ(voice.body.displayName, "audio");
    EXPECT_EQ(voice.body.duration, 4);
    EXPECT_EQ(voice.messageType, 2) << "a chatroom message";

    EXPECT_EQ(chat.outgoing[3].body.displayName, "video.mp4");
    EXPECT_EQ(chat.outgoing[3].body.localPath, "/movies/a.mp4");
    EXPECT_EQ(chat.outgoing[4].body.address, "Gate B");
    EXPECT_DOUBLE_EQ(chat.outgoing[4].body.latitude, 48.1);
    for (const auto& message : chat.outgoing) EXPECT_FALSE(message.requireEncryption);
}

// Sets only the id, the kind and the played flag; the other fields keep their defaults.
chatui::MessageRow voiceRow(const std::string& id, bool played = false) {
    chatui::MessageRow row;
    row.messageId = id;
    row.kind = chatui::BodyKind::voice;
    row.isPlayed = played;
    return row;
}

TEST(MessageReadManager, ATapOnThePlayingVoiceStopsItAndAnotherVoiceTakesOver) {
    // A local reader instead of defaultManager() keeps the taps out of the shared instance and
    // starts with nothing playing.
    MessageReadManager reader;
    auto a = reader.prepareMessageAudioModel(voiceRow("a"));
    EXPECT_TRUE(a.play);
    EXPECT_TRUE(a.firstPlay);
    EXPECT_EQ(a.previous, std::nullopt);
    EXPECT_EQ(a.current, "a");

    auto b = reader.prepareMessageAudioModel(voiceRow("b", true));
    EXPECT_TRUE(b.play);
    EXPECT_FALSE(b.firstPlay) << "b was played before";
    EXPECT_EQ(b.previous, "a");
    EXPECT_EQ(b.current, "b");
    EXPECT_EQ(reader.playingMessageId(), "b");

    // The id equals the one playing, so the tap is a stop: b is reported as previous and no
    // current id is left.
    auto again = reader.prepareMessageAudioModel(voiceRow("b", true));
    EXPECT_FALSE(again.play) << "a tap on the playing voice stops it";
    EXPECT_EQ(again.previous, "b");
    EXPECT_EQ(again.current, std::nullopt);
    EXPECT_EQ(reader.playingMessageId(), std::nullopt);

    EXPECT_TRUE(reader.prepareMessageAudioModel(voiceRow("b", true)).play) << "and again starts it";
    // The tap above started b again, so the first stop has an id to return; the second finds
    // nothing playing and returns nullopt.
    EXPECT_EQ(reader.stopMessageAudioModel(), "b");
    EXPECT_EQ(reader.stopMessageAudioModel(), std::nullopt);

    // With no picture there is nothing to show: no browser, never an earlier showing's.
    platform::ViewController screen;
    EXPECT_FALSE(reader.showBrowserWithImages(screen, {}));
    EXPECT_EQ(screen.presentedViewController(), nullptr);

    // A row that is not a voice is turned down and leaves no playing id behind.
    chatui::MessageRow text;
    text.kind = chatui::BodyKind::text;
    EXPECT_FALSE(reader.prepareMessageAudioModel(text).play);
    EXPECT_EQ(reader.playingMessageId(), std::nullopt);
}

}  // namespace
