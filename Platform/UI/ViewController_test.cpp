/*
 * Runs view controllers, navigation stacks, tab bars and rotations inside a window and compares
 * what they report with fixed lists and states. Screen writes its callbacks into the log that
 * Fixture owns, so the order between several screens can be checked as one list. An animated
 * transition starts inside the call and normally ends once time is moved, through advance or a
 * UIDriver; an unanimated one is over when the call returns. Tests therefore clear the log, act,
 * compare, move time and compare again. The application and the bar button appearance are shared
 * objects, so they are reset to keep one case from colouring the next.
 */
#include "Platform/UI/ViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/Core/Clock.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

using Log = std::vector<std::string>;

// Records its callbacks as "name.event" in a log shared with the other screens of the test. Apart
// from loadView, the overrides record and do nothing else, so the log is their whole effect.
class Screen : public ViewController {
public:
    Screen(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    // The entry is written before the base class builds the view, so loadView precedes whatever
    // the base call sets off. The base call has to stay: this class makes no view of its own.
    void loadView() override { log_.push_back(name_ + ".loadView"); ViewController::loadView(); }
    void viewDidLoad() override { log_.push_back(name_ + ".viewDidLoad"); }
    void viewWillAppear(bool) override { log_.push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }
    // A null parent means the screen has left its container. The two cases get different entries,
    // so an expected log can tell joining from leaving.
    void didMoveToParentViewController(ViewController* parent) override {
        log_.push_back(name_ + (parent ? ".didMoveToParent" : ".didMoveToNil"));
    }

private:
    std::string name_;
    // Held by reference, so the log must outlive the screens that write to it. Fixture's member
    // does, as the tests keep their screens in locals.
    Log& log_;
};

// Gives each test a freshly reset application, a virtual clock and an empty log. The reset runs on
// both sides because Application::shared() outlives a single test.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override { Application::shared().reset(); }
    void TearDown() override { Application::shared().reset(); }
    std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, log); }
    // The root is set before the window is made visible, and its appearance callbacks are already
    // in the log when this returns. Tests that care only about later steps clear the log
    // afterwards. The caller holds the returned window for the rest of the test.
    std::shared_ptr<Window> show(std::shared_ptr<ViewController> root) {
        auto window = std::make_shared<Window>();
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        return window;
    }
    // The clock moves first and the main run loop is drained after it, so work that has come due
    // by the new time runs before the next check. Drained first, that work would still be waiting.
    void advance(double s) {
        clock->advance(seconds(s));
        RunLoop::main().drain();
    }
    // Time is stepped through this clock instead of by sleeping, so a test can stop in the middle
    // of a transition and look at it.
    ScopedVirtualClock clock;
    Log log;
};

TEST_F(Fixture, ViewLoadsOnFirstAccessOnly) {
    auto a = screen("A");
    // Asking whether the view is loaded must not load it; the first call to view() does that.
    EXPECT_FALSE(a->isViewLoaded());
    auto v = a->view();
    EXPECT_EQ(a->view(), v);
    // view() was called twice, yet each loading callback is logged once: the second call returned
    // the stored view.
    EXPECT_EQ(log, (Log{"A.loadView", "A.viewDidLoad"}));
    EXPECT_EQ(v->owningViewController(), a);
}

