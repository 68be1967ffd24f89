/*
 * Keeps the scroll position in the view's bounds origin and moves it from pans, pinches, wheel
 * input, code and a clock-driven animation. Moves that change the offset end in setContentOffset
 * and scrolled(), which tells first the delegate and then the observers. A drag runs beginDrag,
 * moveDrag, endDrag in that order; endDrag picks a resting offset and animateOffset carries the
 * content there. The refresh header and load-more footer are such observers: they follow drags
 * through their own small state machines and make room for themselves by growing the content inset
 * while refreshing.
 */
#include "Platform/UI/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "Platform/Core/Timer.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/UITime.h"

namespace platform {

void ScrollViewDelegate::didScroll(ScrollView&) {}
void ScrollViewDelegate::willBeginDragging(ScrollView&) {}
void ScrollViewDelegate::willEndDragging(ScrollView&, Point, Point&) {}
void ScrollViewDelegate::didEndDragging(ScrollView&, bool) {}
void ScrollViewDelegate::willBeginDecelerating(ScrollView&) {}
void ScrollViewDelegate::didEndDecelerating(ScrollView&) {}
void ScrollViewDelegate::didEndScrollingAnimation(ScrollView&) {}
std::shared_ptr<View> ScrollViewDelegate::viewForZooming(ScrollView&) { return nullptr; }
void ScrollViewDelegate::didZoom(ScrollView&) {}
void ScrollViewDelegate::didEndZooming(ScrollView&, View*, double) {}
bool ScrollViewDelegate::shouldScrollToTop(ScrollView&) { return true; }

namespace {
constexpr double flickSpeed = 50;     // points per second below which a release is not a flick
constexpr double pagingFlick = 300;   // points per second that turn a page regardless of position

// The scroll view's pinch: it stays out of touch sequences while there is nothing to zoom, so
// two-finger touches of plain scroll views and tables reach their views.
class ZoomPinch : public PinchGestureRecognizer {
public:
    // Zoomability is asked again for each new touch, so a changed delegate or scale limit takes
    // effect without re-adding the recognizer.
    void touchesBegan(const TouchSet& touches) override {
        auto scroll = std::dynamic_pointer_cast<ScrollView>(view());
        if (!scroll || !scroll->isZoomable()) return setState(State::failed);
        PinchGestureRecognizer::touchesBegan(touches);
    }
};
}  // namespace

// Subviews are laid out over the whole content, so without clipping the scrolled-out parts could
// show outside the frame.
ScrollView::ScrollView() { setClipsToBounds(true); }
ScrollView::ScrollView(const Rect& frame) : ScrollView() { setFrame(frame); }
ScrollView::~ScrollView() {
    if (animation_) animation_->invalidate();
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    setNeedsLayout();
    // Content that got shorter than the place scrolled to is pulled back, as after a drag;
    // a finger on it (or a deceleration) settles it itself.
    if (dragging_ || decelerating_) return;
    // Only the far edges are corrected. With no insets, an offset of 500 over content cut to 600
    // in a 400-point view goes back to 200, while an offset before the minimum is left as it is.
    Point offset = contentOffset(), hi = maximumOffset(), lo = minimumOffset();
    Point back{offset.x > hi.x ? std::max(hi.x, lo.x) : offset.x, offset.y > hi.y ? std::max(hi.y, lo.y) : offset.y};
    if (back != offset) setContentOffset(back);
}

bool ScrollView::scrollByWheel(Point delta) {
    if (!scrollEnabled || dragging_) return false;
    Point target = clampOffset({contentOffset().x + delta.x, contentOffset().y + delta.y});
    // Tested before stopAnimation, so a wheel turn that cannot move the content leaves a running
    // animation alone.
    if (target == contentOffset()) return false;
    stopAnimation();
    setContentOffset(target);
    return true;
}

// Changing the inset moves the limits but not the offset; callers that want the content to follow
// must set the offset themselves, as the refresh header does.
void ScrollView::setContentInset(const EdgeInsets& inset) {
    contentInset_ = inset;
    setNeedsLayout();
}

void ScrollView::setContentOffset(Point offset) {
    // An unchanged offset sends no event, so didScroll stands for a real move. Code that needs
    // layout even without a move must ask for it, as applyZoom does.
    if (offset == bounds().origin) return;
    setBounds({offset, bounds().size});
    scrolled();
}

void ScrollView::scrolled() {
    setNeedsLayout();
    if (auto d = delegate.lock()) d->didScroll(*this);
    notify(ScrollEvent::didScroll);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    // A running animation has to stop first, or its next tick would overwrite the offset set here.
    stopAnimation();
    if (!animated) return setContentOffset(offset);
    animateOffset(offset, false);
}

Point ScrollView::minimumOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumOffset() const {
    Point min = minimumOffset();
    double x = contentSize_.width + contentInset_.right - bounds().width();
    double y = contentSize_.height + contentInset_.bottom - bounds().height();
    // The maximum is never below the minimum, which std::clamp in clampOffset requires. Content
    // 300 high in a 400-point view with a top inset of 20 gives -100, raised to -20, so short
    // content has a single resting place.
    return {std::max(min.x, x), std::max(min.y, y)};
}

Point ScrollView::clampOffset(Point p) const {
    Point lo = minimumOffset(), hi = maximumOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Point offset = contentOffset();
    // Moves by the least amount on each axis: a rect starting before the visible area is aligned
    // to its near edge, one ending after it to its far edge. At offset 100 in a 400-point view, a
    // rect from 450 to 550 gives offset 150. A rect already in view changes nothing here.
    if (rect.minY() < offset.y) offset.y = rect.minY();
    else if (rect.maxY() > offset.y + bounds().height()) offset.y = rect.maxY() - bounds().height();
    if (rect.minX() < offset.x) offset.x = rect.minX();
    else if (rect.maxX() > offset.x + bounds().width()) offset.x = rect.maxX() - bounds().width();
    setContentOffset(clampOffset(offset), animated);
}

bool ScrollView::isZoomable() const {
    auto d = delegate.lock();
    return d && maximumZoomScale > minimumZoomScale && d->viewForZooming(const_cast<ScrollView&>(*this)) != nullptr;
}

void ScrollView::setZoomScale(double scale, bool) {
    Rect b = bounds();
    // The bounds origin is the offset, so the middle of the bounds is already a point in content
    // coordinates.
    applyZoom(scale, {b.midX(), b.midY()});
}

void ScrollView::applyZoom(double scale, Point anchor) {
    // The inner max keeps the range valid when the maximum is set below the minimum; the minimum
    // then wins.
    scale = std::clamp(scale, minimumZoomScale, std::max(minimumZoomScale, maximumZoomScale));
    // The same scale reports no zoom. A scale of zero or less is refused because the stored scale
    // is the divisor of the next ratio.
    if (scale == zoomScale_ || scale <= 0) return;
    double ratio = scale / zoomScale_;
    zoomScale_ = scale;
    auto d = delegate.lock();
    if (!d) return;
    if (auto zoomed = d->viewForZooming(*this)) {
        // The zoomed view keeps its untransformed size; its scaled frame sits at the content's
        // origin and is the content.
        Size size = zoomed->bounds().size;
        zoomed->setTransform(AffineTransform::scaling(scale, scale));
        // Half the scaled size as centre puts the frame's corner at the origin: 200 by 100 at
        // scale 2 is centred at (200, 100) and covers 400 by 200.
        zoomed->setCenter({size.width * scale / 2, size.height * scale / 2});
        contentSize_ = {size.width * scale, size.height * scale};
        // The anchor's distance from the visible corner must stay the same while its content point
        // moves by the ratio. With offset 100, anchor 150 and ratio 2, the distance is 50 and the
        // point moves to 300, so the offset becomes 250.
        Point visible = anchor - contentOffset();
        Point offset{anchor.x * ratio - visible.x, anchor.y * ratio - visible.y};
        // The limits depend on contentSize_, so the new size has to be stored before this.
        Point clamped = clampOffset(offset);
        if (clamped == contentOffset()) setNeedsLayout();
        else setContentOffset(clamped);
    }
    d->didZoom(*this);
}

void ScrollView::addScrollObserver(const void* owner, Observer observer) { observers_.push_back({owner, std::move(observer)}); }
// The owner is only a key to compare, never dereferenced; all entries added under it go at once.
void ScrollView::removeScrollObservers(const void* owner) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [owner](const Entry& e) { return e.owner == owner; }),
                     observers_.end());
}

