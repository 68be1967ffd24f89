/*
 * Compares the crypto functions with published test vectors and checks the rules callers depend
 * on: padding, key length, refused input and UUID shape. Expected values are written as
 * hexadecimal text, and results are turned into the same form with hexLower(), or inputs read with
 * fromHex(), before they are compared. Where a function returns an optional, an ASSERT comes
 * before the value is read, so a refusal ends the test instead of dereferencing an empty result.
 * The cipher tests build up from single blocks to a whole message sent through Base64.
 */
#include "Platform/Core/Crypto.h"

#include "Platform/Core/Base64.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

// Reads two digits per byte. An odd digit at the end is ignored, and stoi throws if a pair does
// not start with a number, so vectors must be plain hex without separators.
Bytes fromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

struct DigestCase {
    std::string input;
    std::string hex;
};

// The longer inputs exercise MD5's 64-byte blocks. The 62-character text fits one block but its
// padding needs a second, and the 80-character text itself runs over into the next block.
TEST(Md5, MatchesTheReferenceVectors) {
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5Hex(c.input), c.hex) << c.input;
}

TEST(Md5, HashesTheUtf8BytesAndEmbeddedNul) {
    // The signed query is hashed as bytes: a text with a NUL keeps everything after it.
    EXPECT_EQ(md5Hex(std::string_view("a\0b", 3)), hexLower(md5(Bytes{'a', 0, 'b'})));
    // Hashing that stopped at the NUL would see just "a" and make these two equal. The explicit
    // length of 3 is needed because a string_view built from the bare literal would stop there as
    // well.
    EXPECT_NE(md5Hex(std::string_view("a\0b", 3)), md5Hex("a"));
    // Ties the character to its three UTF-8 bytes, so a source file read in another encoding would
    // fail here.
    EXPECT_EQ(md5Hex("你"), md5Hex(asBytes("\xE4\xBD\xA0")));
}