// The appearance callbacks of a push–pop–present–dismiss sequence come in the platform's order.
TEST_F(Fixture, PushPopPresentDismissOrder) {
    auto a = screen("A");
    auto nav = NavigationController::withRoot(a);
    auto window = show(nav);
    // A hears of its parent before its view is even loaded, so didMoveToParent cannot count on a
    // loaded view.
    EXPECT_EQ(log, (Log{"A.didMoveToParent", "A.loadView", "A.viewDidLoad", "A.willAppear", "A.didAppear"}));
    EXPECT_EQ(a->navigationController(), nav);

    log.clear();
    auto b = screen("B");
    nav->pushViewController(b, true);
    EXPECT_EQ(nav->topViewController(), b);
    // An animated push does its first half at once: B's view loads, then A is told it will go and
    // B that it will come. The "did" callbacks are missing because no time has passed.
    EXPECT_EQ(log, (Log{"B.loadView", "B.viewDidLoad", "A.willDisappear", "B.willAppear"}));
    advance(ViewController::transitionDuration);
    // The log was not cleared, so the list repeats the first four entries and adds the three that
    // the end of the animation brings. Joining the parent is reported last, after B has appeared.
    EXPECT_EQ(log, (Log{"B.loadView", "B.viewDidLoad", "A.willDisappear", "B.willAppear", "A.didDisappear",
                        "B.didAppear", "B.didMoveToParent"}));

    log.clear();
    EXPECT_EQ(nav->popViewController(false), b);
    // Without animation the whole pop happens inside the call, with no advance needed. B is told
    // it has left its parent only after A has appeared again.
    EXPECT_EQ(log, (Log{"B.willDisappear", "A.willAppear", "B.didDisappear",
                        "A.didAppear", "B.didMoveToNil"}));
    EXPECT_EQ(b->parentViewController(), nullptr);

    log.clear();
    auto c = screen("C");
    bool presented = false;
    // The completion runs at the end of the animation, so the flag stays false until time has
    // moved by the full duration.
    a->presentViewController(c, true, [&] { presented = true; });
    EXPECT_EQ(log, (Log{"C.loadView", "C.viewDidLoad", "A.willDisappear", "C.willAppear"}));
    EXPECT_FALSE(presented);
    advance(ViewController::transitionDuration);
    EXPECT_TRUE(presented);
    // Four entries came at the start and two more at the end, which places the new ones at indexes
    // 4 and 5.
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4], "A.didDisappear");
    EXPECT_EQ(log[5], "C.didAppear");
    // A made the request, but as A is a child of nav, the presentation is recorded on nav: both
    // links name the container and not A. The appearance callbacks still reach A, the screen that
    // was visible.
    EXPECT_EQ(nav->presentedViewController(), c);
    EXPECT_EQ(c->presentingViewController(), nav);

    log.clear();
    bool dismissed = false;
    // C dismisses itself. Unanimated, so the callbacks and the completion have all run when the
    // call returns.
    c->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_EQ(log, (Log{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // The covered container's view must be in a window again once C is gone.
    EXPECT_NE(nav->view()->window(), nullptr);
}

// Pops several screens at once from the stack A, B, C, D. Only the screen leaving the top and the
// one uncovered get appearance callbacks; C, covered all along, hears nothing but the loss of its
// parent.
TEST_F(Fixture, PopToRootAndPopToControllerSkipTheMiddle) {
    auto a = screen("A"), b = screen("B"), c = screen("C"), d = screen("D");
    auto nav = NavigationController::withRoot(a);
    auto window = show(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    nav->pushViewController(d, false);
    log.clear();
    auto popped = nav->popToViewController(b, false);
    // The popped controllers come back in stack order, lowest first: C and then D.
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{c, d}));
    EXPECT_EQ(log, (Log{"D.willDisappear", "B.willAppear", "D.didDisappear", "B.didAppear", "C.didMoveToNil", "D.didMoveToNil"}));
    log.clear();
    // X is not on the stack, so nothing is popped: the result is empty and no callback fires.
    EXPECT_TRUE(nav->popToViewController(screen("X"), false).empty());
    EXPECT_TRUE(log.empty());
    popped = nav->popToRootViewController(true);
    // The stack is now A, B, so one controller is popped. The result is available at once,
    // although the animated callbacks need the advance that follows.
    EXPECT_EQ(popped.size(), 1u);
    advance(ViewController::transitionDuration);
    EXPECT_EQ(log, (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "B.didMoveToNil"}));
    EXPECT_EQ(nav->popViewController(false), nullptr);  // the root stays
}

