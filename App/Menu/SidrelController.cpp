/*
 * Slides a container holding the shown screen sideways over a menu table, shrinking the screen
 * while the table grows and fades in. The free functions in the sidrel namespace work out
 * positions and scales from plain numbers; the controller applies them to its views, either inside
 * an animation or step by step during a pan. The delegate supplies the table, the sizes and the
 * screens, and has to be set before the view loads, because viewDidLoad asks for them. The
 * menuOpened_ flag flips as soon as an animation is started and decides whether the gestures
 * receive touches.
 */
#include "App/Menu/SidrelController.h"

#include <algorithm>
#include <mutex>

#include "Platform/Core/Log.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

using namespace platform;

namespace sidrel {

// The container stops where widthOpened points of it remain in sight: for a width of 320 and the
// default 77 that is x = 243, or -243 with the menu on the right.
SidrelPose openPose(double width, const SidrelSizes& sizes, bool onRight) {
    SidrelPose pose;
    pose.containerX = onRight ? sizes.widthOpened - width : width - sizes.widthOpened;
    pose.screenScale = sizes.minScaleController;
    pose.tableScale = 1;
    pose.tableAlpha = 1;
    return pose;
}

SidrelPose closedPose(const SidrelSizes& sizes) {
    SidrelPose pose;
    pose.containerX = 0;
    pose.screenScale = 1;
    pose.tableScale = sizes.minScaleTableView;
    pose.tableAlpha = sizes.minAlphaTableView;
    return pose;
}

SidrelPose dragPose(double width, double currentX, double startX, double lastX, const SidrelSizes& sizes,
                    bool onRight) {
    // The span carries the same sign as currentX in either mode, so f is the progress from 0
    // (closed) to 1 (open pose); at x = 121.5 of 243 it is 0.5. A zero span counts as closed
    // instead of dividing by zero.
    const double span = onRight ? sizes.widthOpened - width : width - sizes.widthOpened;
    const double f = span != 0 ? currentX / span : 0;
    SidrelPose pose;
    pose.screenScale = std::min(1.0, 1 - f * (1 - sizes.minScaleController));
    // The table scale has a floor but no ceiling: at x = 300, f is about 1.23 and the scale about
    // 1.05. The alpha below has no bounds at all, so the caller clamps it.
    pose.tableScale = std::max(sizes.minScaleTableView, 1 - (1 - sizes.minScaleTableView) * (1 - f));
    pose.tableAlpha = 1 - (1 - sizes.minAlphaTableView) * (1 - f);
    // The pan is measured in the container's own coordinates, which move along with it, so lastX -
    // startX is the shift still to be made and not the length of the whole pan.
    const double x = currentX + (lastX - startX);
    pose.containerX = onRight ? std::clamp(x, -width, 0.0) : std::clamp(x, 0.0, width);
    return pose;
}

// Both comparisons are strict: on the left a start at 64 counts as the edge and one at 65 does
// not.
bool startsAtEdge(double startX, double screenWidth, bool onRight) {
    return onRight ? startX > screenWidth - edgeWidth : startX < edgeWidth;
}

// The direction of the last movement comes first, then the position. An open menu closes on a move
// back towards the closed side wherever the container stands; otherwise a quarter of the width
// decides, so at width 320 an x of 80 opens and 79 closes.
PanEnd panEndDecision(bool isOpen, double startX, double lastX, double containerX, double width,
                      double screenWidth, bool onRight) {
    if (!isOpen && !startsAtEdge(startX, screenWidth, onRight)) return PanEnd::none;
    const double moved = lastX - startX;
    if (onRight) {
        // Mirrors the left-hand rule.
        if (isOpen && moved > 0) return PanEnd::close;
        return -containerX >= width / 4 ? PanEnd::open : PanEnd::close;
    }
    if (isOpen && moved < 0) return PanEnd::close;
    return containerX >= width / 4 ? PanEnd::open : PanEnd::close;
}

// Row 0 has a fixed height, while the others shrink when the container is exactly 480 high: row 8
// gets 60 instead of 80, the rest 40 instead of 50.
double rowHeight(std::size_t row, double containerHeight) {
    const bool small = containerHeight == 480;
    if (row == 0) return 100;
    if (row == 8) return small ? 60 : 80;
    return small ? 40 : 50;
}

}  // namespace sidrel

