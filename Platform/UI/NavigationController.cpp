/*
 * Keeps a stack of view controllers, shows the top one's view under a bar, and rebuilds that bar
 * from the navigation items. Pushes, pops and whole-stack changes all go through transitionTo,
 * which compares old and new stacks, swaps them and starts the appearance callbacks.
 * completeTransition then does the second half, either at once or when a timer fires. The pending
 * Transition carries what the second half needs, and a new change finishes it before starting its
 * own.
 */
#include "Platform/UI/NavigationController.h"

#include <algorithm>
#include <cmath>

#include "Platform/Core/Timer.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TabBarController.h"

namespace platform {

// Empty bodies let a delegate override just the callback it wants.
void NavigationControllerDelegate::willShowViewController(NavigationController&, ViewController&, bool) {}
void NavigationControllerDelegate::didShowViewController(NavigationController&, ViewController&, bool) {}

// Bar ---------------------------------------------------------------------------------------------

namespace {

// The platform's back indicator: a chevron pointing back, in the bar's tint, at the leading
// edge of the back button whatever its title (the title may be empty, or moved off the bar).
class BackIndicator : public View {
public:
    static constexpr double width = 13;
    static constexpr double gap = 6;  // between the chevron and the title
    // Centred in the bar: (44 - 21) / 2 puts the top at 11.5. Interaction is off so the chevron is
    // no tap target of its own inside the back button.
    BackIndicator() : View(Rect{0, (NavigationBar::height - 21) / 2, width, 21}) { setUserInteractionEnabled(false); }
    std::string className() const override { return "BackIndicator"; }

protected:
    void renderContent(RenderNode& node) const override {
        // Two rounded strokes meeting at the point on the left.
        const double stroke = 3, arm = 9;
        double tipX = 1.5, midY = bounds().height() / 2;
        // With a height of 21, midY is 10.5 and the strokes centre on (6, 6) and (6, 15), turned
        // by -45 and +45 degrees, so both start at the tip (1.5, 10.5). Half a stroke of extra
        // length lets their rounded ends overlap there.
        for (int direction : {-1, 1}) {
            RenderNode line;
            double length = arm * std::sqrt(2.0) + stroke / 2;
            Point centre{tipX + arm / 2, midY + direction * arm / 2};
            line.frame = {centre.x - length / 2, centre.y - stroke / 2, length, stroke};
            line.transform = AffineTransform::rotation(direction * M_PI / 4);
            line.cornerRadius = stroke / 2;
            line.backgroundColor = tintColor();
            node.children.push_back(line);
        }
    }
};

}  // namespace

NavigationBar::Appearance& NavigationBar::appearance() {
    static Appearance a;
    return a;
}

NavigationBar::NavigationBar() {
    const Appearance& a = appearance();
    // The shared tint is applied only when there is one. The rest is copied, so a bar's fields can
    // be changed later without touching the shared appearance.
    if (a.tintColor) setTintColor(a.tintColor);
    barTintColor = a.barTintColor;
    titleTextAttributes = a.titleTextAttributes;
    backgroundImage = a.backgroundImage;
    shadowImage = a.shadowImage;
    setAutoresizingMask(AutoresizingMask::flexibleWidth);
}

// Throws away every item view and builds them again from the current stack. Positions come from
// bounds().width(), so the bar needs its frame first, as loadView arranges. With no controller or
// an empty stack the bar stays blank.
void NavigationBar::rebuild() {
    for (auto& v : leftViews_) v->removeFromSuperview();
    for (auto& v : rightViews_) v->removeFromSuperview();
    if (titleView_) titleView_->removeFromSuperview();
    if (backButton_) backButton_->removeFromSuperview();
    leftViews_.clear();
    rightViews_.clear();
    titleView_.reset();
    backButton_.reset();
    auto nav = navigation_.lock();
    if (!nav || nav->viewControllers().empty()) return;
    const auto& stack = nav->viewControllers();
    // A title or bar button changed later (say, after an answer arrived) shows at once; the
    // screen below the top one names the back button.
    std::weak_ptr<View> weakBar = sharedView();
    // Each rebuild sets the handler again on the whole stack. It holds the bar weakly, so an item
    // cannot keep the bar alive, and one left on a popped controller merely rebuilds from the
    // current stack.
    for (const auto& controller : stack) {
        controller->navigationItem().onChange = [weakBar] {
            if (auto bar = std::static_pointer_cast<NavigationBar>(weakBar.lock())) bar->rebuild();
        };
    }
    auto top = stack.back();
    NavigationItem& item = top->navigationItem();
    std::weak_ptr<NavigationController> weakNav = nav;

    auto makeItemView = [&](const BarButtonItemPtr& bar) -> std::shared_ptr<View> {
        // A custom view is used as it is, with the size it already has; the callers below only
        // move it.
        if (bar->customView) return bar->customView;
        auto button = std::make_shared<Button>(Button::Type::system);
        if (!bar->title.empty()) button->setTitle(bar->title);
        if (!bar->image.isEmpty()) button->setImage(bar->image);
        button->setEnabled(bar->enabled);
        if (bar->tintColor) button->setTintColor(bar->tintColor);
        std::weak_ptr<BarButtonItem> weakItem = bar;
        button->addAction(ControlEvent::touchUpInside, [weakItem](Control&) {
            if (auto i = weakItem.lock()) i->trigger();
        });
        Size s = button->sizeThatFits({});
        // Ten points of padding with a floor of 30: a fitted width of 18 gives 30, and 40 gives
        // 50.
        button->setFrame({0, 0, std::max(s.width + 10, 30.0), height});
        return button;
    };

    // Back needs a controller underneath. The top item's own left items replace it unless they are
    // marked as supplementing it.
    bool showBack = stack.size() > 1 && !item.hidesBackButton() &&
                    (item.leftBarButtonItems().empty() || item.leftItemsSupplementBackButton);
    double x = 8;
    if (showBack) {
        NavigationItem& previous = stack[stack.size() - 2]->navigationItem();
        // An explicit back item wins even when its title is empty; the word Back is used only when
        // there is no such item and the previous screen has no title. The accessibility label
        // stays the same in every case.
        std::string title = previous.backBarButtonItem() ? previous.backBarButtonItem()->title
                                                         : (previous.title().empty() ? "Back" : previous.title());
        auto back = std::make_shared<Button>(Button::Type::system);
        back->setTitle(title);
        back->setAccessibilityLabel("Back");
        Point offset = BarButtonItemAppearance::shared().backButtonTitlePositionAdjustment;
        // Opposite insets shift the title without taking up room: an x offset of -60 gives left
        // -60 and right 60.
        back->titleEdgeInsets = EdgeInsets(offset.y, offset.x, -offset.y, -offset.x);
        back->addAction(ControlEvent::touchUpInside, [weakNav](Control&) {
            if (auto n = weakNav.lock()) n->popViewController(true);
        });
        back->contentHorizontalAlignment = ContentHorizontalAlignment::left;
        // Reserves 13 + 6 = 19 points so that the title starts clear of the chevron.
        back->contentEdgeInsets.left = BackIndicator::width + BackIndicator::gap;
        back->addSubview(std::make_shared<BackIndicator>());
        Size s = back->sizeThatFits({});
        back->setFrame({x, 0, std::max(s.width + 16, 44.0), height});
        x += back->frame().width();
        backButton_ = back;
        addSubview(back);
    }
    for (auto& bar : item.leftBarButtonItems()) {
        auto v = makeItemView(bar);
        Rect f = v->frame();
        v->setFrame({x, (height - f.height()) / 2, f.width(), f.height()});
        x += f.width() + 8;
        leftViews_.push_back(v);
        addSubview(v);
    }
    double right = bounds().width() - 8;
    // Placed from the right edge inwards, so the first item in the list ends up rightmost.
    for (auto& bar : item.rightBarButtonItems()) {
        auto v = makeItemView(bar);
        Rect f = v->frame();
        right -= f.width();
        v->setFrame({right, (height - f.height()) / 2, f.width(), f.height()});
        right -= 8;
        rightViews_.push_back(v);
        addSubview(v);
    }
    // An item's own title view keeps its size and is only centred; unlike the label below, it is
    // not narrowed to fit between the items.
    if (item.titleView()) {
        titleView_ = item.titleView();
        Rect f = titleView_->frame();
        titleView_->setFrame({(bounds().width() - f.width()) / 2, (height - f.height()) / 2, f.width(), f.height()});
    } else {
        auto label = std::make_shared<Label>();
        label->setText(item.title());
        label->setFont(titleTextAttributes.font.value_or(Font::boldSystemFont(17)));
        label->setTextColor(titleTextAttributes.color.value_or(Color::black()));
        label->setTextAlignment(TextAlignment::center);
        // The wider side is reserved on both sides so the title stays centred. In a 320 wide bar
        // with no left items and two right items of 30, x is 8 and right ends at 236: 320 - 2 * 84
        // leaves 152, placed at 84. The width is capped at 200 and never goes below 0.
        double w = std::max(0.0, std::min(bounds().width() - 2 * std::max(x, bounds().width() - right), 200.0));
        label->setFrame({(bounds().width() - w) / 2, 0, w, height});
        titleView_ = label;
    }
    addSubview(titleView_);
}

void NavigationBar::layoutSubviews() { View::layoutSubviews(); }

void NavigationBar::renderContent(RenderNode& node) const {
    // A background image comes first, then the view's own background colour, for which nothing is
    // added here, then barTintColor. Translucency changes only the default grey.
    if (!backgroundImage.isEmpty()) {
        node.images.push_back({backgroundImage, ContentMode::scaleToFill, std::nullopt, std::nullopt});
    } else if (!backgroundColor()) {
        node.backgroundColor = barTintColor.value_or(Color::fromWhite(0.97, translucent ? 0.95 : 1));
    }
}

// Controller ----------------------------------------------------------------------------------------

struct NavigationController::Transition {
    std::shared_ptr<ViewController> from;
    std::shared_ptr<ViewController> to;
    std::vector<std::shared_ptr<ViewController>> added;
    std::vector<std::shared_ptr<ViewController>> removed;
    bool animated = false;
    // Decided once at the start, so that each begin of an appearance change gets its matching end
    // even if this controller's own state changes in between.
    bool visible = false;
    std::shared_ptr<Timer> timer;
};

NavigationController::NavigationController() = default;
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) stack_.push_back(std::move(root));
}
NavigationController::~NavigationController() {
    // Only the timer is stopped; a transition still running is dropped without its closing
    // callbacks.
    if (transition_ && transition_->timer) transition_->timer->invalidate();
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<NavigationBar>();
        // The bar refers back weakly because the controller owns the bar; a strong pointer would
        // keep both alive for good.
        bar_->navigation_ = std::static_pointer_cast<NavigationController>(sharedController());
    }
    return bar_;
}