// The second push arrives before any time has passed, while B is still on its way in. The first
// push is brought to its end first, so B gets a complete set of callbacks before C covers it.
TEST_F(Fixture, PushDuringAnimatedPushFinishesTheFirst) {
    auto a = screen("A"), b = screen("B"), c = screen("C");
    auto nav = NavigationController::withRoot(a);
    auto window = show(nav);
    nav->pushViewController(b, true);
    nav->pushViewController(c, false);
    // Both pushes count immediately: the stack holds A, B and C although the clock has not moved.
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(b->appearanceState(), ViewController::AppearanceState::disappeared);
    EXPECT_EQ(c->appearanceState(), ViewController::AppearanceState::appeared);
    // No callback repeats: B appeared once and disappeared once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.didAppear"), 1);
    // Together with the count above, this catches the first push's ending running again later and
    // reporting B twice.
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.didDisappear"), 1);
}

// A controller that already presents one screen cannot present a second. The request is dropped:
// the completion does not run and B stays the presented screen.
TEST_F(Fixture, PresentingTwiceFromOneControllerIsRefused) {
    auto a = screen("A"), b = screen("B"), c = screen("C");
    auto window = show(a);
    a->presentViewController(b, false);
    bool ran = false;
    a->presentViewController(c, false, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(a->presentedViewController(), b);
    // From the top-most presented controller it works; dismissing from the bottom dismisses both.
    b->presentViewController(c, false, [&] { ran = true; });
    EXPECT_TRUE(ran);
    log.clear();
    // The chain is A, then B, then C. Dismissing from A removes everything above it in one step,
    // and only the visible screen, C, and the uncovered one, A, get callbacks.
    a->dismissViewController(false);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    // B, covered by C, has already disappeared and hears nothing more.
    EXPECT_EQ(log, (Log{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    // The link between the two dismissed screens is cleared as well, so B no longer holds on to C.
    EXPECT_EQ(b->presentedViewController(), nullptr);
}

// Covers two ways a container drives its children: a tab bar that swaps whole screens, and a child
// added by hand whose appearance follows its parent's.
TEST_F(Fixture, TabSwitchingAndChildContainment) {
    auto a = screen("A"), b = screen("B");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({a, b});
    auto window = show(tabs);
    EXPECT_EQ(a->appearanceState(), ViewController::AppearanceState::appeared);
    log.clear();
    tabs->tapTab(1);
    // B's loading entries come after the clear, so a tab's view is loaded when the tab is first
    // selected and not when the controllers are set. The switch ends without any advance.
    EXPECT_EQ(log, (Log{"B.loadView", "B.viewDidLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(b->tabBarController(), tabs);

    // A child added to an appeared parent appears when its view joins the window.
    log.clear();
    auto child = screen("K");
    b->addChildViewController(child);
    // Evaluating child->view() loads K first; joining a view tree that is already on screen then
    // makes K appear, both callbacks at once.
    b->view()->addSubview(child->view());
    // Whoever adds a child by hand makes this call. K.didMoveToParent is logged once, and last, so
    // neither adding the child nor adding its view has sent it.
    child->didMoveToParentViewController(b.get());
    EXPECT_EQ(log, (Log{"K.loadView", "K.viewDidLoad", "K.willAppear", "K.didAppear", "K.didMoveToParent"}));
    log.clear();
    tabs->tapTab(0);
    // The parent's disappearance reaches the child.
    EXPECT_EQ(log, (Log{"B.willDisappear", "K.willDisappear", "A.willAppear",
                        "B.didDisappear", "K.didDisappear", "A.didAppear"}));
}

TEST_F(Fixture, NavigationBarShowsItemsAndBackTitle) {
    auto a = screen("A"), b = screen("B");
    a->setTitle("Home");
    auto nav = NavigationController::withRoot(a);
    auto window = show(nav);
    int taps = 0;
    // The item is set before B is pushed, so the bar has to pick it up when B becomes the top
    // screen.
    b->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("Save", [&](BarButtonItem&) { ++taps; }));
    nav->pushViewController(b, false);
    auto back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    // The back button is labelled by the screen it leads to. B is on top, yet the text is A's
    // title.
    EXPECT_EQ(back->displayText(), "Home");
    // The back item also belongs to the screen below: it is set on A and shows while B is on top.
    // It takes precedence over A's title.
    a->navigationItem().setBackBarButtonItem(BarButtonItem::withTitle(""));
    nav->navigationBar()->rebuild();
    EXPECT_EQ(nav->navigationBar()->backButton()->displayText(), "");
    UIDriver driver(window);
    // The same swipe is tried with the flag off and on, so the flag alone decides whether B is
    // popped.
    nav->interactivePopGestureEnabled = false;
    EXPECT_FALSE(driver.swipeBack());
    nav->interactivePopGestureEnabled = true;
    EXPECT_TRUE(driver.swipeBack());
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_FALSE(driver.swipeBack());  // the root stays
}

// Pushed screens whose back item has no title, or whose back titles are moved off the bar,
// still show the chevron, in the bar's tint, and tapping it goes back.
TEST_F(Fixture, BackButtonShowsTheChevronWhateverItsTitle) {
    struct Case {
        const char* backTitle;
        Point titleAdjustment;
    };
    const Case cases[] = {{"", {0, 0}}, {"Home", {0, -60}}, {"Home", {0, 0}}};
    for (const auto& c : cases) {
        // This appearance object is shared by all bar buttons, so it is set before the case builds
        // its own bar.
        BarButtonItemAppearance::shared().backButtonTitlePositionAdjustment = c.titleAdjustment;
        auto a = screen("A"), b = screen("B");
        a->navigationItem().setBackBarButtonItem(BarButtonItem::withTitle(c.backTitle));
        auto nav = NavigationController::withRoot(a);
        auto window = show(nav);
        // Red gives the chevron a colour that the pixel count below can tell from the rest of the
        // bar.
        nav->navigationBar()->setItemTintColor(Color::red());
        nav->pushViewController(b, false);
        UIDriver driver(window);
        // Let the layout and any pending work finish before the picture is taken.
        driver.settle();
        Image shot = snapshot(*window, 1);
        // Ink of the tint in the chevron's box at the bar's leading edge.
        int red = 0;
        // The box spans y 31 to 52 and x 8 to 20, which is 22 rows of 13 pixels, 286 in all. It
        // leaves out the rest of the bar, so red ink elsewhere does not count.
        for (int y = 20 + 11; y < 20 + 33; ++y)
            for (int x = 8; x < 8 + 13; ++x) {
                Color p = shot.pixelAt(x, y);
                // Thresholds instead of an exact match, as smoothed edges blend with the
                // background. A pixel of (0.9, 0.3, 0.3) counts as red, while (1, 0.6, 0.6) does
                // not.
                if (p.r > 0.8 && p.g < 0.5 && p.b < 0.5) ++red;
            }
        // More than 25 of the 286 pixels must be red: enough to prove that a shape is drawn,
        // without fixing its exact outline.
        EXPECT_GT(red, 25) << "back title \"" << c.backTitle << "\"";
        // No stock "Back" text may be put in place of the title, whichever case is running.
        EXPECT_FALSE(driver.isTextShown("Back"));
        ASSERT_TRUE(driver.tap(nav->navigationBar()->backButton()));
        // Slightly longer than the transition, so the pop is over before the top controller is
        // read.
        driver.wait(ViewController::transitionDuration + 0.05);
        EXPECT_EQ(nav->topViewController(), a) << c.backTitle;
        // The fixture resets only around a whole test, so each turn of the loop clears the
        // application itself before the next window is made.
        Application::shared().reset();
    }
    // Put the shared appearance back to its defaults, or the offsets used here would carry over
    // into later tests.
    BarButtonItemAppearance::shared() = {};
}

// Item buttons are made before they join the bar: their titles still take the bar's tint,
// set before or after, and a button that leaves the bar goes back to its new superview's tint.
TEST_F(Fixture, BarButtonTitlesDrawInTheBarsTint) {
    auto a = screen("A"), b = screen("B");
    b->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("Save"));
    b->navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle("Menu"));
    auto nav = NavigationController::withRoot(a);
    auto window = show(nav);
    nav->pushViewController(b, false);
    // Collects the title colours of the titled buttons directly under the bar. It walks the
    // subviews anew on each call, so it sees the bar as it is after each change.
    auto titleColors = [&] {
        std::vector<Color> colors;
        for (const auto& view : nav->navigationBar()->subviews())
            if (auto button = std::dynamic_pointer_cast<Button>(view); button && !button->currentTitle().empty())
                colors.push_back(button->titleLabel()->textColor());
        return colors;
    };
    nav->navigationBar()->setItemTintColor(Color::red());
    // Exactly Save and Menu are expected. The size is asserted first because the colour loop would
    // pass without checking anything if the list were empty.
    ASSERT_EQ(titleColors().size(), 2u);
    for (const auto& color : titleColors()) EXPECT_EQ(color, Color::red());

    // The later setting wins: the titles were red through the item tint and turn green when the
    // bar's own tint is set.
    nav->navigationBar()->setTintColor(Color::green());
    for (const auto& color : titleColors()) EXPECT_EQ(color, Color::green());

    std::shared_ptr<Button> save;
    for (const auto& view : nav->navigationBar()->subviews())
        if (auto button = std::dynamic_pointer_cast<Button>(view); button && button->currentTitle() == "Save") save = button;
    ASSERT_NE(save, nullptr);
    auto host = std::make_shared<View>();
    host->setTintColor(Color::blue());
    // Adding the button to another view takes it out of the bar. The host's blue differs from both
    // earlier colours, so a tint kept from the bar would show.
    host->addSubview(save);
    EXPECT_EQ(save->titleLabel()->textColor(), Color::blue());
}

// The screens are already on show when their titles and items change. Nothing here calls
// rebuild(), so the bar has to follow each change by itself.
TEST_F(Fixture, NavigationBarFollowsItemsChangedAfterTheScreenShows) {
    auto a = screen("A"), b = screen("B");
    auto nav = NavigationController::withRoot(a);
    auto window = show(nav);
    nav->pushViewController(b, false);
    b->setTitle("Notices");
    // The cast gives null if the title view is some other kind of view, so it is asserted before
    // its text is read.
    auto title = std::dynamic_pointer_cast<Label>(nav->navigationBar()->titleView());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Notices");
    // A lies under B, so its new title shows in the back button and not in the bar's title.
    a->setTitle("Home");
    EXPECT_EQ(nav->navigationBar()->backButton()->displayText(), "Home");
    b->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("Save"));
    // Fetched after the item was set, so the search runs over the bar's current subviews.
    const auto& shown = nav->navigationBar()->subviews();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::shared_ptr<View>& v) {
        auto button = std::dynamic_pointer_cast<Button>(v);
        return button && button->displayText() == "Save";
    }));
}

