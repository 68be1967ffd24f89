/*
 * Checks address parsing and the SCRAM client's side of a login. The address tests run each input
 * twice, so both the fresh preparation and the remembered one are compared. The SCRAM tests pass
 * in a fixed nonce, which makes the whole exchange repeatable.
 */
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"

#include <gtest/gtest.h>

#include "Utility/IMCommon/XMPPManager/XMPPSCRAM.h"

namespace {

TEST(XMPPJID, ParsesAndNormalisesEachPart) {
    struct Case {
        const char* input;
        const char* bare;
        const char* resource;
    };
    // Only the first slash splits off the resource, and only the resource keeps its case. The
    // literals are broken after \x9C and \xBC because the b that follows is a hex digit and would
    // extend the escape.
    const Case cases[] = {
        {"User@Example.ORG/Phone", "user@example.org", "Phone"},
        {"example.org", "example.org", ""},
        {"a@b.c/with/slash", "a@b.c", "with/slash"},
        {"\xC3\x84nne@\xC3\x9C" "ber.de/R", "\xC3\xA4nne@\xC3\xBC" "ber.de", "R"},
        {"velto_42@chat.local.", "velto_42@chat.local", ""},
        {"Phone@Phone/Phone", "phone@phone", "Phone"},  // one text, three profiles
    };
    // The second pass gets what the first one prepared, kept per profile.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& testCase : cases) {
            auto jid = XMPPJID::parse(testCase.input);
            ASSERT_TRUE(jid) << testCase.input;
            EXPECT_EQ(jid->bare(), testCase.bare);
            EXPECT_EQ(jid->resource(), testCase.resource);
        }
    }
}

TEST(XMPPJID, RefusesWhatTheProfilesForbid) {
    // "u@d@e" splits at the first @, leaving the domain "d@e", which is refused. "av.." loses one
    // dot and still ends in another. The last text is given its length, 5, so that the NUL inside
    // it survives.
    for (const std::string& input : std::vector<std::string>{"", "@d", "u@", "u@d/", "a b@d", "u\"@d", "u@d@e", "u<@d",
                              "av..", ".d", "u@d..e", "u@.d/r",
                              std::string(1100, 'a') + "@d", std::string("u\0x@d", 5)}) {
        EXPECT_FALSE(XMPPJID::parse(input)) << input;
        EXPECT_FALSE(XMPPJID::parse(input)) << input << " (again)";
    }
}

TEST(XMPPScram, MatchesThePublishedExample) {
    // The example exchange of the SCRAM-SHA-1 standard.
    XMPPScramClient client("user", "pencil", "fyko+d2lbbFgONRv9qkxdawL");
    EXPECT_EQ(client.firstMessage(), "n,,n=user,r=fyko+d2lbbFgONRv9qkxdawL");
    auto final = client.finalMessage(
        "r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096");
    ASSERT_TRUE(final);
    EXPECT_EQ(*final, "c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts=");
    EXPECT_TRUE(client.verifyServerFinal("v=rmF9pqV8S7suAoZWja4dJRkFsKQ="));
    // One changed character in the server's signature must be enough to fail.
    EXPECT_FALSE(client.verifyServerFinal("v=smF9pqV8S7suAoZWja4dJRkFsKQ="));
}

// In turn: a foreign nonce, a nonce the server added nothing to, an empty salt, a count of 1, a
// count with a trailing letter, no fields at all, and an extension field.
TEST(XMPPScram, RefusesBadChallenges) {
    for (const char* challenge : {"r=other,s=QSXCR+Q6sek8bf92,i=4096", "r=nonce,s=QSXCR+Q6sek8bf92,i=4096",
                                  "r=nonceX,s=,i=4096", "r=nonceX,s=QSXCR+Q6sek8bf92,i=1",
                                  "r=nonceX,s=QSXCR+Q6sek8bf92,i=12x", "garbage", "m=ext,r=nonceX"}) {
        XMPPScramClient client("u", "p", "nonce");
        EXPECT_FALSE(client.finalMessage(challenge)) << challenge;
    }
}

}  // namespace
