/*
 * Lays a data source's pages side by side in a paging scroll view exactly one page wide and
 * unclipped, so one paging step is one page and the neighbours show in the margins. Scrolling
 * callbacks feed applyDepth, which derives each page's alpha and scale from its distance to the
 * centre. The ends of drags, decelerations and animations feed settle, which turns the offset into
 * the current index and reports a change. reloadData has to run before anything shows, since it
 * attaches the scroll delegate, reads the page size and creates the pages.
 */
#include "Platform/UI/PagedFlowView.h"

#include <algorithm>
#include <cmath>

#include "Platform/UI/Gesture.h"

namespace platform {

PagedFlowView::PagedFlowView(const Rect& frame) : View(frame) {
    scroll_ = std::make_shared<ScrollView>();
    scroll_->pagingEnabled = true;
    scroll_->setClipsToBounds(false);  // the neighbours show beside the centred page
    scroll_->showsHorizontalScrollIndicator = false;
    scroll_->showsVerticalScrollIndicator = false;
    addSubview(scroll_);
    setClipsToBounds(true);
}

void PagedFlowView::reloadData() {
    // This waits until now because the constructor has no owning shared_ptr to hand out yet. The
    // flag keeps later reloads from adding a second recogniser.
    if (!delegateAttached_) {
        if (auto self = std::static_pointer_cast<PagedFlowView>(sharedView())) {
            scroll_->delegate = std::static_pointer_cast<ScrollViewDelegate>(self);
            tap_ = std::make_shared<TapGestureRecognizer>();
            // The flow owns the recogniser through tap_, so a strong capture would make a cycle.
            std::weak_ptr<PagedFlowView> weak = self;
            tap_->addTarget([weak](GestureRecognizer&) {
                if (auto flow = weak.lock()) flow->tapped();
            });
            scroll_->addGestureRecognizer(tap_);
            delegateAttached_ = true;
        }
    }
    for (auto& page : pages_) page->removeFromSuperview();
    pages_.clear();
    current_ = 0;
    // The old pages and index are already cleared here, so a source that has gone leaves an empty
    // flow.
    auto source = dataSource.lock();
    if (!source) return;
    pageSize_ = source->sizeForPageInFlowView(*this);
    const std::size_t count = source->numberOfPagesInFlowView(*this);
    for (std::size_t i = 0; i < count; ++i) {
        auto page = source->cellForPageAtIndex(*this, i);
        // A blank view stands in for a null cell, which keeps index and position aligned and lets
        // later code dereference each entry.
        if (!page) page = std::make_shared<View>();
        pages_.push_back(page);
        scroll_->addSubview(page);
    }
    placeStrip();
    scroll_->setContentOffset({0, 0});
    applyDepth();
    // Reporting waits until the pages are placed, so a delegate can ask for any other page from
    // its callback.
    if (auto d = delegate.lock()) {
        for (std::size_t i = 0; i < pages_.size(); ++i) d->didReloadPage(*this, *pages_[i], i);
    }
}

void PagedFlowView::placeStrip() {
    const Size size = bounds().size;
    scroll_->setFrame({(size.width - pageSize_.width) / 2, (size.height - pageSize_.height) / 2, pageSize_.width,
                       pageSize_.height});
    scroll_->setContentSize({pageSize_.width * double(pages_.size()), pageSize_.height});
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // applyDepth may have left a scale on the page; it is cleared before the frame is set.
        pages_[i]->setTransform(AffineTransform::identity());
        pages_[i]->setFrame({pageSize_.width * double(i), 0, pageSize_.width, pageSize_.height});
    }
}

void PagedFlowView::layoutSubviews() {
    View::layoutSubviews();
    const Rect expected{(bounds().width() - pageSize_.width) / 2, (bounds().height() - pageSize_.height) / 2,
                        pageSize_.width, pageSize_.height};
    if (scroll_->frame() != expected) {
        // The page width is unchanged here, so the saved offset still points at the same page
        // after the strip is placed again.
        const Point offset = scroll_->contentOffset();
        placeStrip();
        scroll_->setContentOffset(offset);
        applyDepth();
    }
}

void PagedFlowView::applyDepth() {
    if (pageSize_.width <= 0) return;
    // With 260-point pages at offset 130 the middle is 260; page 0 has its middle at 130 and is
    // 0.5 away, so a minimum alpha of 0.6 gives 0.8.
    const double middle = scroll_->contentOffset().x + pageSize_.width / 2;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const double pageMiddle = pageSize_.width * (double(i) + 0.5);
        const double away = std::min(1.0, std::abs(pageMiddle - middle) / pageSize_.width);
        const double scale = 1 - (1 - minimumPageScale) * away;
        pages_[i]->setAlpha(1 - (1 - minimumPageAlpha) * away);
        pages_[i]->setTransform(AffineTransform::scaling(scale, scale));
    }
}

void PagedFlowView::scrollToPage(std::size_t index, bool animated) {
    if (index >= pages_.size()) return;
    scroll_->setContentOffset({pageSize_.width * double(index), 0}, animated);
    // A jump settles at once; an animated scroll settles in didEndScrollingAnimation.
    if (!animated) settle();
}

std::shared_ptr<View> PagedFlowView::pageAtIndex(std::size_t index) const {
    return index < pages_.size() ? pages_[index] : nullptr;
}

std::shared_ptr<View> PagedFlowView::hitTest(Point point, const Event* event) {
    auto hit = View::hitTest(point, event);
    // A hit on the flow itself means the margin beside the strip. Hits on subviews and null pass
    // through.
    if (hit.get() == this) return scroll_;
    return hit;
}

void PagedFlowView::didScroll(ScrollView&) { applyDepth(); }
void PagedFlowView::didEndDecelerating(ScrollView&) { settle(); }
void PagedFlowView::didEndScrollingAnimation(ScrollView&) { settle(); }
void PagedFlowView::didEndDragging(ScrollView&, bool willDecelerate) {
    if (!willDecelerate) settle();
}

void PagedFlowView::settle() {
    if (pageSize_.width <= 0 || pages_.empty()) return;
    // Offset 390 over 260 is 1.5 and rounds to page 2. Clamping happens in double, before the
    // cast, because a negative value has no valid size_t.
    const double position = std::round(scroll_->contentOffset().x / pageSize_.width);
    const auto index = std::size_t(std::clamp(position, 0.0, double(pages_.size() - 1)));
    if (index == current_) return;
    current_ = index;
    if (auto d = delegate.lock()) d->didScrollToPage(*this, index);
}

void PagedFlowView::tapped() {
    if (pageSize_.width <= 0) return;
    // In the strip's bounds, whose origin is its offset: content coordinates.
    const Point at = tap_->locationInView(scroll_.get());
    // A negative x is turned away before the cast below; 280 over a width of 260 gives page 1.
    if (at.x < 0 || at.y < 0 || at.y > pageSize_.height) return;
    const auto index = std::size_t(at.x / pageSize_.width);
    if (index >= pages_.size()) return;
    if (auto d = delegate.lock()) d->didTapPage(*this, index);
}

}  // namespace platform
