/*
 * Implements a tree of views: geometry, hierarchy, layout, hit testing, responder links and
 * conversion into render nodes. A superview owns its subviews through shared pointers, while the
 * link back is a raw pointer that the hierarchy methods and the destructor keep in step.
 * Animatable setters store the new value at once and report the change to ViewAnimator while it
 * records; rendering later asks the animator for the values in flight. Layout requests set a flag
 * and reach the window, and layoutIfNeeded walks down the tree. A transition mixes a snapshot of
 * the old look with the current one at each render.
 */
#include "Platform/UI/View.h"

#include <algorithm>
#include <cmath>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Timer.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/MainThreadCheck.h"
#include "Platform/UI/UITime.h"
#include "Platform/UI/ViewAnimator.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace platform {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

namespace {

// Maps a point of the view's bounds into its superview's coordinates.
Point toSuperview(const View& v, Point p) {
    // The middle of the bounds lands on the center, and the transform turns around that point.
    // With bounds (0, 50, 100, 40) and center (60, 30), the point (0, 50) becomes (-50, -20) and
    // then (10, 10), so a bounds origin scrolls the content.
    const Rect& b = v.bounds();
    Point local{p.x - b.midX(), p.y - b.midY()};
    const AffineTransform& t = v.transform();
    Point moved = t.isIdentity() ? local : t.apply(local);
    return moved + v.center();
}

// Undoes toSuperview in reverse order: center, transform, bounds middle. A transform without an
// inverse, such as a scale of zero, is skipped and the point is treated as untransformed.
Point fromSuperview(const View& v, Point p) {
    Point local = p - v.center();
    const AffineTransform& t = v.transform();
    if (!t.isIdentity()) {
        if (auto inverse = t.inverted()) local = inverse->apply(local);
    }
    const Rect& b = v.bounds();
    return {local.x + b.midX(), local.y + b.midY()};
}

Point toWindowPoint(const View* v, Point p) {
    for (const View* cur = v; cur; cur = cur->superview().get()) {
        if (!cur->superview()) break;  // the root's own coordinates are window coordinates
        p = toSuperview(*cur, p);
    }
    return p;
}

Point fromWindowPoint(const View* v, Point p) {
    // The chain is gathered from the view upwards but must be applied from the root downwards,
    // because each step expects a point in the superview's coordinates. The root is left out, as
    // in toWindowPoint.
    std::vector<const View*> chain;
    for (const View* cur = v; cur && cur->superview(); cur = cur->superview().get()) chain.push_back(cur);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromSuperview(**it, p);
    return p;
}

}  // namespace

