/*
 * Implements the life of a screen's controller: lazy view loading, child containment, appearance
 * callbacks and modal presentation, along with the bar items it shows. Appearance runs as a small
 * state machine in which beginAppearanceTransition sends the "will" callback and
 * endAppearanceTransition the "did" one, both passing on to children. Presenting and dismissing
 * are built on that pair: each begins the transitions at once and packs the rest into a closure,
 * which runs immediately or waits in the host's pendingPresentation_ for the main queue. Parents
 * own children and hosts own what they present, while the links back are weak, so neither relation
 * forms a cycle.
 */
#include "Platform/UI/ViewController.h"

#include <algorithm>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/UI/MainThreadCheck.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

namespace platform {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, Action action, Style style) {
    auto item = std::make_shared<BarButtonItem>();
    item->title = std::move(title);
    item->action = std::move(action);
    item->style = style;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(Image image, Action action, Style style) {
    auto item = std::make_shared<BarButtonItem>();
    item->image = std::move(image);
    item->action = std::move(action);
    item->style = style;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView = std::move(view);
    return item;
}

// The instance is built on the first call and shared by later ones, so a change made through the
// reference shows up for every reader.
BarButtonItemAppearance& BarButtonItemAppearance::shared() {
    static BarButtonItemAppearance appearance;
    return appearance;
}

namespace {
// A null item gives an empty list, not a list holding null, so setting a single item to null
// clears that side of the bar.
std::vector<BarButtonItemPtr> itemsOf(BarButtonItemPtr item) {
    std::vector<BarButtonItemPtr> items;
    if (item) items.push_back(std::move(item));
    return items;
}
}  // namespace

void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item, bool animated) {
    setLeftBarButtonItems(itemsOf(std::move(item)), animated);
}
// The animated flag is ignored. The list is replaced before changed() runs, so an onChange handler
// already reads the new items.
void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool) {
    left_ = std::move(items);
    changed();
}
void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item, bool animated) {
    setRightBarButtonItems(itemsOf(std::move(item)), animated);
}
void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool) {
    right_ = std::move(items);
    changed();
}
void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBackButton_ = hides;
    changed();
}

ViewController::ViewController() = default;
// The view and the children may have other owners and outlive this controller, so their links back
// to it are cleared here.
ViewController::~ViewController() {
    if (view_) view_->viewController_.reset();
    for (auto& child : children_) child->parent_.reset();
}

std::shared_ptr<View> ViewController::view() {
    // loadingView_ stops recursion: a call to view() from inside loadView() returns whatever is
    // set so far, possibly null, and does not load again.
    if (!view_ && !loadingView_) {
        UI_ASSERT_MAIN_THREAD();
        loadingView_ = true;
        loadView();
        // Covers an override of loadView() that sets no view.
        if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
        loadingView_ = false;
        // Runs after view_ is set and the flag is cleared, so viewDidLoad() can call view() and
        // get the finished view.
        viewDidLoad();
    }
    // A controller whose view was first asked for inside its constructor is not owned by a
    // shared pointer yet; the view learns its controller on a later access.
    if (view_ && view_->viewController_.expired() && !weak_from_this().expired())
        view_->viewController_ = sharedController();
    return view_;
}

// The old view is unlinked before the new one takes its place, so it no longer names this
// controller as its owner. Setting null makes the next view() load afresh and call viewDidLoad()
// again.
void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ == view) return;
    if (view_) view_->viewController_.reset();
    view_ = std::move(view);
    if (view_ && !weak_from_this().expired()) view_->viewController_ = sharedController();
}

void ViewController::loadView() {
    // A controller made from a nib gets the nib's view; the others an empty one.
    if (!nibName.empty() && NibRegistry::shared().hasControllerNib(nibName)) {
        // A null result from the builder falls through to the empty view below.
        if (auto v = NibRegistry::shared().buildControllerView(nibName, *this)) {
            setView(v);
            return;
        }
    }
    setView(std::make_shared<View>(Screen::main().bounds()));
}
void ViewController::viewDidLoad() {}
void ViewController::viewWillAppear(bool) {}
void ViewController::viewDidAppear(bool) {}
void ViewController::viewWillDisappear(bool) {}
void ViewController::viewDidDisappear(bool) {}
void ViewController::viewWillLayoutSubviews() {}
void ViewController::viewDidLayoutSubviews() {}
void ViewController::willMoveToParentViewController(ViewController*) {}
void ViewController::didMoveToParentViewController(ViewController*) {}
void ViewController::didReceiveMemoryWarning() {}
void ViewController::willRotateToInterfaceOrientation(unsigned, double) {}
void ViewController::didRotateFromInterfaceOrientation(unsigned) {}

