/*
 * Checks the decoding of signed requests and of form text against fixed inputs. Genuine requests
 * must yield their signed text or pairs, while a table of broken ones must yield no query and an
 * error containing the expected words. Form text is tested apart, since it has no signature and
 * follows its own rule for "+".
 */
#include "Testing/BackendSim/SignedQuery.h"

#include <gtest/gtest.h>

namespace backendsim {
namespace {

// The scrambled data below depends on this key, so another key would need new data texts. The
// digests are taken of the unscrambled text and would stay as they are.
constexpr std::uint8_t kKey = 0x5C;

TEST(SignedQueryTest, DecodesAGenuineRequestIntoItsPairs) {
    // The signed text decodes to "cup=1&tzi=", so the second pair must be kept although its value
    // is empty.
    auto result = decodeSignedQuery("PykseW8YbXluaigmNXlvGA==", "11aafe2fa4e2177e24770b2aa6289929", kKey);
    // ASSERT rather than EXPECT, because the lines below dereference the query.
    ASSERT_TRUE(result.query) << result.error;
    EXPECT_EQ(result.query->signedText, "cup%3D1%26tzi%3D");
    EXPECT_EQ(result.query->parameters, (Parameters{{"cup", "1"}, {"tzi", ""}}));
}

TEST(SignedQueryTest, EmptyDataWithTheEmptyDigestIsAnEmptyRequest) {
    // This is the MD5 of no bytes at all: even an empty request needs a matching secret, and a
    // missing one is refused in the table below.
    auto result = decodeSignedQuery("", "d41d8cd98f00b204e9800998ecf8427e", kKey);
    ASSERT_TRUE(result.query) << result.error;
    EXPECT_TRUE(result.query->parameters.empty());
}

TEST(SignedQueryTest, SplitsEachPairAtItsFirstEquals) {
    // s = "a%3Db%3Dc%26d", the query text a=b=c&d.
    auto result = decodeSignedQuery("PXlvGD55bxg/eW5qOA==", "0a30f20dad0ea16ecd3d3613b43be0dd", kKey);
    ASSERT_TRUE(result.query) << result.error;
    // Only the first "=" separates, so the second belongs to the value; "d" has no "=" and gets an
    // empty value.
    EXPECT_EQ(result.query->parameters, (Parameters{{"a", "b=c"}, {"d", ""}}));
}

// Each case is built to fail at one step of the decoding, and `error` is a part of that step's
// message. The name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
struct MalformedCase {
    const char* name;
    const char* data;
    const char* secret;
    const char* error;
};

class SignedQueryMalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(SignedQueryMalformedTest, IsRefusedWithAReason) {
    const auto& param = GetParam();
    auto result = decodeSignedQuery(param.data, param.secret, kKey);
    EXPECT_FALSE(result.query);
    // Looks for a part of the message, so its wording may change around those words.
    EXPECT_NE(result.error.find(param.error), std::string::npos) << result.error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignedQueryMalformedTest,
    testing::Values(
        MalformedCase{"SecretTooShort", "PykseW8YbXluaigmNXlvGA==", "11aafe2f", "secret is not"},
        MalformedCase{"SecretUpperCase", "PykseW8YbXluaigmNXlvGA==", "11106FA3556D2640871E4EBE12824AFE",
                      "secret is not"},
        MalformedCase{"SecretMissing", "PykseW8YbXluaigmNXlvGA==", "", "secret is not"},
        MalformedCase{"DataNotBase64", "Pyks*W8Y", "11aafe2fa4e2177e24770b2aa6289929", "not Base64"},
        MalformedCase{"DataStillPercentEncoded", "PykseW8YbXluaigmNXlvGA%3D%3D",
                      "11aafe2fa4e2177e24770b2aa6289929", "not Base64"},
        MalformedCase{"DigestOfOtherData", "PykseW8YbXluaigmNXlvGA==", "d41d8cd98f00b204e9800998ecf8427e",
                      "bad signature"},
        // s = "%E4%BD" (a cut character): genuine digest, but not UTF-8 once decoded.
        MalformedCase{"SignedTextNotUtf8", "eRloeR4Y", "dbb56a9d2d76d030be5838c7e0bd9ffa", "not decode"},
        // s = "%G1": the digest matches but the escape is malformed.
        MalformedCase{"SignedTextBadEscape", "eRtt", "ac55b5346f3bd29cc9f25a47fbdcbed1", "not decode"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormCase {
    const char* text;
    Parameters expected;
};

TEST(SignedQueryTest, FormTextDecodesPlusAsSpaceAndEscapes) {
    // The second case has an empty piece between "&&", which adds no pair, and a key without "=".
    // The third shows that an empty text is a success with no pairs, not a failure.
    const FormCase cases[] = {
        {"a=1&b=x+y%2Bz", {{"a", "1"}, {"b", "x y+z"}}},
        {"data=PyQ%2F%2B%3D&&flag", {{"data", "PyQ/+="}, {"flag", ""}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto parsed = parseFormText(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
    // An escape cut short after one digit and one with letters that aren't hexadecimal; both must
    // reject the whole text.
    EXPECT_FALSE(parseFormText("a=%4"));
    EXPECT_FALSE(parseFormText("a=%zz"));
}

}  // namespace
}  // namespace backendsim