// A null view asks for window coordinates, which is how the touch stores its position.
Point Touch::locationInView(const View* v) const { return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation; }
Point Touch::previousLocationInView(const View* v) const {
    return v ? v->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

View::View() = default;
View::View(const Rect& frame) { setFrame(frame); }
// Subviews and recognizers may be held elsewhere and outlive this view, so their pointers back to
// it are cleared before they can dangle.
View::~View() {
    for (auto& sub : subviews_) sub->superview_ = nullptr;
    for (auto& g : gestures_) g->attach(nullptr);
}

// Gives null for a root, and also when the superview is not owned by a shared pointer. Code that
// must reach such a superview follows superview_ directly, as rootWindow does.
std::shared_ptr<View> View::superview() const {
    return superview_ ? std::static_pointer_cast<View>(superview_->weak_from_this().lock()) : nullptr;
}

Rect View::frame() const {
    Rect untransformed{center_.x - bounds_.size.width / 2, center_.y - bounds_.size.height / 2,
                       bounds_.size.width, bounds_.size.height};
    if (transform_.isIdentity()) return untransformed;
    // The rectangle is transformed around zero and then moved to the center, matching the pivot
    // used for points.
    Rect around{-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height};
    return transform_.apply(around).offsetBy(center_.x, center_.y);
}

// Splits the frame into a center and a size; the bounds origin, and with it any scroll position,
// is kept. A frame of (10, 10, 100, 40) gives center (60, 30) and size 100 by 40.
void View::setFrame(const Rect& f) {
    Rect frame = f.standardized();
    setCenter({frame.midX(), frame.midY()});
    if (frame.size != bounds_.size) setBounds({bounds_.origin, frame.size});
}

void View::setBounds(const Rect& b) {
    if (b == bounds_) return;
    // Must come before the store below, while bounds_ still holds the starting value of the
    // animation.
    if (ViewAnimator::recording()) ViewAnimator::record(*this, ViewAnimator::Property::bounds, ViewAnimator::of(bounds_), ViewAnimator::of(b));
    Size oldSize = bounds_.size;
    bounds_ = b;
    // A change of origin alone moves the content without resizing subviews or asking for layout.
    if (oldSize != b.size) boundsSizeChanged(oldSize);
    setNeedsDisplay();
}

void View::boundsSizeChanged(Size oldSize) {
    if (autoresizesSubviews_) {
        // Loops over a copy, because resizing a subview can run code that changes subviews_.
        // bounds_ already holds the new size here.
        for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->applyAutoresizing(oldSize, bounds_.size);
    }
    setNeedsLayout();
}

void View::setCenter(Point c) {
    if (c == center_) return;
    if (ViewAnimator::recording()) ViewAnimator::record(*this, ViewAnimator::Property::center, ViewAnimator::of(center_), ViewAnimator::of(c));
    center_ = c;
    setNeedsDisplay();
}

void View::setTransform(const AffineTransform& t) {
    if (t == transform_) return;
    if (ViewAnimator::recording()) ViewAnimator::record(*this, ViewAnimator::Property::transform, ViewAnimator::of(transform_), ViewAnimator::of(t));
    transform_ = t;
    setNeedsDisplay();
}

void View::setAlpha(double a) {
    // Clamping comes before the comparison, so 1.5 on an opaque view counts as no change and
    // records nothing.
    a = std::clamp(a, 0.0, 1.0);
    if (a == alpha_) return;
    if (ViewAnimator::recording()) ViewAnimator::record(*this, ViewAnimator::Property::alpha, ViewAnimator::of(alpha_), ViewAnimator::of(a));
    alpha_ = a;
    setNeedsDisplay();
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (hidden) {
        // A hidden first responder stops editing, as a removed one does.
        if (Window* w = rootWindow()) {
            // isDescendantOf counts the view itself, so hiding the first responder directly is
            // covered as well.
            if (auto fr = std::dynamic_pointer_cast<View>(w->firstResponder()); fr && fr->isDescendantOf(this))
                fr->resignFirstResponder();
        }
    }
    setNeedsDisplay();
}

void View::setBackgroundColor(std::optional<Color> color) {
    // An animation needs a colour at both ends. Going to or from no colour is not recorded and
    // takes effect at once.
    if (ViewAnimator::recording() && color && backgroundColor_)
        ViewAnimator::record(*this, ViewAnimator::Property::backgroundColor, ViewAnimator::of(*backgroundColor_), ViewAnimator::of(*color));
    backgroundColor_ = color;
    setNeedsDisplay();
}

void View::setTintColor(std::optional<Color> color) {
    tintColor_ = color;
    notifyTintChanged();
    setNeedsDisplay();
}

// Visits the subviews that inherit the tint. One with its own colour is skipped with its whole
// branch, since nothing changes for the views below it.
void View::notifyTintChanged() {
    tintColorDidChange();
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_))
        if (!sub->tintColor_) sub->notifyTintChanged();
}

