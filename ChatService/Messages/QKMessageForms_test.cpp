// The stored and payload forms of every body kind, both ways.
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "ChatService/Messages/QKMessageFiles.h"
#include "Utility/utils/DirectoryUtils.h"
#include "ChatService/Messages/QKMessagesTestSupport.h"
#include "Utility/database/DXDBColumnText.h"

using platform::Json;
using qkmsgtest::keysOf;
using qkmsgtest::MessagesTest;

namespace {

// The last component, "f-1", matters: the readers take the uuid and the default local file name
// from it.
const std::string kUrl = "https://rest.test/org/app/chatfiles/f-1";
const std::string kThumbUrl = "https://rest.test/org/app/chatfiles/t-1";

// Gives a body of each kind with its main fields set to values that can be told apart, so that a
// mixed-up pair shows in a comparison. Only the file and voice bodies get a local path; the key
// lists below depend on that. An unknown kind gives null.
QKMessageBodyPtr fullBody(std::int64_t kind) {
    switch (kind) {
        case QKMessageBodyTypeText:
            // The quotes and the line break need escaping once the dictionary becomes JSON text.
            return QKTextMessageBody::initWithChatObject(QKChatText::initWithText("hello \"you\"\n"));
        case QKMessageBodyTypeLocation:
            return QKLocationMessageBody::initWithChatObject(QKChatLocation::initWithLatitude(39.9, 116.4, "addr"));
        case QKMessageBodyTypeCommand: {
            auto command = QKChatCommand::init();
            command->setCmd("refresh");
            return QKCommandMessageBody::initWithChatObject(command);
        }
        case QKMessageBodyTypeFile: {
            auto body = QKFileMessageBody::initWithChatObject(QKChatFile::initWithFile("dummy", "doc.pdf"));
            body->setLocalPath("/x/Library/appdata/me/chat/bob/messages/f-1");  // refreshes the length
            body->setRemotePath(kUrl);
            body->setSecretKey("s1");
            // Has to follow setLocalPath, which would otherwise replace 1234 with the length it
            // measures.
            body->setFileLength(1234);
            return body;
        }
        case QKMessageBodyTypeVoice: {
            auto body = QKVoiceMessageBody::initWithChatObject(QKChatVoice::initWithFile("dummy", "voice.amr"));
            body->setLocalPath("/x/Library/appdata/me/chat/bob/messages/f-1");
            body->setRemotePath(kUrl);
            body->setSecretKey("s1");
            body->setFileLength(999);
            body->setDuration(7);
            body->setAttachmentDownloadStatus(QKAttachmentDownloadSucceeded);
            return body;
        }
        case QKMessageBodyTypeImage: {
            auto body = QKImageMessageBody::initWithImage(QKChatImage::initWithFile("dummy", "p.jpg"),
                                                          QKChatImage::initWithFile("dummy", "thumbnail_p.jpg"));
            body->setRemotePath(kUrl);
            body->setSecretKey("s1");
            body->setFileLength(5000);
            body->setSize({640, 480});
            body->setThumbnailRemotePath(kThumbUrl);
            body->setThumbnailSecretKey("s2");
            // What 640 x 480 comes to in the thumbnail box: 640 * 0.1875 = 120 and 480 * 0.1875 =
            // 90.
            body->setThumbnailSize({120, 90});
            body->setThumbnailFileLength(300);
            body->setAttachmentDownloadStatus(QKAttachmentDownloadFailed);
            body->setThumbnailDownloadStatus(QKAttachmentDownloadSucceeded);
            return body;
        }
        case QKMessageBodyTypeVideo: {
            auto video = QKChatVideo::init();
            video->setDisplayName("clip.mp4");
            auto body = QKVideoMessageBody::initWithChatObject(video);
            body->setRemotePath(kUrl);
            body->setSecretKey("s1");
            body->setFileLength(77777);
            body->setDuration(12);
            body->setSize({120, 90});
            body->setThumbnailRemotePath(kThumbUrl);
            body->setThumbnailSecretKey("s2");
            body->setThumbnailDownloadStatus(QKAttachmentDownloadPending);
            return body;
        }
    }
    return nullptr;
}

// The kind numbers as they stand in the database: 1 text, 2 image, 3 video, 4 location, 5 voice, 6
// file, 7 command. A new kind needs an entry here and a case in fullBody to be covered by the
// round trips.
const std::int64_t kKinds[] = {1, 2, 3, 4, 5, 6, 7};

class FormsTest : public MessagesTest {};

// Writes a body, reads it back and writes it again; the two dictionaries must be equal. A field
// lost on reading shows up here, but one that the writer leaves out both times does not. The key
// lists in the next test cover that.
TEST_F(FormsTest, StoredFormRoundTripsEveryKind) {
    for (std::int64_t kind : kKinds) {
        auto body = fullBody(kind);
        Json stored = QKMessage::createBodyDictFromMessageBody(body);
        EXPECT_EQ(stored["messageBodyType"], kind);
        auto back = QKMessage::createMessageBodysFromDicts(Json::array({stored}));
        // Stops the test on failure, since back[0] below would be out of range.
        ASSERT_EQ(back.size(), 1u) << kind;
        EXPECT_EQ(back[0]->messageBodyType(), kind);
        EXPECT_EQ(QKMessage::createBodyDictFromMessageBody(back[0]), stored) << kind;
        // The read-back chat object points to its new body.
        EXPECT_EQ(back[0]->chatObject()->messageBody(), back[0]) << kind;
    }
}

// Spells the keys out because rows already stored are read by these names: a renamed key would
// make old rows lose that value. The image and video lists have no local paths, as fullBody sets
// none and unset values get no key.
TEST_F(FormsTest, StoredFormUsesItsOwnKeys) {
    struct Case {
        std::int64_t kind;
        std::set<std::string> keys;
    } cases[] = {
        {1, {"text", "messageBodyType"}},
        {4, {"address", "latitude", "longitude", "messageBodyType"}},
        {7, {"action", "messageBodyType"}},
        {6, {"url", "filename", "localPath", "secret", "length", "messageBodyType"}},
        {5, {"url", "filename", "duration", "localPath", "secret", "attachmentDownloadStatus", "length",
             "messageBodyType"}},
        {2, {"url", "filename", "secret", "size", "length", "thumbUrl", "thumbFilename", "thumbSecret",
             "thumbnailDownloadStatus", "attachmentDownloadStatus", "thumbSize", "thumbFileLength", "messageBodyType"}},
        {3, {"url", "filename", "duration", "secret", "thumbUrl", "thumbSecret", "thumbnailDownloadStatus",
             "attachmentDownloadStatus", "size", "length", "messageBodyType"}},
    };
    for (const auto& c : cases) {
        // Compared as sets, so the order is free but a missing or an extra key fails.
        EXPECT_EQ(keysOf(QKMessage::createBodyDictFromMessageBody(fullBody(c.kind))), c.keys) << c.kind;
    }
    Json voice = QKMessage::createBodyDictFromMessageBody(fullBody(5));
    EXPECT_EQ(voice["length"], 999);   // bytes in storage
    EXPECT_EQ(voice["duration"], 7);
    Json image = QKMessage::createBodyDictFromMessageBody(fullBody(2));
    // The thumbnail's size uses its own inner key names, not width and height.
    EXPECT_EQ(image["thumbSize"], (Json{{"thumbWidth", 120.0}, {"thumbHeight", 90.0}}));

    std::string column = DXDBColumnText::bodiesText(Json::array({QKMessage::createBodyDictFromMessageBody(fullBody(1))}));
    // The search text has no space after the colon, so this also fixes the compact form of the
    // column.
    EXPECT_NE(column.find("\"messageBodyType\":1"), std::string::npos) << column;
}

// Of the eight entries three are dropped: the unknown kind 9, the plain string and the one without
// a kind number. A number sent as text still counts, so "2" is read as an image. The five others
// must give bodies although they hold nothing but their kind.
TEST_F(FormsTest, StoredFormDefaultsForMissingKeys) {
    auto bodies = QKMessage::createMessageBodysFromDicts(Json::array({
        {{"messageBodyType", 1}},
        {{"messageBodyType", 9}},
        "not an object",
        {{"messageBodyType", 7}},
        {{"messageBodyType", "2"}},
        {{"messageBodyType", 3}},
        {{"messageBodyType", 5}},
        {{"kind", 1}},
    }));
    ASSERT_EQ(bodies.size(), 5u);
    EXPECT_FALSE(std::static_pointer_cast<QKTextMessageBody>(bodies[0])->text());
    // Indexes count the bodies that were kept: this is the fourth entry of the input, as the
    // second and third were dropped.
    EXPECT_EQ(std::static_pointer_cast<QKCommandMessageBody>(bodies[1])->action(), "quorvix cmd chat");
    auto image = std::static_pointer_cast<QKImageMessageBody>(bodies[2]);
    EXPECT_EQ(image->secretKey(), "");
    EXPECT_EQ(image->thumbnailSecretKey(), "");
    EXPECT_FALSE(image->remotePath());
    EXPECT_EQ(image->size(), QKSize());
    auto video = std::static_pointer_cast<QKVideoMessageBody>(bodies[3]);
    EXPECT_FALSE(video->thumbnailSecretKey());  // the video keeps "no secret"
    EXPECT_EQ(video->secretKey(), "");
    auto voice = std::static_pointer_cast<QKVoiceMessageBody>(bodies[4]);
    // No status in the row reads as 0, which is the downloading state, not the pending one.
    EXPECT_EQ(voice->attachmentDownloadStatus(), QKAttachmentDownloading);
    EXPECT_EQ(voice->duration(), 0);

    // An empty action is stored without the key and reads back as the default.
    auto command = QKChatCommand::init();
    // Set to empty on purpose: the writer treats this like no action and leaves the key out.
    command->setCmd("");
    Json stored = QKMessage::createBodyDictFromMessageBody(QKCommandMessageBody::initWithChatObject(command));
    EXPECT_FALSE(stored.contains("action"));
    auto reread = QKMessage::createMessageBodysFromDicts(Json::array({stored}));
    EXPECT_EQ(std::static_pointer_cast<QKCommandMessageBody>(reread.at(0))->action(), "quorvix cmd chat");
    // A missing body gives JSON null, not an empty object.
    EXPECT_TRUE(QKMessage::createBodyDictFromMessageBody(nullptr).is_null());
}

// Reads the same row three times, since a copy made on each read would pile up in the chat buffer.
// The buffer has to stay empty and the original file has to stay in place.
TEST_F(FormsTest, ReadingAStoredVideoLeavesItsFileAlone) {
    std::string buffer = DirectoryUtils::chatBufferDir();
    std::string stored = writeOutside("v.mp4", "video bytes");
    Json d = {{"messageBodyType", 3}, {"localPath", stored}, {"url", kUrl}};
    for (int i = 0; i < 3; ++i) {
        auto bodies = QKMessage::createMessageBodysFromDicts(Json::array({d}));
        ASSERT_EQ(bodies.size(), 1u);
        // The row names no thumbnail, so a path here could only come from one generated while
        // reading.
        EXPECT_FALSE(std::static_pointer_cast<QKVideoMessageBody>(bodies[0])->thumbnailLocalPath());
    }
    EXPECT_TRUE(platform::files::listFolder(buffer)->empty());
    EXPECT_TRUE(platform::files::exists(stored));
}

// Runs the change from 0 (downloading) to 2 (failed) on an image whose two statuses differ, to
// show that each is judged on its own.
TEST_F(FormsTest, DownloadStatusChange) {
    auto image = std::static_pointer_cast<QKImageMessageBody>(fullBody(2));
    image->setThumbnailDownloadStatus(QKAttachmentDownloadSucceeded);
    image->setAttachmentDownloadStatus(QKAttachmentDownloading);
    auto message = QKMessage::initWithReceiver("bob", {image});
    EXPECT_TRUE(message->changeBodiesDownloadStatusFrom(0, 2));
    EXPECT_EQ(image->attachmentDownloadStatus(), QKAttachmentDownloadFailed);
    EXPECT_EQ(image->thumbnailDownloadStatus(), QKAttachmentDownloadSucceeded);
    // The first call left nothing at 0, so the second finds nothing to change and says so.
    EXPECT_FALSE(message->changeBodiesDownloadStatusFrom(0, 2));
    // A text body has no status at all and must be passed over, not cast to a file body.
    EXPECT_FALSE(QKMessage::initWithReceiver("bob", {fullBody(1)})->changeBodiesDownloadStatusFrom(0, 2));
}

// The same round trip for the form sent to other clients, where the kind is a word under "type"
// and not a number. Local paths and statuses are not part of this form, so the comparison says
// nothing about them.
TEST_F(FormsTest, PayloadFormRoundTripsEveryKind) {
    for (std::int64_t kind : kKinds) {
        Json payload = QKMessage::createMessageBodyDictFromBody(fullBody(kind));
        EXPECT_EQ(payload["type"], IQKMessageBody::messageBodyTypeToString(kind));
        auto back = QKMessage::createMessageBodyFromBodyDict(payload, Json{{"from", "bob"}, {"to", "me"}}, false);
        ASSERT_TRUE(back) << kind;
        Json again = QKMessage::createMessageBodyDictFromBody(back);
        if (kind == QKMessageBodyTypeImage) {
            payload.erase("size");  // compared below: the reader keeps it, the thumbnail derives from it
            // Checked against fixed numbers and then taken out of both sides, so the comparison
            // after this block covers the remaining keys.
            EXPECT_EQ(again["size"], (Json{{"width", 640.0}, {"height", 480.0}}));
            again.erase("size");
        }
        EXPECT_EQ(again, payload) << kind;
    }
}

// The payload keys differ from the stored ones even where the value is the same: "addr" for
// "address", "lat" for "latitude", "msg" for "text". The two lists must not be merged.
TEST_F(FormsTest, PayloadFormUsesItsOwnKeys) {
    struct Case {
        std::int64_t kind;
        std::set<std::string> keys;
    } cases[] = {
        {1, {"type", "msg"}},
        {4, {"type", "addr", "lat", "lng"}},
        {7, {"type", "action"}},
        {6, {"type", "url", "filename", "secret", "file_length"}},
        {5, {"type", "url", "filename", "secret", "length", "file_length"}},
        {2, {"type", "url", "filename", "thumb_secret", "secret", "thumb", "size", "file_length"}},
        {3, {"type", "url", "filename", "secret", "thumb_secret", "thumb", "length", "file_length", "size"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf(QKMessage::createMessageBodyDictFromBody(fullBody(c.kind))), c.keys) << c.kind;
    }
    Json voice = QKMessage::createMessageBodyDictFromBody(fullBody(5));
    // "length" changes its meaning between the forms: the playing time here, the file size in the
    // database, where the time is called "duration". For this voice body that is 7 here and 999
    // there.
    EXPECT_EQ(voice["length"], 7);  // seconds on the wire
    EXPECT_EQ(voice["file_length"], 999);
}

// Reads payloads with most keys missing and checks what is filled in: secrets, the thumbnail's
// URL, the local names and the starting statuses. Local paths are expected in the folder of the
// chatter, under the last component of the URL.
TEST_F(FormsTest, PayloadReaderDefaultsAndLocalNames) {
    Json from = {{"from", "bob"}, {"to", qkmsgtest::kAccount}};
    auto folder = *QKMessageFiles::chatterDir("bob");

    auto image = std::dynamic_pointer_cast<QKImageMessageBody>(
        QKMessage::createMessageBodyFromBodyDict(Json{{"type", "img"}, {"url", kUrl}}, from, false));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->secretKey(), "");
    EXPECT_EQ(image->thumbnailSecretKey(), "");
    // With no "thumb" key the picture's own URL serves for the thumbnail too.
    EXPECT_EQ(image->thumbnailRemotePath(), kUrl);
    EXPECT_EQ(image->localPath(), folder + "/f-1");
    // Both URLs end in "f-1" here, so the prefix keeps the thumbnail from sharing a file with the
    // picture.
    EXPECT_EQ(image->thumbnailLocalPath(), folder + "/thumb_f-1");
    EXPECT_EQ(image->attachmentDownloadStatus(), QKAttachmentDownloadPending);
    EXPECT_EQ(image->thumbnailDownloadStatus(), QKAttachmentDownloadPending);
    Json written = QKMessage::createMessageBodyDictFromBody(image);
    // An empty secret is left out of the payload, while the stored form writes it as "".
    EXPECT_FALSE(written.contains("secret"));
    EXPECT_FALSE(written.contains("thumb_secret"));

    auto video = std::dynamic_pointer_cast<QKVideoMessageBody>(QKMessage::createMessageBodyFromBodyDict(
        Json{{"type", "video"}, {"url", kUrl}, {"thumb", kUrl}, {"secret", "s"}, {"length", "12"}}, from, false));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->localPath(), folder + "/f-1.mp4");
    // Again the same last component twice: the video gets ".mp4" added and the thumbnail keeps the
    // bare name, so the two paths differ.
    EXPECT_EQ(video->thumbnailLocalPath(), folder + "/f-1");
    // No "thumb_secret" was sent, so the video's own secret is used.
    EXPECT_EQ(video->thumbnailSecretKey(), "s");
    EXPECT_EQ(video->duration(), 12);  // a number sent as text

