/*
 * Checks the message bodies together with the chat objects they wrap: what each kind reports, how
 * values written through a body reach its object, and how files, thumbnails and covers end up on
 * disk. The tests create real files through the shared fixture's helpers, build chat objects from
 * them and read the results back by path. Several run a table of cases through one loop. The
 * expected picture sizes follow from the 160 × 270 thumbnail box and the 120 × 90 cover box, so
 * changing a box means reworking those numbers.
 */
#include "ChatService/Messages/QKMessageBodies.h"
#include "Utility/utils/DirectoryUtils.h"

#include <gtest/gtest.h>

#include "ChatService/Messages/QKMessageFiles.h"
#include "ChatService/Messages/QKMessagesTestSupport.h"
#include "Platform/Graphics/Image.h"

using platform::Json;
using qkmsgtest::MessagesTest;

namespace {

// Text that does not parse becomes a null value, so the comparison in the test fails instead of an
// empty optional being read.
Json parsed(const std::string& text) { return platform::json::parse(text).value_or(Json()); }

// Fills the path with a plain one-colour picture, replacing what is there, and returns the path so
// that the call can be nested in a factory call. A failed write is reported but does not stop the
// test.
std::string writeJpeg(const std::string& path, int width, int height) {
    auto image = platform::Image::filled({double(width), double(height)}, platform::Color(0.2, 0.4, 0.6));
    EXPECT_TRUE(image.writeJpeg(path, 0.9));
    return path;
}

class BodiesTest : public MessagesTest {};

TEST_F(BodiesTest, KindsAndTypeNames) {
    // The literal numbers pin the enum's values: renumbering a kind fails here even if the rest of
    // the code still agrees with itself.
    struct Case {
        QKMessageBodyPtr body;
        std::int64_t type;
        const char* name;
    } cases[] = {
        {QKTextMessageBody::init(), 1, "txt"},      {QKImageMessageBody::init(), 2, "img"},
        {QKVideoMessageBody::init(), 3, "video"},   {QKLocationMessageBody::init(), 4, "loc"},
        {QKVoiceMessageBody::init(), 5, "audio"},   {QKFileMessageBody::init(), 6, "file"},
        {QKCommandMessageBody::init(), 7, "cmd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.body->messageBodyType(), c.type);
        EXPECT_EQ(IQKMessageBody::messageBodyTypeToString(c.type), c.name);
        // Goes through the virtual description(), so an override that forgets the base's "type"
        // key is caught as well.
        EXPECT_EQ(parsed(c.body->description())["type"], c.name);
    }
    // 0 and 8 are the neighbours of the known range 1 to 7.
    EXPECT_EQ(IQKMessageBody::messageBodyTypeToString(0), "");
    EXPECT_EQ(IQKMessageBody::messageBodyTypeToString(8), "");
}

// Setters on a body from init() have nowhere to put the value, so the getters must still read as
// empty afterwards.
TEST_F(BodiesTest, BodiesWithoutChatObjectReadEmpty) {
    auto text = QKTextMessageBody::init();
    text->setText("ignored");
    EXPECT_FALSE(text->text());
    auto file = QKFileMessageBody::init();
    file->setLocalPath("/x");
    EXPECT_FALSE(file->localPath());
    EXPECT_EQ(file->fileLength(), 0);
    EXPECT_FALSE(QKCommandMessageBody::init()->action());
}

TEST_F(BodiesTest, LocationKeepsTheDoublesApartFromItsLocationObject) {
    auto location = QKChatLocation::initWithLatitude(39.9, 116.4, std::nullopt);
    auto body = QKLocationMessageBody::initWithChatObject(location);
    EXPECT_DOUBLE_EQ(body->latitude(), 39.9);
    EXPECT_DOUBLE_EQ(body->longitude(), 116.4);
    // Writing through the body changes the chat object's own latitude to 40.0, while the location
    // object inside it keeps the 39.9 it was made with.
    body->setLatitude(40.0);
    EXPECT_DOUBLE_EQ(location->latitude(), 40.0);
    EXPECT_DOUBLE_EQ(location->location()->latitude, 39.9);

    Json withoutAddress = parsed(body->description());
    EXPECT_EQ(withoutAddress.size(), 3u);  // type, lat, lng
    body->setAddress("Beijing");
    Json withAddress = parsed(body->description());
    EXPECT_EQ(withAddress["addr"], "Beijing");
    EXPECT_EQ(withAddress["lat"], 40.0);

    auto empty = QKChatLocation::init();
    EXPECT_FALSE(empty->update());
    // In the other direction the values do follow: after setLocation() the longitude reads 2.
    empty->setLocation(QKLocation{1, 2});
    EXPECT_DOUBLE_EQ(empty->longitude(), 2);
}

// A command without text of its own reports a default, both when new and after its text is reset
// to nullopt. The parameters stay readable on the command, while the body gives null for them.
TEST_F(BodiesTest, CommandDefaultsAndKeepsParametersInMemory) {
    auto command = QKChatCommand::init();
    command->setParams(Json::array({"a"}));
    auto body = QKCommandMessageBody::initWithChatObject(command);
    EXPECT_EQ(body->action(), "quorvix cmd chat");
    EXPECT_TRUE(body->params().is_null());
    EXPECT_EQ(command->params(), Json::array({"a"}));
    body->setAction("go");
    EXPECT_EQ(command->cmd(), "go");
    command->setCmd(std::nullopt);
    EXPECT_EQ(body->action(), "quorvix cmd chat");
}

TEST_F(BodiesTest, BuildingABodyLeavesTheChatObjectsBackReferenceEmpty) {
    auto text = QKChatText::initWithText("hi");
    auto elsewhere = QKTextMessageBody::init();
    // The first body stays alive until the end of the test, so the empty back-reference below
    // comes from building the second body and not from an expired owner.
    text->setMessageBody(elsewhere);
    auto body = QKTextMessageBody::initWithChatObject(text);
    EXPECT_EQ(text->messageBody(), nullptr);
    EXPECT_EQ(body->text(), "hi");
}

// A source outside the chat buffer directory is copied and stays in place, while one already
// inside it is moved to a new name. A missing source still gives an object with its display name,
// but without a path and with length 0.
TEST_F(BodiesTest, TakingAFileOver) {
    std::string buffer = DirectoryUtils::chatBufferDir();
    std::string outside = writeOutside("note.txt", "hello");
    auto copied = QKChatFile::initWithFile(outside, "note");
    ASSERT_TRUE(copied->localPath());
    EXPECT_TRUE(platform::files::exists(outside));
    EXPECT_EQ(QKMessageFiles::deletingLastPathComponent(*copied->localPath()), buffer);
    EXPECT_EQ(QKMessageFiles::pathExtension(*copied->localPath()), "txt");
    EXPECT_EQ(copied->fileLength(), 5);

    std::string inside = buffer + "/already-here.bin";
    // The write reports success with a false value, hence the inverted check.
    ASSERT_FALSE(platform::files::writeFileAtomically(inside, "abc"));
    auto moved = QKChatFile::initWithFile(inside, "x");
    EXPECT_FALSE(platform::files::exists(inside));
    ASSERT_TRUE(moved->localPath());
    EXPECT_TRUE(platform::files::exists(*moved->localPath()));

    auto missing = QKChatFile::initWithFile(library_.appRoot() + "/missing", "m");
    EXPECT_FALSE(missing->localPath());
    EXPECT_EQ(missing->fileLength(), 0);
    EXPECT_EQ(missing->displayName(), "m");

    // These six bytes are the AMR file header with no audio after it, which gives length 6 and
    // duration 0.
    auto voice = QKChatVoice::initWithData(platform::asBytes("#!AMR\n"), "v");
    ASSERT_TRUE(voice->localPath());
    EXPECT_EQ(QKMessageFiles::pathExtension(*voice->localPath()), "amr");
    EXPECT_EQ(voice->duration(), 0);
    EXPECT_EQ(voice->fileLength(), 6);

    // A video made from a file asks for a thumbnail even if the file is missing; one made from
    // data in memory does not.
    EXPECT_TRUE(QKChatVideo::initWithFile(library_.appRoot() + "/missing.mp4", "v")->shouldGenerateThumbnail());
    EXPECT_FALSE(QKChatVideo::initWithData(platform::asBytes("x"), "v")->shouldGenerateThumbnail());
}

// The part after the last "Library" in the stored path is put under the current library directory,
// and the lower-case spelling counts too. A path without that folder is appended whole.
TEST_F(BodiesTest, StoredPathsAreReRootedOntoTheCurrentLibrary) {
    std::string library = platform::AppFolders::library();
    struct Case {
        const char* stored;
        std::string expected;
    } cases[] = {
        {"/var/old/Container/Library/appdata/chatbuffer/f.jpg", library + "/appdata/chatbuffer/f.jpg"},
        {"/var/old/library/appdata/chatbuffer/f.jpg", library + "/appdata/chatbuffer/f.jpg"},
        {"/a/Library/b/Library/appdata/f", library + "/appdata/f"},
        {"/no/marker/f.jpg", library + "/no/marker/f.jpg"},
    };
    for (const auto& c : cases) {
        auto file = QKChatFile::init();
        file->setLocalPath(std::string(c.stored));
        // Reads back through the getter, so the test holds whether the path is changed on writing
        // or on reading.
        EXPECT_EQ(file->localPath(), c.expected) << c.stored;
    }
}

TEST_F(BodiesTest, ImageThumbnailSizes) {
    // 320 × 480 and 1000 × 200 are limited by their width, with factors 0.5 and 0.16. 100 × 100 is
    // not enlarged, and 160 × 270 matches the box exactly.
    struct Case {
        int width, height;
        double thumbWidth, thumbHeight;
    } cases[] = {{320, 480, 160, 240}, {100, 100, 100, 100}, {1000, 200, 160, 32}, {160, 270, 160, 270}};
    for (const auto& c : cases) {
        // writeOutside() first creates an empty file and supplies its path, which the picture then
        // overwrites. The name can be reused in each round because the chat object works on its
        // own copy.
        std::string path = writeJpeg(writeOutside("p.jpg", ""), c.width, c.height);
        auto picture = QKChatImage::initWithFile(path, "photo");
        EXPECT_EQ(picture->size(), QKSize(c.width, c.height));
        auto body = QKImageMessageBody::initWithChatObject(picture);
        ASSERT_TRUE(body->thumbnailImage()) << c.width;
        EXPECT_EQ(body->thumbnailSize(), QKSize(c.thumbWidth, c.thumbHeight)) << c.width << "x" << c.height;
        EXPECT_EQ(body->thumbnailDisplayName(), "thumbnail_photo");
        ASSERT_TRUE(body->thumbnailLocalPath());
        // The thumbnail must not share the picture's file.
        EXPECT_NE(body->thumbnailLocalPath(), picture->localPath());
        EXPECT_TRUE(platform::files::exists(*body->thumbnailLocalPath()));
    }
    // The picture as its own thumbnail makes a fresh one; a picture that cannot load gives none.
    auto picture = QKChatImage::initWithFile(writeJpeg(writeOutside("q.jpg", ""), 320, 480), "p");
    EXPECT_NE(QKImageMessageBody::initWithImage(picture, picture)->thumbnailImage(), picture);
    auto broken = QKChatImage::initWithFile(writeOutside("broken.jpg", "not a picture"), "b");
    EXPECT_EQ(QKImageMessageBody::initWithChatObject(broken)->thumbnailImage(), nullptr);
}

TEST_F(BodiesTest, PicturesFromMemoryGetUniqueFiles) {
    auto image = platform::Image::filled({40, 30}, platform::Color(1, 0, 0));
    auto first = QKChatImage::initWithUIImage(image, "a");
    auto second = QKChatImage::initWithUIImage(image, "b");
    ASSERT_TRUE(first->localPath() && second->localPath());
    EXPECT_NE(*first->localPath(), *second->localPath());
    EXPECT_EQ(QKMessageFiles::pathExtension(*first->localPath()), "jpg");
    EXPECT_EQ(first->size(), QKSize(40, 30));
}

TEST_F(BodiesTest, OptimisedPictureIsRewrittenAtItsQuality) {
    // With options set, the quality also scales the picture: 0.6 turns 800 × 600 into 480 × 360.
    // No options, or a quality of 0, leave the size as it was.
    struct Case {
        std::optional<double> quality;
        QKSize expected;
    } cases[] = {{0.6, {480, 360}}, {std::nullopt, {800, 600}}, {0.0, {800, 600}}};
    for (const auto& c : cases) {
        auto picture = QKChatImage::initWithFile(writeJpeg(writeOutside("big.jpg", ""), 800, 600), "big");
        if (c.quality) {
            auto options = std::make_shared<QKChatImageOptions>();
            options->setCompressionQuality(*c.quality);
            picture->setImageOptions(options);
        }
        auto lengthBefore = picture->fileLength();
        picture->saveOptimizedImageToDisk();
        EXPECT_EQ(platform::Image::fromFile(*picture->localPath()).size(), c.expected);
        // Only the file on disk changes; the length and size recorded in the object stay those of
        // the original picture.
        EXPECT_EQ(picture->fileLength(), lengthBefore);
        EXPECT_EQ(picture->size(), QKSize(800, 600));
    }
}

TEST_F(BodiesTest, VideoCoverIsTheFirstFrameWithinTheBox) {
    auto video = QKChatVideo::initWithFile(qkmsgtest::fixture("green_640x480_3s.mp4"), "clip");
    auto body = QKVideoMessageBody::initWithChatObject(video);
    // This is the cover's size, not the 640 × 480 of the frames: both sides are scaled by 0.1875.
    EXPECT_EQ(body->size(), QKSize(120, 90));
    EXPECT_EQ(body->duration(), 3);
    ASSERT_TRUE(body->thumbnailLocalPath());
    std::string name = QKMessageFiles::lastPathComponent(*body->thumbnailLocalPath());
    // The cover is named after the video's local file, not after its display name "clip".
    std::string videoName = QKMessageFiles::lastPathComponent(QKMessageFiles::deletingPathExtension(*video->localPath()));
    EXPECT_EQ(name, "thumbnail_" + videoName + ".jpg");
    EXPECT_EQ(platform::Image::fromFile(*body->thumbnailLocalPath()).size(), QKSize(120, 90));
    EXPECT_EQ(body->coverImage()->displayName(), "coverImage");

    // Without generation, or without a file, there is no cover file.
    video->setShouldGenerateThumbnail(false);
    // The cover file made above is still on disk, but the new body has a fresh cover object that
    // does not point to it.
    EXPECT_FALSE(QKVideoMessageBody::initWithChatObject(video)->thumbnailLocalPath());
    // This file exists and so passes the file check; it is the probe that fails, which also resets
    // the size to 0 × 0.
    auto notVideo = QKChatVideo::initWithFile(writeOutside("fake.mp4", "nope"), "f");
    auto noCover = QKVideoMessageBody::initWithChatObject(notVideo);
    EXPECT_FALSE(noCover->thumbnailLocalPath());
    EXPECT_EQ(noCover->size(), QKSize(0, 0));
}

TEST_F(BodiesTest, ServerIdsAreDerivedOnceFromTheRemotePath) {
    auto body = QKFileMessageBody::initWithChatObject(QKChatFile::init());
    // Reading before a path is set must not fix the empty id, or the next check would fail.
    EXPECT_EQ(body->uuid(), "");
    body->setRemotePath("https://rest.test/org/app/chatfiles/abc-123");
    EXPECT_EQ(body->uuid(), "abc-123");
    body->setRemotePath("https://rest.test/org/app/chatfiles/other");
    // The id derived first is kept although the path has changed since.
    EXPECT_EQ(body->uuid(), "abc-123");

    // Two separate empty objects: the second is taken as the thumbnail as it is, so no picture is
    // loaded.
    auto image = QKImageMessageBody::initWithImage(QKChatImage::init(), QKChatImage::init());
    image->setThumbnailRemotePath("https://rest.test/chatfiles/t1");
    EXPECT_EQ(image->thumbnailUuid(), "t1");
}

TEST_F(BodiesTest, FactoriesFromBodyDictionaries) {
    // No "type" is given, and the dictionary is still accepted; only a different type is refused,
    // as the first bad case shows.
    Json voice = {{"url", "https://rest.test/chatfiles/v1"}, {"length", 4}};
    auto made = QKVoiceMessageBody::voiceMessageBodyFromBodyDict(voice, "bob");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->duration(), 4);
    // The local file is named after the last part of the url.
    EXPECT_EQ(QKMessageFiles::lastPathComponent(made->localPath().value_or("")), "v1");

    // In order: another type, an empty chatter, a missing url and an empty url.
    struct Bad {
        Json body;
        std::string chatter;
    } bad[] = {
        {{{"type", "img"}, {"url", "https://rest.test/chatfiles/v1"}}, "bob"},
        {voice, ""},
        {{{"type", "audio"}}, "bob"},
        {{{"type", "audio"}, {"url", ""}}, "bob"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(QKVoiceMessageBody::voiceMessageBodyFromBodyDict(b.body, b.chatter), nullptr) << b.body.dump();
    }

    Json image = {{"url", "https://rest.test/chatfiles/i1"}, {"width", 240}, {"height", 90}};
    auto picture = QKImageMessageBody::imageMessageBodyFromBodyDict(image, "bob");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QKSize(240, 90));
    // The thumbnail's size is half the stated one in both directions: 240 × 90 becomes 120 × 45.
    EXPECT_EQ(picture->thumbnailSize(), QKSize(120, 45));
}

}  // namespace
