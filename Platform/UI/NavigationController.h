#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

namespace platform {

class NavigationController;
class Timer;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController& navigation, ViewController& controller, bool animated);
    virtual void didShowViewController(NavigationController& navigation, ViewController& controller, bool animated);
};

// The bar of a navigation controller: back button, left items, title (or title view) and
// right items of the top controller's navigation item, rebuilt as subviews so tests and the
// driver find and tap them like any view.
class NavigationBar : public View {
public:
    static constexpr double height = 44;

    struct Appearance {
        std::optional<Color> tintColor;
        std::optional<Color> barTintColor;
        TitleTextAttributes titleTextAttributes;
        Image backgroundImage;
        Image shadowImage;
    };
    // Applied to every bar made afterwards.
    static Appearance& appearance();

    NavigationBar();
    std::string className() const override { return "NavigationBar"; }

    std::optional<Color> barTintColor;
    TitleTextAttributes titleTextAttributes;
    Image backgroundImage;
    Image shadowImage;
    bool translucent = true;
    void setItemTintColor(std::optional<Color> color) { setTintColor(color); rebuild(); }

    // The title label, back button and item views currently shown.
    std::shared_ptr<View> titleView() const { return titleView_; }
    std::shared_ptr<View> backButton() const { return backButton_; }

    void layoutSubviews() override;
    void rebuild();

protected:
    void renderContent(RenderNode& node) const override;

private:
    friend class NavigationController;
    std::weak_ptr<NavigationController> navigation_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<View> backButton_;
    std::vector<std::shared_ptr<View>> leftViews_;
    std::vector<std::shared_ptr<View>> rightViews_;
};

// A stack of controllers with a bar. Pushing and popping run the platform's callback order:
// the incoming controller's view loads, the outgoing controller will disappear, the incoming
// will appear, the outgoing did disappear, the incoming did appear. An animated change
// finishes after transitionDuration on the clock; a change requested meanwhile first finishes
// the running one.
class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;
    // Makes the controller with its root already a child (the constructor cannot, since the
    // controller is not yet shared then; it adopts the root when its view loads).
    static std::shared_ptr<NavigationController> withRoot(std::shared_ptr<ViewController> root) {
        auto nav = std::make_shared<NavigationController>();
        nav->setViewControllers({std::move(root)}, false);
        return nav;
    }
    std::string className() const override { return "NavigationController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Answers the popped controller; nothing when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    // Nothing happens (and nothing is answered) when the controller is not in the stack.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);
    bool isTransitioning() const { return transition_ != nullptr; }
    // Ends a running animated transition now.
    void finishTransition();

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // The back-swipe: popping by an edge swipe, when enabled and there is something to pop.
    bool interactivePopGestureEnabled = true;
    bool performInteractivePop();

    std::weak_ptr<NavigationControllerDelegate> delegate;

    void loadView() override;
    void viewWillLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;

    // Where the top controller's view goes.
    Rect contentFrame(const ViewController& controller) const;

private:
    struct Transition;
    void transitionTo(std::vector<std::shared_ptr<ViewController>> newStack, bool animated, bool isPush);
    void completeTransition();
    void installTopView();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    std::unique_ptr<Transition> transition_;
};
using NavigationControllerPtr = std::shared_ptr<NavigationController>;

}  // namespace platform