void ScrollView::notify(ScrollEvent event) {
    // Works on a copy so that an observer may add or remove observers while being called. One
    // removed during the round is still called in that round.
    auto observers = observers_;
    for (auto& e : observers) e.observer(*this, event);
}

// Ends the ticks where the content stands, without jumping to the target or reporting an end.
void ScrollView::stopAnimation() {
    if (animation_) animation_->invalidate();
    animation_.reset();
}

void ScrollView::animateOffset(Point target, bool deceleration) {
    stopAnimation();
    Point from = contentOffset();
    double start = uiNowSeconds();
    std::weak_ptr<View> weak = sharedView();
    // Runs once at the end. The exact target is set because the last tick may have fallen short of
    // it, and decelerating_ is cleared before the callbacks so they see the view at rest. The end
    // of a plain animation goes to the delegate alone, as ScrollEvent has no value for it.
    auto finish = [weak, target, deceleration]() {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self) return;
        self->stopAnimation();
        self->setContentOffset(target);
        if (deceleration) {
            self->decelerating_ = false;
            if (auto d = self->delegate.lock()) d->didEndDecelerating(*self);
            self->notify(ScrollEvent::didEndDecelerating);
        } else if (auto d = self->delegate.lock()) {
            d->didEndScrollingAnimation(*self);
        }
    };
    // The timer holds the view weakly, so a running animation does not keep it alive.
    animation_ = Timer::scheduled(seconds(1.0 / 60), true, [weak, from, target, start, finish](Timer&) {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self) return;
        // Progress comes from the clock, not from counting ticks, so late or dropped ticks do not
        // lengthen the animation.
        double t = (uiNowSeconds() - start) / decelerationDuration;
        if (t >= 1) return finish();
        // Starts fast and slows to a stop: halfway through the time, t = 0.5 gives e = 0.75, three
        // quarters of the way.
        double e = 1 - (1 - t) * (1 - t);
        self->setContentOffset({from.x + (target.x - from.x) * e, from.y + (target.y - from.y) * e});
    });
}

