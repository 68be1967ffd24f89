/*
 * Shows one of several child view controllers at a time, with a tab bar above its view. A tap on a
 * tab goes to tapTab, which asks the delegate and then either switches through select or, for the
 * tab already showing, pops its navigation stack to the root. Selection by code reaches select
 * without the delegate. The bar holds its controller weakly and makes its buttons from the
 * children's tab items, so it is rebuilt whenever the children or the selection change.
 */
#include "Platform/UI/TabBarController.h"

#include <algorithm>

#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

namespace platform {

bool TabBarControllerDelegate::shouldSelectViewController(TabBarController&, ViewController&) { return true; }
void TabBarControllerDelegate::didSelectViewController(TabBarController&, ViewController&) {}

TabBar::TabBar() { setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleTopMargin); }

// Discards the old buttons and makes new ones. Titles, colours, images and badges are read from
// the items here, so a later change to an item needs another rebuild to show.
void TabBar::rebuild() {
    for (auto& v : items_) v->removeFromSuperview();
    items_.clear();
    auto tabs = tabs_.lock();
    if (!tabs) return;
    const auto& controllers = tabs->viewControllers();
    // Four tabs in a 320-wide bar get 80 each, the third starting at 160. The check avoids
    // dividing by zero when there are no tabs.
    double w = controllers.empty() ? 0 : bounds().width() / controllers.size();
    // The controller owns the bar and the bar owns the buttons, so a strong pointer in their
    // actions would form a cycle that keeps them all alive.
    std::weak_ptr<TabBarController> weak = tabs;
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        TabBarItem& item = controllers[i]->tabBarItem();
        bool selected = i == tabs->selectedIndex();
        auto button = std::make_shared<Button>();
        button->setTitle(item.title);
        Color normal = item.normalTitleAttributes.color.value_or(Color::fromWhite(0.57));
        // The item's own colour comes first, then the bar's selectedImageTintColor, then its tint
        // colour.
        Color chosen = item.selectedTitleAttributes.color.value_or(selectedImageTintColor.value_or(tintColor()));
        button->setTitleColor(selected ? chosen : normal);
        // A selected tab without a selected image keeps its normal one.
        Image image = selected && !item.selectedImage.isEmpty() ? item.selectedImage : item.image;
        if (!image.isEmpty()) button->setImage(image);
        button->titleLabel()->setFont(Font::systemFont(10));
        button->setSelected(selected);
        button->setTag(item.tag);
        // A title "Home" with badge "3" is labelled "Home (3)".
        button->setAccessibilityLabel(item.badgeValue.empty() ? item.title : item.title + " (" + item.badgeValue + ")");
        button->setFrame({w * i, 0, w, height});
        button->addAction(ControlEvent::touchUpInside, [weak, i](Control&) {
            if (auto t = weak.lock()) t->tapTab(i);
        });
        items_.push_back(button);
        addSubview(button);
    }
}

void TabBar::layoutSubviews() {
    View::layoutSubviews();
    double w = items_.empty() ? 0 : bounds().width() / items_.size();
    // The buttons may have been made while the bar had another width, so they are spread again
    // over the current one.
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setFrame({w * i, 0, w, height});
}

TabBarController::TabBarController() = default;
TabBarController::~TabBarController() = default;

// Made on first use, not in the constructor, because the bar needs a shared pointer to this
// controller and none exists during construction.
std::shared_ptr<TabBar> TabBarController::tabBar() {
    if (!bar_) {
        bar_ = std::make_shared<TabBar>();
        bar_->tabs_ = std::static_pointer_cast<TabBarController>(sharedController());
    }
    return bar_;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    // Taken before the list changes, as selected_ will then index the new list.
    auto old = selectedViewController();
    bool visible = appearanceState() == AppearanceState::appeared;
    for (auto& vc : controllers_) {
        if (std::find(controllers.begin(), controllers.end(), vc) != controllers.end()) continue;
        vc->willMoveToParentViewController(nullptr);
        // Of the controllers being dropped, just the selected one was on screen, so the others get
        // no disappearance calls.
        if (vc == old && visible) vc->beginAppearanceTransition(false, false);
        if (auto v = vc->viewIfLoaded()) v->removeFromSuperview();
        if (vc == old && visible) vc->endAppearanceTransition();
        vc->removeFromParentViewController();
    }
    for (auto& vc : controllers) {
        // A controller that stays in the list is already a child and must not be added twice.
        if (vc->parentViewController().get() == this) continue;
        addChildViewController(vc);
        vc->didMoveToParentViewController(this);
    }
    controllers_ = std::move(controllers);
    // The selection is kept as an index, not as a controller. With index 1 selected in a list of
    // two, a new list of one puts it back to 0; an empty list also gives 0, and
    // selectedViewController then returns null.
    if (selected_ >= controllers_.size()) selected_ = 0;
    // Before the view is loaded there is nothing to swap; loadView places the selected child
    // later.
    if (isViewLoaded()) {
        auto now = selectedViewController();
        if (now && now != old) {
            if (visible) now->beginAppearanceTransition(true, false);
            view()->insertSubviewBelow(now->view(), tabBar());
            now->view()->setFrame(view()->bounds());
            if (visible) now->endAppearanceTransition();
        }
        tabBar()->rebuild();
        view()->setNeedsLayout();
    }
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    return selected_ < controllers_.size() ? controllers_[selected_] : nullptr;
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    auto it = std::find(controllers_.begin(), controllers_.end(), controller);
    // A controller that is not among the tabs leaves the selection as it is.
    if (it != controllers_.end()) setSelectedIndex(std::size_t(it - controllers_.begin()));
}

