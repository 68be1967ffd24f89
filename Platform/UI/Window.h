#pragma once

#include <memory>
#include <optional>

#include "Platform/UI/View.h"

namespace platform {

class ViewController;
class TouchDelivery;

// The root of a view hierarchy on the screen. It holds the root view controller, the first
// responder and the touches in flight, and runs the layout pass that setNeedsLayout schedules.
class Window : public View {
public:
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    std::string className() const override { return "Window"; }

    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    // Puts the controller's view in the window (sized to it); while the window is visible the
    // old root disappears and the new one appears.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Makes this the application's key window, shows it, and lets the root controller appear.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Visible: shown with makeKeyAndVisible (or setHidden(false) after it) and not hidden.
    bool isVisible() const { return visible_ && !isHidden(); }
    void setVisible(bool visible);
    double windowLevel() const { return windowLevel_; }
    void setWindowLevel(double level) { windowLevel_ = level; }

    std::shared_ptr<Responder> firstResponder() const { return firstResponder_.lock(); }

    // Runs the layout of every view that asked for it.
    void layoutPass();
    // Set whenever something in the window changed since the last clearChanged() (runners
    // redraw only then).
    bool hasChanges() const { return changed_; }
    void clearChanged() { changed_ = false; }

    // Touch input in window coordinates: hit-testing, gesture recognition and the touch
    // callbacks of the view the touch started on. One finger by id; a pinch uses two.
    void touchDown(Point location, int fingerId = 0);
    void touchMove(Point location, int fingerId = 0);
    void touchUp(Point location, int fingerId = 0);
    void touchCancel(int fingerId = 0);
    TouchDelivery& touchDelivery() { return *touches_; }

    std::shared_ptr<Responder> nextResponder() const override;

private:
    friend class View;
    friend class Responder;
    friend class ViewController;
    void scheduleLayoutPass();
    bool needsLayoutBelow() const;
    void markChanged() { changed_ = true; }
    void setFirstResponder(const std::shared_ptr<Responder>& responder) { firstResponder_ = responder; }

    std::shared_ptr<ViewController> rootViewController_;
    std::weak_ptr<Responder> firstResponder_;
    std::unique_ptr<TouchDelivery> touches_;
    bool visible_ = false;
    bool layoutScheduled_ = false;
    bool changed_ = true;
    double windowLevel_ = 0;
};

}  // namespace platform
