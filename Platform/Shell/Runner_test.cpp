/*
 * Tests UI scripts, the headless runner and the desktop runner against small scenes, mostly a
 * label, a button that rewrites it and a text field. Script tests show the scene in a
 * ScopedUITestEnvironment and play parsed actions through its driver, while runner tests hand over
 * a delegate and let the runner launch the app. Desktop tests push SDL events into the queue, call
 * step() to have them handled, and then read label texts, frame counts and pixels. The
 * application, the keyboard and the main run loop are shared by the whole process, so the fixture
 * cleans up around each test.
 */
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Shell/DesktopRunner.h"
#include "Platform/Shell/HeadlessRunner.h"
#include "Platform/Shell/ScreenImage.h"
#include "Platform/Shell/Script.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/PlatformTexts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/FrameClock.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Picker.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

// White has full blue too, so it is red or green near 0 that tells the button from the background.
const Color buttonColour{0, 0, 1, 1};

// A label (tag 1) that a button (tag 2, centred at 160,150) changes from "Before" to "After".
class SceneController : public ViewController {
public:
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::white());
        label = std::make_shared<Label>(Rect{20, 60, 280, 40});
        label->setText("Before");
        label->setTag(1);
        view()->addSubview(label);
        auto button = std::make_shared<Button>(Rect{60, 130, 200, 40});
        button->setTitle("Change");
        button->setBackgroundColor(buttonColour);
        button->setTag(2);
        button->setAccessibilityLabel("change");
        // The action holds the label weakly: the button does not keep it alive, and a tap after
        // the label is gone does nothing.
        auto weak = std::weak_ptr<Label>(label);
        button->addAction(ControlEvent::touchUpInside, [weak](Control&) {
            if (auto l = weak.lock()) l->setText("After");
        });
        view()->addSubview(button);
        // The field spans y 300 to 330, clear of the button above it, so a click at (160, 315)
        // lands in its middle.
        field = std::make_shared<TextField>(Rect{20, 300, 280, 30});
        field->setTag(3);
        view()->addSubview(field);
    }
    std::shared_ptr<Label> label;
    std::shared_ptr<TextField> field;
};

// Launches the scene in a key window and keeps both within the tests' reach. The launch count and
// the termination flag let a test check when the runner calls the delegate, and how often.
class SceneDelegate : public ApplicationDelegate {
public:
    bool didFinishLaunching(Application&, const Json&) override {
        ++launches;
        controller = std::make_shared<SceneController>();
        window = std::make_shared<Window>();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        return true;
    }
    void willTerminate(Application&) override { terminated = true; }
    int launches = 0;
    bool terminated = false;
    std::shared_ptr<SceneController> controller;
    std::shared_ptr<Window> window;
};

// Each runner test starts from and leaves a fresh application.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().reset();
        Keyboard::shared().reset();  // a field focused by an earlier test leaves it up
    }
    // Queued work runs while this test's application still stands; left in the main queue, it
    // would run in the middle of a later test.
    void TearDown() override {
        RunLoop::main().drain();
        Application::shared().reset();
    }
    // Files the tests write go below this root. As a member of the fixture it outlives TearDown.
    ScopedAppRoot root;
};

