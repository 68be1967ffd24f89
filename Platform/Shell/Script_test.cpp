/*
 * Checks the parsing half of the script code, both in words and in JSON; no driver is made and no
 * action runs. Two tables feed single lines to parseScriptLine, one of lines that must parse and
 * one of lines that must fail with a given message. A last test passes whole texts to parseScript
 * to check line numbering, skipped lines and the rule that one bad line discards the script.
 */
#include "Platform/Shell/Script.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Kind = ScriptAction::Kind;
using By = ScriptAction::Selector::By;

TEST(ScriptParsing, GoodLinesInWordsAndJson) {
    // The selector and value are compared for each row, so an empty string states that the line
    // must leave that field empty.
    struct Case {
        const char* line;
        Kind kind;
        By by;
        const char* selector;
        const char* value;
    };
    const Case cases[] = {
        {"find tag=7", Kind::find, By::tag, "7", ""},
        {"tap text=\"下一页\"", Kind::tap, By::text, "下一页", ""},
        {"  tap label=\"Back button\" count=2", Kind::tap, By::label, "Back button", ""},
        {"tap path=0/1/12", Kind::tap, By::path, "0/1/12", ""},
        {"longpress tag=3 seconds=0.8", Kind::longPress, By::tag, "3", ""},
        {"type \"He said \\\"hi\\\"\"", Kind::type, By::none, "", "He said \"hi\""},
        {"type \"x\" tag=5", Kind::type, By::tag, "5", "x"},
        {"return", Kind::pressReturn, By::none, "", ""},
        {"clear tag=101", Kind::clear, By::tag, "101", ""},
        {"swipe left text=\"Row 1\"", Kind::swipe, By::text, "Row 1", "left"},
        {"pull tag=9", Kind::pull, By::tag, "9", ""},
        {"spin tag=8 rows=-3 component=1", Kind::spin, By::tag, "8", ""},
        {"rotate landscape-left", Kind::rotate, By::none, "", "landscape-left"},
        {"wait-text \"Done\" timeout=2", Kind::waitText, By::none, "", "Done"},
        {"wait-gone \"Loading\" timeout=2", Kind::waitGone, By::none, "", "Loading"},
        {"{\"action\":\"tap\",\"tag\":4}", Kind::tap, By::tag, "4", ""},
        {"{\"action\":\"type\",\"value\":\"你好\",\"label\":\"name\"}", Kind::type, By::label, "name", "你好"},
        {"{\"action\":\"swipe\",\"direction\":\"up\",\"path\":\"0\"}", Kind::swipe, By::path, "0", "up"},
    };
    for (const auto& c : cases) {
        ScriptError error;
        // The line number is arbitrary; it only has to come back unchanged in the action.
        auto a = parseScriptLine(c.line, 4, &error);
        // An assertion rather than an expectation, because the lines below dereference the result.
        ASSERT_TRUE(a.has_value()) << c.line << ": " << error.describe();
        EXPECT_EQ(a->kind, c.kind) << c.line;
        EXPECT_EQ(a->view.by, c.by) << c.line;
        EXPECT_EQ(a->view.value, c.selector) << c.line;
        EXPECT_EQ(a->value, c.value) << c.line;
        EXPECT_EQ(a->line, 4);
    }

    // The table has no columns for points, numbers and files, so these fields are checked one by
    // one from here.
    ScriptError error;
    auto drag = parseScriptLine("drag from=10,20.5 to=-3,40", 1, &error);
    ASSERT_TRUE(drag);
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(drag->from, (Point{10, 20.5}));
    EXPECT_EQ(drag->to, (Point{-3, 40}));
    EXPECT_DOUBLE_EQ(drag->seconds, 0.3);
    // The array form of a point has to end up the same as by=0,300 in words.
    auto scroll = parseScriptLine(R"({"action":"scroll","tag":3,"by":[0,300]})", 1, &error);
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->by, (Point{0, 300}));
    auto tapAt = parseScriptLine("tap at=100,200 count=2", 1, &error);
    ASSERT_TRUE(tapAt && tapAt->at);
    EXPECT_EQ(*tapAt->at, (Point{100, 200}));
    EXPECT_EQ(tapAt->count, 2);
    auto spin = parseScriptLine(R"({"action":"spin","tag":2,"rows":4})", 1, &error);
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->rows, 4);
    EXPECT_EQ(spin->component, 0);
    auto wait = parseScriptLine("wait 1.5", 1, &error);
    ASSERT_TRUE(wait);
    EXPECT_DOUBLE_EQ(wait->seconds, 1.5);
    auto shot = parseScriptLine("screenshot \"shots/home page.png\"", 1, &error);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->file, "shots/home page.png");
    // Neither line gives a time, so these are the defaults build fills in: 1 second of pressing
    // and 5 seconds of waiting.
    EXPECT_DOUBLE_EQ(parseScriptLine("longpress tag=1", 1, &error)->seconds, 1.0);
    EXPECT_DOUBLE_EQ(parseScriptLine("wait-text \"a\"", 1, &error)->seconds, 5.0);
}