void NavigationController::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    root->setBackgroundColor(Color::white());
    // The view must be set before installTopView, which does nothing without one, and the bar must
    // be in it before the top view is inserted below the bar.
    setView(root);
    auto bar = navigationBar();
    bar->setFrame({0, Screen::statusBarHeight, root->bounds().width(), NavigationBar::height});
    bar->setHidden(barHidden_);
    root->addSubview(bar);
    // The root controller of a stack set before the view loaded becomes a child now.
    for (auto& vc : stack_) {
        if (vc->parentViewController().get() != this) {
            addChildViewController(vc);
            vc->didMoveToParentViewController(this);
        }
    }
    installTopView();
    bar->rebuild();
}

Rect NavigationController::contentFrame(const ViewController& controller) const {
    auto v = viewIfLoaded();
    Rect b = v ? v->bounds() : Screen::main().bounds();
    // Content starts at 0 when the bar is hidden, or when it is translucent and the controller
    // extends under its top edge. Otherwise it starts below the status bar and the bar, and loses
    // that much height.
    bool underBar = barHidden_ || (bar_ && bar_->translucent && (unsigned(controller.edgesForExtendedLayout) & unsigned(RectEdge::top)));
    double top = underBar ? 0 : Screen::statusBarHeight + NavigationBar::height;
    return {0, top, b.width(), b.height() - top};
}

