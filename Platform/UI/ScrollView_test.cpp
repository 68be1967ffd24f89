#include "Platform/UI/ScrollView.h"

#include <gtest/gtest.h>

#include "Platform/UI/Application.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

class EventLog : public ScrollViewDelegate {
public:
    std::vector<std::string> events;
    Point lastVelocity;
    void didScroll(ScrollView&) override {
        if (events.empty() || events.back() != "scroll") events.push_back("scroll");
    }
    void willBeginDragging(ScrollView&) override { events.push_back("willBeginDragging"); }
    void willEndDragging(ScrollView&, Point v, Point&) override { lastVelocity = v; events.push_back("willEndDragging"); }
    void didEndDragging(ScrollView&, bool decelerate) override {
        events.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void willBeginDecelerating(ScrollView&) override { events.push_back("willBeginDecelerating"); }
    void didEndDecelerating(ScrollView&) override { events.push_back("didEndDecelerating"); }
    void didEndScrollingAnimation(ScrollView&) override { events.push_back("didEndScrollingAnimation"); }
};

// A full-screen scroll view on a shown screen, with `log` as its delegate; `configure` sets
// the scroll view up before it goes on screen.
template <class Log>
class ScrollOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        env.show(screen);
        scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
        configure();
        scroll->delegate = log;
        screen->view()->addSubview(scroll);
        env.driver().settle();
    }
    virtual void configure() = 0;
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

class ScrollFixture : public ScrollOnScreen<EventLog> {
protected:
    void configure() override {
        scroll->setContentSize({320 * 3, 480});
        scroll->pagingEnabled = true;
        scroll->bounces = false;
    }
};

TEST_F(ScrollFixture, PagingDragEmitsEventsInOrderAndLandsOnAPage) {
    env.driver().drag({300, 200}, {100, 200}, 0.2, 8);  // a finger swipe to the left
    env.driver().wait(0.5);
    EXPECT_EQ(scroll->contentOffset(), Point(320, 0));
    EXPECT_EQ(log->events, (std::vector<std::string>{"willBeginDragging", "scroll", "willEndDragging",
                                                     "didEndDragging(decelerate)", "willBeginDecelerating", "scroll",
                                                     "didEndDecelerating"}));
    // In points per millisecond, along the offset: the offset grows.
    EXPECT_GT(log->lastVelocity.x, 0);
}

TEST_F(ScrollFixture, PagingMovesOnePageAtMostAndSlowDragsSnapBack) {
    scroll->dragContent({-300, 0}, 0.3, {0, 0});  // most of a page, slowly
    env.driver().wait(0.5);
    EXPECT_EQ(scroll->contentOffset().x, 320);
    scroll->dragContent({-100, 0}, 0.3, {0, 0});  // a little, slowly: back to the page
    env.driver().wait(0.5);
    EXPECT_EQ(scroll->contentOffset().x, 320);
    scroll->dragContent({-600, 0}, 0.1, {-3000, 0});  // a hard flick: still one page
    env.driver().wait(0.5);
    EXPECT_EQ(scroll->contentOffset().x, 640);
}

// A flick at the edge of content that does not bounce still ends its deceleration.
TEST_F(ScrollFixture, FlickAtTheEdgeStillEndsDecelerating) {
    scroll->setContentOffset({640, 0});
    log->events.clear();
    scroll->dragContent({-100, 0}, 0.1, {-2000, 0});
    env.driver().wait(0.5);
    EXPECT_EQ(scroll->contentOffset().x, 640);
    ASSERT_FALSE(log->events.empty());
    EXPECT_EQ(log->events.back(), "didEndDecelerating");
}

// Content that gets shorter than the place scrolled to (a week's plan, then a month's that
// fits) pulls the offset back, so what is left shows instead of a blank screen; content that
// still reaches keeps the offset, and a pull-down above the top is left alone.
TEST_F(ScrollFixture, ShorterContentPullsTheOffsetBack) {
    struct Case {
        Size content;
        Point offset, expected;
    };
    for (const Case c : {Case{{320, 480}, {640, 0}, {0, 0}},
                         Case{{320 * 2, 480}, {640, 0}, {320, 0}}, Case{{320 * 3, 480}, {320, 0}, {320, 0}},
                         Case{{320, 1000}, {0, 800}, {0, 520}}, Case{{320, 200}, {0, -60}, {0, -60}}}) {
        SCOPED_TRACE(c.content.height);
        scroll->setContentSize({320 * 3, 2000});
        scroll->setContentOffset(c.offset);
        scroll->setContentSize(c.content);
        EXPECT_EQ(scroll->contentOffset(), c.expected);
    }
}