TEST(ScriptParsing, MalformedLinesSayWhatIsWrong) {
    struct Case {
        const char* line;
        const char* message;  // part of the error
    };
    // Several rows look alike but fail at different steps: one is not a number, 99999999999 does
    // not fit an int, and the JSON number 1.5 becomes text that is no whole number. Swipe left
    // passes the direction check and only then lacks a view.
    const Case cases[] = {
        {"tapp tag=1", "unknown action \"tapp\""},
        {"tap", "tap needs a view or at=X,Y"},
        {"tap tag=1 at=3,4", "one of them"},
        {"tap tag=one", "tag \"one\" is not a whole number"},
        {"tap tag=99999999999", "not a whole number"},
        {"tap tag=1 text=\"a\"", "more than one view"},
        {"tap path=0/x", "path \"0/x\""},
        {"tap path=0//1", "path"},
        {"tap tag=1 count=0", "count must be 1 to 10"},
        {"tap tag=1 colour=red", "unknown option \"colour\" for tap"},
        {"tap tag=1 tag=2", "\"tag\" given twice"},
        {"tap text=\"unterminated", "unterminated quote"},
        {"type \"a\\q\"", "unknown escape"},
        {"type", "type needs the text"},
        {"type \"a\" \"b\"", "unexpected argument \"b\""},
        {"swipe sideways tag=1", "left, right, up or down"},
        {"swipe left", "swipe needs a view"},
        {"drag from=1,2", "drag needs from=X,Y and to=X,Y"},
        {"drag from=1 to=2,3", "from must be X,Y"},
        {"scroll tag=1 by=nan,1", "by must be X,Y"},
        {"spin tag=1", "spin needs rows=N"},
        {"spin tag=1 rows=0", "rows must be"},
        {"spin tag=1 rows=2 component=-1", "component must be 0 to 20"},
        {"spin rows=2", "spin needs a view"},
        {"rotate sideways", "rotate needs portrait, upside-down"},
        {"rotate portrait tag=1", "rotate takes no view"},
        {"wait", "wait needs seconds"},
        {"wait soon", "seconds must be 0 to 3600"},
        {"wait -1", "seconds must be 0 to 3600"},
        {"screenshot", "screenshot needs a file"},
        {"open", "open needs a class name"},
        {"open A B", "unexpected argument \"B\""},
        {"return tag=1", "return takes no view"},
        {"find", "find needs a view"},
        {"tap =3", "missing name"},
        {"{\"action\":\"tap\",\"tag\":", "not a JSON object"},
        {"[1,2]", "unknown action"},
        {"{\"tag\":1}", "no \"action\""},
        {"{\"action\":\"tap\",\"tag\":{\"a\":1}}", "\"tag\" has an unusable value"},
        {"{\"action\":\"tap\",\"tag\":1.5}", "not a whole number"},
    };
    for (const auto& c : cases) {
        ScriptError error;
        EXPECT_FALSE(parseScriptLine(c.line, 12, &error).has_value()) << c.line;
        // A skipped line also returns no action, so the line number is what proves that an error
        // was reported.
        EXPECT_EQ(error.line, 12) << c.line;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.line << " gave: " << error.message;
    }
}

TEST(ScriptParsing, AWholeScriptSkipsCommentsAndNamesTheBadLine) {
    // Five lines: a comment, a blank one, an action ending in CR LF, an indented comment and an
    // action. Skipped lines still count, so the two actions carry the numbers 3 and 5.
    auto good = parseScript("# a tour\n\ntap tag=1\r\n   # indented comment\nwait 1\n");
    ASSERT_FALSE(good.error) << good.error->describe();
    ASSERT_EQ(good.actions.size(), 2u);
    EXPECT_EQ(good.actions[0].line, 3);
    EXPECT_EQ(good.actions[1].line, 5);

    // The bad line stands between good ones: the action before it must be discarded, and the blank
    // line must count towards its number.
    auto bad = parseScript("tap tag=1\n\nwait later\ntap tag=2\n");
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->line, 3);
    // rfind from position 0 can only match at the very start, so this tests the prefix.
    EXPECT_EQ(bad.error->describe().rfind("line 3: ", 0), 0u) << bad.error->describe();
    EXPECT_TRUE(bad.actions.empty()) << "nothing of a broken script runs";
}

}  // namespace
}  // namespace platform