void ScrollView::beginDrag() {
    stopAnimation();
    // A finger that catches moving content ends the deceleration without a didEndDecelerating
    // report.
    if (decelerating_) {
        decelerating_ = false;
    }
    dragging_ = true;
    // Both the pan's offsets and the one-page limit in endDrag are measured from here.
    dragStartOffset_ = contentOffset();
    if (auto d = delegate.lock()) d->willBeginDragging(*this);
    notify(ScrollEvent::willBeginDragging);
}

void ScrollView::moveDrag(Point offset) {
    // An axis with nothing to scroll is held at its starting offset unless it is set to always
    // bounce.
    bool horizontal = contentSize_.width > bounds().width() || alwaysBounceHorizontal;
    bool vertical = contentSize_.height > bounds().height() || alwaysBounceVertical;
    if (!horizontal) offset.x = dragStartOffset_.x;
    if (!vertical) offset.y = dragStartOffset_.y;
    Point clamped = clampOffset(offset);
    if (!bounces) offset = clamped;
    else offset = {clamped.x + (offset.x - clamped.x) / 2, clamped.y + (offset.y - clamped.y) / 2};
    setContentOffset(offset);
}

void ScrollView::endDrag(Point fingerVelocity) {
    // The offset grows as the finger moves up or left, so the velocity changes sign.
    Point v{-fingerVelocity.x, -fingerVelocity.y};
    bool horizontal = contentSize_.width > bounds().width() || alwaysBounceHorizontal;
    bool vertical = contentSize_.height > bounds().height() || alwaysBounceVertical;
    if (!horizontal) v.x = 0;
    if (!vertical) v.y = 0;
    Point offset = contentOffset();
    Point target = offset;
    if (pagingEnabled) {
        // Picks one axis's page. With pages of 320, a drag from 320 to 400 is at 1.25: a speed of
        // 400 turns to page 2 (640), a slow release rounds back to page 1 (320). The last clamp
        // lets a final page shorter than the view rest at the maximum offset.
        auto page = [](double current, double start, double size, double velocity, double lo, double hi) {
            if (size <= 0) return current;
            double here = current / size;
            double from = std::round(start / size);
            double p = velocity > pagingFlick ? std::floor(here) + 1 : velocity < -pagingFlick ? std::ceil(here) - 1 : std::round(here);
            p = std::clamp(p, from - 1, from + 1);
            return std::clamp(p * size, lo, hi);
        };
        Point lo = minimumOffset(), hi = maximumOffset();
        target = {page(offset.x, dragStartOffset_.x, bounds().width(), v.x, lo.x, hi.x),
                  page(offset.y, dragStartOffset_.y, bounds().height(), v.y, lo.y, hi.y)};
    } else {
        // A flick travels its speed times the deceleration time: 1000 points per second adds 300
        // points. A slower release keeps its offset, and the clamp below still brings stretched
        // content back to the edge.
        if (std::hypot(v.x, v.y) > flickSpeed) target = {offset.x + v.x * decelerationDuration, offset.y + v.y * decelerationDuration};
        target = clampOffset(target);
    }
    // The delegate gets the velocity in offset direction and in points per millisecond. It may
    // replace the target, which is not clamped again afterwards.
    if (auto d = delegate.lock()) d->willEndDragging(*this, {fingerVelocity.x / -1000.0, fingerVelocity.y / -1000.0}, target);
    bool flick = std::hypot(v.x, v.y) > flickSpeed;
    // A flick counts even when the target equals the offset, as at an edge, so the decelerating
    // reports still come.
    bool decelerate = flick || target != offset;
    // Cleared before didEndDragging so that listeners, such as the refresh header, no longer find
    // a drag in progress.
    dragging_ = false;
    if (auto d = delegate.lock()) d->didEndDragging(*this, decelerate);
    notify(ScrollEvent::didEndDragging);
    if (!decelerate) return;
    decelerating_ = true;
    if (auto d = delegate.lock()) d->willBeginDecelerating(*this);
    animateOffset(target, true);
}

