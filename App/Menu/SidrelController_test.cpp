/*
 * Checks the side menu in two layers. The geometry tests call the free functions with plain
 * numbers, mostly for a width of 320 and the default sizes. The controller tests host the shared
 * container in a fake menu inside a UI test environment, drive it with taps, drags and direct
 * calls, and wait 0.35 seconds or more where they need the 0.3 second animation finished. Since
 * the container is shared by the whole process, the fixture drops it before and after each test.
 */
#include "App/Menu/SidrelController.h"

#include <gtest/gtest.h>

#include "Platform/UI/Application.h"

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

using namespace platform;

namespace {

// With the default opened width of 77 the open x is 320 - 77 = 243, and the right-hand mode gives
// the same distance with the sign turned.
TEST(SidrelGeometryTest, PosesFollowTheSizes) {
    const SidrelSizes sizes;
    const auto open = sidrel::openPose(320, sizes, false);
    EXPECT_DOUBLE_EQ(open.containerX, 243);
    EXPECT_DOUBLE_EQ(open.screenScale, 0.77);
    EXPECT_DOUBLE_EQ(open.tableScale, 1);
    EXPECT_DOUBLE_EQ(open.tableAlpha, 1);
    EXPECT_DOUBLE_EQ(sidrel::openPose(320, sizes, true).containerX, -243);
    const auto closed = sidrel::closedPose(sizes);
    EXPECT_DOUBLE_EQ(closed.containerX, 0);
    EXPECT_DOUBLE_EQ(closed.screenScale, 1);
    EXPECT_DOUBLE_EQ(closed.tableScale, 0.8);
    EXPECT_DOUBLE_EQ(closed.tableAlpha, 0.01);
}

TEST(SidrelGeometryTest, DragStepsAreClampedAndScaledByProgress) {
    const SidrelSizes sizes;
    // The first three numbers are the container's current x and the pan's start and latest x; the
    // other four are the expected pose.
    struct Case {
        double x0, startX, lastX;
        double x, screenScale, tableScale, tableAlpha;
    };
    // Scales and alpha follow the x before the step and not the new one. In the fourth case x goes
    // from 20 to 20 - 60 = -40 and is clamped to 0, yet the scales still belong to 20 / 243.
    const Case cases[] = {
        // Closed: table at its smallest, screen full size.
        {0, 10, 10, 0, 1, 0.8, 0.01},
        // Half-way: everything half-way.
        {121.5, 10, 10, 121.5, 1 - 0.5 * 0.23, 0.9, 1 - 0.99 * 0.5},
        // At the open position.
        {243, 10, 10, 243, 0.77, 1, 1},
        // A left move past the edge stops at 0.
        {20, 100, 40, 0, 1 - (20.0 / 243) * 0.23, 1 - 0.2 * (1 - 20.0 / 243), 1 - 0.99 * (1 - 20.0 / 243)},
        // A right move can carry the view to the full width, never beyond.
        {243, 0, 200, 320, 0.77, 1, 1},
        // Beyond the open pose the table grows past full size; its scale has only a floor.
        {300, 0, 10, 310, 1 - (300.0 / 243) * 0.23, 1 - 0.2 * (1 - 300.0 / 243), 1 - 0.99 * (1 - 300.0 / 243)},
    };
    for (const auto& c : cases) {
        const auto pose = sidrel::dragPose(320, c.x0, c.startX, c.lastX, sizes, false);
        EXPECT_DOUBLE_EQ(pose.containerX, c.x) << c.x0;
        // The scales come from fractions such as 20 / 243 that have no exact binary form, hence
        // the tolerance.
        EXPECT_NEAR(pose.screenScale, c.screenScale, 1e-9) << c.x0;
        EXPECT_NEAR(pose.tableScale, c.tableScale, 1e-9) << c.x0;
        EXPECT_NEAR(pose.tableAlpha, c.tableAlpha, 1e-9) << c.x0;
    }
    // Right-hand mode clamps to [-W, 0].
    EXPECT_DOUBLE_EQ(sidrel::dragPose(320, -10, 0, 50, sizes, true).containerX, 0);
    // Here -300 - 50 = -350 is held at -320; in the check above, -10 + 50 = 40 is held at 0.
    EXPECT_DOUBLE_EQ(sidrel::dragPose(320, -300, 50, 0, sizes, true).containerX, -320);
}

// A quarter of 320 is 80, so the cases stand on both sides of 80 for the container's x and of 65
// for the start of a closed pan.
TEST(SidrelGeometryTest, EndOfPanRule) {
    using sidrel::PanEnd;
    struct Case {
        bool open;
        double startX, lastX, containerX;
        PanEnd end;
    };
    const Case cases[] = {
        // Closed and away from the edge: nothing.
        {false, 65, 200, 135, PanEnd::none},
        {false, 150, 300, 150, PanEnd::none},
        // Closed from the edge: a quarter of the width decides.
        {false, 10, 90, 80, PanEnd::open},
        {false, 10, 80, 70, PanEnd::close},
        {false, 64, 144, 80, PanEnd::open},
        // Open: any move to the left closes, even with the view far right.
        {true, 200, 199, 300, PanEnd::close},
        // Open, moving right or not at all: the quarter rule.
        {true, 100, 150, 243, PanEnd::open},
        {true, 100, 100, 80, PanEnd::open},
        {true, 100, 100, 79, PanEnd::close},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sidrel::panEndDecision(c.open, c.startX, c.lastX, c.containerX, 320, 320, false), c.end)
            << c.open << " " << c.startX << " " << c.lastX << " " << c.containerX;
    }
}

