/*
 * Checks the text helpers at their edges: counting and cutting in UTF-16 units, mapping between
 * byte and unit positions, repairing ill-formed UTF-8, strict GB 18030 conversion, case mapping,
 * trimming and formatString. Where there are many cases, a test loops over a table of inputs and
 * expected results, often streaming the input into the failure message to identify the row. kGrin
 * serves where a character must take two UTF-16 units and four UTF-8 bytes.
 */
#include "Platform/Core/Text.h"

#include <gtest/gtest.h>

#include <limits>

namespace platform {
namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

// The combining accent shows that code units are counted and not visible characters: "e" plus the
// accent is seen as one letter but counts 2.
TEST(Utf16, LengthCountsUtf16Units) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},          {"abc", 3}, {"你好", 2}, {kGrin, 2}, {"a" + kGrin + "b", 4},
        {"e\xCC\x81", 2},  // e + combining acute: two code points
        {"\xFF", 1},       // ill-formed byte reads as one U+FFFD
        {"\xE4\xBD", 1},   // cut sequence: one replacement
    };
    for (const auto& [text, length] : cases) EXPECT_EQ(utf16Length(text), length) << text;
}

TEST(Utf16, SubstringNeverSplitsASurrogatePair) {
    const std::string text = "a" + kGrin + "b你";  // units: a=0, grin=1..2, b=3, 你=4
    struct Case {
        std::size_t location, length;
        std::string expected;
    };
    // Each range is given as location and length. The largest length checks that their sum does
    // not wrap, and locations 5 and 50 lie at and beyond the end of the five units.
    const Case cases[] = {
        {0, 5, text},
        {0, 1, "a"},
        {0, 2, "a"},  // ends inside the pair: the half character is left out
        {0, 3, "a" + kGrin},
        {2, 2, "b"},  // starts inside the pair
        {1, 2, kGrin},
        {4, 1, "你"},
        {3, 100, "b你"},  // clamped to the end
        {5, 1, ""},
        {50, 3, ""},
        {1, SIZE_MAX, kGrin + "b你"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Substring(text, c.location, c.length), c.expected)
            << c.location << "," << c.length;
    }
    EXPECT_EQ(utf16Prefix("标题" + kGrin, 3), "标题");
    // The literal is split because a hex escape takes every hex digit that follows, so "b" would
    // become part of it. The bad byte is unit 1 and comes out as U+FFFD.
    EXPECT_EQ(utf16Substring("a\xFF"
                             "b",
                             1, 1),
              "\xEF\xBF\xBD");
}

TEST(Utf16, IndexConversions) {
    const std::string text = "a你" + kGrin + "b";  // bytes: a 0, 你 1..3, grin 4..7, b 8
    // Offsets 2 and 5 fall inside a character and 10 lies past the end, so they have no index; 9
    // is the end itself and maps to 5.
    const std::pair<std::size_t, std::optional<std::size_t>> byteToUnit[] = {
        {0, 0}, {1, 1}, {2, std::nullopt},  {4, 2}, {5, std::nullopt},
        {8, 4}, {9, 5}, {10, std::nullopt},
    };
    for (const auto& [offset, index] : byteToUnit) {
        EXPECT_EQ(utf16IndexFromUtf8Offset(text, offset), index) << offset;
    }
    // The reverse mapping: unit 3 is the second half of the pair and 6 lies past the end, so
    // neither has an offset.
    const std::pair<std::size_t, std::optional<std::size_t>> unitToByte[] = {
        {0, 0}, {1, 1}, {2, 4}, {3, std::nullopt}, {4, 8}, {5, 9}, {6, std::nullopt},
    };
    for (const auto& [index, offset] : unitToByte) {
        EXPECT_EQ(utf8OffsetFromUtf16Index(text, index), offset) << index;
    }
    // In an empty text position 0 is also the end, which is settled after the walk because no
    // character is visited.
    EXPECT_EQ(utf8OffsetFromUtf16Index("", 0), 0u);
    EXPECT_EQ(utf16IndexFromUtf8Offset("", 0), 0u);
}