void ScrollView::dragContent(Point translation, double duration, Point velocity) {
    if (!scrollEnabled) return;
    // Holds the view through the whole drag, since a callback may drop the last other reference.
    auto keep = weak_from_this().lock();
    beginDrag();
    Point start = contentOffset();
    // Sixty moves per second of duration, so 0.5 gives 30; a zero duration still makes one move.
    // They run in a row without waiting for the clock.
    int steps = std::max(1, int(duration * 60));
    for (int i = 1; i <= steps; ++i) {
        double f = double(i) / steps;
        moveDrag({start.x - translation.x * f, start.y - translation.y * f});
    }
    endDrag(velocity);
}

void ScrollView::didMoveToSuperview() {
    View::didMoveToSuperview();
    // The view may change superview many times, but the recognizers must be added only once.
    if (pan_) return;
    // The pan that drags the content; added once the view is shared.
    pan_ = std::make_shared<PanGestureRecognizer>();
    // The view owns the recognizers, so a strong pointer in their targets would form a cycle and
    // keep the view alive.
    std::weak_ptr<View> weak = sharedView();
    pan_->addTarget([weak](GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->handlePan();
    });
    addGestureRecognizer(pan_);
    pinch_ = std::make_shared<ZoomPinch>();
    pinch_->addTarget([weak](GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->handlePinch();
    });
    addGestureRecognizer(pinch_);
}

