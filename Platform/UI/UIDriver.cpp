/*
 * Plays touches, key presses and time into a window and reads its view tree back. Finger gestures
 * are sent as touches to the window and end in settle(), which runs the main queue and lays out,
 * so callers can check results at once. When the shared clock is virtual, time moves only as far
 * as these calls push it. Searches build on findAll(), and keyboard calls go to the focused text
 * input of the application's windows, which need not be in the driver's own. The environment class
 * resets process-wide state before and after a test.
 */
#include "Platform/UI/UIDriver.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/FrameClock.h"
#include "Platform/UI/KeyCommands.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Picker.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace platform {

UIDriver::UIDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

// Looked up on each call, so a driver built without a window follows the key window as it changes.
// Callers test the result for null.
std::shared_ptr<Window> UIDriver::window() const { return window_ ? window_ : Application::shared().keyWindow(); }

VirtualClock* UIDriver::virtualClock() const { return dynamic_cast<VirtualClock*>(&Clock::shared()); }

// The first drain runs what the action queued, so that layout sees its effects; the second runs
// what layout queued.
void UIDriver::settle() {
    RunLoop::main().drain();
    if (auto w = window()) w->layoutPass();
    RunLoop::main().drain();
}

void UIDriver::wait(double s) {
    if (auto* clock = virtualClock()) {
        // Display frames, so that repeating timers (animations, decelerations) see their ticks
        // as in the window.
        int steps = std::max(1, int(std::ceil(s * FrameClock::shared().refreshRate())));
        // At a refresh rate of 60, half a second becomes 30 steps of 1/60 s. There is at least one
        // step, so wait(0) still drains the queue.
        for (int i = 0; i < steps; ++i) {
            clock->advance(seconds(s / steps));
            RunLoop::main().drain();
        }
    } else {
        // This predicate never holds, so only the time limit ends the pump. The limit is cut to
        // whole milliseconds: 0.0015 s gives 1.
        pumpUntil([] { return false; }, std::chrono::milliseconds(int(s * 1000)));
    }
    settle();
}

// A condition that already holds returns here without moving the clock.
bool UIDriver::waitUntil(const std::function<bool()>& predicate, double timeout) {
    if (predicate()) return true;
    return pumpUntil(
        [&] {
            // Waiting inside the polled predicate moves the clock before each look, while the
            // timeout outside counts separately.
            wait(0.05);
            return predicate();
        },
        std::chrono::milliseconds(std::int64_t(timeout * 1000)));
}

bool UIDriver::waitUntilTextShown(const std::string& text, double s) {
    return waitOnClock([&] { return isTextShown(text); }, s);
}

bool UIDriver::waitUntilTextGone(const std::string& text, double s) {
    return waitOnClock([&] { return !isTextShown(text); }, s);
}

// Adds up the waits it asked for instead of reading a clock, and may overrun by part of a step:
// 0.25 s takes three waits, 0.3 s in all. The last look comes after the last wait, so a change in
// that final step still counts.
bool UIDriver::waitOnClock(const std::function<bool()>& predicate, double s) {
    double waited = 0;
    while (!predicate() && waited < s) {
        wait(0.1);
        waited += 0.1;
    }
    return predicate();
}

std::vector<std::shared_ptr<View>> UIDriver::findAll(const std::function<bool(const View&)>& predicate) const {
    std::vector<std::shared_ptr<View>> out;
    auto w = window();
    if (!w) return out;
    w->layoutPass();
    std::function<void(const std::shared_ptr<View>&)> visit = [&](const std::shared_ptr<View>& v) {
        // Returning before the subviews cuts off the whole branch. Alpha is the view's own, not
        // multiplied by its ancestors': 0.5 inside 0.5 is judged as 0.5.
        if (v->isHidden() || v->alpha() < 0.01) return;
        if (predicate(*v)) out.push_back(v);
        for (auto& s : v->subviews()) visit(s);
    };
    visit(w);
    return out;
}