TEST_F(ScrollFixture, AnimatedOffsetEndsWithScrollingAnimation) {
    scroll->setContentOffset({320, 0}, true);
    EXPECT_EQ(scroll->contentOffset().x, 0);
    env.driver().wait(ScrollView::decelerationDuration + 0.05);
    EXPECT_EQ(scroll->contentOffset().x, 320);
    EXPECT_EQ(log->events.back(), "didEndScrollingAnimation");
    scroll->scrollEnabled = false;
    log->events.clear();
    env.driver().drag({300, 200}, {100, 200}, 0.2, 8);
    EXPECT_TRUE(log->events.empty());
}

class ZoomLog : public ScrollViewDelegate {
public:
    std::shared_ptr<View> content;
    int zooms = 0;
    std::vector<double> endScales;
    View* endView = nullptr;
    std::shared_ptr<View> viewForZooming(ScrollView&) override { return content; }
    void didZoom(ScrollView&) override { ++zooms; }
    void didEndZooming(ScrollView&, View* view, double scale) override {
        endView = view;
        endScales.push_back(scale);
    }
};

class ZoomFixture : public ScrollOnScreen<ZoomLog> {
protected:
    void configure() override {
        scroll->setContentSize({320, 480});
        scroll->minimumZoomScale = 1;
        scroll->maximumZoomScale = 3;
        log->content = std::make_shared<View>(Rect{0, 0, 320, 480});
        scroll->addSubview(log->content);
    }
};

// Pinching out doubles the content about the fingers' centre; the zoomed view stays at the
// content's origin, and the scale stops at the limits either way.
TEST_F(ZoomFixture, PinchZoomsAboutTheFingersWithinTheLimits) {
    env.driver().pinch(scroll, 2.0);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2.0);
    EXPECT_EQ(scroll->contentSize(), Size(640, 960));
    EXPECT_EQ(log->content->frame(), Rect(0, 0, 640, 960));
    // The point under the fingers (the middle of the view) is still under them, within the
    // wobble of fingers that move one after the other.
    EXPECT_NEAR(scroll->contentOffset().x, 160, 4);
    EXPECT_NEAR(scroll->contentOffset().y, 240, 4);
    EXPECT_GT(log->zooms, 1);
    EXPECT_EQ(log->endScales, std::vector<double>{2.0});
    EXPECT_EQ(log->endView, log->content.get());
    EXPECT_FALSE(scroll->isZooming());

    env.driver().pinch(scroll, 4.0);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3.0);
    EXPECT_EQ(scroll->contentSize(), Size(960, 1440));

    env.driver().pinch(scroll, 0.1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.0);
    EXPECT_EQ(scroll->contentSize(), Size(320, 480));
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    EXPECT_EQ(log->content->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(log->endScales, (std::vector<double>{2.0, 3.0, 1.0}));

    // Zoomed by code: clamped the same way, the visible centre kept.
    scroll->setZoomScale(2.0);
    EXPECT_EQ(scroll->contentOffset(), Point(160, 240));
    scroll->setZoomScale(10);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3.0);
}

TEST_F(ZoomFixture, NothingZoomsWithoutAViewForZoomingOrARange) {
    struct Case {
        const char* name;
        bool withView;
        double maximum;
    };
    for (const Case& c : {Case{"no view", false, 3}, Case{"no range", true, 1}}) {
        SCOPED_TRACE(c.name);
        auto view = log->content;
        if (!c.withView) log->content = nullptr;
        scroll->maximumZoomScale = c.maximum;
        log->zooms = 0;
        env.driver().pinch(scroll, 2.0);
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.0);
        EXPECT_EQ(scroll->contentSize(), Size(320, 480));
        EXPECT_EQ(log->zooms, 0);
        EXPECT_TRUE(log->endScales.empty());
        log->content = view;
    }
}