void NavigationController::installTopView() {
    auto v = viewIfLoaded();
    auto top = topViewController();
    if (!v || !top) return;
    auto tv = top->view();
    tv->setFrame(contentFrame(*top));
    tv->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    // Goes directly below the bar, and so above an outgoing view that is still there. A view
    // already in place is not inserted again.
    if (tv->superview() != v) v->insertSubviewBelow(tv, navigationBar());
}

void NavigationController::viewWillLayoutSubviews() {
    auto v = viewIfLoaded();
    if (!v || !bar_) return;
    bar_->setFrame({0, Screen::statusBarHeight, v->bounds().width(), NavigationBar::height});
    // Layout must not load a view by itself, and it leaves the top view's frame alone while a
    // transition is pending.
    if (auto top = topViewController(); top && top->isViewLoaded() && !transition_) top->view()->setFrame(contentFrame(*top));
}

unsigned NavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : orientation::allButUpsideDown;
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;  // already in the stack
    // Works on a copy, because transitionTo finds the added and removed controllers by comparing
    // the new list with stack_.
    auto next = stack_;
    next.push_back(std::move(controller));
    transitionTo(std::move(next), animated, true);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // Finishing runs callbacks that may change the stack, so this comes before its size is read.
    finishTransition();
    if (stack_.size() <= 1) return nullptr;
    auto popped = stack_.back();
    auto next = stack_;
    next.pop_back();
    transitionTo(std::move(next), animated, false);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    finishTransition();
    if (stack_.size() <= 1) return {};
    return popToViewController(stack_.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
    finishTransition();
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end()) return {};
    // Popped controllers are answered from the bottom up: going to B in A, B, C, D keeps A, B and
    // answers C, D. Naming the current top pops nothing.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    if (popped.empty()) return {};
    std::vector<std::shared_ptr<ViewController>> next(stack_.begin(), it + 1);
    transitionTo(std::move(next), animated, false);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    finishTransition();
    // An equal or larger stack counts as a push, which affects only the moving flags: replacing
    // two controllers by two others is a push, three by one a pop.
    bool isPush = controllers.size() >= stack_.size();
    transitionTo(std::move(controllers), animated, isPush);
}