// Tries rows 0 and 8 and both ends of the range between them, once at the height of 480 that
// selects the small sizes and once at 568.
TEST(SidrelGeometryTest, RowHeightsDependOnTheContainerHeight) {
    struct Case {
        std::size_t row;
        double height, expected;
    };
    const Case cases[] = {{0, 480, 100}, {1, 480, 40}, {7, 480, 40}, {8, 480, 60},
                          {0, 568, 100}, {1, 568, 50}, {7, 568, 50}, {8, 568, 80}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(sidrel::rowHeight(c.row, c.height), c.expected) << c.row << " " << c.height;
}

// A side menu standing in for the real one: hosts the container over its table and answers a
// fresh screen for every row.
class FakeMenu : public ViewController, public SidrelDelegate, public TableViewDataSource {
public:
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{0, 0, 320, 568}, TableView::Style::plain);
    // Records the rows the container asks for, so a test can tell which screens were requested and
    // in what order.
    std::vector<IndexPath> asked;
    int zeroTaps = 0;
    // Puts each new screen inside a navigation controller, which the test with a pushed screen
    // needs.
    bool wrapInNavigation = false;

    void viewDidLoad() override {
        auto self = std::static_pointer_cast<FakeMenu>(sharedController());
        table->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
        // The table goes in before the container's view, so the container lies above it and covers
        // it while closed.
        view()->addSubview(table);
        auto sidrel = SidrelController::sharedMenu();
        // Must precede the first sidrel->view() below: that call loads the view, and viewDidLoad
        // then asks the delegate for the table, the sizes and the first screen.
        sidrel->airDelegate = std::static_pointer_cast<SidrelDelegate>(self);
        addChildViewController(sidrel);
        view()->addSubview(sidrel->view());
        sidrel->didMoveToParentViewController(this);
    }
    std::shared_ptr<TableView> tableViewForSidrel(SidrelController&) override { return table; }
    std::shared_ptr<ViewController> viewControllerAtIndexPath(SidrelController&, const IndexPath& indexPath) override {
        asked.push_back(indexPath);
        auto screen = std::make_shared<ViewController>();
        screen->setTitle("row " + std::to_string(indexPath.row));
        if (wrapInNavigation) return NavigationController::withRoot(screen);
        return screen;
    }
    void tableViewdidselectindexpathzero() override { ++zeroTaps; }
    // Nine rows, 0 to 8, so the special first and last rows both exist.
    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return 9; }
    TableViewCellPtr cellForRowAtIndexPath(TableView&, const IndexPath&) override {
        return std::make_shared<TableViewCell>();
    }
};

class SidrelControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Gives each test a container without a loaded view, as the delegate's answers are taken
        // only while it loads.
        SidrelController::resetSharedMenu();
        menu = std::make_shared<FakeMenu>();
    }
    void TearDown() override {
        env.driver().wait(0.5);  // lets running animations end before the environment goes
        SidrelController::resetSharedMenu();
    }
    // Showing the menu loads it, and that is where the container is attached; the pointer taken
    // afterwards is that same shared container.
    void showMenu() {
        env.show(menu);
        sidrel = SidrelController::sharedMenu();
    }
    // This is the frame as set, which already holds the target during an animation; what is on
    // screen at that moment comes from presentationFrame.
    double containerX() const { return sidrel->view()->frame().origin.x; }
    std::shared_ptr<View> screenView() const { return sidrel->currentViewController()->view(); }

    // Members are destroyed in reverse order, so the container and the menu are released while the
    // environment and its window still exist.
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    std::shared_ptr<FakeMenu> menu;
    std::shared_ptr<SidrelController> sidrel;
};