TEST(Sha, MatchesTheReferenceVectors) {
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Empty input is valid and has a digest of its own; it is not an error.
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Hmac, Sha256MatchesRfc4231) {
    struct Case {
        Bytes key;
        Bytes data;
        std::string hex;
    };
    const std::string longKeyData = "Test Using Larger Than Block-Size Key - Hash Key First";
    // The keys cover three cases: 20 bytes, a short 4-byte text, and 131 bytes. The last is longer
    // than SHA-256's 64-byte block, so HMAC hashes the key before using it.
    const Case cases[] = {
        {Bytes(20, 0x0b), Bytes{'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'},
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Bytes{'J', 'e', 'f', 'e'},
         Bytes(asBytes("what do ya want for nothing?").begin(),
               asBytes("what do ya want for nothing?").end()),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {Bytes(131, 0xaa), Bytes(longKeyData.begin(), longKeyData.end()),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) EXPECT_EQ(hexLower(hmacSha256(c.key, c.data)), c.hex);
}

TEST(Hmac, Sha1MatchesRfc2202) {
    EXPECT_EQ(hexLower(hmacSha1(asBytes("Jefe"), asBytes("what do ya want for nothing?"))),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(Pbkdf2, MatchesRfc6070AndKnownSha256Vectors) {
    struct Case {
        int iterations;
        std::string hex;
    };
    // One iteration checks the first HMAC round alone, two check that rounds are chained, and 4096
    // checks a realistic count. Each derives 20 bytes, the size of one SHA-1 output.
    const Case cases[] = {
        {1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {4096, "4b007901b765489abead49d926f721d065a429c1"},
    };
    for (const auto& c : cases) {
        auto key = pbkdf2HmacSha1(asBytes("password"), asBytes("salt"), c.iterations, 20);
        ASSERT_TRUE(key);
        EXPECT_EQ(hexLower(*key), c.hex) << c.iterations;
    }
    auto key256 = pbkdf2HmacSha256(asBytes("password"), asBytes("salt"), 1, 32);
    ASSERT_TRUE(key256);
    EXPECT_EQ(hexLower(*key256),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    // Zero iterations must give an empty result rather than a key.
    EXPECT_FALSE(pbkdf2HmacSha1(asBytes("password"), asBytes("salt"), 0, 20));
}

TEST(Aes256Ecb, EncryptsTheNistVectorsBlockByBlock) {
    const Bytes key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    // Four blocks of 16 bytes. ECB encrypts each block independently, so the published cipher text
    // for all four can be compared in one piece.
    const Bytes plain = fromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string expected =
        "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
        "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7";
    auto cipher = aes256EcbEncrypt(plain, key);
    ASSERT_TRUE(cipher);
    // A whole extra block of padding follows data that fills its last block.
    ASSERT_EQ(cipher->size(), 80u);
    // Only the first 64 of the 80 bytes belong to the published vector; the last 16 are the
    // encrypted padding block.
    EXPECT_EQ(hexLower(ByteView(*cipher).first(64)), expected);
    EXPECT_EQ(aes256EcbDecrypt(*cipher, key), plain);
    // Without its padding block the NIST cipher text does not decrypt.
    EXPECT_FALSE(aes256EcbDecrypt(fromHex(expected), key));
}

TEST(Aes256Ecb, MatchesTheFips197VectorAndPadsShortData) {
    const Bytes key = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    auto cipher = aes256EcbEncrypt(fromHex("00112233445566778899aabbccddeeff"), key);
    ASSERT_TRUE(cipher);
    // The input is exactly one block, so the published block comes first and a padding block
    // follows it.
    EXPECT_EQ(hexLower(ByteView(*cipher).first(16)), "8ea2b7ca516745bfeafc49904b496089");

    // These lengths sit on both sides of a block boundary, plus the empty input and a longer run.
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 1000u}) {
        const Bytes plain(length, 0x41);
        auto encrypted = aes256EcbEncrypt(plain, key);
        ASSERT_TRUE(encrypted);
        // Padding always adds at least one byte, so the size goes up to the next multiple of 16: 0
        // gives 16, 15 gives 16, 16 gives 32, 17 gives 32 and 1000 gives 1008.
        EXPECT_EQ(encrypted->size(), (length / 16 + 1) * 16) << length;
        EXPECT_EQ(aes256EcbDecrypt(*encrypted, key), plain) << length;
    }
}

TEST(Aes256Ecb, KeyLengthRule) {
    // Exactly 32 characters, so adding "tail" tests the cut and dropping one character tests the
    // refusal.
    const std::string key32 = "0123456789abcdef0123456789ABCDEF";
    auto cipher = aes256EcbEncrypt(asBytes("{\"from\":\"a\"}"), key32);
    ASSERT_TRUE(cipher);
    // A longer key uses its first 32 bytes.
    EXPECT_EQ(aes256EcbEncrypt(asBytes("{\"from\":\"a\"}"), key32 + "tail"), cipher);
    // Decryption has to cut the key in the same way, or a message made with the long key could not
    // be read with the short one.
    EXPECT_EQ(aes256EcbDecrypt(*cipher, key32 + "tail"), aes256EcbDecrypt(*cipher, key32));
    // A shorter key is refused, not zero-padded.
    EXPECT_FALSE(aes256EcbEncrypt(asBytes("x"), key32.substr(0, 31)));
    // An empty key falls under the same length rule as one of 31 bytes.
    EXPECT_FALSE(aes256EcbDecrypt(*cipher, std::string_view()));
}

TEST(Aes256Ecb, DecryptFailsOnBadLengthOrPadding) {
    const std::string key = "0123456789abcdef0123456789ABCDEF";
    auto cipher = aes256EcbEncrypt(asBytes("hello"), key);
    ASSERT_TRUE(cipher);
    // Empty cipher text is refused, although encrypting empty data works: that gives a full block,
    // never nothing.
    EXPECT_FALSE(aes256EcbDecrypt(Bytes{}, key));
    // "hello" encrypts to a single block of 16 bytes, so 15 is one byte short and the 17 below is
    // one too many.
    EXPECT_FALSE(aes256EcbDecrypt(ByteView(*cipher).first(15), key));
    Bytes longer = *cipher;
    longer.push_back(0);
    EXPECT_FALSE(aes256EcbDecrypt(longer, key));
    // The wrong key almost surely leaves invalid padding.
    EXPECT_FALSE(aes256EcbDecrypt(*cipher, std::string("X") + key.substr(1)));
}

TEST(Aes256Ecb, PayloadRoundTripThroughBase64) {
    // The chat payload path: JSON text -> cipher -> one-line Base64 -> (peer) -> bytes -> text.
    const std::string key = "0123456789abcdef0123456789ABCDEF";
    // The non-ASCII text makes the byte length differ from the character count, so a length
    // counted in characters would break the round trip.
    const std::string payload =
        R"({"from":"velto_12","to":"velto_34","bodies":[{"type":"txt","msg":"你好"}]})";
    auto cipher = aes256EcbEncrypt(asBytes(payload), key);
    ASSERT_TRUE(cipher);
    const std::string body = base64Encode(*cipher);
    auto received = base64Decode(body, Base64Foreign::Skip);
    ASSERT_TRUE(received);
    // The decoded bytes must again be whole cipher blocks; a byte lost or added in the Base64 step
    // shows here, before decryption hides the cause.
    EXPECT_EQ(received->size() % 16, 0u);
    auto plain = aes256EcbDecrypt(*received, key);
    ASSERT_TRUE(plain);
    EXPECT_EQ(bytesToString(*plain), payload);
}

TEST(RandomBytes, GivesTheCountAskedAndDiffers) {
    EXPECT_TRUE(randomBytes(0).empty());
    const Bytes a = randomBytes(32);
    const Bytes b = randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two independent 32-byte results agree with a chance of 1 in 2^256, so equality means the
    // generator repeated itself.
    EXPECT_NE(a, b);
}

// Checks `text` against a shape where 'X' is an upper-case hex digit, 'V' is one of 8, 9, A,
// B (the RFC 4122 variant) and anything else stands for itself.
bool matchesShape(std::string_view text, std::string_view shape) {
    // Equal lengths are required first, which also keeps shape[i] in range in the loop.
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        // The condition is true on a mismatch. Lower-case digits fail both 'X' and 'V', so the
        // shape also proves the upper-case rule.
        if (shape[i] == 'X'   ? !hex
            : shape[i] == 'V' ? std::string_view("89AB").find(c) == std::string_view::npos
                              : c != shape[i]) {
            return false;
        }
    }
    return true;
}

TEST(Uuid, IsUpperCaseVersion4AndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = makeUuidString();
        // The literal 4 starts the third group and the V starts the fourth: these are the two
        // digits makeUuidString() forces. The ASSERT stops at the first malformed value and prints
        // it.
        ASSERT_TRUE(matchesShape(uuid, "XXXXXXXX-XXXX-4XXX-VXXX-XXXXXXXXXXXX")) << uuid;
        // insert() reports false for a value already in the set, so a repeat among the 200 fails.
        EXPECT_TRUE(seen.insert(uuid).second);
    }
    const std::string trimmed = makeTrimmedUuidString();
    // Without hyphens the version digit is at index 12 and the variant digit at index 16, in a
    // text of 32.
    EXPECT_TRUE(matchesShape(trimmed, "XXXXXXXXXXXX4XXXVXXXXXXXXXXXXXXX")) << trimmed;
}

}  // namespace
}  // namespace platform