bool NavigationController::performInteractivePop() {
    // Refuses during a transition, whereas popViewController would finish it and pop again.
    if (!interactivePopGestureEnabled || stack_.size() <= 1 || transition_) return false;
    popViewController(true);
    return true;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    // contentFrame depends on barHidden_, so the top view is placed again. Before loading, only
    // the flag is kept and loadView applies it.
    if (auto top = topViewController(); top && top->isViewLoaded() && isViewLoaded()) top->view()->setFrame(contentFrame(*top));
}

// First half of any stack change. The old top and both differences are taken before stack_ is
// replaced; from then on viewControllers() reports the new stack, even while an animation is still
// running.
void NavigationController::transitionTo(std::vector<std::shared_ptr<ViewController>> next, bool animated, bool isPush) {
    finishTransition();
    auto self = std::static_pointer_cast<NavigationController>(sharedController());
    auto from = topViewController();
    auto to = next.empty() ? nullptr : next.back();

    auto t = std::make_unique<Transition>();
    t->from = from;
    t->to = to;
    t->animated = animated;
    for (auto& vc : next)
        if (std::find(stack_.begin(), stack_.end(), vc) == stack_.end()) t->added.push_back(vc);
    for (auto& vc : stack_)
        if (std::find(next.begin(), next.end(), vc) == next.end()) t->removed.push_back(vc);

    for (auto& vc : t->added) addChildViewController(vc);
    for (auto& vc : t->removed) vc->willMoveToParentViewController(nullptr);
    stack_ = std::move(next);

    bool visible = isViewLoaded() && (appearanceState() == AppearanceState::appeared || appearanceState() == AppearanceState::appearing);
    t->visible = visible;
    // Only controllers below the top changed, as from A, C to B, C: parents are updated, with no
    // appearance or delegate callbacks.
    if (from == to) {
        transition_ = std::move(t);
        completeTransition();
        return;
    }
    if (to) {
        setMoving(*to, isPush, false);
        if (isViewLoaded()) to->view();
    }
    // A plain push leaves the old top in the stack, so its last flag is false. Replacing A by B
    // also counts as a push, but A is gone from the stack, so it is true.
    if (from) setMoving(*from, false, !isPush || std::find(stack_.begin(), stack_.end(), from) == stack_.end());
    if (visible && to) {
        if (auto d = delegate.lock()) d->willShowViewController(*this, *to, animated);
    }
    if (visible && from) from->beginAppearanceTransition(false, animated);
    if (visible && to) to->beginAppearanceTransition(true, animated);
    if (isViewLoaded()) {
        installTopView();
        navigationBar()->rebuild();
        // The tab bar hides for controllers that ask for it.
        if (auto tabs = tabBarController()) tabs->view()->setNeedsLayout();
    }
    transition_ = std::move(t);
    // Off screen there is nothing to animate, so the change completes at once even when animation
    // was asked for.
    if (animated && visible) {
        std::weak_ptr<NavigationController> weak = self;
        transition_->timer = Timer::scheduled(seconds(transitionDuration), false, [weak](Timer&) {
            if (auto nav = weak.lock()) nav->finishTransition();
        });
    } else {
        completeTransition();
    }
}

void NavigationController::finishTransition() {
    if (transition_) completeTransition();
}

void NavigationController::completeTransition() {
    // Taken out of the member first, so a callback below that calls finishTransition finds nothing
    // to complete twice.
    auto t = std::move(transition_);
    if (!t) return;
    if (t->timer) t->timer->invalidate();
    // Holds the controller for the rest of the method, in case a callback releases its last other
    // owner.
    auto self = sharedController();
    if (t->from && t->from != t->to) {
        // The view is removed only if it still sits in this controller's view; it may have been
        // moved elsewhere meanwhile.
        if (auto fv = t->from->viewIfLoaded(); fv && fv->superview() == viewIfLoaded()) fv->removeFromSuperview();
    }
    if (t->visible && t->from && t->from != t->to) t->from->endAppearanceTransition();
    if (t->visible && t->to && t->from != t->to) t->to->endAppearanceTransition();
    for (auto& vc : t->added) vc->didMoveToParentViewController(this);
    for (auto& vc : t->removed) vc->removeFromParentViewController();
    // Cleared after the appearance ends, so the callbacks above can still see the flags.
    if (t->from) setMoving(*t->from, false, false);
    if (t->to) setMoving(*t->to, false, false);
    if (t->visible && t->to && t->from != t->to) {
        if (auto d = delegate.lock()) d->didShowViewController(*this, *t->to, t->animated);
    }
}

}  // namespace platform