// The first screen comes from viewDidLoad with no screen before it, so it takes the path without
// the open pose and the closing slide.
TEST_F(SidrelControllerTest, StartsWithTheHomeRowFullSizeWithoutAnimation) {
    showMenu();
    ASSERT_EQ(menu->asked.size(), 1u);
    EXPECT_EQ(menu->asked[0].row, 1u);
    EXPECT_FALSE(sidrel->isMenuOpened());
    EXPECT_EQ(View::runningAnimationCount(), 0u);
    EXPECT_DOUBLE_EQ(containerX(), 0);
    EXPECT_TRUE(screenView()->transform().isIdentity());
    EXPECT_EQ(screenView()->frame(), (Rect{0, 0, 320, 568}));
    // The table keeps its initial pose until the first close.
    EXPECT_TRUE(menu->table->transform().isIdentity());
    EXPECT_DOUBLE_EQ(menu->table->alpha(), 1);
    EXPECT_EQ(menu->table->tableDelegate.lock().get(), static_cast<TableViewDelegate*>(sidrel.get()));
    EXPECT_EQ(sidrel->maskLayer(), nullptr);
}

TEST_F(SidrelControllerTest, OpensAndClosesWithCoverAndPoses) {
    showMenu();
    sidrel->openMenuAnimated();
    EXPECT_TRUE(sidrel->isMenuOpened());  // at the start of the animation
    env.driver().wait(0.35);
    EXPECT_DOUBLE_EQ(containerX(), 243);
    // The scaled screen is 246.4 wide with its centre at 123.2, so its left edge meets the
    // container's edge at 0.
    EXPECT_NEAR(screenView()->frame().origin.x, 0, 1e-9);
    EXPECT_NEAR(screenView()->frame().size.width, 320 * 0.77, 1e-9);
    // Half of the height of 568: scaling and sliding leave the centre's height alone.
    EXPECT_NEAR(screenView()->center().y, 284, 1e-9);
    ASSERT_NE(sidrel->maskLayer(), nullptr);
    EXPECT_EQ(sidrel->maskLayer()->superview(), screenView());
    EXPECT_DOUBLE_EQ(screenView()->layer().shadowOpacity, 1.0);

    sidrel->closeMenuAnimated();
    EXPECT_FALSE(sidrel->isMenuOpened());
    // The cover goes at once, before the closing animation has run.
    EXPECT_EQ(sidrel->maskLayer(), nullptr);
    env.driver().wait(0.35);
    EXPECT_DOUBLE_EQ(containerX(), 0);
    EXPECT_TRUE(screenView()->transform().isIdentity());
    EXPECT_NEAR(menu->table->alpha(), 0.01, 1e-9);
    EXPECT_NEAR(menu->table->transform().a, 0.8, 1e-9);
}

TEST_F(SidrelControllerTest, TappingTheShownScreenClosesOnlyAnOpenMenu) {
    showMenu();
    // Closed: the tap recogniser takes no touches.
    env.driver().tapAt({160, 300});
    env.driver().wait(0.1);
    EXPECT_FALSE(sidrel->isMenuOpened());
    sidrel->openMenuAnimated();
    env.driver().wait(0.35);
    // The container starts at x = 243 when open, so this point lies 30 points inside the visible
    // strip of the screen.
    env.driver().tapAt({243 + 30, 284});
    env.driver().wait(0.35);
    EXPECT_FALSE(sidrel->isMenuOpened());
    EXPECT_DOUBLE_EQ(containerX(), 0);
}

// The flag set here survives the start, although row 1 is shown then, because the first screen is
// opened directly and not through a row selection.
TEST_F(SidrelControllerTest, ChoosingARowReplacesTheScreenInTheOpenPoseThenCloses) {
    UserDefaults::standard()->setBool(true, "relode");
    showMenu();
    sidrel->openMenuAnimated();
    env.driver().wait(0.35);
    auto before = sidrel->currentViewController();
    menu->table->tapRow({0, 3});
    EXPECT_EQ(sidrel->idx(), 3);
    auto after = sidrel->currentViewController();
    ASSERT_NE(after, before);
    EXPECT_EQ(after->title(), "row 3");
    EXPECT_EQ(before->view()->superview(), nullptr);
    EXPECT_EQ(before->parentViewController(), nullptr);
    // One child shows that the old screen was detached and not merely covered.
    EXPECT_EQ(sidrel->childViewControllers().size(), 1u);
    // The new screen starts from the open pose and slides closed.
    EXPECT_NEAR(screenView()->presentationTransform().a, 0.77, 1e-9);
    EXPECT_NEAR(sidrel->view()->presentationFrame().origin.x, 243, 1e-9);
    EXPECT_FALSE(sidrel->isMenuOpened());
    EXPECT_GT(View::runningAnimationCount(), 0u);
    env.driver().wait(0.35);
    EXPECT_DOUBLE_EQ(containerX(), 0);
    EXPECT_TRUE(screenView()->transform().isIdentity());
    // Only the home row resets the reload flag.
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("relode"));
    menu->table->tapRow({0, 1});
    EXPECT_FALSE(UserDefaults::standard()->boolForKey("relode"));
}