TEST_F(RunnerTest, ScriptTapsTheButtonAndWritesADecodableScreenshot) {
    ScopedUITestEnvironment env;
    auto controller = std::make_shared<SceneController>();
    env.show(controller);
    std::ostringstream dump;
    ScriptRunOptions options;
    options.outputFolder = root.path() + "/out";
    options.dumpOut = &dump;
    // The tap finds the button by its accessibility label "change", not by its title "Change". The
    // last line names no view, so its "c" goes to the field that the line before it focused.
    auto parsed = parseScript(
        "find text=\"Before\"\n"
        "tap label=\"change\"\n"
        "wait-text \"After\" timeout=1\n"
        "wait-gone \"Before\" timeout=1\n"
        "{\"action\":\"screenshot\",\"file\":\"shots/after.png\"}\n"
        "dump\n"
        "type \"ab\" tag=3\n"
        "type \"c\"\n");
    ASSERT_FALSE(parsed.error);
    auto result = runScript(parsed.actions, env.driver(), options);
    ASSERT_TRUE(result.ok) << result.error->describe();
    EXPECT_EQ(controller->label->text(), "After");

    // Only the screenshot counts as a written file, as the dump goes to the stream. Its relative
    // path is resolved below outputFolder, subfolder included.
    ASSERT_EQ(result.writtenFiles.size(), 1u);
    EXPECT_EQ(result.writtenFiles[0], root.path() + "/out/shots/after.png");
    Image shot = Image::fromFile(result.writtenFiles[0]);
    ASSERT_FALSE(shot.isEmpty());
    // 320 x 568 points at 2 pixels per point make 640 x 1136.
    EXPECT_EQ(shot.pixelWidth(), 640);
    EXPECT_EQ(shot.pixelHeight(), 1136);
    // The point (70, 135) is 10 in from the button's left edge and 5 below its top; doubled, it is
    // the pixel (140, 270).
    Color c = shot.pixelAt(2 * 70, 2 * 135);  // inside the button, away from its title
    EXPECT_NEAR(c.b, 1, 0.02);
    EXPECT_NEAR(c.r, 0, 0.02);
    EXPECT_NEAR(shot.pixelAt(4, 1130).r, 1, 0.02) << "the screen is white outside the views";

    EXPECT_NE(dump.str().find("Label (20,60,280,40) tag=1 \"After\""), std::string::npos) << dump.str();
    EXPECT_NE(dump.str().find("\n  "), std::string::npos) << "subviews are indented";
    EXPECT_EQ(controller->field->text(), "abc") << "typing with a view taps it first, then types into the focus";
    // The same environment goes on, so the field still holds "abc" when this script clears it.
    auto cleared = runScript(parseScript("clear tag=3\ntype \"new\"\n").actions, env.driver());
    ASSERT_TRUE(cleared.ok) << cleared.error->describe();
    EXPECT_EQ(controller->field->text(), "new") << "clear empties the field it taps; typing goes on from there";
}

// Screens no other screen opens are reached by their class name, pushed where a person would be.
TEST_F(RunnerTest, OpenPushesTheNamedScreenOnTheFrontNavigation) {
    ScopedUITestEnvironment env;
    auto below = NavigationController::withRoot(std::make_shared<SceneController>());
    env.show(below);
    ScriptRunOptions options;
    // Null for an unknown name is what turns into the "no screen of the class" error checked
    // below.
    options.makeScreen = [](const std::string& className) -> std::shared_ptr<ViewController> {
        if (className != "SceneController") return nullptr;
        return std::make_shared<SceneController>();
    };
    auto opened = runScript(parseScript("open SceneController\nwait-text \"Before\" timeout=1").actions, env.driver(), options);
    ASSERT_TRUE(opened.ok) << opened.error->describe();
    EXPECT_EQ(below->viewControllers().size(), 2u);

    // In front of it a presented navigation: that is where the screen goes.
    auto front = NavigationController::withRoot(std::make_shared<SceneController>());
    // Now two navigations are up. The next open must grow only the front one to 2, while the one
    // below stays at the 2 it reached before.
    below->topViewController()->presentViewController(front, false);
    env.driver().settle();
    ASSERT_TRUE(runScript(parseScript("open SceneController").actions, env.driver(), options).ok);
    EXPECT_EQ(front->viewControllers().size(), 2u);
    EXPECT_EQ(below->viewControllers().size(), 2u);

    auto unknown = runScript(parseScript("open NoSuchScreen").actions, env.driver(), options);
    ASSERT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error->message, "no screen of the class NoSuchScreen");
    // With default options there is no makeScreen at all, and the script reports it just like an
    // unknown class.
    auto withoutScreens = runScript(parseScript("open SceneController").actions, env.driver());
    ASSERT_FALSE(withoutScreens.ok);
    EXPECT_EQ(withoutScreens.error->message, "no screen of the class SceneController");
}

TEST_F(RunnerTest, OpenNeedsANavigationToPushOn) {
    ScopedUITestEnvironment env;
    env.show(std::make_shared<SceneController>());
    ScriptRunOptions options;
    // This answers every name with a screen, so the failure can only come from the scene being
    // shown without a navigation around it.
    options.makeScreen = [](const std::string&) { return std::make_shared<ViewController>(); };
    auto result = runScript(parseScript("open Anything").actions, env.driver(), options);
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.error->message, "no navigation controller to push Anything on");
}

