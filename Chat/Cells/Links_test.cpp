#include "Chat/Cells/Links.h"

#include <gtest/gtest.h>

#include "Platform/Core/Text.h"
#include "Platform/Device/URLOpener.h"

namespace chatui::links {
namespace {

TEST(Links, FoundByTheRuleSet) {
    struct Case {
        const char* text;
        std::vector<Link> links;
    };
    const Case cases[] = {
        {"http://a.com is here", {{0, 12, "http://a.com"}}},
        {"look: https://a.cn/x?y=1#z", {{6, 20, "https://a.cn/x?y=1#z"}}},
        {"HTTP://A.COM", {{0, 12, "HTTP://A.COM"}}},
        {"see www.example.com.", {{4, 15, "http://www.example.com"}}},
        {"mail bob.smith@mail.example.org, thanks", {{5, 26, "mailto:bob.smith@mail.example.org"}}},
        {"mailto:bob@x.com", {{0, 16, "mailto:bob@x.com"}}},
        {"中文http://x.cn/路径", {{2, 12, "http://x.cn/"}}},
        {"请联系abc@x.com谢谢", {{3, 9, "mailto:abc@x.com"}}},
        {"😊http://a.cn", {{2, 11, "http://a.cn"}}},
        {"(https://a.b/c)", {{1, 13, "https://a.b/c"}}},
        {"https://a.b/(x)", {{0, 15, "https://a.b/(x)"}}},
        {"两个 http://a.cn 和 www.b.com", {{3, 11, "http://a.cn"}, {17, 9, "http://www.b.com"}}},
        {"one:http://a.cn", {{4, 11, "http://a.cn"}}},
        {"http://", {}},
        {"https:// a", {}},
        {"wwwx.com", {}},
        {"www.cn", {}},
        {"www.", {}},
        {"www", {}},
        {"www..cn", {}},
        {"www.a.", {}},
        {"www.a.b", {{0, 7, "http://www.a.b"}}},
        {"xwww.a.com", {}},
        {"a@b", {}},
        {"x@y.c", {}},
        {"@x.com", {}},
        {"javascript:alert(1)", {}},
        {"file:///etc/passwd", {}},
        {"", {}},
    };
    // Compares the whole list, so a surplus link fails as well as a missing one.
    for (const Case& c : cases) EXPECT_EQ(findLinks(c.text), c.links) << c.text;
}

TEST(Links, OddTextsGiveRangesInsideTheText) {
    for (const char* text : {"@", "@@@", "a@", "@b", "a@b@c.com", ".@x.com", "a.@x.com", "x@.com", "x@y..com",
                             "http://a.cn)))", "((http://a.cn", "www.www.www.", "mailto:", "mailto:@", "HtTpS://x",
                             "http://\xff\xfe", "www.a.cn\x80", ")", "'", "中@文.com", "a@b.c😊d.com"}) {
        // Measured with the platform's own conversion, so the bound is in the same units as the
        // ranges even for texts with malformed UTF-8.
        const std::size_t length = platform::utf16Length(text);
        for (const Link& link : findLinks(text)) {
            EXPECT_LE(link.location + link.length, length) << text;
            EXPECT_GT(link.length, 0u) << text;
            // Ties the finder to the gate: whatever is offered as a link must have a scheme that
            // may be opened.
            EXPECT_TRUE(isOpenablePeerLink(link.url)) << text << " gave " << link.url;
        }
    }
    EXPECT_TRUE(findLinks("a@b@c.com").empty());  // two "@": no address
    EXPECT_EQ(findLinks("http://a.cn)))"), (std::vector<Link>{{0, 11, "http://a.cn"}}));
}

TEST(Links, ATapOnTheFirstCharacterOfARangeDoesNotCount) {
    // The range covers 4, 5 and 6. Its first index is left out by rule, and 7 and 3 lie outside.
    EXPECT_FALSE(indexTapsRange(4, 4, 3));
    EXPECT_TRUE(indexTapsRange(5, 4, 3));
    EXPECT_TRUE(indexTapsRange(6, 4, 3));
    EXPECT_FALSE(indexTapsRange(7, 4, 3));
    EXPECT_FALSE(indexTapsRange(3, 4, 3));
}

TEST(Links, PeerLinksOpenOnlyAsWebAddressesOrMail) {
    platform::URLOpener opener;
    std::vector<std::string> launched;
    // Takes the place of the real launch and reports success, so a false result below comes from
    // the checks before it.
    opener.launcher = [&](const std::string& url) {
        launched.push_back(url);
        return true;
    };
    EXPECT_TRUE(openPeerLink("https://a.cn/x", opener));
    EXPECT_TRUE(openPeerLink("HTTP://a.cn", opener));
    // Covers other schemes, a text without a colon and the empty text.
    for (const char* refused : {"tel:10086", "file:///etc/passwd", "javascript:alert(1)", "sms:1", "x", ""}) {
        EXPECT_FALSE(isOpenablePeerLink(refused)) << refused;
        EXPECT_FALSE(openPeerLink(refused, opener)) << refused;
    }
    EXPECT_TRUE(openPeerLink("mailto:bob@x.com", opener));
    EXPECT_FALSE(openPeerLink("mailto:bob@x.com?body=hi", opener));  // the opener's policy: one plain address
    // Only the web and mail addresses reached the opener, and through its own address policy.
    ASSERT_EQ(opener.requests().size(), 4u);
    // Four requests but three launches: the address with a body was recorded and then refused. The
    // upper-case scheme was launched in lower case.
    EXPECT_EQ(launched, (std::vector<std::string>{"https://a.cn/x", "http://a.cn", "mailto:bob@x.com"}));
}

}  // namespace
}  // namespace chatui::links
