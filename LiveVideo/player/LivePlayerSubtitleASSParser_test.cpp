/*
 * Checks the three subtitle helpers on literal strings, covering both normal input and input that
 * breaks off early. The dialogue and command tests run tables of cases and print the input of a
 * failing one.
 */
#include "LiveVideo/player/LivePlayerSubtitleASSParser.h"

#include <gtest/gtest.h>

namespace {

using Parser = LivePlayerSubtitleASSParser;
using Fields = std::vector<std::string>;

TEST(SubtitleASSParser, ParseEvents) {
    const std::string header =
        "[Script Info]\nTitle: x\n\n[Events]\nFormat: Layer, Start, End, Text\nDialogue: "
        "0,0:00,0:01,Hi\n";
    EXPECT_EQ(Parser::parseEvents(header), Fields({"Layer", "Start", "End", "Text"}));
    // A "Format:" line counts only when it comes after "[Events]".
    EXPECT_EQ(Parser::parseEvents("[Script Info]\nFormat: Layer\n"), std::nullopt);
    EXPECT_EQ(Parser::parseEvents("[Events]\nNo format here\n"), std::nullopt);
    EXPECT_EQ(Parser::parseEvents("[Events]\nFormat: Layer, Text"), std::nullopt) << "no line end";
}

TEST(SubtitleASSParser, ParseDialogue) {
    struct Case {
        std::string line;
        std::size_t fields;
        std::optional<Fields> expected;
    };
    // In order: surplus fields dropped, fewer fields than asked for, an empty last field after a
    // trailing comma, a wrong prefix, and zero fields, which gives an empty list and not nullopt.
    const Case cases[] = {
        {"Dialogue: 0,a\\Nb,c,d", 3, Fields{" 0", "a\nb", "c"}},
        {"Dialogue: 0,a", 5, Fields{" 0", "a"}},
        {"Dialogue:x,y,", 3, Fields{"x", "y", ""}},
        {"Comment: 0,a", 3, std::nullopt},
        {"Dialogue: 0,a", 0, Fields{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parser::parseDialogue(c.line, c.fields), c.expected) << c.line;
}

TEST(SubtitleASSParser, RemoveCommands) {
    struct Case {
        std::string text, expected;
    };
    // Blanks at the start and after a block vanish, but those before a block stay, hence "open "
    // with its trailing blank.
    const Case cases[] = {
        {"{\\b1}Hello{\\b0} world", "Helloworld"},
        {"  plain text", "plain text"},
        {"a{\\i1}b", "ab"},
        {"open {\\ never closed", "open "},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parser::removeCommandsFromEventText(c.text), c.expected) << c.text;
}

}  // namespace