// The nearest colour set on the way up wins; the fixed blue applies when neither this view nor a
// superview found on the way has one.
Color View::tintColor() const {
    for (const View* v = this; v; v = v->superview().get())
        if (v->tintColor_) return *v->tintColor_;
    return Color::fromRGB255(0, 122, 255);
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return sharedView();  // null for an unowned root
    // Depth first, in subview order, so with duplicate tags the first match in that order is
    // returned.
    for (auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

// Hierarchy ---------------------------------------------------------------------------------

Window* View::rootWindow() const {
    // Follows the raw links, so it also works for a window that no shared pointer owns. The cast
    // gives null when the top of the tree is a plain view.
    const View* top = this;
    while (top->superview_) top = top->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(top));
}

std::shared_ptr<Window> View::window() const {
    Window* w = rootWindow();
    return w ? std::static_pointer_cast<Window>(w->sharedView()) : nullptr;  // null for an unowned window
}

std::shared_ptr<ViewController> View::enclosingViewController() const {
    // nextResponder gives the view's own controller first, so a controller's root view finds that
    // controller and not the parent's.
    for (auto r = nextResponder(); r; r = r->nextResponder())
        if (auto vc = std::dynamic_pointer_cast<ViewController>(r)) return vc;
    return nullptr;
}

// The single path by which a view enters a superview. It handles reordering within this view,
// moving from another superview and adding a loose view; an index past the end means the front.
void View::insertAt(const std::shared_ptr<View>& view, std::size_t index) {
    UI_ASSERT_MAIN_THREAD();
    if (!view || view.get() == this) return;
    if (isDescendantOf(view.get())) return;  // would make a cycle
    auto keep = view;  // the old superview may hold the last reference
    // Both windows are read before anything moves, because detaching changes what rootWindow finds
    // for the view.
    Window* oldWindow = view->rootWindow();
    Window* newWindow = rootWindow();
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t old = std::size_t(it - subviews_.begin());
        subviews_.erase(it);
        // Removing the view shifts later siblings down by one. In [A, B, C], moving A to index 2
        // becomes index 1 after the removal and gives [B, A, C], so A still lands just before C.
        if (index > old) --index;
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        setNeedsDisplay();
        // A reorder sends no superview or window callbacks, since neither has changed.
        return;
    }
    // The "will" callbacks run while the old superview is still linked, and the "did" callbacks
    // once the new link and the list agree. Swapping these steps would show callbacks a half-moved
    // tree.
    view->willMoveToSuperview(this);
    view->notifyMovedToWindow(oldWindow, newWindow, false);
    view->detachFromSuperview();
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->superview_ = this;
    view->didMoveToSuperview();
    // An inherited tint may differ under the new superview; a view with its own colour is
    // unaffected.
    if (!view->tintColor_) view->notifyTintChanged();
    view->notifyMovedToWindow(oldWindow, newWindow, true);
    didAddSubview(view.get());
    // Asked for after linking, so that the request can reach the new window.
    view->setNeedsLayout();
    setNeedsLayout();
}

// Callers must hold a reference to this view: the erase may drop the list's last one, and
// superview_ is written afterwards. willRemoveSubview runs while the view is still in the list.
void View::detachFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    parent->willRemoveSubview(this);
    auto& list = parent->subviews_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const std::shared_ptr<View>& v) { return v.get() == this; }),
               list.end());
    superview_ = nullptr;
    parent->setNeedsDisplay();
}

void View::addSubview(const std::shared_ptr<View>& view) { insertAt(view, subviews_.size()); }
void View::insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index) { insertAt(view, index); }

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) return addSubview(view);
    // One past the sibling, as later entries are nearer the front. If the sibling is the view
    // itself, insertAt's index correction leaves it in place.
    insertAt(view, std::size_t(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) return addSubview(view);
    insertAt(view, std::size_t(it - subviews_.begin()));
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // The reorder methods change only the list, so they need a redraw but neither layout nor move
    // callbacks.
    subviews_.erase(it);
    subviews_.push_back(view);
    setNeedsDisplay();
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), view);
    setNeedsDisplay();
}

void View::exchangeSubviewAt(std::size_t first, std::size_t second) {
    if (first >= subviews_.size() || second >= subviews_.size()) return;
    std::swap(subviews_[first], subviews_[second]);
    setNeedsDisplay();
}

void View::removeFromSuperview() {
    UI_ASSERT_MAIN_THREAD();
    if (!superview_) return;
    auto keep = weak_from_this().lock();  // the superview may hold the last reference
    // The window must be found, and editing stopped, before detaching; afterwards rootWindow no
    // longer leads there.
    Window* oldWindow = rootWindow();
    if (oldWindow) {
        if (auto fr = std::dynamic_pointer_cast<View>(oldWindow->firstResponder()); fr && (fr.get() == this || fr->isDescendantOf(this)))
            fr->resignFirstResponder();
    }
    willMoveToSuperview(nullptr);
    notifyMovedToWindow(oldWindow, nullptr, false);
    detachFromSuperview();
    didMoveToSuperview();
    notifyMovedToWindow(oldWindow, nullptr, true);
}