namespace {
std::mutex sharedMutex;
std::shared_ptr<SidrelController> sharedInstance;
}  // namespace

SidrelController::SidrelController() = default;
SidrelController::~SidrelController() {
    // The recogniser sits on the window and not on the container's view, so it has to be taken off
    // explicitly.
    if (windowPan_) {
        if (auto view = windowPan_->view()) view->removeGestureRecognizer(windowPan_);
    }
}

std::shared_ptr<SidrelController> SidrelController::sharedMenu() {
    std::lock_guard lock(sharedMutex);
    if (!sharedInstance) sharedInstance = std::make_shared<SidrelController>();
    return sharedInstance;
}

void SidrelController::resetSharedMenu() {
    // Declared outside the locked block, so that if this is the last reference the container is
    // destroyed after the mutex is released; its destructor then cannot run under the lock.
    std::shared_ptr<SidrelController> old;
    {
        std::lock_guard lock(sharedMutex);
        old.swap(sharedInstance);
    }
}

void SidrelController::setIsMenuOnRight(bool onRight) {
    // The loaded check comes first, so view() is not asked for while there is no view yet.
    if (isViewLoaded() && view()->superview()) return;
    onRight_ = onRight;
}

void SidrelController::loadView() {
    auto own = std::make_shared<View>(Screen::main().bounds());
    own->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    setView(own);
}

void SidrelController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto self = this->self();
    auto delegate = airDelegate.lock();
    if (delegate) {
        if (auto table = delegate->tableViewForSidrel(*this)) {
            tableView_ = table;
            table->setDelegate(self);
        }
    }
    // Starts from the defaults, so a size the delegate leaves unanswered keeps its default value.
    sizes_ = SidrelSizes{};
    if (delegate) {
        if (auto v = delegate->widthControllerForSidrel(*this)) sizes_.widthOpened = *v;
        if (auto v = delegate->minAlphaTableViewForSidrel(*this)) sizes_.minAlphaTableView = *v;
        if (auto v = delegate->minScaleTableViewForSidrel(*this)) sizes_.minScaleTableView = *v;
        if (auto v = delegate->minScaleControllerForSidrel(*this)) sizes_.minScaleController = *v;
    }
    menuOpened_ = false;
    // Row 1 is the first screen. With no earlier screen in current_, it appears in place without a
    // closing animation.
    openViewControllerAtIndexPath({0, 1});
}

void SidrelController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    auto window = Application::shared().keyWindow();
    if (!window) return;
    // One recogniser on the key window: a repeated showing moves it rather than adding more.
    if (windowPan_) {
        if (auto old = windowPan_->view()) old->removeGestureRecognizer(windowPan_);
    }
    windowPan_ = std::make_shared<PanGestureRecognizer>();
    auto self = this->self();
    windowPan_->addTarget(self, &SidrelController::panGesture);
    // As delegate of this pan and of the tap on the shown screen, the controller lets them have
    // touches only while the menu is open.
    windowPan_->delegate = self;
    window->addGestureRecognizer(windowPan_);
}

// Only adds the new screen: a caller replacing one must detach the old screen first, as
// didSelectRowAtIndexPath does. Without a delegate or a screen from it, nothing changes here.
void SidrelController::openViewControllerAtIndexPath(const IndexPath& indexPath) {
    auto delegate = airDelegate.lock();
    if (!delegate) return;
    // Read before current_ is overwritten, since it tells a replacement from the first showing.
    const bool hadScreen = current_ != nullptr;
    auto next = delegate->viewControllerAtIndexPath(*this, indexPath);
    if (!next) return;
    current_ = next;
    auto self = this->self();
    auto screenView = next->view();
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(bind(&SidrelController::closeMenuAnimated));
    tap->delegate = self;
    screenView->addGestureRecognizer(tap);

    auto own = view();
    const Size size = own->bounds().size;
    screenView->setFrame({0, 0, size.width, size.height});
    Rect frame = own->frame();
    own->setFrame({0, 0, frame.size.width, frame.size.height});
    screenView->setAutoresizesSubviews(true);
    screenView->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    addChildViewController(next);
    own->addSubview(screenView);
    next->didMoveToParentViewController(this);
    if (hadScreen) {
        // The frame was just reset to x = 0, so the open pose is restored without animation to
        // give the closing slide its starting point.
        View::performWithoutAnimation([this] { applyOpenPose(); });
        closeMenuAnimated();
    }
}