// The first match in depth-first order, so a parent wins over its descendants. The text and label
// searches take the last match instead.
std::shared_ptr<View> UIDriver::find(const std::function<bool(const View&)>& predicate) const {
    auto all = findAll(predicate);
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> UIDriver::findByTag(int tag) const {
    return find([tag](const View& v) { return v.tag() == tag; });
}
std::shared_ptr<View> UIDriver::findByText(const std::string& text) const {
    // The front-most view showing the text wins: modal screens and alerts come later in the tree.
    auto all = findAll([&](const View& v) { return v.displayText() == text; });
    // Being last in depth-first order also means that a matching descendant wins over a matching
    // ancestor.
    return all.empty() ? nullptr : all.back();
}
std::shared_ptr<View> UIDriver::findByAccessibilityLabel(const std::string& label) const {
    auto all = findAll([&](const View& v) { return v.accessibilityLabel() == label; });
    return all.empty() ? nullptr : all.back();
}

// Indices count hidden subviews too, unlike findAll(). Empty parts are skipped, so "" gives the
// window and "/0//1" equals "0/1". Each other part must start with a number, or std::stoul throws;
// an index past the end gives null.
std::shared_ptr<View> UIDriver::findByPath(const std::string& path) const {
    std::shared_ptr<View> v = window();
    std::stringstream in(path);
    std::string part;
    while (v && std::getline(in, part, '/')) {
        if (part.empty()) continue;
        std::size_t i = std::stoul(part);
        if (i >= v->subviews().size()) return nullptr;
        v = v->subviews()[i];
    }
    return v;
}

Point UIDriver::centerOf(const View& view) const {
    const Rect& b = view.bounds();
    return view.convertPointTo({b.midX(), b.midY()}, nullptr);
}

// The window is taken once, so every tap goes to it even if the first makes another window key.
// Draining after each tap lets its queued work run before the next touch.
void UIDriver::tapAt(Point p, int taps) {
    auto w = window();
    if (!w) return;
    for (int i = 0; i < taps; ++i) {
        w->touchDown(p);
        if (auto* clock = virtualClock()) clock->advance(seconds(0.05));
        w->touchUp(p);
        RunLoop::main().drain();
    }
    settle();
}

// True means that touches were sent to the view's centre, not that the view handled them.
bool UIDriver::tap(const std::shared_ptr<View>& view, int taps) {
    if (!view || !view->window()) return false;
    tapAt(centerOf(*view), taps);
    return true;
}

bool UIDriver::longPress(const std::shared_ptr<View>& view, double s) {
    auto w = window();
    if (!view || !w) return false;
    Point p = centerOf(*view);
    w->touchDown(p);
    // The finger stays down while time passes and the queue runs, so timers started by the touch
    // can fire before it lifts.
    wait(s);
    w->touchUp(p);
    settle();
    return true;
}

void UIDriver::drag(Point from, Point to, double s, int steps) {
    auto w = window();
    if (!w) return;
    steps = std::max(1, steps);
    w->touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        // Time moves before each touch move, so successive moves carry different times under the
        // virtual clock. With the default 0.3 s and 10 steps, each move comes 0.03 s after the
        // last; the final one has f = 1 and lands on `to`, where the finger lifts.
        if (auto* clock = virtualClock()) clock->advance(seconds(s / steps));
        double f = double(i) / steps;
        w->touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        RunLoop::main().drain();
    }
    w->touchUp(to);
    settle();
}

bool UIDriver::swipe(const std::shared_ptr<View>& view, Direction d) {
    if (!view || !view->window()) return false;
    Point c = centerOf(*view);
    Point delta = d == Direction::left ? Point{-150, 0} : d == Direction::right ? Point{150, 0} : d == Direction::up ? Point{0, -150} : Point{0, 150};
    // A left swipe starts 75 points right of the centre and ends 75 left of it: six moves of 25
    // points in 0.15 s, or 1000 points a second.
    drag({c.x - delta.x / 2, c.y - delta.y / 2}, {c.x + delta.x / 2, c.y + delta.y / 2}, 0.15, 6);
    return true;
}

