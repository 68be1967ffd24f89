#include "Platform/UI/Screenshot.h"

#include <gtest/gtest.h>

#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

int darkPixels(const Image& image) {
    int dark = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            Color c = image.pixelAt(x, y);
            if (c.a > 0.5 && c.r < 0.4 && c.g < 0.4 && c.b < 0.4) ++dark;
        }
    return dark;
}

// A label with Chinese text draws glyphs: ink in the text's area, and no character lacks a font.
TEST(Screenshot, ChineseLabelShowsGlyphs) {
    auto label = std::make_shared<Label>(Rect{0, 0, 200, 40});
    label->setBackgroundColor(Color::white());
    label->setFont(Font::systemFont(20));
    label->setText("幼儿园通知");
    TextLayout layout(label->textRequest(), {200, 40});
    EXPECT_EQ(layout.unknownGlyphCount(), 0);
    Image shot = snapshot(*label, 2);
    ASSERT_EQ(shot.pixelWidth(), 400);
    ASSERT_EQ(shot.pixelHeight(), 80);
    EXPECT_GT(darkPixels(shot), 200);
    // The far right of the box, beyond the text, stays white.
    EXPECT_EQ(shot.pixelAt(399, 2), Color::white());
    label->setText("");
    EXPECT_EQ(darkPixels(snapshot(*label, 2)), 0);
}

}  // namespace
}  // namespace platform


namespace platform {
namespace {

// A whole screen: the navigation bar's title and a red box show in the window's picture.
TEST(Screenshot, WindowWithNavigationBar) {
    ScopedUITestEnvironment env;
    auto screen = std::make_shared<ViewController>();
    screen->setTitle("通知");
    auto nav = NavigationController::withRoot(screen);
    auto window = env.show(nav);
    auto box = std::make_shared<View>(Rect{100, 200, 50, 50});
    box->setBackgroundColor(Color::red());
    screen->view()->addSubview(box);
    env.driver().settle();
    Image shot = snapshot(*window, 1);
    ASSERT_EQ(shot.pixelWidth(), 320);
    EXPECT_EQ(shot.pixelAt(125, 225), Color::red());
    EXPECT_EQ(shot.pixelAt(10, 300), Color::white());
    int ink = 0;
    for (int y = 20; y < 64; ++y)
        for (int x = 120; x < 200; ++x)
            if (shot.pixelAt(x, y).r < 0.4) ++ink;
    EXPECT_GT(ink, 20);  // the title's glyphs
}

}  // namespace
}  // namespace platform
