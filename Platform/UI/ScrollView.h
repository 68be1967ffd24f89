#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Platform/UI/View.h"

namespace platform {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class ScrollView;
class Timer;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void didScroll(ScrollView& scrollView);
    virtual void willBeginDragging(ScrollView& scrollView);
    // `targetOffset` may be changed to end the deceleration elsewhere.
    virtual void willEndDragging(ScrollView& scrollView, Point velocity, Point& targetOffset);
    virtual void didEndDragging(ScrollView& scrollView, bool willDecelerate);
    virtual void willBeginDecelerating(ScrollView& scrollView);
    virtual void didEndDecelerating(ScrollView& scrollView);
    virtual void didEndScrollingAnimation(ScrollView& scrollView);
    virtual std::shared_ptr<View> viewForZooming(ScrollView& scrollView);
    virtual void didZoom(ScrollView& scrollView);
    // A pinch that changed the zoom has ended at `scale`.
    virtual void didEndZooming(ScrollView& scrollView, View* view, double scale);
    virtual bool shouldScrollToTop(ScrollView& scrollView);
};

// A view whose bounds origin is the content offset. Dragging (a pan on the view, or
// dragContent for tests) reports will-begin-dragging, did-scroll for each move, will-end and
// did-end dragging, then, when the content moves on or the drag was a flick, will-begin and
// did-end decelerating, with the offset moving on the clock in between. With paging the drag
// ends on a page boundary, one page at most from where it began.
// Zoom: when the delegate names a view for zooming and the maximum zoom scale is above the
// minimum, a pinch scales that view about the fingers' centre (did-zoom for each change, then
// did-end-zooming); the view stays at the content's origin and the content size follows it.
class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;
    std::string className() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset);
    EdgeInsets scrollIndicatorInsets;

    bool pagingEnabled = false;
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool scrollEnabled = true;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    bool scrollsToTop = true;
    bool directionalLockEnabled = false;
    bool delaysContentTouches = true;

    double zoomScale() const { return zoomScale_; }
    // Clamped to the minimum and maximum; keeps the centre of the visible area in place.
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale = 1;
    double maximumZoomScale = 1;
    bool isZooming() const { return zooming_; }
    bool isZoomable() const;

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isTracking() const { return dragging_; }

    std::weak_ptr<ScrollViewDelegate> delegate;

    // The smallest and largest offsets that show content (insets included).
    Point minimumOffset() const;
    Point maximumOffset() const;
    void scrollRectToVisible(const Rect& rect, bool animated);

    // Test and driver helper: a finger drag of the content by `translation` (the content moves
    // with the finger) over `duration` seconds; ends with the given velocity (points per
    // second, in finger terms), which decides paging and deceleration.
    void dragContent(Point translation, double duration, Point velocity);
    // A mouse wheel or touchpad: moves the offset by `delta` within the content at once.
    // False when it could not move (nothing beyond that edge, a finger on it, scrolling off).
    bool scrollByWheel(Point delta);

    // Observers of scroll events (pull-to-refresh headers and footers use these).
    enum class ScrollEvent { didScroll, willBeginDragging, didEndDragging, didEndDecelerating };
    using Observer = std::function<void(ScrollView&, ScrollEvent)>;
    void addScrollObserver(const void* owner, Observer observer);
    void removeScrollObservers(const void* owner);

    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }
    std::shared_ptr<PinchGestureRecognizer> pinchGestureRecognizer() const { return pinch_; }

    // Seconds a deceleration or an animated offset change takes on the clock.
    static constexpr double decelerationDuration = 0.3;

    void didMoveToSuperview() override;

protected:
    void notify(ScrollEvent event);
    virtual void scrolled();

private:
    void beginDrag();
    void moveDrag(Point offset);
    void endDrag(Point velocity);
    void animateOffset(Point target, bool deceleration);
    void stopAnimation();
    Point clampOffset(Point offset) const;
    void handlePan();
    void handlePinch();
    // Zooms to `scale` keeping the content under `anchor` (in this view's bounds) in place.
    void applyZoom(double scale, Point anchor);

    Size contentSize_;
    EdgeInsets contentInset_;
    double zoomScale_ = 1;
    double zoomStartScale_ = 1;
    bool zooming_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    Point dragStartOffset_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    std::shared_ptr<Timer> animation_;
    struct Entry {
        const void* owner;
        Observer observer;
    };
    std::vector<Entry> observers_;
};

// Pull-to-refresh at the top of a scroll view: pulled down past its height and released, or
// begun by code, it refreshes (calling `onRefresh`) until endRefreshing().
class RefreshHeader : public View {
public:
    enum class State { idle, pulling, refreshing };
    static constexpr double height = 60;
    RefreshHeader();
    ~RefreshHeader() override;
    std::string className() const override { return "RefreshHeader"; }
    static std::shared_ptr<RefreshHeader> attach(const std::shared_ptr<ScrollView>& scrollView, std::function<void()> onRefresh);
    void beginRefreshing();
    void endRefreshing();
    bool isRefreshing() const { return state_ == State::refreshing; }
    State state() const { return state_; }
    std::function<void()> onRefresh;
    std::string idleText = "Pull down to refresh";
    std::string pullingText = "Release to refresh";
    std::string refreshingText = "Refreshing...";
    std::string displayText() const override;

private:
    void observe(ScrollView& scrollView, ScrollView::ScrollEvent event);
    std::weak_ptr<ScrollView> scroll_;
    State state_ = State::idle;
};

// Load-more at the bottom: dragged past the end of the content, or begun by code, it refreshes
// until endRefreshing(); with no more data it stays quiet.
class LoadMoreFooter : public View {
public:
    enum class State { idle, pulling, refreshing, noMoreData };
    static constexpr double height = 44;
    LoadMoreFooter();
    ~LoadMoreFooter() override;
    std::string className() const override { return "LoadMoreFooter"; }
    static std::shared_ptr<LoadMoreFooter> attach(const std::shared_ptr<ScrollView>& scrollView, std::function<void()> onRefresh);
    void beginRefreshing();
    void endRefreshing();
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();
    bool isRefreshing() const { return state_ == State::refreshing; }
    State state() const { return state_; }
    std::function<void()> onRefresh;
    std::string displayText() const override;

private:
    void observe(ScrollView& scrollView, ScrollView::ScrollEvent event);
    std::weak_ptr<ScrollView> scroll_;
    State state_ = State::idle;
};

}  // namespace platform