void View::removeAllSubviews() {
    // Each removal erases from subviews_, so the loop needs its own copy, which also keeps the
    // views alive meanwhile.
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->removeFromSuperview();
}

// A view counts as its own descendant. insertAt relies on the upward walk to refuse cycles, and
// the first responder checks use it to cover a whole branch.
bool View::isDescendantOf(const View* view) const {
    for (const View* cur = this; cur; cur = cur->superview_)
        if (cur == view) return true;
    return false;
}

// Called twice per move, before and after the relinking, and passes down the branch with each
// parent ahead of its children. Moving between superviews of the same window, or between trees
// without one, sends nothing.
void View::notifyMovedToWindow(Window* oldWindow, Window* newWindow, bool after) {
    if (oldWindow == newWindow) return;
    if (after) {
        didMoveToWindow();
        if (auto vc = viewController_.lock()) vc->viewMovedToWindow(newWindow != nullptr);
    } else {
        willMoveToWindow(newWindow);
    }
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->notifyMovedToWindow(oldWindow, newWindow, after);
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}
void View::tintColorDidChange() {}

// Layout --------------------------------------------------------------------------------------

void View::applyAutoresizing(Size oldSuper, Size newSuper) {
    if (autoresizingMask_ == AutoresizingMask::none) return;
    // The margins are measured on this frame against the old superview size, so both sizes must be
    // passed in.
    Rect f = frame();
    auto resize = [](double delta, double before, double length, double after, bool flexBefore, bool flexLength,
                     bool flexAfter, double& outBefore, double& outLength) {
        // The change is shared by the flexible parts in proportion to their sizes, evenly
        // when they are all of size zero.
        double parts[3] = {before, length, after};
        bool flex[3] = {flexBefore, flexLength, flexAfter};
        double total = 0;
        int count = 0;
        for (int i = 0; i < 3; ++i)
            if (flex[i]) { total += std::max(0.0, parts[i]); ++count; }
        if (count == 0) { outBefore = before; outLength = length; return; }
        for (int i = 0; i < 3; ++i) {
            if (!flex[i]) continue;
            // With a delta of 40, a left margin of 30 and a right margin of 10, both flexible, the
            // left gets 40 * 30 / 40 = 30 and the right 10. The margins become 60 and 20 and the
            // length stays.
            double share = total > 0 ? std::max(0.0, parts[i]) / total : 1.0 / count;
            parts[i] += delta * share;
        }
        // The trailing margin is not returned, since position and length already fix it. A length
        // of 60 shrunk by 100 stops at zero.
        outBefore = parts[0];
        outLength = std::max(0.0, parts[1]);
    };
    using M = AutoresizingMask;
    double x, w, y, h;
    resize(newSuper.width - oldSuper.width, f.x(), f.width(), oldSuper.width - f.maxX(),
           hasFlag(autoresizingMask_, M::flexibleLeftMargin), hasFlag(autoresizingMask_, M::flexibleWidth),
           hasFlag(autoresizingMask_, M::flexibleRightMargin), x, w);
    resize(newSuper.height - oldSuper.height, f.y(), f.height(), oldSuper.height - f.maxY(),
           hasFlag(autoresizingMask_, M::flexibleTopMargin), hasFlag(autoresizingMask_, M::flexibleHeight),
           hasFlag(autoresizingMask_, M::flexibleBottomMargin), y, h);
    setFrame({x, y, w, h});
}

void View::layoutSubviews() {
    // The matching viewDidLayoutSubviews is sent by layoutIfNeeded, after this method returns.
    if (auto vc = viewController_.lock()) vc->viewWillLayoutSubviews();
}

void View::setNeedsLayout() {
    // The flag is kept even without a window; insertAt asks again when the view is added to a
    // superview.
    needsLayout_ = true;
    if (Window* w = rootWindow()) w->scheduleLayoutPass();
}

