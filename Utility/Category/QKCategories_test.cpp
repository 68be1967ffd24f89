#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Utility/Category/QKDataCategories.h"
#include "Utility/Category/QKFileManagerCategory.h"
#include "Utility/Category/QKImageCategory.h"

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef-and-more";

TEST(QKDataCategoriesTest, Base64AsPeersSendIt) {
    EXPECT_EQ(qk_base64EncodedString(platform::asBytes("")), "");
    EXPECT_EQ(qk_base64EncodedString(platform::asBytes("hello!?")), "aGVsbG8hPw==");
    EXPECT_EQ(platform::bytesToString(*qk_base64DecodedData("aGVs\nbG8h*Pw==")), "hello!?");
    EXPECT_FALSE(qk_base64DecodedData("").has_value());
    EXPECT_FALSE(qk_base64DecodedData("***").has_value());
}

TEST(QKDataCategoriesTest, PayloadCipherRoundTripsAndRefusesBadInput) {
    auto cipher = QKAES256Base64EncryptWithKey("你好, world", kKey);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(QKAES256Base64DecryptWithKey(*cipher, kKey), "你好, world");
    // Only the first 32 bytes of the key count.
    EXPECT_EQ(QKAES256Base64DecryptWithKey(*cipher, kKey.substr(0, 32)), "你好, world");
    EXPECT_FALSE(QKAES256DecryptWithKey(platform::asBytes("not sixteen"), kKey).has_value());
    EXPECT_FALSE(QKAES256Base64DecryptWithKey("", kKey).has_value());
    auto bytes = QKAES256EncryptWithKey(platform::asBytes("x"), kKey);
    ASSERT_TRUE(bytes);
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
    for (auto c : {Case{120, 90, 100, 80, 1.0F}, Case{120, 90, 120, 90, 1.0F}, Case{120, 90, 240, 90, 0.5F},
                   Case{120, 90, 120, 180, 0.5F}, Case{160, 270, 320, 1080, 0.25F}}) {
        EXPECT_FLOAT_EQ(_calculateInSampleSize(c.boxW, c.boxH, c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
}

TEST(QKFileManagerCategoryTest, MarksItemsSkippedByBackups) {
    platform::ScopedAppRoot root;
    auto folder = platform::AppFolders::library() + "/marked";
    ASSERT_FALSE(platform::files::createDirectories(folder));
    EXPECT_FALSE(qkHasSkipBackupAttribute(folder));
    EXPECT_TRUE(qkAddSkipBackupAttributeToItemAtPath(folder));
    EXPECT_TRUE(qkHasSkipBackupAttribute(folder));
    EXPECT_FALSE(qkAddSkipBackupAttributeToItemAtPath(folder + "/missing"));
}

}  // namespace
