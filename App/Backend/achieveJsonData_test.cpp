/*
 * Checks request signing against fixed vectors and then decodes each one with the simulator's
 * reader, so the builder and the reading side are tested together. Further tests cover the full
 * URL, the seeding of the server address and the text, digest and Base64 helpers that signing
 * rests on. The vectors use the app's own scramble key, so changing that key changes the expected
 * `data` values but not the `secret` ones.
 */
#include "App/Backend/achieveJsonData.h"

#include <gtest/gtest.h>

#include <vector>

#include "App/Backend/ARSecurityUtil.h"
#include "App/Backend/BackendAddress.h"
#include "App/Backend/StringMD5.h"
#include "App/Backend/StringURLEncoding.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"
#include "Testing/BackendSim/SignedQuery.h"

namespace {

using platform::Json;

// One row of the table: the input, the result of each stage, and what comes out at the far end.
struct SigningCase {
    const char* name;
    Json dict;
    const char* query;   // the unescaped query text
    const char* data;    // as it stands in the URL
    const char* secret;
    // Not always equal to `dict`: lists arrive joined, numbers and bools as text, and nulls and
    // objects not at all.
    backendsim::Parameters decoded;  // what the backend reads back
};

class SigningVectorTest : public testing::TestWithParam<SigningCase> {};

TEST_P(SigningVectorTest, GivesTheKnownFieldsAndTheBackendReadsThemBack) {
    const auto& c = GetParam();
    // The plain query is checked first, so a failure here points to the joining of parameters and
    // not to the encoding.
    EXPECT_EQ(achieveJsonData::getUrlStringWithParam(std::nullopt, c.dict), c.query);
    EXPECT_EQ(achieveJsonData::getDataStr(c.dict), std::string("data=") + c.data + "&secret=" + c.secret);

    // The reader expects the value as a server sees it after query parsing, so the percent escapes
    // of the URL have to be undone first.
    auto fieldValue = URLDecodedString(c.data);
    ASSERT_TRUE(fieldValue);
    auto read = backendsim::decodeSignedQuery(*fieldValue, c.secret, ARSecurityUtil::scrambleKey());
    ASSERT_TRUE(read.query) << read.error;
    EXPECT_EQ(read.query->parameters, c.decoded);
}

// "Lists" has `ids` before `empty` and "Numbers" has `ratio` before `flag`, which shows that the
// dictionary's order is kept and not sorted. "Empty" still carries a secret, the MD5 of no bytes,
// beside an empty `data`.
INSTANTIATE_TEST_SUITE_P(
    Table, SigningVectorTest,
    testing::Values(
        SigningCase{"Empty", Json::object(), "", "", "d41d8cd98f00b204e9800998ecf8427e", {}},
        SigningCase{"CupAndTzi", Json{{"cup", "1"}, {"tzi", ""}}, "cup=1&tzi=", "PykseW8YbXluaigmNXlvGA%3D%3D",
                    "111bf4ab0829eb27f47183bf2ae19f45", {{"cup", "1"}, {"tzi", ""}}},
        SigningCase{"ChineseText", Json{{"hfb", R"([{"content":"你"}])"}}, R"(hfb=[{"content":"你"}])",
                    "NDo%2BeW8YeWkeeWseeW5uPzMyKDkyKHlubnlvHXlubnkZaHkeGHkdbHlubnlrGHlpGA%3D%3D",
                    "857f28c60d4a97119629f9d586c50073", {{"hfb", R"([{"content":"你"}])"}}},
        // Values are joined unescaped: "&" splits, "=" stays in the value, "," is kept.
        SigningCase{"SeparatorsInsideValues", Json{{"content", "a=b&c,d"}}, "content=a=b&c,d",
                    "PzMyKDkyKHlvGD15bxg%2BeW5qP3luHzg%3D", "be9da55b0ce3b2bb65970a10ceffa775",
                    {{"content", "a=b"}, {"c,d", ""}}},
        SigningCase{"Lists", Json{{"ids", {"7", "8"}}, {"empty", Json::array()}}, "ids=7,8&empty=",
                    "NTgveW8Ya3luH2R5bmo5MSwoJXlvGA%3D%3D", "6203c430500f1d0a7435febe6489a878",
                    {{"ids", "7,8"}, {"empty", ""}}},
        SigningCase{"Numbers", Json{{"cup", 1}, {"ratio", 1.5}, {"flag", true}}, "cup=1&ratio=1.5&flag=1",
                    "PykseW8YbXluai49KDUzeW8YbXJpeW5qOjA9O3lvGG0%3D", "21029e3a300511c70737185a62c0bdd2",
                    {{"cup", "1"}, {"ratio", "1.5"}, {"flag", "1"}}},
        SigningCase{"OtherKindsAreLeftOut", Json{{"a", nullptr}, {"b", {{"x", 1}}}, {"c", "z"}}, "c=z",
                    "P3lvGCY%3D", "fe8e1902030434d280cfdd4a10d26a23", {{"c", "z"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(achieveJsonDataTest, UrlCarriesTheStoredServerAddressAndTheSignedFields) {
    platform::ScopedAppRoot root;
    platform::UserDefaults::standard()->setString("127.0.0.1:8080", "serverIp");
    // The same parameters as the "CupAndTzi" row, so both fields must match that row.
    EXPECT_EQ(achieveJsonData::getUrlStr("getTongZhi", Json{{"cup", "1"}, {"tzi", ""}}),
              "http://127.0.0.1:8080/api/ServiceCenter.do?action=getTongZhi&format=json&pv=1.0&"
              "data=PykseW8YbXluaigmNXlvGA%3D%3D&secret=111bf4ab0829eb27f47183bf2ae19f45");
    // With a base the query is only appended: nothing is encoded or signed.
    EXPECT_EQ(achieveJsonData::getUrlStringWithParam("http://h/p", Json{{"a", "1"}}), "http://h/p?a=1");
}

TEST(achieveJsonDataTest, FirstRequestSeedsTheDefaultAddress) {
    platform::ScopedAppRoot root;
    // Building the URL is what stores the address, so this has to come before the default is read.
    auto url = achieveJsonData::getUrlStr("getSlides", Json::object());
    auto stored = platform::UserDefaults::standard()->stringForKey("serverIp");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, backend::defaultServerAddress());
    // `rfind` from position 0 matches only at the start, so this is a prefix check that leaves the
    // signed fields out.
    EXPECT_EQ(url.rfind("http://" + *stored + "/api/ServiceCenter.do?action=getSlides&", 0), 0u);
}

TEST(TextHelpersTest, EncodeDecodeAndDigest) {
    EXPECT_EQ(URLEncodedString("你"), "%E4%BD%A0");
    EXPECT_EQ(URLEncodedString("Az09-._~"), "Az09-._~");
    EXPECT_EQ(URLEncodedString("!*'();:@&=+$,/?%#[] \""),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20%22");
    EXPECT_EQ(URLDecodedString("a+b%20c"), "a+b c");
    // An escape cut short fails the whole text instead of being passed through.
    EXPECT_FALSE(URLDecodedString("%2"));
    EXPECT_EQ(GBKFromeUTF8("cup%3D1"), "cup%3D1");
    EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The length 21 is 16 characters, the NUL and "tail". Only the first 16 count, so the digest
    // equals the secret of the "CupAndTzi" row.
    EXPECT_EQ(md5(std::string_view("cup%3D1%26tzi%3D\0tail", 21)), "111bf4ab0829eb27f47183bf2ae19f45");
    EXPECT_EQ(ARSecurityUtil::decodeBase64("5L2g"), "你");
}

TEST(TextHelpersTest, ChineseCodePageDigestAndConversions) {
    // The GB 18030 digest differs from the UTF-8 one for Chinese and agrees for ASCII.
    EXPECT_EQ(md5_gb2312("你好"), "b94ae3c6d892b29cf48d9bea819b27b9");
    EXPECT_NE(md5_gb2312("你好"), md5("你好"));
    EXPECT_EQ(md5_gb2312("cup"), md5("cup"));
    // The byte FF never occurs in UTF-8, so there is no text to convert.
    EXPECT_FALSE(md5_gb2312("\xff"));

    EXPECT_EQ(UTF8FromeGBK("cup%3D1"), "cup%3D1");
    // 茅 is the GB 18030 reading of the UTF-8 bytes of é, so the two conversions undo each other.
    EXPECT_EQ(GBKFromeUTF8("é"), "茅");
    EXPECT_EQ(UTF8FromeGBK("茅"), "é");
    // 你 is C4 E3 in GB 18030, which is no UTF-8.
    EXPECT_FALSE(UTF8FromeGBK("你"));

    const std::string base64 = "5L2g5aW9";
    const std::vector<std::uint8_t> bytes(base64.begin(), base64.end());
    EXPECT_EQ(ARSecurityUtil::decodeBase64Data(bytes), "你好");
    // "//8=" is valid Base64 for the bytes FF FF, so what fails is reading them as UTF-8, not the
    // decoding.
    EXPECT_FALSE(ARSecurityUtil::decodeBase64Data(std::vector<std::uint8_t>{'/', '/', '8', '='}));
}

}  // namespace