    // Group records keep their attachments in the group's folder.
    auto voice = std::dynamic_pointer_cast<QKVoiceMessageBody>(QKMessage::createMessageBodyFromBodyDict(
        Json{{"type", "audio"}, {"url", kUrl}}, Json{{"from", "anna"}, {"to", "group1"}}, true));
    // The folder follows "to", the group, and not the sender "anna"; the last argument of the
    // reader, true, makes the difference.
    EXPECT_EQ(voice->localPath(), *QKMessageFiles::chatterDir("group1") + "/f-1");
}

// The last component of a URL comes from the other side and becomes a local file name. "..", "."
// and an empty name must give no local path, yet the body itself is still returned, so the message
// is not lost.
TEST_F(FormsTest, PeerFileNamesNeverLeaveTheChatterFolder) {
    Json from = {{"from", "bob"}};
    for (const char* url : {"https://rest.test/chatfiles/..", "https://rest.test/chatfiles/.", ""}) {
        auto file = std::dynamic_pointer_cast<QKFileMessageBody>(
            QKMessage::createMessageBodyFromBodyDict(Json{{"type", "file"}, {"url", url}}, from, false));
        ASSERT_TRUE(file) << url;
        EXPECT_FALSE(file->localPath()) << url;
    }
    // A chatter that is no folder name gives no local paths either.
    auto hostile = std::dynamic_pointer_cast<QKFileMessageBody>(QKMessage::createMessageBodyFromBodyDict(
        Json{{"type", "file"}, {"url", kUrl}}, Json{{"from", "../../etc"}}, false));
    // The body must exist here as well; only its path is missing, because chatterDir gives no
    // folder for "../../etc".
    ASSERT_TRUE(hostile);
    EXPECT_FALSE(hostile->localPath());
}

