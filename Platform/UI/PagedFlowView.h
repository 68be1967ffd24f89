#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/UI/ScrollView.h"

namespace platform {

class PagedFlowView;
class TapGestureRecognizer;

class PagedFlowViewDataSource {
public:
    virtual ~PagedFlowViewDataSource() = default;
    virtual std::size_t numberOfPagesInFlowView(PagedFlowView& flowView) = 0;
    virtual Size sizeForPageInFlowView(PagedFlowView& flowView) = 0;
    virtual std::shared_ptr<View> cellForPageAtIndex(PagedFlowView& flowView, std::size_t index) = 0;
};

// Every operation is optional.
class PagedFlowViewDelegate {
public:
    virtual ~PagedFlowViewDelegate() = default;
    // The page view of `index` was (re)loaded: the moment to fill it again.
    virtual void didReloadPage(PagedFlowView& /*flowView*/, View& /*page*/, std::size_t /*index*/) {}
    // The flow came to rest on a page other than the one it rested on before.
    virtual void didScrollToPage(PagedFlowView& /*flowView*/, std::size_t /*index*/) {}
    virtual void didTapPage(PagedFlowView& /*flowView*/, std::size_t /*index*/) {}
};

// A horizontal row of pages, one centred at a time, its neighbours peeking in at the sides.
// The centred page is drawn whole; the farther a page lies from the centre (up to one page
// width), the more it fades towards `minimumPageAlpha` and shrinks towards `minimumPageScale`.
// A swipe moves one page on; a tap on a page reports its index. Main thread only; the data
// source and the delegate are held weakly.
class PagedFlowView : public View, public ScrollViewDelegate {
public:
    explicit PagedFlowView(const Rect& frame = {});
    std::string className() const override { return "PagedFlowView"; }

    std::weak_ptr<PagedFlowViewDataSource> dataSource;
    std::weak_ptr<PagedFlowViewDelegate> delegate;
    double minimumPageAlpha = 1;
    double minimumPageScale = 1;

    // Asks the data source again for the pages and lays them out from the first.
    void reloadData();
    std::size_t numberOfPages() const { return pages_.size(); }
    std::size_t currentPageIndex() const { return current_; }
    void scrollToPage(std::size_t index, bool animated);
    // The page view of `index`, null past the end.
    std::shared_ptr<View> pageAtIndex(std::size_t index) const;
    std::shared_ptr<ScrollView> scrollView() const { return scroll_; }

    // Touches anywhere on the flow reach its strip, so a swipe beside the centred page moves it.
    std::shared_ptr<View> hitTest(Point point, const Event* event) override;
    void layoutSubviews() override;

    void didScroll(ScrollView& scrollView) override;
    void didEndDecelerating(ScrollView& scrollView) override;
    void didEndScrollingAnimation(ScrollView& scrollView) override;
    void didEndDragging(ScrollView& scrollView, bool willDecelerate) override;

private:
    void placeStrip();
    void applyDepth();
    void settle();
    void tapped();

    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<TapGestureRecognizer> tap_;
    std::vector<std::shared_ptr<View>> pages_;
    Size pageSize_;
    std::size_t current_ = 0;
    bool delegateAttached_ = false;
};

}  // namespace platform