TEST_F(RunnerTest, AFailingActionStopsTheScriptAndNamesItsLine) {
    ScopedUITestEnvironment env;
    auto controller = std::make_shared<SceneController>();
    env.show(controller);
    auto parsed = parseScript("find tag=1\n\ntap text=\"Missing\"\ntap tag=2\n");
    ASSERT_FALSE(parsed.error);
    auto result = runScript(parsed.actions, env.driver());
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.error->describe(), "line 3: no view with text=\"Missing\"");
    EXPECT_EQ(controller->label->text(), "Before") << "nothing after the failure runs";

    // Each script from here on is one line that meets one kind of failure. The label still reads
    // "Before", so the first wait never finds its text and the second never sees its text go.
    auto waitFails = runScript(parseScript("wait-text \"Never\" timeout=0.5").actions, env.driver());
    ASSERT_FALSE(waitFails.ok);
    EXPECT_EQ(waitFails.error->message, "\"Never\" did not show within 0.5 s");
    auto goneFails = runScript(parseScript("wait-gone \"Before\" timeout=0.5").actions, env.driver());
    ASSERT_FALSE(goneFails.ok);
    EXPECT_EQ(goneFails.error->message, "\"Before\" still showed after 0.5 s");
    // No script in this test has tapped the field, so nothing holds the focus.
    auto typeFails = runScript(parseScript("type \"x\"").actions, env.driver());
    ASSERT_FALSE(typeFails.ok);
    EXPECT_EQ(typeFails.error->message, "no text input has the focus");
    // Tag 2 is the button: the view is found, but there is no scroll view to move, which gives a
    // different message from a missing view.
    auto noScroll = runScript(parseScript("scroll tag=2 by=0,10").actions, env.driver());
    ASSERT_FALSE(noScroll.ok);
    EXPECT_EQ(noScroll.error->message, "no scroll view at tag=2");
}

// Each gesture of the script reaches the view it names, in the direction it names.
TEST_F(RunnerTest, ScriptGesturesReachTheirViews) {
    ScopedUITestEnvironment env;
    auto controller = std::make_shared<SceneController>();
    env.show(controller);
    // This local hides the fixture's `root` folder for the rest of the test.
    auto root = controller->view();
    std::vector<std::string> events;

    auto pad = std::make_shared<View>(Rect{0, 340, 320, 100});
    pad->setAccessibilityLabel("pad");
    auto swipe = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { events.push_back("swipe left"); });
    swipe->direction = SwipeGestureRecognizer::left;
    pad->addGestureRecognizer(swipe);
    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
        // Only the began state is recorded, so one press leaves one entry however many states it
        // reports.
        if (g.state() == GestureRecognizer::State::began) events.push_back("long press");
    });
    pad->addGestureRecognizer(press);
    root->addSubview(pad);

    // The content is 1000 high in a view of 128, which leaves 872 to scroll, far more than the
    // script's 120. The row inside gives "pull" a text to aim at, from which it has to find the
    // list around it.
    auto list = std::make_shared<ScrollView>(Rect{0, 440, 320, 128});
    list->setTag(5);
    list->setContentSize({320, 1000});
    auto row = std::make_shared<Label>(Rect{0, 0, 320, 40});
    row->setText("first row");
    list->addSubview(row);
    RefreshHeader::attach(list, [&] { events.push_back("refresh"); });
    root->addSubview(list);

    // One column of five rows that writes down the selected row. The spin by 2 is expected to end
    // on row 2, counted from 0.
    struct Rows : PickerViewDataSource, PickerViewDelegate {
        std::vector<std::string>* events = nullptr;
        std::size_t numberOfComponents(PickerView&) override { return 1; }
        std::size_t numberOfRowsInComponent(PickerView&, std::size_t) override { return 5; }
        void didSelectRow(PickerView&, std::size_t row, std::size_t) override { events->push_back("row " + std::to_string(row)); }
    };
    auto rows = std::make_shared<Rows>();
    rows->events = &events;
    auto picker = std::make_shared<PickerView>();
    // The picker covers y 180 to 290, between the button's end at 170 and the field's start at
    // 300, so its gestures touch neither.
    picker->setFrame({0, 180, 320, 110});
    picker->setTag(6);
    picker->dataSource = rows;
    picker->delegate = rows;
    root->addSubview(picker);
    env.driver().settle();

    auto parsed = parseScript(
        "swipe right label=\"pad\"\n"  // the recogniser wants left: nothing
        "swipe left label=\"pad\"\n"
        "longpress label=\"pad\" seconds=0.8\n"
        "pull text=\"first row\"\n"     // the row's scroll view
        "scroll tag=5 by=0,120\n"
        "spin tag=6 rows=2\n");
    ASSERT_FALSE(parsed.error) << parsed.error->describe();
    auto result = runScript(parsed.actions, env.driver());
    ASSERT_TRUE(result.ok) << result.error->describe();
    // The list is compared whole and in order: the swipe to the right must leave no entry, and
    // every other gesture exactly one. Scrolling records nothing, so the offset is checked
    // instead.
    EXPECT_EQ(events, (std::vector<std::string>{"swipe left", "long press", "refresh", "row 2"}));
    EXPECT_NEAR(list->contentOffset().y, 120, 1);
}