void ScrollView::handlePinch() {
    if (!pinch_) return;
    auto keep = sharedView();
    switch (pinch_->state()) {
    case GestureRecognizer::State::began:
        stopAnimation();
        zooming_ = true;
        zoomStartScale_ = zoomScale_;
        [[fallthrough]];
    case GestureRecognizer::State::changed:
        // The pinch's scale multiplies the scale at its start, not the current one: a start of 1.5
        // and a pinch of 2 give 3, however many changes came between.
        applyZoom(zoomStartScale_ * pinch_->scale, pinch_->locationInView(this));
        break;
    case GestureRecognizer::State::ended:
    case GestureRecognizer::State::cancelled:
        // A pinch that never began has no zoom to report as ended.
        if (!zooming_) break;
        zooming_ = false;
        if (auto d = delegate.lock()) d->didEndZooming(*this, d->viewForZooming(*this).get(), zoomScale_);
        break;
    default: break;
    }
}

void ScrollView::handlePan() {
    if (!pan_ || !scrollEnabled) return;
    switch (pan_->state()) {
    case GestureRecognizer::State::began:
        beginDrag();
        [[fallthrough]];
    case GestureRecognizer::State::changed: {
        Point t = pan_->translationInView(nullptr);
        // The translation is applied to the starting offset, so the halving past an edge does not
        // build up from move to move.
        moveDrag({dragStartOffset_.x - t.x, dragStartOffset_.y - t.y});
        break;
    }
    case GestureRecognizer::State::ended:
        endDrag(pan_->velocityInView(nullptr));
        break;
    case GestureRecognizer::State::cancelled:
        // With no velocity there is no flick, but the content still settles on a page or within
        // its edges.
        endDrag({0, 0});
        break;
    default: break;
    }
}

// Refresh header -------------------------------------------------------------------------------

RefreshHeader::RefreshHeader() { setAutoresizingMask(AutoresizingMask::flexibleWidth); }
RefreshHeader::~RefreshHeader() = default;

std::shared_ptr<RefreshHeader> RefreshHeader::attach(const std::shared_ptr<ScrollView>& scroll, std::function<void()> onRefresh) {
    auto header = std::make_shared<RefreshHeader>();
    header->onRefresh = std::move(onRefresh);
    header->scroll_ = scroll;
    // Sits just above the content's origin, out of sight until the content is pulled down.
    header->setFrame({0, -height, scroll->bounds().width(), height});
    scroll->insertSubviewAt(header, 0);
    std::weak_ptr<View> weak = header;
    scroll->addScrollObserver(header.get(), [weak](ScrollView& s, ScrollView::ScrollEvent e) {
        if (auto h = std::static_pointer_cast<RefreshHeader>(weak.lock())) h->observe(s, e);
    });
    return header;
}

void RefreshHeader::observe(ScrollView& s, ScrollView::ScrollEvent e) {
    if (state_ == State::refreshing) return;
    // Distance past the top resting place: with a top inset of 20 and an offset of -90 it is 70,
    // more than the height, so a release now refreshes. Moving back up before release returns the
    // state to idle.
    double pulled = -(s.contentOffset().y + s.contentInset().top);
    if (e == ScrollView::ScrollEvent::didScroll && s.isDragging()) {
        state_ = pulled > height ? State::pulling : State::idle;
        setNeedsDisplay();
    } else if (e == ScrollView::ScrollEvent::didEndDragging && state_ == State::pulling) {
        beginRefreshing();
    }
}

void RefreshHeader::beginRefreshing() {
    if (state_ == State::refreshing) return;
    // Set before anything else runs, so a repeated call adds no second inset and onRefresh may
    // itself call endRefreshing.
    state_ = State::refreshing;
    if (auto s = scroll_.lock()) {
        EdgeInsets inset = s->contentInset();
        inset.top += height;
        s->setContentInset(inset);
        // While a drag or deceleration moves the content, the offset is left to it.
        if (!s->isDragging() && !s->isDecelerating()) s->setContentOffset({s->contentOffset().x, -inset.top});
    }
    setNeedsDisplay();
    // onRefresh may release the header, which has to outlive the call.
    auto keep = weak_from_this().lock();
    if (onRefresh) onRefresh();
}