// The navigation item comes last because its setter fires onChange; by then title_ and the tab bar
// item already hold the new title.
void ViewController::setTitle(std::string title) {
    title_ = title;
    tabBarItem_.title = title;
    navigationItem_.setTitle(std::move(title));
}

// Lets container subclasses write the private link of another controller. It sets only that link:
// the parent's child list and the move callbacks are left to the caller.
void ViewController::setParent(ViewController& child, const std::shared_ptr<ViewController>& parent) {
    child.parent_ = parent;
}

// Null, the controller itself and an existing child are ignored. A child of another parent is
// removed there first, so it hears didMove(nullptr) and then willMove(this), and during the latter
// its parent is still null.
void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    UI_ASSERT_MAIN_THREAD();
    if (!child || child.get() == this) return;
    if (child->parentViewController().get() == this) return;
    if (child->parentViewController()) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = sharedController();
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    // The parent's list may hold the last owning pointer; without this one the erase could destroy
    // the controller while the method is still running.
    auto keep = sharedController();
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

// The search starts at the parent, so a navigation controller does not report itself, and with
// nested ones the nearest wins.
std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tabs = std::dynamic_pointer_cast<TabBarController>(p)) return tabs;
    return nullptr;
}

// Appearance ------------------------------------------------------------------------------------

namespace {
// Uses viewIfLoaded() so that the question never loads a view; if either view is missing the
// answer is false.
bool viewInside(const ViewController& child, const ViewController& parent) {
    auto cv = child.viewIfLoaded();
    auto pv = parent.viewIfLoaded();
    return cv && pv && cv->isDescendantOf(pv.get());
}
}  // namespace

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    UI_ASSERT_MAIN_THREAD();
    // A callback may drop the last outside owner, so the controller holds itself until the method
    // returns.
    auto keep = sharedController();
    if (appearing) {
        if (appearance_ == AppearanceState::appearing || appearance_ == AppearanceState::appeared) return;
        // Loading first guarantees that viewDidLoad() comes before viewWillAppear().
        view();
        // The state changes before the callback, so a repeated call from inside it returns early.
        // Reversal is allowed: a disappearing controller goes straight to appearing, without
        // viewDidDisappear() in between.
        appearance_ = AppearanceState::appearing;
        transitionAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::disappearing || appearance_ == AppearanceState::disappeared) return;
        appearance_ = AppearanceState::disappearing;
        transitionAnimated_ = animated;
        viewWillDisappear(animated);
    }
    if (forwardsAppearanceToChildren()) {
        // Iterates over a copy, since the callbacks may add or remove children.
        for (auto& child : std::vector<std::shared_ptr<ViewController>>(children_))
            if (viewInside(*child, *this)) child->beginAppearanceTransition(appearing, animated);
    }
}

// Completes whichever transition was begun, with the animated flag stored then; with none open it
// returns, so a second call does nothing.
void ViewController::endAppearanceTransition() {
    auto keep = sharedController();
    if (appearance_ == AppearanceState::appearing) {
        appearance_ = AppearanceState::appeared;
        viewDidAppear(transitionAnimated_);
    } else if (appearance_ == AppearanceState::disappearing) {
        appearance_ = AppearanceState::disappeared;
        viewDidDisappear(transitionAnimated_);
    } else {
        return;
    }
    if (forwardsAppearanceToChildren()) {
        // Unlike the begin step, this does not check where the child's view is: a child that began
        // and whose view has since left still gets its end, and one that never began ignores the
        // call.
        for (auto& child : std::vector<std::shared_ptr<ViewController>>(children_)) child->endAppearanceTransition();
    }
}