TEST_F(RunnerTest, HeadlessRunnerLaunchesRunsAndTerminatesOnVirtualTime) {
    auto delegate = std::make_shared<SceneDelegate>();
    HeadlessRunner::Options options;
    options.outputFolder = root.path() + "/shots";
    // Read before the runner puts in its virtual clock and again after the runner is gone, so both
    // readings come from the real clock.
    auto before = Clock::shared().now();
    {
        // The inner scope lets the destructor end the app: `terminated` is still false on the last
        // line inside and true right after it.
        HeadlessRunner runner(delegate, options);
        auto broken = runner.run("tap tag=2\nwait forever\n");
        ASSERT_FALSE(broken.ok);
        EXPECT_EQ(broken.error->line, 2);
        EXPECT_EQ(delegate->launches, 0) << "a script that does not parse launches nothing";

        auto result = runner.run("tap tag=2\nwait 60\nfind text=\"After\"\nscreenshot home.png\n");
        ASSERT_TRUE(result.ok) << result.error->describe();
        EXPECT_EQ(delegate->launches, 1);
        EXPECT_FALSE(Image::fromFile(root.path() + "/shots/home.png").isEmpty());
        EXPECT_FALSE(delegate->terminated);
    }
    EXPECT_TRUE(delegate->terminated);
    auto realElapsed = Clock::shared().now() - before;
    EXPECT_LT(realElapsed, std::chrono::seconds(30)) << "a minute passed on the virtual clock only";
}

