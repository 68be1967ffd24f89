/*
 * Connects a window to the application, its root controller and its touch handler. Layout requests
 * are merged: the first one queues a pass on the main queue, and later ones find layoutScheduled_
 * set and add nothing until that pass starts. Showing, hiding and changing the root controller
 * call the begin and end of an appearance transition in pairs.
 */
#include "Platform/UI/Window.h"

#include "Platform/Core/DispatchQueue.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/ViewController.h"

namespace platform {

Window::Window() : Window(Screen::main().bounds()) {}
Window::Window(const Rect& frame) : View(frame), touches_(std::make_unique<TouchDelivery>(*this)) {}
Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == rootViewController_) return;
    auto old = rootViewController_;
    // Read once, before any callback runs, so each begin call below gets its matching end call.
    bool showing = isVisible();
    if (old && showing) old->beginAppearanceTransition(false, false);
    if (controller) {
        controller->view()->setFrame(bounds());
        if (showing) controller->beginAppearanceTransition(true, false);
    }
    rootViewController_ = controller;
    if (old) {
        // The old view is removed only if it still sits in this window; it may have been moved
        // elsewhere.
        if (auto v = old->viewIfLoaded(); v && v->superview().get() == this) v->removeFromSuperview();
    }
    // Index 0 puts the root view behind the window's other subviews.
    if (controller) insertSubviewAt(controller->view(), 0);
    if (old && showing) old->endAppearanceTransition();
    if (controller && showing) controller->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setVisible(true);
}

void Window::makeKeyWindow() {
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(sharedView()));
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::setVisible(bool visible) {
    // Runs before the early return, so a window hidden through setHidden is shown again even
    // though visible_ is already true.
    setHidden(!visible);
    if (visible == visible_) return;
    visible_ = visible;
    Application::shared().registerWindow(std::static_pointer_cast<Window>(sharedView()), visible);
    if (!rootViewController_) return;
    rootViewController_->beginAppearanceTransition(visible, false);
    rootViewController_->endAppearanceTransition();
}

void Window::scheduleLayoutPass() {
    markChanged();
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    // A window not yet owned by a shared_ptr, as during construction, cannot be captured weakly;
    // the flag is then reset so a later request can queue the pass.
    std::weak_ptr<View> weak = weak_from_this().expired() ? std::weak_ptr<View>() : std::weak_ptr<View>(sharedView());
    if (weak.expired()) {
        layoutScheduled_ = false;
        return;
    }
    DispatchQueue::main()->async([weak]() {
        if (auto self = std::static_pointer_cast<Window>(weak.lock())) self->layoutPass();
    });
}

void Window::layoutPass() {
    // Cleared first, so a request made while layout runs can queue another pass.
    layoutScheduled_ = false;
    // Layout may ask for more layout (a table loading its rows); a few rounds settle it.
    for (int round = 0; round < 4 && needsLayoutBelow(); ++round) layoutIfNeeded();
}

bool Window::needsLayoutBelow() const {
    std::vector<const View*> stack{this};
    while (!stack.empty()) {
        const View* v = stack.back();
        stack.pop_back();
        if (v->needsLayout()) return true;
        for (auto& s : v->subviews()) stack.push_back(s.get());
    }
    return false;
}

void Window::touchDown(Point location, int fingerId) { touches_->down(location, fingerId); }
void Window::touchMove(Point location, int fingerId) { touches_->move(location, fingerId); }
void Window::touchUp(Point location, int fingerId) { touches_->up(location, fingerId); }
void Window::touchCancel(int fingerId) { touches_->cancel(fingerId); }

std::shared_ptr<Responder> Window::nextResponder() const { return Application::shared().sharedResponder(); }

}  // namespace platform
