/*
 * Pins down how JSON values are parsed, printed and converted. Tables of inputs cover the ordinary
 * cases, while the nesting tests work right at the bound and just past it. Refusals are checked as
 * empty results, and where the reason matters, by a fragment of the error text.
 */
#include "Platform/Core/Json.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Json, DescribePrintsValuesAsTheirPercentAtText) {
    // The cases include a whole double, which loses its fraction, and the largest unsigned 64-bit
    // value, which must not pass through a signed type.
    const struct {
        Json value;
        const char* text;
    } cases[] = {
        {1, "1"},
        {-42, "-42"},
        {1.5, "1.5"},
        {1.0, "1"},
        {0.1, "0.1"},
        {18446744073709551615ULL, "18446744073709551615"},
        {"plain text", "plain text"},
        {"", ""},
        {true, "1"},
        {false, "0"},
        {nullptr, "<null>"},
        {Json::array({1, "a"}), "[1,\"a\"]"},
        {Json::object(), "{}"},
        {Json::binary({0x0f, 0xa0}), "<0fa0>"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::describe(c.value), c.text) << c.value.type_name();
}

TEST(Json, DictionariesKeepInsertionOrder) {
    Json object;
    // The keys are added out of alphabetical order, so a sorted map would fail here.
    object["z"] = 1;
    object["a"] = 2;
    object["m"] = 3;
    EXPECT_EQ(json::serialize(object), R"({"z":1,"a":2,"m":3})");
    EXPECT_EQ(json::describe(object), R"({"z":1,"a":2,"m":3})");
    EXPECT_EQ(json::serialize(*json::parse(R"({"b":1,"a":2})")), R"({"b":1,"a":2})");
}

TEST(Json, ParseRejectsBadTextWithoutThrowing) {
    for (const char* text :
         {"", "{", "[1,]", "{\"a\":1} trailing", "nul", "\"\xff\"", "{'a':1}", "[1] [2]", "01"}) {
        EXPECT_FALSE(json::parse(text).has_value()) << text;
    }
    EXPECT_EQ(*json::parse(" [1, 2.5, \"x\", null] "), Json::array({1, 2.5, "x", nullptr}));
    // The number type follows the spelling: a fraction makes a float even when it is zero.
    EXPECT_TRUE(json::parse("12")->is_number_integer());
    EXPECT_TRUE(json::parse("12.0")->is_number_float());
}

// The innermost value is a plain number, so the nesting depth equals the number of brackets.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