void RefreshHeader::endRefreshing() {
    // The inset is taken back only once for each refresh; a stray call would otherwise shrink the
    // owner's own inset.
    if (state_ != State::refreshing) return;
    state_ = State::idle;
    if (auto s = scroll_.lock()) {
        EdgeInsets inset = s->contentInset();
        inset.top -= height;
        s->setContentInset(inset);
        // Content still resting in the header's space slides back, from -60 to 0 with no other
        // inset. Content scrolled further down stays where it is.
        if (s->contentOffset().y < -inset.top) s->setContentOffset({s->contentOffset().x, -inset.top}, true);
    }
    setNeedsDisplay();
}

std::string RefreshHeader::displayText() const {
    switch (state_) {
    case State::idle: return idleText;
    case State::pulling: return pullingText;
    case State::refreshing: return refreshingText;
    }
    return {};
}

// Load-more footer -------------------------------------------------------------------------------

LoadMoreFooter::LoadMoreFooter() { setAutoresizingMask(AutoresizingMask::flexibleWidth); }
LoadMoreFooter::~LoadMoreFooter() = default;

std::shared_ptr<LoadMoreFooter> LoadMoreFooter::attach(const std::shared_ptr<ScrollView>& scroll, std::function<void()> onRefresh) {
    auto footer = std::make_shared<LoadMoreFooter>();
    footer->onRefresh = std::move(onRefresh);
    footer->scroll_ = scroll;
    footer->setFrame({0, scroll->contentSize().height, scroll->bounds().width(), height});
    scroll->addSubview(footer);
    std::weak_ptr<View> weak = footer;
    scroll->addScrollObserver(footer.get(), [weak](ScrollView& s, ScrollView::ScrollEvent e) {
        if (auto f = std::static_pointer_cast<LoadMoreFooter>(weak.lock())) f->observe(s, e);
    });
    return footer;
}

void LoadMoreFooter::observe(ScrollView& s, ScrollView::ScrollEvent e) {
    // Done ahead of the state checks so the footer follows the end of the content in every state.
    // A changed content size reaches it with the next scroll event.
    setFrame({0, s.contentSize().height, s.bounds().width(), height});
    if (state_ == State::refreshing || state_ == State::noMoreData) return;
    if (s.contentSize().height <= 0) return;
    // Distance from the end of the content, bottom inset included, to the visible bottom edge:
    // offset 610 in a 400-point view over content of 1000 gives 10. Unlike the header, any
    // distance above zero is enough.
    double beyond = s.contentOffset().y + s.bounds().height() - (s.contentSize().height + s.contentInset().bottom);
    if (e == ScrollView::ScrollEvent::didScroll && s.isDragging()) {
        state_ = beyond > 0 ? State::pulling : State::idle;
    } else if (e == ScrollView::ScrollEvent::didEndDragging && state_ == State::pulling) {
        beginRefreshing();
    }
}

void LoadMoreFooter::beginRefreshing() {
    if (state_ == State::refreshing) return;
    state_ = State::refreshing;
    if (auto s = scroll_.lock()) {
        EdgeInsets inset = s->contentInset();
        // Extends the scrollable range so the footer can stay in view below the content while
        // loading.
        inset.bottom += height;
        s->setContentInset(inset);
    }
    auto keep = weak_from_this().lock();
    if (onRefresh) onRefresh();
}

void LoadMoreFooter::endRefreshing() {
    if (state_ != State::refreshing) return;
    state_ = State::idle;
    if (auto s = scroll_.lock()) {
        EdgeInsets inset = s->contentInset();
        inset.bottom -= height;
        s->setContentInset(inset);
    }
}

void LoadMoreFooter::endRefreshingWithNoMoreData() {
    // Must come first: it removes the extra inset only while the state is refreshing, and it would
    // not do so once noMoreData is set.
    endRefreshing();
    state_ = State::noMoreData;
}

void LoadMoreFooter::resetNoMoreData() {
    // Other states are kept, so a call during a refresh does not disturb it.
    if (state_ == State::noMoreData) state_ = State::idle;
}

std::string LoadMoreFooter::displayText() const {
    switch (state_) {
    case State::idle: return "Pull up to load more";
    case State::pulling: return "Release to load more";
    case State::refreshing: return "Loading...";
    case State::noMoreData: return "No more data";
    }
    return {};
}

}  // namespace platform