// A screen being dismissed asks for a new one 20 ms into its dismissal (as a login screen does
// when the session is lost while it leaves): the new screen is presented from the screen below
// once the dismissal has ended, stays owned and answers touches.
TEST_F(Fixture, PresentingFromAScreenBeingDismissedPresentsFromTheTopMostScreen) {
    auto home = screen("Home"), login = screen("Login");
    auto nav = NavigationController::withRoot(home);
    auto window = show(nav);
    home->presentViewController(login, false);
    login->dismissViewController(true);
    // Enough to be inside the animated dismissal but short of its end, which the assertion below
    // confirms.
    advance(0.02);
    ASSERT_TRUE(login->isBeingDismissed());

    auto again = screen("Again");
    // Watches the new screen without owning it. Once the test drops its own pointer, a successful
    // lock() proves that something else keeps the screen alive.
    std::weak_ptr<ViewController> weakAgain = again;
    int taps = 0, presented = 0;
    auto button = std::make_shared<Button>(Rect{60, 200, 200, 44});
    button->setTitle("登录");
    button->addAction(ControlEvent::touchUpInside, [&](Control&) { ++taps; });
    again->view()->addSubview(button);
    // The request goes to a screen that is leaving. It must not attach the new screen to login,
    // which will soon be gone.
    login->presentViewController(again, true, [&] { ++presented; });
    again.reset();
    // One advance has to carry both the rest of the dismissal and the waiting presentation: the
    // completion is expected to have run once by then.
    advance(ViewController::transitionDuration + 0.05);
    // The leaving screen is released too, so the new one cannot be living off a reference held by
    // it.
    login.reset();

    auto shown = weakAgain.lock();
    ASSERT_NE(shown, nullptr) << "the new screen has an owner";
    EXPECT_EQ(nav->presentedViewController(), shown);
    EXPECT_EQ(shown->presentingViewController(), nav);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(shown->appearanceState(), ViewController::AppearanceState::appeared);
    EXPECT_EQ(shown->viewIfLoaded()->window(), window);
    UIDriver driver(window);
    // The tap goes through the window, so it also proves that nothing left over from the dismissal
    // covers the new screen's button.
    ASSERT_TRUE(driver.tapText("登录"));
    EXPECT_EQ(taps, 1);
    // And it leaves like any presented screen.
    shown->dismissViewController(false);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // The test still holds the button, so its window can be read after the screen is gone: it must
    // have left together with the screen's view.
    EXPECT_EQ(button->window(), nullptr);
}

