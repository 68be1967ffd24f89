/*
 * Checks the address policy through a table of inputs with their exact expected results, then
 * checks that the application's own query agrees on a few addresses. Refusals are judged by the
 * absence of a result and accepted addresses by their full text, so a change in normalisation
 * shows up as well.
 */
#include "Platform/UI/URLPolicy.h"

#include <gtest/gtest.h>

#include "Platform/UI/Application.h"

namespace platform {
namespace {

struct PolicyCase {
    const char* url;
    const char* opened;  // nullptr: refused
};

TEST(URLPolicy, OpensWebAddressesMailAddressesAndPhoneNumbersOnly) {
    const PolicyCase cases[] = {
        {"http://example.org/a?b=1", "http://example.org/a?b=1"},
        {"HTTPS://example.org", "https://example.org"},
        {"https://", nullptr},
        {"http:/example.org", nullptr},
        {"http:///etc/passwd", nullptr},
        {"http://exa mple.org", nullptr},
        {"http://example.org/\n", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"sms:10086", nullptr},
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"MAILTO:bob.smith+kg@mail.example.org", "mailto:bob.smith+kg@mail.example.org"},
        {"mailto:a@b.c?subject=hi", nullptr},
        {"mailto:a@b.c,c@d.e", nullptr},
        {"mailto:a@b.c&body=x", nullptr},
        {"mailto:@b.c", nullptr},
        {"mailto:a@", nullptr},
        {"mailto:a b@c.d", nullptr},
        {"example.org", nullptr},
        {"", nullptr},
        {":", nullptr},
        {"tel:10086", "tel:10086"},
        {"tel://10086", "tel:10086"},
        {"telprompt:+86 (10) 1234-5678", "telprompt:+861012345678"},
        {"tel:+", nullptr},
        {"tel:", nullptr},
        {"tel:1+2", nullptr},
        {"tel:++86", nullptr},
        {"tel:10086;ext=1", nullptr},
        {"tel:10086,1", nullptr},
        {"tel:*21#", nullptr},
        {"tel:10086$(reboot)", nullptr},
        {"tel:%31%30", nullptr},
        {"tel:abc", nullptr},
    };
    for (const auto& c : cases) {
        auto opened = urlpolicy::openableURL(c.url);
        if (c.opened) {
            // Ends the test on failure, since the next line dereferences the optional.
            ASSERT_TRUE(opened.has_value()) << c.url;
            EXPECT_EQ(*opened, c.opened) << c.url;
        } else {
            EXPECT_FALSE(opened.has_value()) << c.url << " gave " << opened.value_or("");
        }
    }
}

// Guards the link between isOpenableURL and the policy. With refused addresses and an accepted
// one, an answer that is constantly true or constantly false fails.
TEST(URLPolicy, TheApplicationOpensOnlyWhatThePolicyAllows) {
    for (const char* url : {"http:///etc/passwd", "tel:1+2", "file:///etc/passwd"}) {
        EXPECT_FALSE(isOpenableURL(url)) << url;
    }
    EXPECT_TRUE(isOpenableURL("tel:10086"));
}

}  // namespace
}  // namespace platform