// The desktop runner under SDL's dummy video driver (ctest sets it; set here for direct runs).
TEST_F(RunnerTest, DesktopRunnerDrawsAndTurnsAClickIntoATap) {
    // The final 0 keeps a driver that the environment already names. It has to be set before
    // start(), when SDL picks its video driver.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    auto delegate = std::make_shared<SceneDelegate>();
    DesktopRunner::Options options;
    // With one window pixel per point, the event coordinates in this test can be read as points of
    // the scene.
    options.scale = 1;
    options.windowScale = 1;
    // Held by pointer so that the test can destroy the runner before its end and then look at what
    // the service was told.
    auto runner = std::make_unique<DesktopRunner>(delegate, options);
    std::string error;
    struct FakeAudio : DesktopRunner::Service {
        std::vector<std::string> calls;
        bool start() override { calls.push_back("start"); return true; }
        void stop() override { calls.push_back("stop"); }
    };
    auto audio = std::make_shared<FakeAudio>();
    runner->addService(audio);
    ASSERT_TRUE(runner->start(&error)) << error;
    EXPECT_EQ(audio->calls, std::vector<std::string>{"start"});
    EXPECT_EQ(delegate->launches, 1);
    EXPECT_EQ(runner->windowSize(), (Size{320, 568}));
    // start() itself draws the first frame, without any step.
    EXPECT_EQ(runner->framesDrawn(), 1);
    Color c = runner->framePixel({70, 135});
    EXPECT_NEAR(c.b, 1, 0.02);
    EXPECT_NEAR(c.g, 0, 0.02);

    // Nothing changed: no new frame.
    runner->step();
    EXPECT_EQ(runner->framesDrawn(), 1);

    // Queues one left button event at a window position. SDL_PushEvent answers 1 when the event
    // was queued, and 0 when a filter dropped it.
    auto push = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        e.button.windowID = 0;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    // Press and release wait in the queue together, so a single step has to handle both and make a
    // tap of them.
    push(SDL_MOUSEBUTTONDOWN, 160, 150);
    push(SDL_MOUSEBUTTONUP, 160, 150);
    ASSERT_TRUE(runner->step());
    EXPECT_EQ(delegate->controller->label->text(), "After");
    EXPECT_EQ(runner->framesDrawn(), 2) << "the change is drawn";

    // A click outside the button changes nothing.
    delegate->controller->label->setText("Again");
    runner->step();
    push(SDL_MOUSEBUTTONDOWN, 10, 500);
    push(SDL_MOUSEBUTTONUP, 10, 500);
    runner->step();
    EXPECT_EQ(delegate->controller->label->text(), "Again");

    // Keyboard: a click focuses the field, typed text and backspace go into it.
    push(SDL_MOUSEBUTTONDOWN, 160, 315);
    push(SDL_MOUSEBUTTONUP, 160, 315);
    runner->step();
    ASSERT_TRUE(delegate->controller->field->isFirstResponder());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // SDL hands typed text over as UTF-8, where each of these two characters takes three bytes.
    // The one backspace must remove the whole last character, not its last byte, which leaves the
    // first one intact.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "你好");
    SDL_PushEvent(&text);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    SDL_PushEvent(&key);
    runner->step();
    EXPECT_EQ(delegate->controller->field->text(), "你");

    // Dragging with the button held is a pan.
    auto pad = std::make_shared<View>(Rect{0, 400, 320, 160});
    std::vector<Point> translations;
    std::vector<GestureRecognizer::State> states;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        states.push_back(g.state());
        translations.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(nullptr));
    });
    pad->addGestureRecognizer(pan);
    delegate->window->addSubview(pad);
    // Pressed at x 50, then ten moves from 60 to 150, all handled in one step. The final
    // translation is 150 - 50 = 100, so the distance counts from the press and not from where the
    // pan was recognised.
    push(SDL_MOUSEBUTTONDOWN, 50, 450);
    for (int x = 60; x <= 150; x += 10) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        // The mask says the left button is down during the move, which makes it a drag and not
        // mere hovering.
        motion.motion.state = SDL_BUTTON_LMASK;
        motion.motion.x = x;
        motion.motion.y = 450;
        SDL_PushEvent(&motion);
    }
    push(SDL_MOUSEBUTTONUP, 150, 450);
    runner->step();
    ASSERT_FALSE(translations.empty());
    EXPECT_EQ(states.front(), GestureRecognizer::State::began);
    EXPECT_EQ(states.back(), GestureRecognizer::State::ended);
    EXPECT_EQ(translations.back(), (Point{100, 0}));

    // A phone number the app opens shows the dialling prompt: the number and a way back.
    EXPECT_TRUE(Application::shared().openURL("tel:400-800-1234"));
    runner->step();
    auto prompt = UIRecorder::shared().visibleAlert();
    ASSERT_NE(prompt, nullptr);
    // The hyphens of the address are dropped in the title.
    EXPECT_EQ(prompt->title, "4008001234");
    EXPECT_EQ(prompt->buttonTitleAtIndex(prompt->cancelButtonIndex()), platformText("Cancel"));
    // The prompt is closed first, so the null check below speaks for the web address and not for
    // an alert left over.
    prompt->clickButton(prompt->cancelButtonIndex());
    EXPECT_TRUE(Application::shared().openURL("http://127.0.0.1/site"));
    EXPECT_EQ(UIRecorder::shared().visibleAlert(), nullptr) << "a web address shows no prompt";

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // The quit event makes this very step answer false. The service is looked at only once the
    // runner is destroyed, and by then it has been stopped exactly once.
    EXPECT_FALSE(runner->step());
    runner.reset();
    EXPECT_EQ(audio->calls, (std::vector<std::string>{"start", "stop"}));
}

