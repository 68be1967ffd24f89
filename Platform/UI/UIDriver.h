#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Clock.h"
#include "Platform/UI/View.h"

namespace platform {

class ScrollView;
class Window;

// Drives screens the way a finger and a keyboard do, through the window's touch delivery, and
// reads the view tree back. With the virtual clock installed, gestures that take time (long
// press, drags) advance it; every action ends by running the main queue and the layout pass.
class UIDriver {
public:
    // The key window when none is given.
    explicit UIDriver(std::shared_ptr<Window> window = nullptr);

    std::shared_ptr<Window> window() const;

    // Finding views among the visible ones (hidden subtrees are skipped), depth-first.
    std::shared_ptr<View> findByTag(int tag) const;
    std::shared_ptr<View> findByText(const std::string& text) const;
    std::shared_ptr<View> findByAccessibilityLabel(const std::string& label) const;
    std::shared_ptr<View> find(const std::function<bool(const View&)>& predicate) const;
    std::vector<std::shared_ptr<View>> findAll(const std::function<bool(const View&)>& predicate) const;
    // "3/0/1": the subview indices from the window.
    std::shared_ptr<View> findByPath(const std::string& path) const;
    bool isTextShown(const std::string& text) const { return findByText(text) != nullptr; }

    // Touch actions; points in window coordinates, views hit at their centre.
    bool tap(const std::shared_ptr<View>& view, int taps = 1);
    bool tapText(const std::string& text) { return tap(findByText(text)); }
    void tapAt(Point point, int taps = 1);
    bool longPress(const std::shared_ptr<View>& view, double seconds = 1.0);
    void drag(Point from, Point to, double seconds = 0.3, int steps = 10);
    enum class Direction { left, right, up, down };
    // A quick stroke of 150 points across the view's centre.
    bool swipe(const std::shared_ptr<View>& view, Direction direction);
    void pinch(const std::shared_ptr<View>& view, double scale);
    // Spins a wheel of a picker or date picker by whole rows with a finger (positive: towards
    // later rows) and lets it settle. False when the view has no such wheel.
    bool spin(const std::shared_ptr<View>& picker, std::size_t component, int rows);
    // Pulls the scroll view down past its refresh header and lets go.
    void pullToRefresh(const std::shared_ptr<ScrollView>& scrollView);
    // Scrolls by dragging its content by `delta` (content moves against it), then settles.
    void scroll(const std::shared_ptr<ScrollView>& scrollView, Point delta, bool decelerate = false);

    // The back-swipe from the left edge: pops the visible navigation controller when its
    // interactive pop is enabled. Answers whether it popped.
    bool swipeBack();

    // Turns the device (an orientation bit of ViewController.h) and lets the rotation end.
    // Answers whether the interface rotated.
    bool rotate(unsigned orientation);

    // Keyboard into the first responder; false when none takes text.
    bool type(const std::string& text);
    bool pressReturn();
    bool deleteBackward(int count = 1);
    // The delete key until the text field or text view with the focus is empty.
    bool clearText();

    // Time: advances the virtual clock (when installed) and runs the main queue.
    void wait(double seconds);
    // Until the text shows (or, for the second, no longer shows), for at most `seconds` of the
    // clock; answers whether it came to pass.
    bool waitUntilTextShown(const std::string& text, double seconds);
    bool waitUntilTextGone(const std::string& text, double seconds);
    // Runs the main queue, moving the virtual clock (when installed) on in steps of 0.05 s,
    // until `predicate` holds or `timeout` seconds of real time have passed (answers from
    // real sockets arrive in real time). Answers predicate().
    bool waitUntil(const std::function<bool()>& predicate, double timeout = 10);
    void settle();

    // The tree as indented text, one view a line: class, frame, tag, text.
    std::string dumpTree() const;
    static std::string dumpTree(const View& root);

private:
    VirtualClock* virtualClock() const;
    bool waitOnClock(const std::function<bool()>& predicate, double seconds);
    Point centerOf(const View& view) const;
    std::shared_ptr<Window> window_;
};

// For screen tests: a virtual clock, and a fresh application, screen, device, keyboard,
// recorder, appearance and image loader for the scope; a key window with the root controller
// when one is given.
class ScopedUITestEnvironment {
public:
    ScopedUITestEnvironment();
    ~ScopedUITestEnvironment();
    ScopedUITestEnvironment(const ScopedUITestEnvironment&) = delete;
    ScopedUITestEnvironment& operator=(const ScopedUITestEnvironment&) = delete;

    VirtualClock& clock() { return clock_.clock(); }
    // Shows the controller as the root of a new key window.
    std::shared_ptr<Window> show(std::shared_ptr<class ViewController> root);
    UIDriver& driver() { return driver_; }

private:
    static void resetGlobals();
    ScopedVirtualClock clock_;
    std::shared_ptr<Window> window_;
    UIDriver driver_;
};

}  // namespace platform
