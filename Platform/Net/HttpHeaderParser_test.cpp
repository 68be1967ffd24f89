/*
 * Checks the header parsers with tables of input and expected result, where an empty optional
 * means that the input must be refused. Each loop first compares whether there is a result at all
 * and only then its parts. The status line check follows separately, as it returns a plain bool.
 */
#include "Platform/Net/HttpHeaderParser.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HttpContentRange, ReadsTheSatisfiedFormsAndRefusesTheRest) {
    struct Case {
        const char* value;
        std::optional<HttpContentRange> expected;
    };
    // The largest std::int64_t, 2^63 - 1. As a last position it is accepted only with "*", since a
    // known length would have to be greater still; with a length, the highest last position is one
    // less.
    const std::int64_t largest = 9223372036854775807;
    // The signed and spaced rows aim at the number reader: "-5-9/50" is cut at its first dash,
    // which leaves an empty first position, while "+5" and "5 " each hold a character that is not
    // a digit.
    const Case cases[] = {
        {"bytes 20000-49999/50000", HttpContentRange{20000, 49999, 50000}},
        {"  BYTES 0-0/1\r\n", HttpContentRange{0, 0, 1}},
        {"bytes 5-9/*", HttpContentRange{5, 9, std::nullopt}},
        {"bytes 0-9223372036854775806/9223372036854775807",
         HttpContentRange{0, largest - 1, largest}},
        {"bytes 9223372036854775807-9223372036854775807/*",
         HttpContentRange{largest, largest, std::nullopt}},
        // A position beyond 63 bits is refused, not wrapped into another position.
        {"bytes 99999999999999999999-99999999999999999999/*", std::nullopt},
        {"bytes 9223372036854775808-9223372036854775808/*", std::nullopt},
        {"bytes 0-9/99999999999999999999", std::nullopt},
        {"bytes */50000", std::nullopt},  // nothing of the file was sent
        {"bytes 20000-", std::nullopt},
        {"bytes 20000-49999", std::nullopt},
        {"bytes 9-5/50", std::nullopt},
        {"bytes 0-50/50", std::nullopt},
        {"bytes -5-9/50", std::nullopt},
        {"bytes +5-9/50", std::nullopt},
        {"bytes 5 -9/50", std::nullopt},
        {"bytes 5-9/5x", std::nullopt},
        {"items 5-9/50", std::nullopt},
        {"bytes5-9/50", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto range = parseHttpContentRange(testCase.value);
        // An assertion, not an expectation, because the lines below dereference both optionals;
        // the streamed value tells which row failed.
        ASSERT_EQ(range.has_value(), testCase.expected.has_value()) << testCase.value;
        if (!range) continue;
        EXPECT_EQ(range->first, testCase.expected->first) << testCase.value;
        EXPECT_EQ(range->last, testCase.expected->last) << testCase.value;
        EXPECT_EQ(range->completeLength, testCase.expected->completeLength) << testCase.value;
    }
}

TEST(HttpHeaderLine, SplitsAtTheFirstColonAndTrims) {
    struct Case {
        const char* line;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    // The Location row has further colons in its value, which must survive the split. The status
    // line and the bare line end have no colon and so give no field.
    const Case cases[] = {
        {"Content-Type: text/html\r\n", std::pair{"Content-Type", "text/html"}},
        {"Location:http://a.test:8080/x\r\n", std::pair{"Location", "http://a.test:8080/x"}},
        {"X-Empty:\r\n", std::pair{"X-Empty", ""}},
        {" \tETag :\t\"abc\" \n", std::pair{"ETag", "\"abc\""}},
        {": no name\r\n", std::nullopt},
        {"\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\n", std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto field = parseHttpHeaderLine(testCase.line);
        ASSERT_EQ(field.has_value(), testCase.expected.has_value()) << testCase.line;
        if (!field) continue;
        EXPECT_EQ(field->name, testCase.expected->first);
        EXPECT_EQ(field->value, testCase.expected->second);
    }
    EXPECT_TRUE(isHttpStatusLine("HTTP/2 206\r\n"));
    // The prefix is compared with its case, and the fifth character must be a slash, so a header
    // whose name merely resembles the prefix is not taken for a status line.
    EXPECT_FALSE(isHttpStatusLine("Http-Version: 1\r\n"));
}

}  // namespace
}  // namespace platform