// Row 2 is chosen first, so that there is a selection and a shown screen which the refused rows
// could wrongly replace.
TEST_F(SidrelControllerTest, HeaderAndFooterRowsSelectNothing) {
    showMenu();
    menu->table->tapRow({0, 2});
    auto shown = sidrel->currentViewController();
    menu->table->tapRow({0, 0});
    EXPECT_EQ(menu->zeroTaps, 1);
    EXPECT_EQ(sidrel->idx(), 0);
    EXPECT_EQ(sidrel->currentViewController(), shown);
    menu->table->tapRow({0, 8});
    EXPECT_EQ(sidrel->idx(), 8);
    EXPECT_EQ(sidrel->currentViewController(), shown);
    EXPECT_EQ(menu->zeroTaps, 1);
    EXPECT_EQ(menu->table->indexPathForSelectedRow(), (IndexPath{0, 2}));
}

TEST_F(SidrelControllerTest, PanDragsOnlyAnOpenMenuAndDecidesOnRelease) {
    showMenu();
    auto& driver = env.driver();
    // Closed: a pan anywhere does nothing.
    driver.drag({10, 300}, {200, 300});
    driver.wait(0.4);
    EXPECT_FALSE(sidrel->isMenuOpened());
    EXPECT_DOUBLE_EQ(containerX(), 0);

    sidrel->openMenuAnimated();
    driver.wait(0.35);
    // Open, dragged to the right: the container follows the finger, then stays open.
    auto window = env.driver().window();
    window->touchDown({260, 300});
    // The finger travels 40 points to the right, and the check asks for more than 20 of them to
    // reach the container. Beyond 243 the screen shrinks further than 0.77.
    for (double x = 265; x <= 300; x += 5) window->touchMove({x, 300});
    EXPECT_GT(containerX(), 243 + 20);
    EXPECT_LT(screenView()->transform().a, 0.77);
    window->touchUp({300, 300});
    // The last move went right and x is far above 80, so the release opens again and the container
    // slides back to 243.
    EXPECT_TRUE(sidrel->isMenuOpened());
    driver.wait(0.4);
    EXPECT_DOUBLE_EQ(containerX(), 243);
    // Open, released after a move to the left: closes.
    driver.drag({300, 300}, {280, 300});
    EXPECT_FALSE(sidrel->isMenuOpened());
    driver.wait(0.4);
    EXPECT_DOUBLE_EQ(containerX(), 0);
}

TEST_F(SidrelControllerTest, APushedScreenRefusesThePan) {
    menu->wrapInNavigation = true;
    showMenu();
    auto nav = std::dynamic_pointer_cast<NavigationController>(sidrel->currentViewController());
    ASSERT_NE(nav, nullptr);
    // The navigation controller now has two children, the count from which panGesture ignores a
    // pan. The same leftward drag would otherwise close the menu.
    nav->pushViewController(std::make_shared<ViewController>(), false);
    sidrel->openMenuAnimated();
    env.driver().wait(0.35);
    env.driver().drag({300, 300}, {250, 300});
    env.driver().wait(0.4);
    EXPECT_TRUE(sidrel->isMenuOpened());
    EXPECT_DOUBLE_EQ(containerX(), 243);
}

// Before the menu is shown the container has no superview and accepts the change; once hosted it
// keeps the old side.
TEST_F(SidrelControllerTest, RightHandModeChangesOnlyOutsideTheHierarchy) {
    auto loose = SidrelController::sharedMenu();
    loose->setIsMenuOnRight(true);
    EXPECT_TRUE(loose->isMenuOnRight());
    loose->setIsMenuOnRight(false);
    showMenu();
    sidrel->setIsMenuOnRight(true);
    EXPECT_FALSE(sidrel->isMenuOnRight());
}

// No wait is needed, because the flag changes when the closing starts.
TEST_F(SidrelControllerTest, RotationClosesAnOpenMenu) {
    showMenu();
    sidrel->openMenuAnimated();
    sidrel->willRotate();
    EXPECT_FALSE(sidrel->isMenuOpened());
}

TEST_F(SidrelControllerTest, ThePlatformsRotationHookClosesAnOpenMenu) {
    showMenu();
    sidrel->openMenuAnimated();
    // Calling through the base type checks that the container overrides the platform's hook, and
    // not only that its own method works.
    platform::ViewController& container = *sidrel;
    container.willRotateToInterfaceOrientation(platform::orientation::landscapeLeft, Application::rotationDuration);
    EXPECT_FALSE(sidrel->isMenuOpened());
}

}  // namespace