void SidrelController::setTablePose(double scale, double alpha) {
    if (auto table = tableView_.lock()) {
        table->setTransform(AffineTransform::scaling(scale, scale));
        table->setAlpha(alpha);
    }
}

namespace {
// Puts the shown screen's (scaled) view at the container's edge, keeping its centre's height.
void placeScreen(View& screen, double containerWidth, double scale, bool onRight) {
    // The bounds keep the unscaled size whatever the transform. At 320 wide and scale 0.77 the
    // screen covers 246.4, so its centre goes to 123.2 on the left or 196.8 on the right.
    const Size size = screen.bounds().size;
    const double scaledWidth = size.width * scale;
    const double centerX = onRight ? containerWidth - scaledWidth / 2 : scaledWidth / 2;
    screen.setCenter({centerX, screen.center().y});
}
}  // namespace

void SidrelController::applyOpenPose() {
    if (!current_) return;
    auto own = view();
    auto screen = current_->view();
    const double width = own->bounds().size.width;
    const SidrelPose pose = sidrel::openPose(width, sizes_, onRight_);
    screen->setTransform(AffineTransform::scaling(pose.screenScale, pose.screenScale));
    Rect frame = own->frame();
    own->setFrame({pose.containerX, frame.origin.y, frame.size.width, frame.size.height});
    setTablePose(pose.tableScale, pose.tableAlpha);
    placeScreen(*screen, width, pose.screenScale, onRight_);
}

void SidrelController::openMenuAnimated() {
    if (!current_) return;
    auto screen = current_->view();
    auto& layer = screen->layer();
    layer.shadowColor = Color::black();
    layer.shadowOffset = {0, 0};
    layer.shadowOpacity = 1.0;
    if (!maskLayer_) {
        const Rect bounds = Screen::main().bounds();
        maskLayer_ = std::make_shared<View>(Rect{0, 0, bounds.size.width, bounds.size.height});
        maskLayer_->setBackgroundColor(Color(244 / 255.0, 244 / 255.0, 244 / 255.0, 0.3));
        // The cover takes no touches itself, leaving them to the screen beneath, whose tap closes
        // the menu.
        maskLayer_->setUserInteractionEnabled(false);
    }
    // Opening an already open menu, as a pan released in the open range does, reuses the same
    // cover.
    screen->addSubview(maskLayer_);
    View::animate(sidrel::animationDuration, [this] { applyOpenPose(); });
    // Set without waiting for the animation, so a toggle halfway through already closes again.
    menuOpened_ = true;
}

void SidrelController::closeMenuAnimated() {
    if (maskLayer_) {
        maskLayer_->removeFromSuperview();
        maskLayer_.reset();
    }
    View::animate(sidrel::animationDuration, [this] {
        if (!current_) return;
        auto own = view();
        auto screen = current_->view();
        const SidrelPose pose = sidrel::closedPose(sizes_);
        screen->setTransform(AffineTransform::identity());
        Rect frame = own->frame();
        own->setFrame({0, frame.origin.y, frame.size.width, frame.size.height});
        setTablePose(pose.tableScale, pose.tableAlpha);
        placeScreen(*screen, own->bounds().size.width, 1, onRight_);
    });
    menuOpened_ = false;
}

void SidrelController::toggleMenuAnimated() {
    if (menuOpened_) closeMenuAnimated();
    else openMenuAnimated();
}