// Screens on show hear a rotation the app and the root allow: "will" at once, "did" when it
// has turned; one it does not allow only tells the device's observers.
TEST_F(Fixture, RotationReachesEveryScreenOnShowWhenAllowed) {
    // Keeps its rotation callbacks in a list of its own, apart from the shared log, so each
    // screen's turns can be compared separately. Durations are written in whole milliseconds: 0.4
    // seconds becomes "400".
    class Turning : public Screen {
    public:
        using Screen::Screen;
        unsigned orientations = orientation::portrait;
        unsigned supportedInterfaceOrientations() const override { return orientations; }
        void willRotateToInterfaceOrientation(unsigned to, double duration) override {
            turns.push_back("will " + std::to_string(to) + " in " + std::to_string(int(duration * 1000)));
        }
        void didRotateFromInterfaceOrientation(unsigned from) override { turns.push_back("did from " + std::to_string(from)); }
        std::vector<std::string> turns;
    };
    class Orientations : public ApplicationDelegate {
    public:
        unsigned allowed = orientation::all;
        // Reads a plain field, so the test can narrow what the app allows halfway through.
        unsigned supportedInterfaceOrientations(Application&, Window*) override { return allowed; }
    };
    auto app = std::make_shared<Orientations>();
    Application::shared().setDelegate(app);
    auto root = std::make_shared<Turning>("Root", log), child = std::make_shared<Turning>("Child", log),
         modal = std::make_shared<Turning>("Modal", log);
    // Only the root is widened. Child, modal and top keep the portrait default and still turn
    // below, so it is the root's answer that counts, together with the app's.
    root->orientations = orientation::allButUpsideDown;
    auto window = show(root);
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root.get());
    auto below = std::make_shared<Turning>("Below", log), top = std::make_shared<Turning>("Top", log);
    auto nav = NavigationController::withRoot(below);
    modal->addChildViewController(nav);
    modal->view()->addSubview(nav->view());
    nav->didMoveToParentViewController(modal.get());
    // Puts below under the top of the stack before the modal is shown, which makes it the one
    // screen that should hear nothing.
    nav->pushViewController(top, false);
    root->presentViewController(modal, false);
    int deviceTurns = 0, barTurns = 0;
    auto& centre = NotificationCenter::defaultCenter();
    auto deviceToken = centre.addObserverForName(DeviceOrientationDidChangeNotification, {}, nullptr,
                                                 [&](const Notification&) { ++deviceTurns; });
    auto barToken = centre.addObserverForName(ApplicationDidChangeStatusBarOrientationNotification, {}, nullptr,
                                              [&](const Notification&) { ++barTurns; });
    UIDriver driver(window);
    EXPECT_TRUE(Application::shared().rotateDevice(orientation::landscapeLeft));
    const std::vector<std::string> will{"will 16 in 400"};
    // Checked before any time passes: "will" is sent inside the call. Root and child hear it too,
    // although the modal has been presented over them.
    for (auto* vc : {root.get(), child.get(), modal.get(), top.get()}) EXPECT_EQ(vc->turns, will);
    EXPECT_TRUE(below->turns.empty()) << "a screen under the top of a stack is not on show";
    // The status bar's orientation changes at the start of the turn, before the "did" callbacks.
    EXPECT_EQ(Application::shared().statusBarOrientation, orientation::landscapeLeft);
    // Past the end of the rotation, so the "did" callbacks, which name the orientation that was
    // left, have arrived.
    driver.wait(Application::rotationDuration + 0.05);
    const std::vector<std::string> both{"will 16 in 400", "did from 2"};
    for (auto* vc : {root.get(), child.get(), modal.get(), top.get()}) EXPECT_EQ(vc->turns, both);

    root->turns.clear();
    EXPECT_FALSE(driver.rotate(orientation::portraitUpsideDown)) << "the root does not turn upside down";
    EXPECT_FALSE(driver.rotate(orientation::portraitUpsideDown)) << "nor does the same turn twice";
    // The root's mask is unchanged, so the next refusal comes from the app alone: both have to
    // allow a turn.
    app->allowed = orientation::portrait;
    EXPECT_FALSE(driver.rotate(orientation::landscapeRight)) << "the app allows portrait only";
    EXPECT_TRUE(root->turns.empty());
    EXPECT_EQ(Application::shared().statusBarOrientation, orientation::landscapeLeft);
    // The device reports its real position even when the interface stays behind, so the two values
    // differ here.
    EXPECT_EQ(Application::shared().deviceOrientation, orientation::landscapeRight);
    // Four turns were asked for and four device notices came, the refused ones included. The
    // status bar turned once, for the only turn that was allowed.
    EXPECT_EQ(deviceTurns, 4);
    EXPECT_EQ(barTurns, 1);
}