void TabBarController::setSelectedIndex(std::size_t index) {
    // Choosing the current index does nothing here, while a tap on the current tab pops its
    // navigation stack.
    if (index >= controllers_.size() || index == selected_) return;
    select(index);
}

// Needs an index within the list, since the new controller is used without a null check; both
// callers check it first. Before the view is loaded, it just records the index.
void TabBarController::select(std::size_t index) {
    auto old = selectedViewController();
    selected_ = index;
    auto now = selectedViewController();
    if (!isViewLoaded()) return;
    bool visible = appearanceState() == AppearanceState::appeared || appearanceState() == AppearanceState::appearing;
    // Called for its effect: the new child's view gets loaded before its appearance calls begin.
    now->view();
    // The views are swapped between the begin and end calls, so both children hear that the change
    // is starting before it happens and that it is over once it is done.
    if (visible && old) old->beginAppearanceTransition(false, false);
    if (visible) now->beginAppearanceTransition(true, false);
    if (old)
        if (auto ov = old->viewIfLoaded()) ov->removeFromSuperview();
    now->view()->setFrame(view()->bounds());
    now->view()->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    // Goes below the bar, which would otherwise be covered by a view that fills the whole bounds.
    view()->insertSubviewBelow(now->view(), tabBar());
    if (visible && old) old->endAppearanceTransition();
    if (visible) now->endAppearanceTransition();
    tabBar()->rebuild();
    // The child was given the full bounds above; the coming layout shortens it if the bar is
    // opaque and updates whether the bar is hidden.
    view()->setNeedsLayout();
}

void TabBarController::tapTab(std::size_t index) {
    if (index >= controllers_.size()) return;
    auto target = controllers_[index];
    // The delegate is asked even when the tapped tab is the current one, and a refusal also
    // prevents the pop to the root.
    if (auto d = delegate.lock(); d && !d->shouldSelectViewController(*this, *target)) return;
    if (index == selected_) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(target)) nav->popToRootViewController(true);
    } else {
        select(index);
    }
    // Locked afresh because the delegate may have gone away during the switch. It is told about a
    // repeated tap on the current tab too.
    if (auto d = delegate.lock()) d->didSelectViewController(*this, *target);
}

bool TabBarController::isTabBarHidden() const {
    auto selected = selectedViewController();
    auto nav = std::dynamic_pointer_cast<NavigationController>(selected);
    if (!nav) return false;
    // Looks through the whole stack, not just the top: a screen pushed over one that hides the bar
    // keeps it hidden.
    for (auto& vc : nav->viewControllers())
        if (vc->hidesBottomBarWhenPushed) return true;
    return false;
}

void TabBarController::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    setView(root);
    auto bar = tabBar();
    bar->setFrame({0, root->bounds().height() - TabBar::height, root->bounds().width(), TabBar::height});
    root->addSubview(bar);
    if (auto now = selectedViewController()) {
        now->view()->setFrame(root->bounds());
        root->insertSubviewBelow(now->view(), bar);
    }
    // Has to follow the bar's setFrame, since the button widths come from the bar's bounds.
    bar->rebuild();
}

void TabBarController::viewWillLayoutSubviews() {
    auto v = viewIfLoaded();
    // Reads bar_ directly, so a layout pass does not create a bar that nobody has asked for yet.
    if (!v || !bar_) return;
    bar_->setFrame({0, v->bounds().height() - TabBar::height, v->bounds().width(), TabBar::height});
    bar_->setHidden(isTabBarHidden());
    if (auto now = selectedViewController(); now && now->isViewLoaded()) {
        Rect b = v->bounds();
        // A translucent or hidden bar leaves the child the full height; an opaque visible one
        // takes TabBar::height off the bottom so that it covers no content.
        if (!bar_->translucent && !bar_->isHidden()) b.size.height -= TabBar::height;
        now->view()->setFrame(b);
    }
}

}  // namespace platform