// The window draws every display frame while a view animates, on the same virtual clock the
// headless runner steps, then idles; the last frame shows the animation's end state.
TEST_F(RunnerTest, DesktopRunnerDrawsEveryFrameOfAnAnimationThenIdles) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // Time moves only when the test advances it, so the frame counts do not depend on the
    // machine's speed. Declared before the runner, the clock also outlives it.
    ScopedVirtualClock clock;
    auto delegate = std::make_shared<SceneDelegate>();
    DesktopRunner::Options options;
    options.scale = 1;
    options.windowScale = 1;
    DesktopRunner runner(delegate, options);
    std::string error;
    ASSERT_TRUE(runner.start(&error)) << error;
    auto panel = std::make_shared<View>(Rect{0, 400, 320, 100});
    // Red over white: as the panel's alpha goes from 0 to 1, green falls from 1 to 0, so green
    // alone measures the fade. At half alpha it is about 0.5.
    panel->setBackgroundColor(Color{1, 0, 0, 1});
    panel->setAlpha(0);
    delegate->window->addSubview(panel);
    // One display frame: the clock moves by one interval first, then the step sees the animation
    // at its new time.
    auto frame = [&] {
        clock->advance(seconds(FrameClock::shared().frameInterval()));
        runner.step();
    };
    // The added panel gets its frame here, before the count is taken, so it is not mistaken for a
    // frame of the animation.
    frame();
    int before = runner.framesDrawn();
    EXPECT_NEAR(runner.framePixel({160, 450}).g, 1, 0.02) << "the panel starts transparent";

    bool finished = false;
    View::animate(0.5, [&] { panel->setAlpha(1); }, [&](bool) { finished = true; });
    std::vector<double> greens;
    // At 60 frames a second, the 0.5 seconds of the animation are 30 frames.
    for (int i = 0; i < 30; ++i) {
        frame();
        greens.push_back(runner.framePixel({160, 450}).g);
    }
    // One frame fewer than the 30 turns is accepted.
    EXPECT_GE(runner.framesDrawn() - before, 29) << "a frame for every display frame of the animation";
    // Sorted when read backwards means that green never rises from one frame to the next.
    EXPECT_TRUE(std::is_sorted(greens.rbegin(), greens.rend())) << "the panel fades in frame by frame";
    // Index 10 is the eleventh frame, a bit over a third of the way. The wide bounds leave room
    // for the easing curve.
    EXPECT_GT(greens[10], 0.1);
    EXPECT_LT(greens[10], 0.9) << "a frame mid-way shows the panel half faded in";

    // A few frames past the end give the completion its turn and the final state its drawing
    // before the count is taken again.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(finished);
    EXPECT_NEAR(runner.framePixel({160, 450}).g, 0, 0.02) << "the end state is drawn";
    int settled = runner.framesDrawn();
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(runner.framesDrawn(), settled) << "nothing animates: the window idles";
}

// The window opens as large as the display holds in quarter steps (never below the screen's
// own size), and draws the screen at its own pixels, aspect kept, with clicks mapped back to
// points: a window twice the size and a wider one both turn a click on the button into a tap.
TEST_F(RunnerTest, DesktopWindowOpensScaledToTheDisplayAndMapsInputThroughTheScale) {
    struct Case {
        Size usable;
        double scale;
    };
    // The height decides in these cases. 1040 / 568 is 1.83, which goes down to the quarter step
    // 1.75; 2100 / 568 is 3.70 and gives 3.5; 1400 / 568 is 2.46 and gives 2.25. 500 / 568 is
    // 0.88, below the lower limit, so the scale stays 1.
    for (const Case c : {Case{{1920, 1040}, 1.75}, Case{{3840, 2100}, 3.5}, Case{{2560, 1400}, 2.25},
                         Case{{800, 500}, 1}}) {
        EXPECT_EQ(DesktopRunner::automaticWindowScale({320, 568}, c.usable), c.scale) << c.usable.height;
    }

    setenv("SDL_VIDEODRIVER", "dummy", 0);
    auto delegate = std::make_shared<SceneDelegate>();
    DesktopRunner::Options options;
    options.windowScale = 2;
    DesktopRunner runner(delegate, options);
    std::string error;
    ASSERT_TRUE(runner.start(&error)) << error;
    EXPECT_EQ(runner.windowSize(), (Size{640, 1136}));
    EXPECT_EQ(runner.framePixelScale(), 2) << "drawn at the window's pixels, not scaled up from points";
    Color c = runner.framePixel({70, 135});
    EXPECT_NEAR(c.b, 1, 0.02);

    // A whole click in window coordinates: both events carry the runner's own window id, and one
    // step handles them.
    auto click = [&](int x, int y) {
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            e.button.windowID = runner.windowId();
            SDL_PushEvent(&e);
        }
        runner.step();
    };
    click(320, 300);  // the button's middle, (160, 150) in points
    EXPECT_EQ(delegate->controller->label->text(), "After");

    // The label is put back so that the second click has to prove itself.
    delegate->controller->label->setText("Before");
    // The width would allow 960 / 320 = 3 and the height 1136 / 568 = 2; the smaller one wins. The
    // screen is then 640 wide and leaves 320 over, split between the two sides.
    runner.resizeWindow({960, 1136});
    runner.step();
    EXPECT_EQ(runner.windowSize(), (Size{960, 1136}));
    EXPECT_EQ(runner.framePixelScale(), 2) << "a wider window keeps the aspect: the height decides";
    EXPECT_NEAR(runner.framePixel({70, 135}).b, 1, 0.02);
    // Across, the bar of 160 comes before the button's middle at 160 x 2 = 320. There is no bar at
    // the top, so 300 is still the height.
    click(160 + 320, 300);  // bars of 160 on either side
    EXPECT_EQ(delegate->controller->label->text(), "After");
}