TEST(Utf16, ConvertsBothWaysAndReplacesLoneSurrogates) {
    const std::string text = "a你" + kGrin;
    const std::u16string units = toUtf16(text);
    EXPECT_EQ(units, u"a你\U0001F600");
    EXPECT_EQ(fromUtf16(units), text);
    // A lead without its trail must not swallow the next unit, so "x" survives. The line after
    // covers a trail on its own.
    EXPECT_EQ(fromUtf16(std::u16string(1, char16_t(0xD83D)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(fromUtf16(std::u16string(1, char16_t(0xDE00))), "\xEF\xBF\xBD");
}

TEST(Utf8, ValidationAndRepairTable) {
    // The number of replacements depends on how far a sequence could still have become valid. E4
    // BD is a good beginning and gives one, while ED A0 and F4 90 break at the second byte, so
    // each of their bytes gives its own. The embedded NUL row needs an explicit length and must
    // pass unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"你好" + kGrin, "你好" + kGrin},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xE4\xBD", "\xEF\xBF\xBD"},                              // cut at the end
        {"\xE4\xBD"
         "a",
         "\xEF\xBF\xBD"
         "a"},  // cut in the middle
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [input, repaired] : cases) {
        EXPECT_EQ(repairUtf8(input), repaired);
        // A text is valid exactly when repair leaves it as it was, so one table checks both
        // functions.
        EXPECT_EQ(isValidUtf8(input), input == repaired);
        EXPECT_TRUE(isValidUtf8(repairUtf8(input)));
    }
}

TEST(Gb18030, ConvertsBothWaysThroughIcu) {
    EXPECT_EQ(gb18030FromUtf8("你好"), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(utf8FromGb18030("\xC4\xE3\xBA\xC3"), "你好");
    EXPECT_EQ(gb18030FromUtf8("abc"), "abc");
    // Four-byte form for a character outside GBK.
    const auto grin = gb18030FromUtf8(kGrin);
    // Ends the test here on failure, because the lines below dereference the result.
    ASSERT_TRUE(grin);
    EXPECT_EQ(grin->size(), 4u);
    EXPECT_EQ(utf8FromGb18030(*grin), kGrin);
    // An empty input is a successful conversion to an empty text, not an empty optional.
    EXPECT_EQ(utf8FromGb18030(""), "");
}

TEST(Gb18030, RefusesInvalidInput) {
    // Stopped by the UTF-8 check before ICU sees it; the other inputs fail in the converter
    // itself.
    EXPECT_FALSE(gb18030FromUtf8("a\xFF"));
    EXPECT_FALSE(utf8FromGb18030("\xC4"));      // cut double-byte character
    EXPECT_FALSE(utf8FromGb18030("\xC4\x20"));  // invalid trail byte
    EXPECT_FALSE(utf8FromGb18030("\xFF\xFF"));
}

TEST(CaseMapping, FullMappingLocaleNeutralByDefault) {
    EXPECT_EQ(lowercased("ABC Déjà ÉTÉ"), "abc déjà été");
    // The result has more letters than the input, so the mapping cannot work character for
    // character in place.
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    EXPECT_EQ(uppercased("你好abc"), "你好ABC");
    EXPECT_EQ(lowercased("QKErrorNotLogin"), "qkerrornotlogin");
    // Locale-neutral: "I" lower-cases to "i", unlike in Turkish.
    EXPECT_EQ(lowercased("TITLE"), "title");
    // Turkish pairs "I" with dotless U+0131 and "i" with dotted U+0130, the byte pairs expected
    // here and on the next line.
    EXPECT_EQ(lowercased("TITLE", "tr"), "t\xC4\xB1tle");
    EXPECT_EQ(uppercased("i", "tr"), "\xC4\xB0");
    EXPECT_EQ(lowercased(""), "");
}

// Inner white space is kept, and a text of nothing but blanks becomes empty.
TEST(Trim, RemovesUnicodeWhiteSpaceAndLineBreaks) {
    const std::pair<std::string, std::string> cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n你好\n", "你好"},
        {"\xE3\x80\x80标题\xE3\x80\x80", "标题"},  // ideographic space
        {"\xC2\xA0x\xC2\x85", "x"},                // no-break space, next line
        {"   ", ""},
        {"", ""},
        {"a", "a"},
    };
    for (const auto& [input, trimmed] : cases)
        EXPECT_EQ(trimmedWhitespace(input), trimmed) << input;
}

TEST(FormatString, FillsConversionsInOrder) {
    struct Case {
        std::string format;
        std::vector<FormatArgument> arguments;
        std::string expected;
    };
    // The row with 1, 1.0 and true gives "1" three times: a bool is stored as an integer, and a
    // whole double prints without a fraction. "%.0f" of 2.5 gives "2" because an exact tie rounds
    // to the even digit.
    const Case cases[] = {
        {"共%@条", {"3"}, "共3条"},
        {"%@ [%d].", {"发送失败", 503}, "发送失败 [503]."},
        {"%d-%d-%d", {2015, 3, 12}, "2015-3-12"},
        {"%i|%ld|%lld|%lu|%llu|%zu", {-1, -2L, -3LL, 4UL, 5ULL, std::size_t{6}}, "-1|-2|-3|4|5|6"},
        {"%s and %@", {"text", 2.5}, "text and 2.5"},
        {"%@ %@ %@", {1, 1.0, true}, "1 1 1"},
        {"%@|%@|%@", {0.1, 1e20, std::numeric_limits<double>::quiet_NaN()}, "0.1|1e+20|nan"},
        {"100%%", {}, "100%"},
        {"%02d:%02d", {9, 5}, "09:05"},
        {"[%5d][%-5d][%+d]", {42, 42, 42}, "[   42][42   ][+42]"},
        {"[%6@][%-6s]", {"ab", "cd"}, "[    ab][cd    ]"},
        {"%.2f|%f|%.0f", {3.14159, 1, 2.5}, "3.14|1.000000|2"},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"%lu", {std::uint64_t{18446744073709551615ULL}}, "18446744073709551615"},
        {"no conversions", {"unused"}, "no conversions"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatString(c.format, c.arguments), c.expected) << c.format;
}

TEST(FormatString, MismatchedOrMissingArgumentsGivePlaceholders) {
    struct Case {
        std::string format;
        std::vector<FormatArgument> arguments;
        std::string expected;
    };
    // The placeholder repeats the conversion with its length letters and position, as in "<%lu?>"
    // and "<%3$@?>". In "50% off" the space is read as a flag, but "o" is no known type, so the
    // text stays and "now" is still there for "%@".
    const Case cases[] = {
        {"共%@条", {}, "共<%@?>条"},
        {"%d", {"3"}, "<%d?>"},  // a text is no integer
        {"%d", {2.5}, "<%d?>"},  // no silent truncation
        {"%s", {7}, "<%s?>"},
        {"%lu", {-1}, "<%lu?>"},
        {"%d", {std::uint64_t{18446744073709551615ULL}}, "<%d?>"},
        {"%@ then %d", {"a"}, "a then <%d?>"},
        {"%3$@", {"a", "b"}, "<%3$@?>"},
        // Unknown or cut conversions stay as written and take no argument.
        {"%x %@", {"a"}, "%x a"},
        {"50% off %@", {"now"}, "50% off now"},
        {"end %", {}, "end %"},
        {"%0$@", {"a"}, "%0$@"},
        {"%*d", {1, 2}, "%*d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatString(c.format, c.arguments), c.expected) << c.format;
}

}  // namespace
}  // namespace platform
