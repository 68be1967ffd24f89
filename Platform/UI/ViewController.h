#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Responder.h"

namespace platform {

class View;
class Window;
class NavigationController;
class TabBarController;

// An item of a navigation bar or toolbar: a title, an image or a custom view, with an action.
class BarButtonItem {
public:
    enum class Style { plain, bordered, done };
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem() = default;
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, Action action = {}, Style style = Style::plain);
    static std::shared_ptr<BarButtonItem> withImage(Image image, Action action = {}, Style style = Style::plain);
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

    std::string title;
    Image image;
    std::shared_ptr<View> customView;
    Style style = Style::plain;
    bool enabled = true;
    std::optional<Color> tintColor;
    int tag = 0;
    Action action;

    // What tapping the item does (custom views handle their own touches).
    void trigger() { if (enabled && action) action(*this); }
};
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

// The global appearance of bar button items: the offset of back-button titles.
struct BarButtonItemAppearance {
    Point backButtonTitlePositionAdjustment;
    static BarButtonItemAppearance& shared();
};

// Title text attributes of a bar.
struct TitleTextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
};

// What a controller shows in the navigation bar while it is on top.
class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); changed(); }
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view) { titleView_ = std::move(view); changed(); }
    BarButtonItemPtr leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
    const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    BarButtonItemPtr rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
    const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    // The item the next controller's back button shows (its title), when set.
    BarButtonItemPtr backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItemPtr item) { back_ = std::move(item); changed(); }
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);
    bool leftItemsSupplementBackButton = false;

    // The bar showing this item rebuilds itself on changes.
    std::function<void()> onChange;

private:
    void changed() { if (onChange) onChange(); }
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::vector<BarButtonItemPtr> left_;
    std::vector<BarButtonItemPtr> right_;
    BarButtonItemPtr back_;
    bool hidesBackButton_ = false;
};

struct TabBarItem {
    std::string title;
    Image image;
    Image selectedImage;
    std::string badgeValue;
    int tag = 0;
    TitleTextAttributes normalTitleAttributes;
    TitleTextAttributes selectedTitleAttributes;
};

enum class ModalPresentationStyle { fullScreen, overFullScreen, overCurrentContext, custom };
enum class ModalTransitionStyle { coverVertical, flipHorizontal, crossDissolve, partialCurl };
enum class RectEdge : unsigned { none = 0, top = 1, left = 2, bottom = 4, right = 8, all = 15 };

// Orientation masks.
namespace orientation {
constexpr unsigned portrait = 1 << 1;
constexpr unsigned portraitUpsideDown = 1 << 2;
constexpr unsigned landscapeLeft = 1 << 4;
constexpr unsigned landscapeRight = 1 << 3;
constexpr unsigned landscape = landscapeLeft | landscapeRight;
constexpr unsigned all = portrait | portraitUpsideDown | landscape;
constexpr unsigned allButUpsideDown = portrait | landscape;
}  // namespace orientation

// A screen's controller. Its view loads on first access of view(): loadView(), then
// viewDidLoad(). Appearance callbacks come in the platform's order; containers (navigation,
// tab bar, modal presentation, child containment) drive them through
// beginAppearanceTransition/endAppearanceTransition, which ignore repeated calls, so a
// controller never hears "will appear" twice in a row.
class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    std::shared_ptr<ViewController> sharedController() {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }

    // The view, loaded on first access.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }
    // Sets the root view (from loadView, or a builder).
    void setView(std::shared_ptr<View> view);

    // Override points.
    virtual void loadView();
    virtual void viewDidLoad();
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void viewWillLayoutSubviews();
    virtual void viewDidLayoutSubviews();
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);
    virtual void didReceiveMemoryWarning();
    // As on the phone: every orientation but upside down; the app delegate narrows it per window.
    virtual unsigned supportedInterfaceOrientations() const { return orientation::allButUpsideDown; }
    virtual bool shouldAutorotate() const { return true; }
    // The interface turns (orientations as one bit of the masks above): before, with the
    // turn's duration, and after it (Application::rotateDevice).
    virtual void willRotateToInterfaceOrientation(unsigned orientation, double duration);
    virtual void didRotateFromInterfaceOrientation(unsigned fromOrientation);
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual std::string className() const { return "ViewController"; }

    // Setting the title sets the navigation item's and the tab bar item's.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Calls willMoveToParentViewController(this) on the child; the caller adds its view and
    // calls didMoveToParentViewController, as on the platform.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Calls didMoveToParentViewController(nullptr); the caller calls willMove before.
    void removeFromParentViewController();
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // Modal presentation. A controller that already presents one presents nothing more (its
    // completion does not run); present from the top-most presented controller instead. A
    // controller being dismissed (or presented by one) hands the presentation to the window's
    // top-most controller after the running dismissal has ended.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses the controller this one presents (with everything above it); called on a
    // presented controller that presents nothing, dismisses that controller.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::fullScreen;
    ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::coverVertical;
    bool definesPresentationContext = false;

    bool hidesBottomBarWhenPushed = false;
    RectEdge edgesForExtendedLayout = RectEdge::all;
    bool automaticallyAdjustsScrollViewInsets = true;
    std::string storyboardIdentifier;
    std::string nibName;

    enum class AppearanceState { disappeared, appearing, appeared, disappearing };
    AppearanceState appearanceState() const { return appearance_; }
    // Appeared or appearing: the view is, or is becoming, on screen.
    bool isVisible() const { return appearance_ == AppearanceState::appeared; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // Whether appearance changes of this controller reach the children whose views are in its
    // view; containers that drive their children themselves answer false.
    virtual bool forwardsAppearanceToChildren() const { return true; }

    std::shared_ptr<Responder> nextResponder() const override;

    // Seconds an animated navigation or modal transition takes on the clock.
    static constexpr double transitionDuration = 0.35;

protected:
    // For containers.
    void setMovingToParent(bool moving) { movingToParent_ = moving; }
    void setMovingFromParent(bool moving) { movingFromParent_ = moving; }
    static void setMoving(ViewController& vc, bool to, bool from) { vc.movingToParent_ = to; vc.movingFromParent_ = from; }
    static void setParent(ViewController& child, const std::shared_ptr<ViewController>& parent);

private:
    friend class View;
    friend class Window;
    void viewMovedToWindow(bool inWindow);
    std::shared_ptr<ViewController> presentationHost();
    // Ends an animated presentation or dismissal still running from this host now.
    void finishPendingPresentation();
    // This controller, or one presenting it, is being dismissed.
    bool isLeavingByDismissal() const;
    // The top of the presentation chain from the root, with every transition on the way ended.
    static std::shared_ptr<ViewController> topMostPresenter(std::shared_ptr<ViewController> root);
    std::function<void()> pendingPresentation_;
    void finishDismissal(bool animated, std::function<void()> completion);

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    AppearanceState appearance_ = AppearanceState::disappeared;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool transitionAnimated_ = false;
};
using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace platform
