/*
 * Checks the colour parser, the attachment splitter and the login text field through their public
 * calls. The first two run tables of input and expected result, and each failure prints its input,
 * so a new case needs one more row. The text field is read back property by property.
 */
#include "App/UIHelpers/CustomUI.h"

#include <gtest/gtest.h>

#include "Platform/Core/Json.h"
#include "Platform/UI/TextInput.h"

namespace {

using platform::Color;
using platform::Json;

TEST(CustomUITest, HexStringToColor) {
    // The parser divides each pair by 255, so the expected channels are written the same way: 0x2d
    // is 45, and 45 / 255 is about 0.176.
    const Color green(0x2d / 255.0f, 0xc8 / 255.0f, 0x0e / 255.0f, 1);
    const std::pair<const char*, Color> cases[] = {
        {"#2dc80e", green},
        {"  #2dc80e\n", green},
        {"2DC80E", green},
        {"#f4f4f4", Color(0xf4 / 255.0f, 0xf4 / 255.0f, 0xf4 / 255.0f, 1)},
        {"#2dc80", Color::black()},
        {"##2dc80e", Color::black()},
        {"", Color::black()},
        {"#2dc80e0", Color::black()},
        // A pair is read as far as its digits go: "2G" reads 2, "GG" reads 0.
        {"2GGG00", Color(2 / 255.0f, 0, 0, 1)},
    };
    for (const auto& [text, expected] : cases) {
        auto color = CustomUI::hexStringToColor(text);
        EXPECT_DOUBLE_EQ(color.r, expected.r) << text;
        EXPECT_DOUBLE_EQ(color.g, expected.g) << text;
        EXPECT_DOUBLE_EQ(color.b, expected.b) << text;
        EXPECT_EQ(color.a, 1) << text;
    }
}

// Counts and lists follow separate rules. In the row with "A.JPG", the "jpg" list is matched by
// exact case and leaves it out, while "jpg.mp4" contains both words and stands in both lists.
TEST(CustomUITest, AttachmentListSplitter) {
    struct Case {
        const char* files;
        const char* expected;
    };
    const Case cases[] = {
        {"a.jpg|b.jpg|c.mp3-12", R"({"shuzi":"201","jpg":["a.jpg","b.jpg"],"mp4":[],"mp3":["c.mp3","12"]})"},
        {"", R"({"shuzi":"000","jpg":[],"mp4":[],"mp3":[]})"},
        {"http://h/my-voice.mp3-7", R"({"shuzi":"001","jpg":[],"mp4":[],"mp3":["http://h/my","voice.mp3-7"]})"},
        {"v.mp3", R"({"shuzi":"001","jpg":[],"mp4":[],"mp3":["v.mp3","0"]})"},
        {"x.mp4|jpg.mp4|A.JPG", R"({"shuzi":"120","jpg":["jpg.mp4"],"mp4":["x.mp4","jpg.mp4"],"mp3":[]})"},
        {"a.mp3-3|b.mp3-9", R"({"shuzi":"002","jpg":[],"mp4":[],"mp3":["a.mp3","3"]})"},
    };
    // Comparing the serialized text also fixes the key order and the text form of the counts:
    // "201" must stay a string of three counts.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::json::serialize(CustomUI::getNewbaobeiqiushiInfo(c.files)), c.expected) << c.files;
    }
}

TEST(CustomUITest, LoginFormTextField) {
    auto field = CustomUI::getUITextFeild();
    EXPECT_EQ(field->backgroundColor(), Color::white());
    EXPECT_EQ(field->clearButtonMode, platform::TextFieldViewMode::whileEditing);
    EXPECT_EQ(field->borderStyle, platform::TextBorderStyle::none);
}

}  // namespace