TEST(Json, ParseRefusesNestingDeeperThanTheBound) {
    std::string error;
    const auto deepest = json::parse(nested(json::kMaxNestingDepth), &error);
    ASSERT_TRUE(deepest.has_value()) << error;
    // Reaching the bound has to be harmless for later work too, not only for the parser.
    const Json copy = *deepest;  // copying and describing recurse once per level
    EXPECT_EQ(json::describe(copy), nested(json::kMaxNestingDepth));
    // 511 arrays around one object make 512 levels, so this sits exactly on the bound and shows
    // that both kinds of container are counted.
    const std::string objects = std::string(json::kMaxNestingDepth - 1, '[') + R"({"a":1})" +
                                std::string(json::kMaxNestingDepth - 1, ']');
    EXPECT_TRUE(json::parse(objects).has_value());

    // Tries the first refused depth, 513, and one far beyond it.
    for (const std::size_t depth : {json::kMaxNestingDepth + 1, std::size_t{70'000}}) {
        EXPECT_FALSE(json::parse(nested(depth), &error).has_value()) << depth;
        EXPECT_NE(error.find("nested deeper than 512"), std::string::npos) << error;
    }
    // One object around 512 arrays makes 513 levels.
    EXPECT_FALSE(json::parse(R"({"a":)" + nested(json::kMaxNestingDepth) + "}").has_value());
    // Long flat texts are not affected.
    std::string flat = "[0";
    // Each small array closes before the next opens, so the depth never passes 2. If closing did
    // not lower the count, the 512th of them would already be refused.
    for (int i = 0; i < 100'000; ++i) flat += ",[1]";
    EXPECT_TRUE(json::parse(flat + "]").has_value());
}

TEST(Json, ParseSaysWhyATextIsRefused) {
    std::string error;
    EXPECT_FALSE(json::parse("[1,", &error).has_value());
    // Looks only for a fragment, as the rest of the message is the library's own wording.
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;
}

TEST(Json, SerializeReplacesInvalidUtf8InsteadOfThrowing) {
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
    // one.
    const Json value = std::string(
        "a\xff"
        "b");
    // The three bytes are U+FFFD in UTF-8, standing in for the single invalid byte.
    EXPECT_EQ(json::serialize(value),
              "\"a\xEF\xBF\xBD"
              "b\"");
    EXPECT_EQ(json::serialize(Json{{"q", "he said \"hi\"\n"}}), R"({"q":"he said \"hi\"\n"})");
}

TEST(Json, TypedLookupsConvertNumbersAndTextsAndTreatOtherTypesAsAbsent) {
    // A braced list becomes a dictionary only if every element is a pair starting with a text. So
    // {1, 2} stays an array, while {{"k", 1}} becomes a dictionary.
    const Json answer = {
        {"count", "12"},     {"id", 7},          {"ratio", "2.5"},     {"float", 3.9},
        {"flagText", "YES"}, {"flagNo", "no"},   {"flagNum", 0},       {"big", 1e30},
        {"word", "twelve"},  {"list", {1, 2}},   {"dict", {{"k", 1}}}, {"nothing", nullptr},
        {"padded", " 42 "},  {"negative", "-3"}, {"truth", true},
    };
    EXPECT_EQ(json::integer(answer, "count"), 12);
    EXPECT_EQ(json::integer(answer, "id"), 7);
    EXPECT_EQ(json::integer(answer, "float"), 3);
    // The text "2.5" is no integer, so it is read as a decimal and then truncated.
    EXPECT_EQ(json::integer(answer, "ratio"), 2);
    EXPECT_EQ(json::integer(answer, "padded"), 42);
    EXPECT_EQ(json::integer(answer, "negative"), -3);
    EXPECT_EQ(json::integer(answer, "truth"), 1);
    // 1e30 is finite but beyond the 64-bit range, so it is absent instead of being clamped.
    EXPECT_EQ(json::integer(answer, "big"), std::nullopt);
    EXPECT_EQ(json::integer(answer, "word"), std::nullopt);
    EXPECT_EQ(json::integer(answer, "list"), std::nullopt);
    EXPECT_EQ(json::integer(answer, "nothing"), std::nullopt);
    EXPECT_EQ(json::integer(answer, "missing"), std::nullopt);

    EXPECT_EQ(json::number(answer, "ratio"), 2.5);
    EXPECT_EQ(json::number(answer, "id"), 7.0);
    EXPECT_EQ(json::number(answer, "word"), std::nullopt);

    EXPECT_EQ(json::string(answer, "id"), "7");
    EXPECT_EQ(json::string(answer, "float"), "3.9");
    EXPECT_EQ(json::string(answer, "count"), "12");
    EXPECT_EQ(json::string(answer, "dict"), std::nullopt);
    EXPECT_EQ(json::string(answer, "nothing"), std::nullopt);
    // A bool converts to an integer and a number but not to a text.
    EXPECT_EQ(json::string(answer, "truth"), std::nullopt);

    EXPECT_EQ(json::boolean(answer, "flagText"), true);
    EXPECT_EQ(json::boolean(answer, "flagNo"), false);
    EXPECT_EQ(json::boolean(answer, "flagNum"), false);
    // "12" is none of the yes or no words and counts as true for being a non-zero number.
    EXPECT_EQ(json::boolean(answer, "count"), true);
    EXPECT_EQ(json::boolean(answer, "word"), std::nullopt);

    ASSERT_NE(json::object(answer, "dict"), nullptr);
    EXPECT_EQ(json::integer(*json::object(answer, "dict"), "k"), 1);
    EXPECT_EQ(json::object(answer, "list"), nullptr);
    ASSERT_NE(json::array(answer, "list"), nullptr);
    EXPECT_EQ(json::array(answer, "list")->size(), 2u);
    EXPECT_EQ(json::array(answer, "dict"), nullptr);
}

TEST(Json, LookupsOnANonDictionaryAreAbsent) {
    // A text and an array are included because they hold content yet have no keys.
    for (const Json& notObject : {Json(nullptr), Json(3), Json("text"), Json::array({1})}) {
        EXPECT_EQ(json::string(notObject, "a"), std::nullopt);
        EXPECT_EQ(json::integer(notObject, "a"), std::nullopt);
        EXPECT_EQ(json::value(notObject, "a"), nullptr);
    }
}

TEST(Json, ParseDecimalAcceptsOnlyOneWholeFiniteNumber) {
    EXPECT_EQ(json::parseDecimal(" -12.5e2 "), -1250.0);
    EXPECT_EQ(json::parseDecimal("+3"), 3.0);
    // "inf" and "nan" are understood by the number reader and must be refused afterwards, while
    // "0x10" fails because reading stops at the "x".
    for (const char* text : {"", " ", "1x", "inf", "nan", "++1", "0x10", "1 2"})
        EXPECT_EQ(json::parseDecimal(text), std::nullopt) << text;
}

}  // namespace
}  // namespace platform