// The dismissal comes before the clock has moved, so the presentation is still running. It is
// completed on the spot, its completion included, and only then does the dismissal begin.
TEST_F(Fixture, DismissDuringAnimatedPresentationFinishesItFirst) {
    auto a = screen("A"), b = screen("B");
    auto window = show(a);
    int presented = 0, dismissed = 0;
    a->presentViewController(b, true, [&] { ++presented; });
    // Drops the entries from the start of the presentation, so the list below holds only what the
    // dismiss call causes.
    log.clear();
    a->dismissViewController(true, [&] { ++dismissed; });
    EXPECT_EQ(presented, 1);
    // The first two entries end the presentation and the last two start the dismissal. A gets its
    // didDisappear before it hears that it will appear again.
    EXPECT_EQ(log, (Log{"A.didDisappear", "B.didAppear", "B.willDisappear", "A.willAppear"}));
    advance(ViewController::transitionDuration);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(a->appearanceState(), ViewController::AppearanceState::appeared);
    EXPECT_EQ(b->appearanceState(), ViewController::AppearanceState::disappeared);
    // viewIfLoaded reads the view without loading one, and the dismissed view must have left the
    // window.
    EXPECT_EQ(b->viewIfLoaded()->window(), nullptr);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Puts a navigation stack inside a tab bar controller and checks two layout effects: the tab bar
// hides while a pushed screen asks for it, and the content's top edge depends on the navigation
// bar.
TEST_F(Fixture, TabBarHidesForPushedControllersThatAskAndContentSitsBelowAnOpaqueBar) {
    auto a = screen("A"), b = screen("B");
    auto nav = NavigationController::withRoot(a);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav, screen("C")});
    auto window = show(tabs);
    UIDriver driver(window);
    driver.settle();
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    // Set before the push, so it is in place when B becomes the top screen.
    b->hidesBottomBarWhenPushed = true;
    nav->pushViewController(b, false);
    driver.settle();
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    nav->popViewController(false);
    driver.settle();
    // The pop brings the tab bar back without further calls: A, now on top, has not asked for it
    // to be hidden.
    EXPECT_FALSE(tabs->tabBar()->isHidden());

    EXPECT_EQ(a->view()->frame().y(), 0);  // under the translucent bar by default
    // This is a plain field, so the test requests a layout of nav's view and settles before it
    // reads the new frame.
    nav->navigationBar()->translucent = false;
    window->layoutPass();
    nav->view()->setNeedsLayout();
    driver.settle();
    EXPECT_EQ(a->view()->frame().y(), 64);
    nav->setNavigationBarHidden(true);
    // Hiding the bar moves the content up within the call itself: no layout is requested before
    // this check.
    EXPECT_EQ(a->view()->frame().y(), 0);
}

}  // namespace
}  // namespace platform
