/*
 * Runs one table of texts through both escaping functions, so that the returned string and the
 * appended one must agree.
 */
#include "Platform/Core/XmlEscape.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlEscapeTest, EscapesTheFiveMarkupCharactersAndNothingElse) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // The last row passes its length, 8, since a view made from the bare literal would end at the
    // nul byte after 3.
    const Case cases[] = {
        {"", ""},
        {"plain 文字", "plain 文字"},
        {"a&b", "a&amp;b"},
        {"<x attr=\"v\" other='w'>", "&lt;x attr=&quot;v&quot; other=&apos;w&apos;&gt;"},
        {"&amp;", "&amp;amp;"},  // already escaped text is escaped again
        {std::string_view("nul\0byte", 8), std::string_view("nul\0byte", 8)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::xml::escaped(c.text), c.expected) << c.text;
        std::string appended = "head:";
        platform::xml::appendEscaped(appended, c.text);
        EXPECT_EQ(appended, "head:" + std::string(c.expected));
    }
}

}  // namespace
