/*
 * Checks the encoder against known pairs and the decoder against tables of good and bad text, one
 * table for each Base64Foreign mode. An expected std::nullopt means the whole text must be
 * refused, which differs from an expected empty text.
 */
#include "Platform/Core/Base64.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Base64, EncodesRfc4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded);
        EXPECT_EQ(base64DecodeToString(encoded), plain) << encoded;
    }
}

TEST(Base64, EncodesEveryByteValueOnOneLineAndRoundTrips) {
    Bytes all;
    // The counter is an int because a std::uint8_t would wrap before reaching 256.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    const std::string text = base64Encode(all);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    // Bytes 0 to 5 fill exactly two groups, hence eight characters without padding.
    EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(base64Decode(text), all);
}

TEST(Base64, TolerantDecodeTable) {
    struct Case {
        std::string text;
        std::optional<std::string> plain;
    };
    // The case with a zero byte passes its length, 9, because the literal would otherwise end at
    // that byte.
    const Case cases[] = {
        {"Zm9vYmFy", "foobar"},
        {"Zm9v\r\nYmFy\n", "foobar"},  // line breaks
        {"  Zm 9v\tYg== ", "foob"},    // spaces and tabs anywhere
        {"Zm9vYg", "foob"},            // missing padding
        {"Zm9vYg=", "foob"},           // partial padding
        {"Zm9vYmE", "fooba"},
        {"", ""},
        {" \n", ""},
        {"Zm9vYg===", std::nullopt},  // too much padding
        {"Zm9v=", std::nullopt},      // padding after a full group
        {"Zg==Zg==", std::nullopt},   // data after padding
        {"=Zg", std::nullopt},
        {"Z", std::nullopt},  // one dangling character holds no byte
        {"Zm9vY", std::nullopt},
        {"Zm9v*mFy", std::nullopt},  // outside the alphabet
        {"Zm9v-_", std::nullopt},    // URL-safe alphabet is not this one
        {std::string("Zm9v\0YmFy", 9), std::nullopt},
        {"Zm9v\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(base64DecodeToString(c.text), c.plain) << c.text;
}

TEST(Base64, SkipModeDropsForeignCharactersAndFailsOnNothing) {
    struct Case {
        std::string text;
        std::optional<std::string> plain;
    };
    // With "=" skipped, "Zg==Zg==" reads as "ZgZg": the sextets 25, 32, 25, 32 join into the bytes
    // 0x66, 0x06 and 0x60, not into "f" twice.
    const Case cases[] = {
        {"Zm9v*YmFy", "foobar"},
        {"Zm9v-_YmFy", "foobar"},
        {"Zg==Zg==", std::string("f\x06`")},  // "=" is skipped like any foreign character
        {"Zm9vY", "foo"},                     // dangling character dropped
        {"", std::nullopt},
        {"***", std::nullopt},
        {"Z", std::nullopt},
    };
    // The source text is streamed so that a failing row can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(base64DecodeToString(c.text, Base64Foreign::Skip), c.plain) << c.text;
    }
}

}  // namespace
}  // namespace platform