// The open position depends on the width, whereas the closed one is x = 0 at every width.
void SidrelController::willRotate() {
    if (menuOpened_) closeMenuAnimated();
}

void SidrelController::willRotateToInterfaceOrientation(unsigned orientation, double duration) {
    ViewController::willRotateToInterfaceOrientation(orientation, duration);
    willRotate();
}

void SidrelController::panGesture(PanGestureRecognizer& pan) {
    const auto& children = childViewControllers();
    // Two or more children in the first child mean that a navigation controller has a screen
    // pushed above its root; the pan is then ignored in all its states.
    if (!children.empty() && children.front()->childViewControllers().size() >= 2) {
        platform::log::logger("menu")->info("二级界面不能侧滑");
        return;
    }
    if (!current_) return;
    auto own = view();
    // This width is the scaled one while the menu is open, but it matters only to the edge test,
    // which is skipped for an open menu.
    const double screenWidth = current_->view()->frame().size.width;
    switch (pan.state()) {
        case GestureRecognizer::State::began:
            startLocation_ = pan.locationInView(own.get());
            break;
        case GestureRecognizer::State::ended: {
            // Uses the location stored by the last drag step; the point of release itself is not
            // read.
            const auto end = sidrel::panEndDecision(menuOpened_, startLocation_.x, lastLocation_.x, own->frame().origin.x,
                                                    own->bounds().size.width, screenWidth, onRight_);
            if (end == sidrel::PanEnd::open) openMenuAnimated();
            else if (end == sidrel::PanEnd::close) closeMenuAnimated();
            break;
        }
        case GestureRecognizer::State::changed:
            if (menuOpened_ || sidrel::startsAtEdge(startLocation_.x, screenWidth, onRight_)) menuDragging(pan);
            break;
        default:
            break;
    }
}

void SidrelController::menuDragging(PanGestureRecognizer& pan) {
    auto own = view();
    auto screen = current_->view();
    // Must be read before the frame below moves, because the move changes what the same finger
    // position means in the container's coordinates.
    lastLocation_ = pan.locationInView(own.get());
    const Rect frame = own->frame();
    const double width = frame.size.width;
    const SidrelPose pose = sidrel::dragPose(width, frame.origin.x, startLocation_.x, lastLocation_.x, sizes_, onRight_);
    // Past the open pose the computed alpha exceeds 1, for example about 1.23 at x = 300 of 243.
    setTablePose(pose.tableScale, std::clamp(pose.tableAlpha, 0.0, 1.0));
    screen->setTransform(AffineTransform::scaling(pose.screenScale, pose.screenScale));
    own->setFrame({pose.containerX, frame.origin.y, frame.size.width, frame.size.height});
    placeScreen(*screen, width, pose.screenScale, onRight_);
}

double SidrelController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    return sidrel::rowHeight(indexPath.row, view()->bounds().size.height);
}

// Returning nothing refuses the selection, so the previously selected row stays selected. For rows
// 0 and 8 idx_ still records the tap, though the shown screen stays.
std::optional<IndexPath> SidrelController::willSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    if (indexPath.row == 0) {
        idx_ = 0;
        if (auto delegate = airDelegate.lock()) delegate->tableViewdidselectindexpathzero();
        return std::nullopt;
    }
    if (indexPath.row == 8) {
        idx_ = 8;
        return std::nullopt;
    }
    return indexPath;
}

void SidrelController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    idx_ = static_cast<std::int64_t>(indexPath.row);
    if (indexPath.row == 1) UserDefaults::standard()->setBool(false, "relode");
    // The old screen leaves before the new one is added, which keeps a single child for panGesture
    // to inspect. current_ stays set, so the new screen slides in from the open pose.
    if (current_) {
        current_->willMoveToParentViewController(nullptr);
        current_->view()->removeFromSuperview();
        current_->removeFromParentViewController();
    }
    openViewControllerAtIndexPath(indexPath);
}

bool SidrelController::shouldReceiveTouch(GestureRecognizer&, const Touch&) {
    return menuOpened_;
}