void View::layoutIfNeeded() {
    UI_ASSERT_MAIN_THREAD();
    // Keeps a shared view alive in case a layout callback removes it from its last owner.
    auto keep = weak_from_this().lock();
    if (needsLayout_) {
        // Cleared before the layout runs, so a request made during layoutSubviews survives for a
        // later pass instead of being lost.
        needsLayout_ = false;
        layoutSubviews();
        if (auto vc = viewController_.lock()) vc->viewDidLayoutSubviews();
    }
    // Subviews are visited even when this view needed nothing, since one of them may have its own
    // flag set. Going parent first lets sizes assigned above be laid out in the same walk.
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->layoutIfNeeded();
}

// The default answer is the current size, whatever space is offered.
Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame({f.origin, s});
}

void View::setNeedsDisplay() {
    if (Window* w = rootWindow()) w->markChanged();
}

// Coordinates ---------------------------------------------------------------------------------

Point View::convertPointTo(Point p, const View* view) const {
    // Window coordinates are the meeting point of all conversions, so the two views need not be
    // related by ancestry. A null view means the window itself.
    Point w = toWindowPoint(this, p);
    return view ? fromWindowPoint(view, w) : w;
}

Point View::convertPointFrom(Point p, const View* view) const {
    Point w = view ? toWindowPoint(view, p) : p;
    return fromWindowPoint(this, w);
}

Rect View::convertRectTo(const Rect& r, const View* view) const {
    Point a = convertPointTo(r.origin, view);
    Point b = convertPointTo({r.maxX(), r.maxY()}, view);
    // A mirroring transform can swap the corners, so the smaller coordinates give the origin.
    // Corners at (30, 0) and (10, 20) give (10, 0, 20, 20), with no negative size.
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect View::convertRectFrom(const Rect& r, const View* view) const {
    Point a = convertPointFrom(r.origin, view);
    Point b = convertPointFrom({r.maxX(), r.maxY()}, view);
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool View::pointInside(Point p, const Event*) const {
    // The far edges are excluded, so a point on the border between two adjacent views belongs to
    // just one. With x from 0 and width 100, 100 is outside.
    return p.x >= bounds_.minX() && p.x < bounds_.maxX() && p.y >= bounds_.minY() && p.y < bounds_.maxY();
}

std::shared_ptr<View> View::hitTest(Point p, const Event* event) {
    // Any of these conditions shuts out the whole branch, subviews included, and lets views behind
    // receive the touch.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    // Tested before the subviews, so a part of a subview that sticks out of these bounds cannot be
    // hit.
    if (!pointInside(p, event)) return nullptr;
    // Goes from the last subview to the first, because later ones lie in front. The point is
    // converted into each subview's own coordinates.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto sub = *it;
        if (auto hit = sub->hitTest(fromSuperview(*sub, p), event)) return hit;
    }
    return sharedView();
}

// Gestures and responders ----------------------------------------------------------------------

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view at a time, so it leaves the old one first. Adding it twice
    // to the same view creates no second entry.
    if (auto old = recognizer->view(); old && old.get() != this) old->removeGestureRecognizer(recognizer);
    if (std::find(gestures_.begin(), gestures_.end(), recognizer) == gestures_.end()) gestures_.push_back(recognizer);
    recognizer->attach(this);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(gestures_.begin(), gestures_.end(), recognizer);
    if (it == gestures_.end()) return;
    (*it)->attach(nullptr);
    // Erased after detaching, because the list may hold the last reference.
    gestures_.erase(it);
}

// Returns true when editing in this branch has ended. A first responder that refuses to resign
// keeps its role unless force is set, in which case the window drops it directly.
bool View::endEditing(bool force) {
    Window* w = rootWindow();
    if (!w) return false;
    auto fr = std::dynamic_pointer_cast<View>(w->firstResponder());
    if (!fr || !fr->isDescendantOf(this)) return false;
    if (fr->resignFirstResponder()) return true;
    if (!force) return false;
    w->setFirstResponder(nullptr);
    return true;
}

// Events climb from a view to its controller, if it has one, and otherwise to the superview.
std::shared_ptr<Responder> View::nextResponder() const {
    if (auto vc = viewController_.lock()) return vc;
    return superview();
}

// Presentation and drawing ---------------------------------------------------------------------