TEST(Animation, ModelChangesAtOnceAndPresentationFollowsTheClock) {
    ScopedUITestEnvironment env;
    auto v = std::make_shared<View>(Rect{0, 0, 100, 100});
    bool finished = false, ran = false;
    View::AnimationOptions options;
    options.delay = 0.5;
    options.curve = View::AnimationCurve::linear;
    View::animate(1.0, options, [&] { v->setAlpha(0); v->setFrame({100, 0, 100, 100}); },
                  [&](bool f) { ran = true; finished = f; });
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_EQ(v->frame().x(), 100);
    EXPECT_EQ(v->presentationAlpha(), 1);  // still waiting out the delay
    env.driver().wait(1.0);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 0.02);
    EXPECT_NEAR(v->presentationFrame().x(), 50, 2);
    EXPECT_FALSE(ran);
    env.driver().wait(0.6);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(finished);
    EXPECT_EQ(View::runningAnimationCount(), 0u);

    // A later animation of the same property takes over: the first completes unfinished.
    std::vector<bool> results;
    View::animate(1.0, [&] { v->setAlpha(1); }, [&](bool f) { results.push_back(f); });
    env.driver().wait(0.5);
    View::AnimationOptions current;
    current.beginFromCurrentState = true;
    View::animate(1.0, current, [&] { v->setAlpha(0.2); }, [&](bool f) { results.push_back(f); });
    env.driver().settle();
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 0.05);  // began from where the first one was
    env.driver().wait(1.1);
    EXPECT_EQ(results, (std::vector<bool>{false, true}));

    // Nothing to animate: the completion still runs, at the next turn.
    bool empty = false;
    View::animate(0.3, [] {}, [&](bool f) { empty = f; });
    EXPECT_FALSE(empty);
    env.driver().settle();
    EXPECT_TRUE(empty);

    // Named animations report their end to the stop handler.
    std::string stopped;
    View::beginAnimations("slide");
    View::setAnimationDuration(0.25);
    View::setAnimationDidStop([&](const std::string& name, bool) { stopped = name; });
    v->setCenter({10, 10});
    View::commitAnimations();
    env.driver().wait(0.3);
    EXPECT_EQ(stopped, "slide");
}

TEST(ApplicationTest, OpensOnlyWebAddressesAndPhoneNumbers) {
    ScopedUITestEnvironment env;
    auto& app = Application::shared();
    std::vector<std::string> handed;
    app.urlHandler = [&](const std::string& url) { handed.push_back(url); return true; };
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : {Case{"http://example.test/a", true}, Case{"https://example.test", true}, Case{"tel:10086", true},
                          Case{"telprompt:+86 138-0013-8000", true}, Case{"tel:10086;rm -rf", false},
                          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false}, Case{"weixin://pay", false},
                          Case{"tel:", false}, Case{"no-scheme", false}}) {
        EXPECT_EQ(app.openURL(c.url), c.allowed) << c.url;
    }
    EXPECT_EQ(handed.size(), 4u);
    EXPECT_EQ(app.openedURLs().size(), 10u);

    struct Delegate : ApplicationDelegate {
        std::vector<std::string> calls;
        bool willFinishLaunching(Application&, const Json&) override { calls.push_back("will launch"); return true; }
        bool didFinishLaunching(Application&, const Json&) override { calls.push_back("launch"); return true; }
        void didBecomeActive(Application&) override { calls.push_back("active"); }
        void willResignActive(Application&) override { calls.push_back("resign"); }
        void didEnterBackground(Application&) override { calls.push_back("background"); }
        void willEnterForeground(Application&) override { calls.push_back("foreground"); }
    };
    auto d = std::make_shared<Delegate>();
    app.launch(d);
    app.enterBackground();
    app.enterForeground();
    EXPECT_EQ(d->calls, (std::vector<std::string>{"will launch", "launch", "active", "resign", "background", "foreground", "active"}));
    bool expired = false;
    auto task = app.beginBackgroundTask([&] { expired = true; });
    EXPECT_EQ(app.runningBackgroundTaskCount(), 1u);
    app.expireBackgroundTasks();
    EXPECT_TRUE(expired);
    app.endBackgroundTask(task);
    EXPECT_EQ(app.runningBackgroundTaskCount(), 0u);
}

}  // namespace
}  // namespace platform