// A screen that turns with the phone, in an app that lets it.
class TurningScene : public ViewController {
public:
    // The delegate below gives the same answer, so neither the app nor its controller holds back a
    // turn.
    unsigned supportedInterfaceOrientations() const override { return orientation::all; }
};
class TurningDelegate : public ApplicationDelegate {
public:
    bool didFinishLaunching(Application&, const Json&) override {
        controller = std::make_shared<TurningScene>();
        window = std::make_shared<Window>();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        return true;
    }
    unsigned supportedInterfaceOrientations(Application&, Window*) override { return orientation::all; }
    std::shared_ptr<TurningScene> controller;
    std::shared_ptr<Window> window;
};

// Turned to landscape, the phone's screen reports itself turned and the window turns with it,
// keeping its pixels per point; turned back, both are upright again.
TEST_F(RunnerTest, TheWindowTurnsWithThePhone) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    auto delegate = std::make_shared<TurningDelegate>();
    DesktopRunner::Options options;
    options.windowScale = 2;
    DesktopRunner runner(delegate, options);
    std::string error;
    ASSERT_TRUE(runner.start(&error)) << error;
    ASSERT_EQ(runner.windowSize(), (Size{640, 1136}));

    ASSERT_TRUE(Application::shared().rotateDevice(orientation::landscapeLeft));
    // The window follows in the step after the rotation, so its size is read only after this call.
    runner.step();
    EXPECT_EQ(Screen::main().size(), (Size{568, 320}));
    EXPECT_EQ(delegate->window->frame(), (Rect{0, 0, 568, 320}));
    EXPECT_EQ(delegate->controller->view()->frame(), (Rect{0, 0, 568, 320}));
    // 568 x 320 points at the unchanged 2 pixels per point.
    EXPECT_EQ(runner.windowSize(), (Size{1136, 640}));
    EXPECT_EQ(runner.framePixelScale(), 2);

    ASSERT_TRUE(Application::shared().rotateDevice(orientation::portrait));
    runner.step();
    EXPECT_EQ(Screen::main().size(), (Size{320, 568}));
    EXPECT_EQ(runner.windowSize(), (Size{640, 1136}));
    EXPECT_EQ(delegate->controller->view()->frame(), (Rect{0, 0, 320, 568}));
}

// Where the phone's keyboard would be, the screen shows the keyboard stand-in while a text
// input has it, so bars that follow the keyboard sit where they would on a phone.
TEST_F(RunnerTest, TheScreenShowsTheKeyboardWhileAFieldHasIt) {
    ScopedUITestEnvironment env;
    auto controller = std::make_shared<SceneController>();
    env.show(controller);
    const Color grey = Color::fromRGBHex(0xd1d4d9);
    // The images are taken at scale 1, so a point's coordinates are also its pixel's.
    auto at = [](const Image& shot, Point p) { return shot.pixelAt(int(p.x), int(p.y)); };
    // The same pixel is checked before the field is focused, so the grey found later must come
    // from the keyboard.
    EXPECT_NE(at(screenImage(1), {2, 500}), grey);
    env.driver().tap(controller->field);
    ASSERT_TRUE(Keyboard::shared().isVisible());
    Image shot = screenImage(1);
    EXPECT_EQ(at(shot, {2, 500}), grey) << "the panel at the screen's bottom";
    // The keyboard is 216 high and starts at y 568 - 216 = 352. This pixel at 350 lies just above
    // it, and the key below is read at 372.
    EXPECT_EQ(at(shot, {2, 568 - 216 - 2}), Color::white()) << "nothing above the keyboard's height";
    EXPECT_EQ(at(shot, {20, 568 - 216 + 20}), Color::white()) << "a key";
    controller->field->resignFirstResponder();
    // Settling lets the keyboard finish leaving before the last picture is taken.
    env.driver().settle();
    EXPECT_NE(at(screenImage(1), {2, 500}), grey);
}

}  // namespace
}  // namespace platform
