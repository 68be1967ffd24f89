/*
 * Exercises the driver on a small sign-in screen, then its waiting on the virtual clock,
 * autoresizing when a window grows, and the nib registry. The tests that show screens or wait
 * first create an environment, which supplies the clock, the driver and fresh globals. The
 * registry test needs no window and clears its own registrations.
 */
#include "Platform/UI/UIDriver.h"

#include <gtest/gtest.h>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

// A label and a button whose action changes the label's text, so a tap that arrives can be seen.
// `touches` gains an entry for each touch start that reaches the controller.
class Login : public ViewController {
public:
    std::shared_ptr<Label> status;
    std::vector<std::string> touches;
    void viewDidLoad() override {
        status = std::make_shared<Label>(Rect{20, 100, 200, 30});
        status->setText("Signed out");
        status->setTag(5);
        view()->addSubview(status);
        auto button = std::make_shared<Button>(Rect{20, 200, 120, 44}, Button::Type::system);
        button->setTitle("Sign in");
        button->setAccessibilityLabel("signIn");
        // The action holds the label weakly, so it does not keep it alive; once the label is gone,
        // a tap changes nothing.
        std::weak_ptr<Label> weak = status;
        button->addAction(ControlEvent::touchUpInside, [weak](Control&) {
            if (auto s = weak.lock()) s->setText("Signed in");
        });
        view()->addSubview(button);
    }
    // Touches nobody handles reach the controller through the responder chain.
    void touchesBegan(const TouchSet&, const Event*) override { touches.push_back("began"); }
};

TEST(UIDriverTest, FindsTapsAndDumpsTheTree) {
    ScopedUITestEnvironment env;
    auto login = std::make_shared<Login>();
    auto nav = NavigationController::withRoot(login);
    login->setTitle("Login");
    auto window = env.show(nav);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(Application::shared().keyWindow()->rootViewController(), nav);
    auto& driver = env.driver();
    EXPECT_EQ(driver.findByTag(5), login->status);
    EXPECT_TRUE(driver.isTextShown("Login"));  // the bar's title
    // The match is on the whole text, so the label's "Signed out" cannot be taken for the button.
    // The tap settles before returning, so the new text can be checked at once.
    ASSERT_TRUE(driver.tapText("Sign in"));
    EXPECT_EQ(login->status->text(), "Signed in");
    EXPECT_TRUE(driver.tap(driver.findByAccessibilityLabel("signIn")));
    EXPECT_EQ(driver.findByText("Nowhere"), nullptr);
    driver.wait(1);
    // This point lies clear of the label and the button. The single entry expected below also
    // shows that the two button taps never reached the controller.
    driver.tapAt({300, 500});
    EXPECT_EQ(login->touches, (std::vector<std::string>{"began"}));

    std::string dump = driver.dumpTree();
    EXPECT_NE(dump.find("Window (0,0,320,568)"), std::string::npos) << dump;
    // The four leading spaces match a depth of two or more, since the search may start partway
    // through a longer indent.
    EXPECT_NE(dump.find("    Label (20,100,200,30) tag=5 \"Signed in\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Button (20,200,120,44) label=\"signIn\" \"Sign in\""), std::string::npos) << dump;
    EXPECT_EQ(driver.findByPath("0"), nav->view());
}

TEST(UIDriverTest, WaitUntilMovesTheClockUntilThePredicateHolds) {
    ScopedUITestEnvironment env;
    bool fired = false;
    // Due at 0.7 s, which is 14 waits of 0.05 s. The upper bound of 0.8 s leaves room for one more
    // wait.
    DispatchQueue::main()->after(std::chrono::milliseconds(700), [&] { fired = true; });
    const auto start = env.clock().now();
    EXPECT_TRUE(env.driver().waitUntil([&] { return fired; }));
    EXPECT_GE(env.clock().now() - start, std::chrono::milliseconds(700));
    EXPECT_LT(env.clock().now() - start, std::chrono::milliseconds(800));
    // A predicate that never holds gives up after the timeout.
    EXPECT_FALSE(env.driver().waitUntil([] { return false; }, 0.05));
}

TEST(UIDriverTest, AutoresizingKeepsAToolbarAtTheBottomWhenTheWindowGrows) {
    ScopedUITestEnvironment env;
    auto screen = std::make_shared<ViewController>();
    auto window = env.show(screen);
    auto toolbar = std::make_shared<View>(Rect{0, 568 - 44, 320, 44});
    toolbar->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleTopMargin);
    // The toolbar follows its superview, so the screen's view has to grow with the window for the
    // toolbar to move.
    screen->view()->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    screen->view()->addSubview(toolbar);
    window->setFrame({0, 0, 375, 667});
    // The window grows by 55 by 99 points: the width goes from 320 to 375 and the top from 524 to
    // 623, keeping the bottom edge on the window's.
    EXPECT_EQ(toolbar->frame(), Rect(0, 667 - 44, 375, 44));
}

TEST(NibRegistryTest, ScenesAndControllerNibs) {
    auto& registry = NibRegistry::shared();
    // The final `true` marks this as the storyboard's initial scene, which
    // instantiateInitialViewController() relies on below.
    registry.registerScene("Main", "leftView", [] { return std::make_shared<ViewController>(); }, true);
    registry.registerControllerNib("LoginView", [](ViewController&) {
        auto root = std::make_shared<View>(Rect{0, 0, 320, 568});
        auto field = std::make_shared<View>(Rect{0, 0, 10, 10});
        field->setTag(11);
        root->addSubview(field);
        return root;
    });
    registry.registerNib("Cell", [] {
        NibContents contents;
        auto cell = std::make_shared<View>();
        contents.topLevelViews.push_back(cell);
        // Outlets are looked up by name, apart from the top-level views, so this label needs no
        // place in the cell.
        contents.outlets["title"] = std::make_shared<Label>();
        return contents;
    });
    auto left = registry.instantiateViewController("Main", "leftView");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->storyboardIdentifier, "leftView");
    EXPECT_NE(registry.instantiateInitialViewController("Main"), nullptr);
    EXPECT_EQ(registry.instantiateViewController("Main", "missing"), nullptr);
    auto vc = std::make_shared<ViewController>();
    // The name has to be set before view() is first called, because that call builds the view from
    // the registered nib.
    vc->nibName = "LoginView";
    EXPECT_NE(vc->view()->viewWithTag(11), nullptr);
    auto nib = registry.loadNib("Cell");
    ASSERT_TRUE(nib.has_value());
    EXPECT_NE(nib->outlet("title"), nullptr);
    EXPECT_FALSE(registry.loadNib("Nope").has_value());
    // The registry is shared by the process and the environment's reset does not cover it, so the
    // test empties it itself.
    registry.reset();
}

}  // namespace
}  // namespace platform
