/*
 * Pins the exact text of the `hfb` parameter for records and id lists. The record test also parses
 * each text again, so an escape that looks right but reads back differently would fail as well.
 */
#include "App/Backend/Hfb.h"

#include <gtest/gtest.h>

#include "Platform/Core/Json.h"

namespace backend {
namespace {

TEST(HfbTest, ValuesAreJsonStringContentsInTemplateOrder) {
    struct Case {
        const char* name;
        HfbMembers members;
        const char* expected;
    };
    // The expected texts are raw strings, so each backslash in them is a character of the output.
    // In "order" the text "11,12" stays one list element. In "injection" the typed quotes come out
    // escaped, so the text remains one value and adds no second record.
    const Case cases[] = {
        {"plain", {{"content", std::string("你好")}}, R"([{"content":"你好"}])"},
        {"quoteAndLineBreak", {{"content", std::string("say \"hi\"\nbye")}}, R"([{"content":"say \"hi\"\nbye"}])"},
        {"backslashTabReturn", {{"content", std::string("a\\b\tc\rd")}}, R"([{"content":"a\\b\tc\rd"}])"},
        {"control", {{"content", std::string("x\x01y")}}, R"([{"content":"x\u0001y"}])"},
        {"ampersand", {{"content", std::string("水壶 & 帽子")}}, R"([{"content":"水壶 \u0026 帽子"}])"},
        {"order",
         {{"title", std::string("t")}, {"files", std::string("")}, {"content", std::string("c")},
          {"sendto", std::vector<std::string>{"11,12"}}},
         R"([{"title":"t","files":"","content":"c","sendto":["11,12"]}])"},
        {"injection", {{"logo", std::string(R"(x"},{"logo":"y)")}}, R"([{"logo":"x\"},{\"logo\":\"y"}])"},
    };
    for (const auto& c : cases) {
        auto text = makeHfb(c.members);
        EXPECT_EQ(text, c.expected) << c.name;
        // The backend's JSON reader gives every value back as typed.
        auto parsed = platform::json::parse(text);
        ASSERT_TRUE(parsed && parsed->is_array() && parsed->size() == 1) << c.name;
        for (const auto& [key, value] : c.members) {
            // Only text members are compared after parsing; the list in "order" is covered by the
            // exact comparison above.
            if (const auto* typed = std::get_if<std::string>(&value)) {
                EXPECT_EQ((*parsed)[0][key], *typed) << c.name;
            }
        }
        // A raw "&" would end the parameter early in the unescaped query text.
        EXPECT_EQ(text.find('&'), std::string::npos) << c.name;
    }
}

TEST(HfbTest, IdListKeepsWholeNumbersAndQuotesAnythingElse) {
    struct Case {
        const char* id;
        const char* expected;
    };
    // The first two stay bare numbers. The others, the empty id included, become exactly one
    // quoted text.
    const Case cases[] = {
        {"12", "[12]"},
        {"0", "[0]"},
        {"007", R"(["007"])"},  // not a JSON number
        {"12,13", R"(["12,13"])"},  // never a second item
        {"1]&x", R"(["1]\u0026x"])"},
        {"", R"([""])"},
    };
    for (const auto& c : cases) EXPECT_EQ(makeHfbIdList(c.id), c.expected) << c.id;
}

}  // namespace
}  // namespace backend
