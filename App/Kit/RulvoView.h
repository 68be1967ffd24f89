#pragma once
// The banner carousel: pages of images that advance every 4 s and wrap endlessly both ways,
// with a page indicator; a tap reports the image's position to the delegate. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/Controls.h"
#include "Platform/UI/ScrollView.h"

namespace platform {
class Timer;
}

class RulvoViewDelegate {
public:
    virtual ~RulvoViewDelegate() = default;
    // `index` is the position in the wrapped list: 1 for the first image, n for the last.
    virtual void RulvoViewDidClicked(std::uint64_t index) = 0;
};

class RulvoView : public platform::View, public platform::ScrollViewDelegate {
public:
    static constexpr double advanceSeconds = 4.0;
    static constexpr double wrapCheckSeconds = 0.4;

    // Entries beginning with "http://" are image addresses, others image resource names. An
    // empty list shows the grey placeholder and never advances; missing titles are empty.
    static std::shared_ptr<RulvoView> create(const platform::Rect& frame, std::vector<std::string> images,
                                             std::vector<std::string> titles);
    explicit RulvoView(const platform::Rect& frame);
    ~RulvoView() override;
    std::string className() const override { return "RulvoView"; }

    std::weak_ptr<RulvoViewDelegate> delegate;

    std::shared_ptr<platform::ScrollView> scrollView() const { return scroll_; }
    std::shared_ptr<platform::PageControl> pageControl() const { return pageControl_; }
    std::shared_ptr<platform::Label> noteTitle() const { return noteTitle_; }
    const std::vector<std::string>& imageArray() const { return imageArray_; }
    int currentPageIndex() const { return currentPageIndex_; }
    std::int64_t timeCount() const { return timeCount_; }
    bool isAdvancing() const;

    void animalMoveImage();
    void scroll();

    void didMoveToWindow() override;

    // Scroll delegate.
    void didScroll(platform::ScrollView& scrollView) override;
    void willBeginDragging(platform::ScrollView& scrollView) override;
    void willEndDragging(platform::ScrollView& scrollView, platform::Point velocity,
                         platform::Point& targetOffset) override;
    void didEndDecelerating(platform::ScrollView& scrollView) override;

private:
    std::weak_ptr<RulvoView> weakSelf();
    void imageTapped(std::uint64_t index);
    void build(std::vector<std::string> images, std::vector<std::string> titles);
    void startTimer();
    void stopTimers();
    void wrap();
    std::size_t count() const { return titleArray_.size(); }

    platform::Rect viewSize_;
    std::shared_ptr<platform::ScrollView> scroll_;
    std::vector<std::string> imageArray_;
    std::vector<std::string> titleArray_;
    std::shared_ptr<platform::PageControl> pageControl_;
    int currentPageIndex_ = 1;
    std::shared_ptr<platform::Label> noteTitle_;
    std::shared_ptr<platform::Timer> moveTime_;
    std::shared_ptr<platform::Timer> wrapTimer_;
    bool isTimeUp_ = false;
    std::int64_t timeCount_ = 0;
    int startContentOffsetX_ = 0;
    int willEndContentOffsetX_ = 0;
    int endContentOffsetX_ = 0;
};
