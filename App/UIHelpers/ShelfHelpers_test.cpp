// The colour, text and alert helpers beside CustomUI.
#include <gtest/gtest.h>

#include "App/UIHelpers/ColorExtend.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/StringExtend.h"
#include "Platform/UI/Alerts.h"

namespace {

using platform::Color;

// Each pair of characters is one channel over 255, so "2d" gives 45 / 255. The alpha comes from
// the argument alone: the trailing "ff" of "2dc80eff" changes nothing. With five characters or
// none there is no colour at all, not a partly read one.
TEST(ShelfHelpersTest, ColorWithHexColorStringReadsTheFirstSixCharacters) {
    struct Case {
        const char* text;
        double alpha;
        std::optional<Color> expected;
    };
    const Case cases[] = {
        {"2dc80e", 1, Color(0x2d / 255.0, 0xc8 / 255.0, 0x0e / 255.0, 1)},
        {"F4F4F4", 0.4, Color(0xf4 / 255.0, 0xf4 / 255.0, 0xf4 / 255.0, 0.4)},
        {"2dc80eff", 1, Color(0x2d / 255.0, 0xc8 / 255.0, 0x0e / 255.0, 1)},
        // No "#" handling: "#2" reads 0, "dc" and "80" follow.
        {"#2dc80e", 1, Color(0, 0xdc / 255.0, 0x80 / 255.0, 1)},
        {"2dc80", 1, std::nullopt},
        {"", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colorWithHexColorString(c.text, c.alpha), c.expected) << c.text;
    }
}

// Comparing whole milliseconds keeps fractions visible: "86400.5" must give 86400500. Leading
// blanks are skipped, reading stops at the first character outside the number, and a negative
// number gives a date before 1970.
TEST(ShelfHelpersTest, DateKeepsTheSecondsOfTodaysTimeStamps) {
    struct Case {
        const char* text;
        std::int64_t milliseconds;
    };
    const Case cases[] = {
        {"1700000001", 1700000001000},  // a single-precision read gives ...000000 + 128 s steps
        {"  86400.5", 86400500},
        {"12abc", 12000},
        {"abc", 0},
        {"", 0},
        {"-60", -60000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(date(c.text).millisecondsSince1970(), c.milliseconds) << c.text;
    }
}

TEST(ShelfHelpersTest, AlertViewOffersQuitAndLogInAgainUnshown) {
    auto alert = CustomUI::getAlertView();
    EXPECT_EQ(alert->title, "");
    EXPECT_EQ(alert->message, "");
    // Fatal on a mismatch, because the title checks below read indices 0 and 1.
    ASSERT_EQ(alert->numberOfButtons(), 2u);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "退出");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "重新登录");
    EXPECT_FALSE(alert->isVisible());
    // The first alert is still held here, so a different pointer proves that each of the two calls
    // built its own alert.
    EXPECT_NE(CustomUI::getAlertView(), alert);
}

}  // namespace
