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

namespace platform {
namespace {

class TransitionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        window = env.show(screen);
        screen->view()->setBackgroundColor(Color::white());
        box = std::make_shared<View>(Rect{100, 100, 100, 100});
        box->setBackgroundColor(Color::red());
        screen->view()->addSubview(box);
        env.driver().settle();
    }
    Color at(double x, double y) { return snapshot(*window, 1).pixelAt(int(x), int(y)); }
    ViewTransition transition(ViewTransition::Type type, ViewTransition::Subtype subtype, const char* name) {
        ViewTransition t;
        t.type = type;
        t.subtype = subtype;
        t.duration = 0.3;
        t.completion = [this, name](bool finished) { completions.push_back(std::string(name) + (finished ? " done" : " stopped")); };
        return t;
    }
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> box;
    std::vector<std::string> completions;
};

void expectColor(Color actual, Color expected, double tolerance = 0.02) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

// Half-way through a push the new content fills the half of the box on the side it comes
// from and the old content the other half, the rest of the old one beyond the box; at the end
// only the new content shows and the completion runs once.
TEST_F(TransitionFixture, PushMovesTheNewContentInFromItsSide) {
    using S = ViewTransition::Subtype;
    struct Case {
        S subtype;
        Point newHalf, oldHalf, oldBeyond;
    };
    const Case cases[] = {
        {S::fromTop, {150, 125}, {150, 175}, {150, 225}},
        {S::fromBottom, {150, 175}, {150, 125}, {150, 75}},
        {S::fromLeft, {125, 150}, {175, 150}, {225, 150}},
        {S::none, {125, 150}, {175, 150}, {225, 150}},
        {S::fromRight, {175, 150}, {125, 150}, {75, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.subtype));
        completions.clear();
        box->setBackgroundColor(Color::red());
        box->addTransition(transition(ViewTransition::Type::push, c.subtype, "push"));
        box->setBackgroundColor(Color::blue());
        env.driver().wait(0.15);
        EXPECT_TRUE(box->isTransitioning());
        expectColor(at(c.newHalf.x, c.newHalf.y), Color::blue());
        expectColor(at(c.oldHalf.x, c.oldHalf.y), Color::red());
        expectColor(at(c.oldBeyond.x, c.oldBeyond.y), Color::red());
        EXPECT_TRUE(completions.empty());
        env.driver().wait(0.2);
        EXPECT_FALSE(box->isTransitioning());
        EXPECT_EQ(completions, std::vector<std::string>{"push done"});
        expectColor(at(c.newHalf.x, c.newHalf.y), Color::blue());
        expectColor(at(c.oldHalf.x, c.oldHalf.y), Color::blue());
        expectColor(at(c.oldBeyond.x, c.oldBeyond.y), Color::white());
    }
    EXPECT_EQ(box->transitions().size(), std::size(cases));
    EXPECT_EQ(box->transitions().front().subtype, S::fromTop);
}

// A fade crosses the two: half-way, half of each over the white screen. A transition added
// while one runs starts from what shows and stops the first one.
TEST_F(TransitionFixture, FadeCrossesAlphasAndALaterTransitionTakesOver) {
    box->addTransition(transition(ViewTransition::Type::fade, ViewTransition::Subtype::none, "first"));
    box->setBackgroundColor(Color::blue());
    env.driver().wait(0.15);
    // White under red at half (1, .5, .5), then blue at half over it.
    expectColor(at(150, 150), Color(0.5, 0.25, 0.75), 0.03);
    box->addTransition(transition(ViewTransition::Type::fade, ViewTransition::Subtype::none, "second"));
    box->setBackgroundColor(Color::green());
    env.driver().settle();
    EXPECT_EQ(completions, std::vector<std::string>{"first stopped"});
    env.driver().wait(0.15);
    // The mixture fades out while green fades in.
    Color mid = at(150, 150);
    EXPECT_GT(mid.g, 0.4);
    EXPECT_GT(mid.b, 0.2);
    env.driver().wait(0.2);
    EXPECT_EQ(completions, (std::vector<std::string>{"first stopped", "second done"}));
    expectColor(at(150, 150), Color::green());
    EXPECT_EQ(box->transitions().size(), 2u);
}

}  // namespace
}  // namespace platform