void ViewController::viewMovedToWindow(bool inWindow) {
    // A contained child whose view joins or leaves the window of an appeared parent appears
    // or disappears with it. Navigation and tab controllers drive their children themselves.
    auto parent = parent_.lock();
    if (!parent) return;
    if (dynamic_cast<NavigationController*>(parent.get()) || dynamic_cast<TabBarController*>(parent.get())) return;
    if (parent->appearance_ != AppearanceState::appeared) return;
    // Only settled children react; one in mid-transition is left to whoever began it. A
    // disappeared child that joins gets viewWillAppear(false) and viewDidAppear(false) back to
    // back.
    if (inWindow && appearance_ == AppearanceState::disappeared) {
        beginAppearanceTransition(true, false);
        endAppearanceTransition();
    } else if (!inWindow && appearance_ == AppearanceState::appeared) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
}

// Presentation ---------------------------------------------------------------------------------

std::shared_ptr<ViewController> ViewController::presentationHost() {
    // Climbs to the outermost parent unless a controller on the way defines the context. For C
    // inside N inside T the host is T, but if N sets definesPresentationContext the loop stops
    // there and the host is N.
    auto host = sharedController();
    while (auto p = host->parent_.lock()) {
        if (host->definesPresentationContext) break;
        host = p;
    }
    return host;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller) return;
    auto host = presentationHost();
    if (host->isLeavingByDismissal()) {
        // A screen on its way out loses its owner when its dismissal ends, and what it
        // presented would go with it while still drawn. Present from the window's real
        // top-most screen once the running transitions have ended instead.
        auto leavingView = host->viewIfLoaded();
        auto window = leavingView ? leavingView->window() : nullptr;
        if (!window || !window->rootViewController()) return;
        host = topMostPresenter(window->rootViewController());
    }
    // Must come before the presented_ test: if this host is still animating a dismissal, ending it
    // clears presented_, and the new presentation is not refused.
    host->finishPendingPresentation();
    // Presenting twice from one controller, or from one whose view is not in a window, is
    // refused as on the platform.
    if (host->presented_ || controller->presenting_.lock()) return;
    auto hostView = host->viewIfLoaded();
    auto window = hostView ? hostView->window() : nullptr;
    if (!window) return;

    host->presented_ = controller;
    controller->presenting_ = host;
    controller->beingPresented_ = true;
    controller->view();
    // Only fullScreen takes the host off screen. With the other styles the host's view stays in
    // the window and its appearance state does not change.
    bool coversHost = controller->modalPresentationStyle == ModalPresentationStyle::fullScreen;
    if (coversHost) host->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    controller->view_->setFrame(window->bounds());
    window->addSubview(controller->view_);

    // The host keeps this until it runs: hold the host weakly, so nothing keeps itself alive.
    auto finish = [weakHost = std::weak_ptr<ViewController>(host), controller, coversHost, completion = std::move(completion)]() {
        auto host = weakHost.lock();
        if (!host) return;
        if (coversHost) {
            if (auto hv = host->viewIfLoaded()) hv->removeFromSuperview();
            host->endAppearanceTransition();
        }
        controller->endAppearanceTransition();
        controller->beingPresented_ = false;
        if (completion) completion();
    };
    // Without animation the completion runs before presentViewController() returns.
    if (!animated) {
        finish();
        return;
    }
    host->pendingPresentation_ = finish;
    std::weak_ptr<ViewController> weakHost = host;
    // If the transition was ended earlier and nothing else is pending, the timer finds an empty
    // slot and does nothing.
    DispatchQueue::main()->after(seconds(transitionDuration), [weakHost]() {
        if (auto h = weakHost.lock()) h->finishPendingPresentation();
    });
}

bool ViewController::isLeavingByDismissal() const {
    for (const ViewController* vc = this; vc; vc = vc->presenting_.lock().get())
        if (vc->beingDismissed_) return true;
    return false;
}

std::shared_ptr<ViewController> ViewController::topMostPresenter(std::shared_ptr<ViewController> root) {
    auto top = std::move(root);
    for (;;) {
        // Ending the transition first matters because a running dismissal clears presented_; read
        // earlier, it would lead to a screen that is about to go.
        top->finishPendingPresentation();
        if (!top->presented_) return top;
        top = top->presented_;
    }
}

