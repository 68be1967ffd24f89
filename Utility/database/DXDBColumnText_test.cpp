/*
 * Checks both directions of the column text conversion: the exact characters written for lists and
 * extensions, and what is read back from empty, broken or wrongly typed text. Bad input is
 * expected to give an empty result, not an exception.
 */
#include <gtest/gtest.h>

#include "Platform/Core/Json.h"
#include "Utility/database/DXDBColumnText.h"

namespace {

using platform::Json;

TEST(ColumnTextTest, BodiesAreCompactAndKeepTheirKeyOrder) {
    Json bodies = Json::array({{{"text", "hi \"you\""}, {"messageBodyType", 1}},
                               {{"address", "Road 1"}, {"latitude", 1.5}, {"messageBodyType", 4}}});
    // The first body proves that insertion order is kept: sorted keys would put "messageBodyType"
    // before "text".
    EXPECT_EQ(DXDBColumnText::bodiesText(bodies),
              R"([{"text":"hi \"you\"","messageBodyType":1},)"
              R"({"address":"Road 1","latitude":1.5,"messageBodyType":4}])");
    EXPECT_EQ(DXDBColumnText::bodiesText(Json::array()), "");
    EXPECT_EQ(DXDBColumnText::bodiesText(Json::object()), "");
    // The byte C3 opens a two-byte UTF-8 sequence that nothing completes, so the dump fails and
    // the column text is empty.
    EXPECT_EQ(DXDBColumnText::bodiesText(Json::array({{{"text", "\xc3"}}})), "");
}

TEST(ColumnTextTest, StoredBodiesReadBack) {
    struct Case {
        const char* text;
        std::size_t count;
    };
    // In the fourth case the string and the number are left out, so two of four elements remain.
    const Case cases[] = {
        {"", 0},
        {"not json", 0},
        {R"({"messageBodyType":1})", 0},  // an object, not a list
        {R"([{"messageBodyType":1},"stray",3,{"messageBodyType":2}])", 2},
        {R"([{"messageBodyType":1})", 0},  // cut short
    };
    for (const auto& c : cases) {
        auto read = DXDBColumnText::bodyDictionaries(c.text);
        EXPECT_TRUE(read.is_array()) << c.text;
        EXPECT_EQ(read.size(), c.count) << c.text;
    }
}

TEST(ColumnTextTest, ExtensionTexts) {
    EXPECT_EQ(DXDBColumnText::extText(nullptr), "");
    EXPECT_EQ(DXDBColumnText::extText(Json::object()), "");
    EXPECT_EQ(DXDBColumnText::extText(Json::array({1})), "");
    // "b" stays ahead of "a", so extensions keep insertion order too.
    EXPECT_EQ(DXDBColumnText::extText({{"b", 1}, {"a", {{"c", true}}}}),
              R"({"b":1,"a":{"c":true}})");
    EXPECT_TRUE(DXDBColumnText::extDictionary("").is_null());
    EXPECT_TRUE(DXDBColumnText::extDictionary("[1]").is_null());
    EXPECT_TRUE(DXDBColumnText::extDictionary("{broken").is_null());
    EXPECT_EQ(DXDBColumnText::extDictionary(R"({"k":"v"})")["k"], "v");
}

}  // namespace