void UIDriver::pinch(const std::shared_ptr<View>& view, double scale) {
    auto w = window();
    if (!view || !w) return;
    Point c = centerOf(*view);
    // The fingers start 80 points apart and end 80 * scale apart. A scale of 2 moves each by 40
    // points, which makes ten steps of 4 below.
    double r0 = 40, r1 = 40 * scale;
    w->touchDown({c.x - r0, c.y}, 0);
    w->touchDown({c.x + r0, c.y}, 1);
    // Fingers move one at a time: small steps keep the centroid within a pan's hysteresis.
    int steps = std::max(5, int(std::ceil(std::abs(r1 - r0) / 4)));
    for (int i = 1; i <= steps; ++i) {
        double r = r0 + (r1 - r0) * i / steps;
        if (auto* clock = virtualClock()) clock->advance(seconds(0.1 / steps));
        w->touchMove({c.x - r, c.y}, 0);
        w->touchMove({c.x + r, c.y}, 1);
    }
    w->touchUp({c.x - r1, c.y}, 0);
    w->touchUp({c.x + r1, c.y}, 1);
    settle();
}

bool UIDriver::spin(const std::shared_ptr<View>& view, std::size_t component, int rows) {
    auto picker = std::dynamic_pointer_cast<PickerView>(view);
    // A date picker is turned through the picker view it holds.
    if (auto dates = std::dynamic_pointer_cast<DatePicker>(view)) picker = dates->pickerView();
    if (!picker || !picker->window() || component >= picker->numberOfComponents()) return false;
    Rect wheel = picker->rectForComponent(component);
    Point from = picker->convertPointTo({wheel.midX(), wheel.midY()}, nullptr);
    // Later rows come up from below, so positive rows move the finger up: 3 rows of 44 points end
    // 132 points higher, in 12 steps over 0.6 s.
    Point to{from.x, from.y - rows * picker->rowHeightForComponent(component)};
    // Slowly enough that the wheel settles where the finger left it rather than flicking on.
    int steps = std::max(10, std::abs(rows) * 4);
    drag(from, to, std::max(0.3, std::abs(rows) * 0.2), steps);
    wait(PickerView::settleDuration + 0.05);
    return true;
}

// Drives the scroll view directly instead of through window touches. With a header height of 60
// the pull would be 160 points, released with no velocity.
void UIDriver::pullToRefresh(const std::shared_ptr<ScrollView>& scrollView) {
    if (!scrollView) return;
    scrollView->dragContent({0, 2 * (RefreshHeader::height + 20)}, 0.3, {0, 0});
    wait(ScrollView::decelerationDuration + 0.05);
}

void UIDriver::scroll(const std::shared_ptr<ScrollView>& scrollView, Point delta, bool decelerate) {
    if (!scrollView) return;
    // The content is dragged opposite to `delta`: {0, 100} drags it by -100, and with deceleration
    // lets go at a velocity of -300.
    Point velocity = decelerate ? Point{-delta.x * 3, -delta.y * 3} : Point{0, 0};
    scrollView->dragContent({-delta.x, -delta.y}, 0.3, velocity);
    wait(ScrollView::decelerationDuration + 0.05);
}

// Asks the navigation controller to pop instead of sending touches. Time passes only if it agrees,
// just beyond the transition's length.
bool UIDriver::swipeBack() {
    auto w = window();
    if (!w) return false;
    auto visible = visibleNavigationController(*w);
    if (!visible || !visible->performInteractivePop()) return false;
    wait(ViewController::transitionDuration + 0.05);
    return true;
}

bool UIDriver::rotate(unsigned orientation) {
    bool rotated = Application::shared().rotateDevice(orientation);
    wait(Application::rotationDuration + 0.05);
    return rotated;
}