Rect View::presentationFrame() const {
    // Starts from the stored values and replaces those being animated. The transform is left out,
    // since the render node carries it separately.
    Point c = center_;
    Rect b = bounds_;
    if (auto v = ViewAnimator::presentation(*this, ViewAnimator::Property::center)) c = {(*v)[0], (*v)[1]};
    if (auto v = ViewAnimator::presentation(*this, ViewAnimator::Property::bounds)) b = {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
    return {c.x - b.size.width / 2, c.y - b.size.height / 2, b.size.width, b.size.height};
}

double View::presentationAlpha() const {
    if (auto v = ViewAnimator::presentation(*this, ViewAnimator::Property::alpha)) return (*v)[0];
    return alpha_;
}

AffineTransform View::presentationTransform() const {
    if (auto v = ViewAnimator::presentation(*this, ViewAnimator::Property::transform))
        return {(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
    return transform_;
}

bool View::hasRunningAnimations() const { return ViewAnimator::hasRunning(*this); }

RenderNode View::renderNode() const {
    RenderNode node;
    renderInto(node);
    return node;
}

// Fills a node supplied by the caller, so children are built in place inside their parent's list.
// Own content comes first, then the subviews from back to front.
void View::renderInto(RenderNode& node) const {
    node.frame = presentationFrame();
    node.boundsOrigin = bounds_.origin;
    node.transform = presentationTransform();
    node.alpha = presentationAlpha();
    node.hidden = hidden_;
    node.backgroundColor = backgroundColor_;
    // An animated colour overrides the stored one, which already holds the final value.
    if (auto v = ViewAnimator::presentation(*this, ViewAnimator::Property::backgroundColor))
        node.backgroundColor = Color((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
    node.borderWidth = layer_.borderWidth;
    node.borderColor = layer_.borderColor;
    node.cornerRadius = layer_.cornerRadius;
    node.roundedCorners = layer_.roundedCorners;
    node.clipsToBounds = layer_.masksToBounds;
    if (layer_.shadowOpacity > 0) {
        node.shadow.color = layer_.shadowColor.value_or(Color::black());
        node.shadow.offset = layer_.shadowOffset;
        node.shadow.radius = layer_.shadowRadius;
        node.shadow.opacity = layer_.shadowOpacity;
    }
    // A hidden view still yields a node with its style and flag, but no content or children.
    if (hidden_) return;
    renderContent(node);
    node.children.reserve(subviews_.size());
    for (auto& sub : subviews_) {
        if (sub->isHidden()) continue;
        node.children.emplace_back();
        sub->renderInto(node.children.back());
    }
    // Must stay last: it takes the finished node as the new content and wraps it together with the
    // old.
    if (activeTransition_) composeTransition(node);
}

// Transitions ----------------------------------------------------------------------------------

struct ActiveTransition {
    // This copy keeps the completion, unlike the record in transitions_.
    ViewTransition transition;
    RenderNode from;  // the view as it looked when the transition was added
    double start = 0;
    std::shared_ptr<Timer> frames;
};

namespace {
double transitionProgress(const ActiveTransition& t) {
    double d = t.transition.duration;
    // A zero or negative duration counts as already complete and avoids the division.
    double x = d > 0 ? std::clamp((uiNowSeconds() - t.start) / d, 0.0, 1.0) : 1.0;
    switch (t.transition.timing) {
    case ViewTransition::Timing::linear: return x;
    case ViewTransition::Timing::easeIn: return x * x;
    case ViewTransition::Timing::easeOut: return 1 - (1 - x) * (1 - x);
    // Two parabolas that meet at one half: x = 0.25 gives 0.125 and x = 0.75 gives 0.875.
    case ViewTransition::Timing::easeInOut: return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
    }
    return x;
}
}  // namespace

void View::addTransition(const ViewTransition& transition) {
    transitions_.push_back(transition);
    transitions_.back().completion = nullptr;  // the record keeps no callbacks alive
    // The old content is what shows now, a running transition included.
    RenderNode from = renderNode();
    // Comes after the snapshot, because ending the running transition would remove its blend from
    // the old content. Its completion receives false.
    finishTransition(false);
    auto active = std::make_shared<ActiveTransition>();
    active->transition = transition;
    active->from = std::move(from);
    active->start = uiNowSeconds();
    activeTransition_ = active;
    setNeedsDisplay();
    // The active transition owns the timer, so the timer's callback holds weak references only;
    // strong ones would form a cycle and keep the view alive.
    std::weak_ptr<View> weak = sharedView();
    std::weak_ptr<ActiveTransition> weakActive = active;
    // Frames mark the window for redrawing; the last one ends the transition.
    active->frames = Timer::scheduled(seconds(1.0 / 60), true, [weak, weakActive](Timer& timer) {
        auto self = weak.lock();
        auto running = weakActive.lock();
        // Stops a timer whose view is gone or whose transition has been replaced.
        if (!self || !running || self->activeTransition_ != running) return timer.invalidate();
        self->setNeedsDisplay();
        // The small tolerance keeps a rounding error from costing one more frame.
        if (uiNowSeconds() + 1e-9 >= running->start + running->transition.duration) self->finishTransition(true);
    });
}

void View::finishTransition(bool finished) {
    // Taken out of the member first, so a completion that adds a new transition finds the slot
    // empty. The local pointer keeps the old one alive to the end.
    auto active = std::move(activeTransition_);
    activeTransition_.reset();
    if (!active) return;
    if (active->frames) active->frames->invalidate();
    setNeedsDisplay();
    if (auto completion = std::move(active->transition.completion)) {
        // A normal end calls back at once. An interrupted one is queued on the main queue, because
        // addTransition is still in progress and has not installed its successor yet.
        if (finished) completion(true);
        else DispatchQueue::main()->async([completion] { completion(false); });
    }
}

void View::composeTransition(RenderNode& node) const {
    const ActiveTransition& t = *activeTransition_;
    double p = transitionProgress(t);
    // The finished node becomes the new content, and the emptied one is reset into a plain
    // container that takes only its frame.
    RenderNode to = std::move(node);
    // Copied rather than moved, since every frame until the end needs the snapshot again.
    RenderNode from = t.from;
    node = RenderNode{};
    node.frame = to.frame;
    Point origin = to.frame.origin;
    double w = to.frame.width(), h = to.frame.height();
    // Where content that enters from the subtype's side is at progress p, and where content
    // that leaves the other way is.
    Point in, out;
    switch (t.transition.subtype) {
    case ViewTransition::Subtype::none:
    case ViewTransition::Subtype::fromLeft: in = {-w * (1 - p), 0}; out = {w * p, 0}; break;
    // With width 300 and p = 0.25, new content is at 225 and old content at -75, so in a push of
    // equal widths the two edges meet at 225.
    case ViewTransition::Subtype::fromRight: in = {w * (1 - p), 0}; out = {-w * p, 0}; break;
    case ViewTransition::Subtype::fromTop: in = {0, -h * (1 - p)}; out = {0, h * p}; break;
    case ViewTransition::Subtype::fromBottom: in = {0, h * (1 - p)}; out = {0, -h * p}; break;
    }
    Point toShift, fromShift;
    switch (t.transition.type) {
    case ViewTransition::Type::fade:
        // The factors add up to one and scale the alphas the contents already had.
        to.alpha *= p;
        from.alpha *= 1 - p;
        break;
    case ViewTransition::Type::push: toShift = in; fromShift = out; break;
    case ViewTransition::Type::moveIn: toShift = in; break;
    case ViewTransition::Type::reveal: fromShift = out; break;
    }
    // The container already sits at the view's place, so child origins are relative to it. The
    // snapshot's origin is rebased, which keeps the old content where it was if the view has moved
    // since.
    to.frame.origin = toShift;
    from.frame.origin = from.frame.origin - origin + fromShift;
    bool revealOnTop = t.transition.type == ViewTransition::Type::reveal;
    // The last child lies on top. Reveal slides the old content away above the new, while the
    // other types put the new content above.
    if (revealOnTop) {
        node.children.push_back(std::move(to));
        node.children.push_back(std::move(from));
    } else {
        node.children.push_back(std::move(from));
        node.children.push_back(std::move(to));
    }
}

void View::renderContent(RenderNode&) const {}

}  // namespace platform