void ViewController::finishPendingPresentation() {
    if (!pendingPresentation_) return;
    // The slot is emptied before the call because the completion may present again from this host
    // and fill it; clearing it afterwards would lose that new transition. It also makes a nested
    // call return at once.
    auto finish = std::move(pendingPresentation_);
    pendingPresentation_ = nullptr;
    finish();
}

// Climbs from this controller through its parents; at each step something it presents counts
// before its own presenter. If A presents N, which contains C, a call on C reaches N and picks A
// as host, so N goes. If N itself presents M, the host is N and only M goes. With no host found,
// the completion does not run.
void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    std::shared_ptr<ViewController> host;
    for (auto vc = sharedController(); vc && !host; vc = vc->parent_.lock()) {
        if (vc->presented_) host = vc;
        else if (auto presenting = vc->presenting_.lock()) host = presenting;
    }
    if (!host) return;
    host->finishDismissal(animated, std::move(completion));
}

void ViewController::finishDismissal(bool animated, std::function<void()> completion) {
    auto host = sharedController();
    // Settles a running transition first. If that was itself a dismissal, nothing is presented any
    // more, so the chain is empty and this call's completion does not run.
    finishPendingPresentation();
    std::vector<std::shared_ptr<ViewController>> chain;  // top-most first
    // Inserting at the front reverses the order: when the host presents B and B presents C, the
    // chain is C, B, and back() is B, the one whose style decides whether the host was covered.
    for (auto p = presented_; p; p = p->presented_) chain.insert(chain.begin(), p);
    if (chain.empty()) return;
    // All flags are set before the first callback, so a presentation requested from
    // viewWillDisappear() already sees that its screen is leaving.
    for (auto& vc : chain) vc->beingDismissed_ = true;
    bool coversHost = chain.back()->modalPresentationStyle == ModalPresentationStyle::fullScreen;
    for (auto& vc : chain) vc->beginAppearanceTransition(false, animated);
    auto bottomView = chain.back()->viewIfLoaded();
    auto window = bottomView ? bottomView->window() : nullptr;
    if (coversHost) {
        // A full-screen presentation took the host's view out of the window. It returns below the
        // leaving view, which therefore stays drawn on top until the end.
        if (auto hv = view(); window && !hv->window()) {
            hv->setFrame(window->bounds());
            window->insertSubviewBelow(hv, bottomView);
        }
        host->beginAppearanceTransition(true, animated);
    }
    // The closure owns the chain, so the dismissed controllers live until their last callbacks
    // have run.
    auto finish = [weakHost = std::weak_ptr<ViewController>(host), chain, coversHost, completion = std::move(completion)]() {
        auto host = weakHost.lock();
        if (!host) return;
        for (auto& vc : chain) {
            if (auto v = vc->viewIfLoaded()) v->removeFromSuperview();
            vc->endAppearanceTransition();
            vc->beingDismissed_ = false;
        }
        // The links are cut in a second pass, so that each viewDidDisappear() can still ask who
        // presented it.
        for (auto& vc : chain) {
            vc->presenting_.reset();
            vc->presented_.reset();
        }
        // Cleared before the host's viewDidAppear() and the completion, so either may present
        // something new.
        host->presented_.reset();
        if (coversHost) host->endAppearanceTransition();
        if (completion) completion();
    };
    if (!animated) {
        finish();
        return;
    }
    // Presentations and dismissals share this slot, so the next one from this host ends the
    // running one first.
    host->pendingPresentation_ = finish;
    std::weak_ptr<ViewController> weakHost = host;
    DispatchQueue::main()->after(seconds(transitionDuration), [weakHost]() {
        if (auto h = weakHost.lock()) h->finishPendingPresentation();
    });
}

// Once the view has a superview, events go there, even for a presented controller; the parent and
// then the presenter are fallbacks. Reading view_ directly avoids loading the view.
std::shared_ptr<Responder> ViewController::nextResponder() const {
    if (view_) {
        if (auto s = view_->superview()) return s;
    }
    if (auto p = parent_.lock()) return p;
    return presenting_.lock();
}

}  // namespace platform