// Four ways to have no known kind: a word in the wrong case, no "type", a number in its place, and
// a body that is no object. Each gives null and must not throw.
TEST_F(FormsTest, UnknownPayloadKindsAreSkipped) {
    for (const Json& body : {Json{{"type", "TXT"}, {"msg", "x"}}, Json{{"msg", "x"}}, Json{{"type", 1}},
                             Json::array()}) {
        EXPECT_EQ(QKMessage::createMessageBodyFromBodyDict(body, Json::object(), false), nullptr) << body.dump();
    }
}

// The box is 120 wide and 90 high, and the proportions are kept. 240 x 90 is halved for its width
// to 120 x 45, and 90 x 180 is halved for its height to 45 x 90. 100 x 80 already fits and is not
// enlarged; 120 x 90 is the exact limit.
TEST_F(FormsTest, ThumbnailSizeFitsTheBox) {
    struct Case {
        QKSize in, out;
    } cases[] = {{{240, 90}, {120, 45}}, {{100, 80}, {100, 80}}, {{90, 180}, {45, 90}}, {{120, 90}, {120, 90}}};
    for (const auto& c : cases) {
        EXPECT_EQ(QKMessage::calculateThumbSize(c.in), c.out) << c.in.width << "x" << c.in.height;
    }
}

}  // namespace