namespace {
std::shared_ptr<TextInput> currentInput() {
    // Takes the first window whose first responder is a TextInput; windows with another responder
    // are passed over.
    for (auto& w : Application::shared().windows())
        if (auto in = std::dynamic_pointer_cast<TextInput>(w->firstResponder())) return in;
    return nullptr;
}
}  // namespace

bool UIDriver::type(const std::string& text) {
    auto in = currentInput();
    if (!in) return false;
    // The whole string goes in as one insertion, not key by key. The true below means that an
    // input was there, even if its delegate refused the text.
    in->insertText(text);
    settle();
    return true;
}

bool UIDriver::pressReturn() {
    auto in = currentInput();
    if (!in) return false;
    bool handled = in->pressReturn();
    settle();
    return handled;
}

bool UIDriver::deleteBackward(int count) {
    auto in = currentInput();
    if (!in) return false;
    // The same input gets every key, even if focus moves meanwhile.
    for (int i = 0; i < count; ++i) in->deleteBackward();
    settle();
    return true;
}

bool UIDriver::clearText() {
    auto in = currentInput();
    if (!in) return false;
    auto textOf = [&in]() -> std::string {
        if (auto field = std::dynamic_pointer_cast<TextField>(in)) return field->text();
        if (auto view = std::dynamic_pointer_cast<TextView>(in)) return view->text();
        return {};
    };
    // One key per byte at most: a delegate that refuses a deletion cannot keep this going.
    for (std::size_t keys = textOf().size(); keys > 0 && !textOf().empty(); --keys) in->deleteBackward();
    settle();
    return true;
}

std::string UIDriver::dumpTree() const {
    auto w = window();
    if (!w) return "";
    w->layoutPass();
    return dumpTree(*w);
}

std::string UIDriver::dumpTree(const View& root) {
    std::ostringstream out;
    // A hidden view gets its line but its subviews are left out. Transparent views are listed in
    // full, unlike in findAll().
    std::function<void(const View&, int)> visit = [&](const View& v, int depth) {
        Rect f = v.frame();
        out << std::string(std::size_t(depth) * 2, ' ') << v.className() << " (" << f.x() << "," << f.y() << "," << f.width()
            << "," << f.height() << ")";
        if (v.tag()) out << " tag=" << v.tag();
        if (v.isHidden()) out << " hidden";
        if (!v.accessibilityLabel().empty()) out << " label=\"" << v.accessibilityLabel() << "\"";
        std::string text = v.displayText();
        if (!text.empty()) out << " \"" << text << "\"";
        out << "\n";
        if (v.isHidden()) return;
        for (auto& s : v.subviews()) visit(*s, depth + 1);
    };
    visit(root, 0);
    return out.str();
}

ScopedUITestEnvironment::ScopedUITestEnvironment() { resetGlobals(); }

// Queued work runs before the globals are reset, and work queued by the reset runs before the
// scope ends. clock_ is declared first and so destroyed last, which keeps it in place for both
// drains.
ScopedUITestEnvironment::~ScopedUITestEnvironment() {
    RunLoop::main().drain();
    window_.reset();
    resetGlobals();
    RunLoop::main().drain();
}

// Shared state that a test can change has to be restored here, or it carries over into the next
// test.
void ScopedUITestEnvironment::resetGlobals() {
    Application::shared().reset();
    UIRecorder::shared().reset();
    Keyboard::shared().reset();
    Screen::main().reset();
    Device::current().reset();
    NavigationBar::appearance() = {};
    BarButtonItemAppearance::shared() = {};
    ImageView::resetLoader();
    View::setAnimationsEnabled(true);
    Pasteboard::general().clear();
    MenuController::shared().reset();
}

std::shared_ptr<Window> ScopedUITestEnvironment::show(std::shared_ptr<ViewController> root) {
    window_ = std::make_shared<Window>();
    window_->setRootViewController(std::move(root));
    window_->makeKeyAndVisible();
    // Assigned in place, so a reference taken earlier from driver() now drives the new window.
    driver_ = UIDriver(window_);
    driver_.settle();
    return window_;
}

}  // namespace platform
