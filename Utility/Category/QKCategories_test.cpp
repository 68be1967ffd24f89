/*
 * Pins down the behaviour of the Base64, AES, clock, image and backup helpers through small inputs
 * with known results. The image tests share halves(), a two-coloured picture whose sides show
 * whether scaling kept the layout. Tests that touch files first install a ScopedAppRoot and then
 * take their paths from AppFolders; the clock test works on a virtual clock, so its times are
 * exact.
 */
#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Graphics/Image.h"
#include "Utility/Category/QKDataCategories.h"
#include "Utility/Category/QKFileManagerCategory.h"
#include "Utility/Category/QKImageCategory.h"

namespace {

// Longer than the 32 bytes of an AES-256 key, so the tests can show that the tail is ignored.
const std::string kKey = "0123456789abcdef0123456789abcdef-and-more";

TEST(QKDataCategoriesTest, Base64AsPeersSendIt) {
    EXPECT_EQ(qk_base64EncodedString(platform::asBytes("")), "");
    // Seven bytes are two groups of three and one left over, hence the "==" at the end.
    EXPECT_EQ(qk_base64EncodedString(platform::asBytes("hello!?")), "aGVsbG8hPw==");
    // Characters outside the alphabet, here a newline and a star, are skipped.
    EXPECT_EQ(platform::bytesToString(*qk_base64DecodedData("aGVs\nbG8h*Pw==")), "hello!?");
    EXPECT_FALSE(qk_base64DecodedData("").has_value());
    // Input with nothing to decode gives no value rather than empty data.
    EXPECT_FALSE(qk_base64DecodedData("***").has_value());
}

TEST(QKDataCategoriesTest, PayloadCipherRoundTripsAndRefusesBadInput) {
    auto cipher = QKAES256Base64EncryptWithKey("你好, world", kKey);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(QKAES256Base64DecryptWithKey(*cipher, kKey), "你好, world");
    // Only the first 32 bytes of the key count.
    EXPECT_EQ(QKAES256Base64DecryptWithKey(*cipher, kKey.substr(0, 32)), "你好, world");
    // Eleven bytes are not a multiple of the 16-byte AES block.
    EXPECT_FALSE(QKAES256DecryptWithKey(platform::asBytes("not sixteen"), kKey).has_value());
    EXPECT_FALSE(QKAES256Base64DecryptWithKey("", kKey).has_value());
    auto bytes = QKAES256EncryptWithKey(platform::asBytes("x"), kKey);
    ASSERT_TRUE(bytes);
    // One byte is padded to a single block, so the output carries nothing besides the ciphertext,
    // such as a leading IV.
    EXPECT_EQ(bytes->size(), 16u);
}

TEST(QKDataCategoriesTest, MillisecondsFollowTheSharedClock) {
    platform::ScopedVirtualClock clock;
    EXPECT_DOUBLE_EQ(qk_timeIntervalSince1970InMilliSecond(), 1767225600000.0);
    clock->advance(platform::seconds(1.5));
    EXPECT_DOUBLE_EQ(qk_timeIntervalSince1970InMilliSecond(), 1767225601500.0);
}

TEST(QKImageCategoryTest, SampleSizeFitsTheBox) {
    struct Case { float boxW, boxH; double w, h; float expected; };
    // The tighter side decides and small pictures are not enlarged: 320 x 1080 in 160 x 270 gives
    // min(0.5, 0.25) = 0.25, while 100 x 80 in 120 x 90 stays at 1.
    for (auto c : {Case{120, 90, 100, 80, 1.0F}, Case{120, 90, 120, 90, 1.0F}, Case{120, 90, 240, 90, 0.5F},
                   Case{120, 90, 120, 180, 0.5F}, Case{160, 270, 320, 1080, 0.25F}}) {
        EXPECT_FLOAT_EQ(_calculateInSampleSize(c.boxW, c.boxH, c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
}

// 40 x 20 pixels: red left half, blue right half.
platform::Image halves(double scale = 1) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool left = x < 20;
            rgba.insert(rgba.end(),
                        {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255), 255});
        }
    // `scale` is pixels per point: at 2 the same 40 x 20 pixels measure 20 x 10 points.
    return platform::Image::fromPixels(40, 20, std::move(rgba), scale);
}

TEST(QKImageCategoryTest, SampleSizeOfAPictureUsesItsSizeInPoints) {
    EXPECT_FLOAT_EQ(_calculateInSampleSize(10, 10, halves()), 0.25F);
    // In points the picture fits the box exactly; measured in pixels the result would be 0.5.
    EXPECT_FLOAT_EQ(_calculateInSampleSize(20, 10, halves(2)), 1.0F);
}

TEST(QKImageCategoryTest, SavesScaledJpegReplacingTheFile) {
    platform::ScopedAppRoot root;
    const std::string path = platform::AppFolders::library() + "/picture.jpg";
    struct Case {
        const char* name;
        std::optional<std::string> (*save)(const platform::Image&, const std::string&);
        double scale;
        int width, height;   // pixels written
        double jpegQuality;  // what the bytes are encoded with
    };
    // The quality scales the sides and, halved, becomes the JPEG quality: 0.5 gives 20 x 10 pixels
    // at 0.25. The optimized case matches 0.6, with 40 * 0.6 = 24 and 0.6 / 2 = 0.3. The literal's
    // type, double or bool, picks the overload.
    const Case cases[] = {
        {"quality 0 counts as 1", [](auto& i, auto& p) { return saveImage(i, p, 0.0); }, 1, 40, 20,
         0.5},
        {"quality 0.5", [](auto& i, auto& p) { return saveImage(i, p, 0.5); }, 1, 20, 10, 0.25},
        {"quality 1", [](auto& i, auto& p) { return saveImage(i, p, 1.0); }, 1, 40, 20, 0.5},
        {"optimized", [](auto& i, auto& p) { return saveImage(i, p, true); }, 1, 24, 12, 0.3},
        {"not optimized", [](auto& i, auto& p) { return saveImage(i, p, false); }, 1, 40, 20, 0.5},
        {"sizes in points", [](auto& i, auto& p) { return saveImage(i, p, 0.5); }, 2, 20, 10, 0.25},
    };
    // The write returns an error, so false means success. The old bytes make the first case prove
    // replacement.
    ASSERT_FALSE(platform::files::writeFileAtomically(path, "old bytes"));
    for (const auto& c : cases) {
        const platform::Image image = halves(c.scale);
        EXPECT_EQ(c.save(image, path), path) << c.name;
        const auto bytes = platform::files::readFile(path);
        ASSERT_TRUE(bytes) << c.name;
        const std::vector<std::uint8_t> written(bytes->begin(), bytes->end());
        const platform::Image saved = platform::Image::decode(written);
        ASSERT_FALSE(saved.isEmpty()) << c.name;
        EXPECT_EQ(saved.pixelWidth(), c.width) << c.name;
        EXPECT_EQ(saved.pixelHeight(), c.height) << c.name;
        // Aspect ratio kept: the halves are still side by side.
        EXPECT_GT(saved.pixelAt(1, c.height / 2).r, 0.8) << c.name;
        // JPEG is lossy, so the colours are checked against a threshold, away from the seam.
        EXPECT_GT(saved.pixelAt(c.width - 2, c.height / 2).b, 0.8) << c.name;
        // Decoding does not reveal the encoding quality, so the expected file is built again and
        // compared byte for byte. Dividing by the scale turns pixels into points: 20 / 2 = 10.
        const platform::Image scaled =
            image.resizedToFill(platform::Size(c.width / c.scale, c.height / c.scale));
        EXPECT_EQ(written, scaled.jpegData(c.jpegQuality)) << c.name;
    }
}

TEST(QKImageCategoryTest, FailuresAnswerNothingAndKeepWhatWasThere) {
    platform::ScopedAppRoot root;
    const std::string folder = platform::AppFolders::library();
    ASSERT_FALSE(platform::files::createDirectories(folder + "/a-folder"));
    EXPECT_FALSE(saveImage(platform::Image(), folder + "/empty.jpg", 1.0).has_value());
    EXPECT_FALSE(saveImage(halves(), folder + "/negative.jpg", -0.5).has_value());
    // 40 x 20 at 0.01 would be 0.4 x 0.2 pixels.
    EXPECT_FALSE(saveImage(halves(), folder + "/tiny.jpg", 0.01).has_value())
        << "under a pixel high";
    EXPECT_FALSE(saveImage(halves(), folder + "/missing/picture.jpg", true).has_value());
    // A failed save must leave no file behind, nor create the missing parent folder.
    for (const char* name : {"empty.jpg", "negative.jpg", "tiny.jpg", "missing"})
        EXPECT_FALSE(platform::files::itemSize(folder + "/" + name).has_value()) << name;
    // The target is an existing folder, which a save must not replace.
    EXPECT_FALSE(saveImage(halves(), folder + "/a-folder", 1.0).has_value());
    EXPECT_TRUE(platform::files::listFolder(folder + "/a-folder").has_value()) << "still a folder";
}

TEST(QKFileManagerCategoryTest, MarksItemsSkippedByBackups) {
    platform::ScopedAppRoot root;
    auto folder = platform::AppFolders::library() + "/marked";
    ASSERT_FALSE(platform::files::createDirectories(folder));
    // Checked before marking, so the later true result can only come from the call between.
    EXPECT_FALSE(qkHasSkipBackupAttribute(folder));
    EXPECT_TRUE(qkAddSkipBackupAttributeToItemAtPath(folder));
    EXPECT_TRUE(qkHasSkipBackupAttribute(folder));
    EXPECT_FALSE(qkAddSkipBackupAttributeToItemAtPath(folder + "/missing"));
}

}  // namespace
