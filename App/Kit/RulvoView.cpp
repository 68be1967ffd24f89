/*
 * Shows n images endlessly by placing n + 2 pages in a scroll view, a copy of the last image in
 * front and of the first behind. `animalMoveImage`, fired by a repeating timer, slides one page
 * on; `didScroll` derives page index and caption from the offset; `wrap` swaps a copy for its
 * original without animation. `timeCount_` ties timer and fingers together: the resting page is
 * `timeCount_` + 1, with n standing for page 1 again, so a swipe has to move it too.
 */
#include "App/Kit/RulvoView.h"

#include <cmath>

#include "App/Kit/BindWeakly.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Timer.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/Window.h"

using namespace platform;

RulvoView::RulvoView(const Rect& frame) : View(frame), viewSize_(frame) {}

RulvoView::~RulvoView() { stopTimers(); }

std::shared_ptr<RulvoView> RulvoView::create(const Rect& frame, std::vector<std::string> images,
                                             std::vector<std::string> titles) {
    // Building needs the shared pointer to the view, for the scroll delegate and the weak
    // callbacks, and none exists until the constructor is done.
    auto view = std::make_shared<RulvoView>(frame);
    view->build(std::move(images), std::move(titles));
    return view;
}

void RulvoView::build(std::vector<std::string> images, std::vector<std::string> titles) {
    setUserInteractionEnabled(true);
    const double w = viewSize_.size.width;
    const double h = viewSize_.size.height;
    const std::size_t n = images.size();
    // `count()` is the size of the titles, so they are cut or padded to the number of images.
    titles.resize(n);
    titleArray_ = std::move(titles);
    auto self = std::static_pointer_cast<RulvoView>(sharedView());

    scroll_ = std::make_shared<ScrollView>(Rect{0, 0, w, h});
    scroll_->pagingEnabled = true;
    scroll_->showsHorizontalScrollIndicator = false;
    scroll_->showsVerticalScrollIndicator = false;
    scroll_->bounces = false;
    scroll_->scrollsToTop = false;
    scroll_->delegate = std::static_pointer_cast<ScrollViewDelegate>(self);
    addSubview(scroll_);
    if (n == 0) {
        auto placeholder = std::make_shared<ImageView>(Image::named("huisemorentu"));
        placeholder->setFrame({0, 0, w, h});
        placeholder->setClipsToBounds(true);
        placeholder->setContentMode(ContentMode::scaleAspectFill);
        scroll_->addSubview(placeholder);
        scroll_->setContentSize({w, h});
        // No page control, caption or timer is made, and `count()` stays 0, by which `startTimer`
        // and `didScroll` know to do nothing.
        return;
    }
    // Three images a, b, c become c, a, b, c, a, so image k, counted from 1, lies at page k.
    imageArray_.reserve(n + 2);
    imageArray_.push_back(images.back());
    imageArray_.insert(imageArray_.end(), images.begin(), images.end());
    imageArray_.push_back(images.front());
    scroll_->setContentSize({double(n + 2) * w, h});
    for (std::size_t p = 0; p < imageArray_.size(); ++p) {
        auto image = std::make_shared<ImageView>(Rect{double(p) * w, 0, w, h});
        image->setClipsToBounds(true);
        image->setContentMode(ContentMode::scaleAspectFill);
        const std::string& entry = imageArray_[p];
        if (entry.starts_with("http://")) image->setImageURL(entry, Image::named("huisemorentu"));
        else image->setImage(Image::named(entry));
        image->setTag(int(p));
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->addTarget([tapped = bindWeakly(weakSelf(), &RulvoView::imageTapped), p](GestureRecognizer&) { tapped(p); });
        image->addGestureRecognizer(tap);
        image->setUserInteractionEnabled(true);
        scroll_->addSubview(image);
    }
    // Page 0 is the copy of the last image, so the first image is at an offset of one width.
    scroll_->setContentOffset({w, 0});

    auto captionStrip = std::make_shared<View>(Rect{0, h - 25, w, 25});
    captionStrip->setTag(999);
    captionStrip->setBackgroundColor(Color(0.8, 0.8, 0.8, 0.5));
    captionStrip->setAlpha(0);
    const double q = 10.0 * double(n) + 40;
    pageControl_ = std::make_shared<PageControl>();
    pageControl_->setFrame({(w - q) / 2, h - 20, q, 20});
    pageControl_->setTag(998);
    pageControl_->setNumberOfPages(int(n));
    pageControl_->setCurrentPage(0);
    noteTitle_ = std::make_shared<Label>();
    noteTitle_->setFrame({5, 0, w - q - 15, 25});
    noteTitle_->setText(titleArray_[0]);
    noteTitle_->setBackgroundColor(Color::clear());
    noteTitle_->setFont(Font::systemFont(13));
    captionStrip->addSubview(noteTitle_);
    addSubview(captionStrip);
    addSubview(pageControl_);
    startTimer();
    isTimeUp_ = false;
    timeCount_ = 0;
}

std::weak_ptr<RulvoView> RulvoView::weakSelf() { return std::static_pointer_cast<RulvoView>(sharedView()); }

void RulvoView::imageTapped(std::uint64_t index) {
    if (auto d = delegate.lock()) d->RulvoViewDidClicked(index);
}

bool RulvoView::isAdvancing() const { return moveTime_ && moveTime_->isValid(); }

void RulvoView::startTimer() {
    // Called from `build` and again on entering a window; a second repeating timer would double
    // the steps.
    if (count() == 0 || isAdvancing()) return;
    moveTime_ = Timer::scheduled(seconds(advanceSeconds), true, bindWeakly(weakSelf(), &RulvoView::animalMoveImage));
}

void RulvoView::stopTimers() {
    if (moveTime_) moveTime_->invalidate();
    if (wrapTimer_) wrapTimer_->invalidate();
    moveTime_.reset();
    wrapTimer_.reset();
    isTimeUp_ = false;
}

void RulvoView::didMoveToWindow() {
    View::didMoveToWindow();
    // A carousel off screen does not advance; it picks up again when it comes back.
    if (window()) startTimer();
    else stopTimers();
}

void RulvoView::animalMoveImage() {
    const double w = viewSize_.size.width;
    const auto n = std::int64_t(count());
    timeCount_ += 1;
    double target;
    // With three images the count runs 1, 2, 3 and the targets are pages 2, 3, 4. Page 4 is the
    // copy of the first image and is swapped for page 1 by the wrap check, so the next count, 4,
    // becomes 1 and leads to page 2.
    if (timeCount_ == n + 1) {
        timeCount_ = 1;
        target = 2 * w;
    } else {
        target = double(timeCount_ + 1) * w;
    }
    scroll_->setContentOffset({target, 0}, true);
    isTimeUp_ = true;
    // The slide has to reach the copy before `wrap` looks at `currentPageIndex_`, hence the delay.
    wrapTimer_ = Timer::scheduled(seconds(wrapCheckSeconds), false, bindWeakly(weakSelf(), &RulvoView::scroll));
}

void RulvoView::wrap() {
    const double w = viewSize_.size.width;
    const int n = int(count());
    if (currentPageIndex_ == 0) scroll_->setContentOffset({double(n) * w, 0}, false);
    else if (currentPageIndex_ == n + 1) scroll_->setContentOffset({w, 0}, false);
}

void RulvoView::scroll() {
    wrap();
    isTimeUp_ = false;
}

void RulvoView::didScroll(ScrollView& scrollView) {
    const int n = int(count());
    if (n == 0) return;
    const double w = scrollView.frame().size.width;
    if (w <= 0) return;
    const double x = scrollView.contentOffset().x;
    // Rounds to the nearest page, halves upwards: at a width of 320, x = 479 gives 1 and x = 480
    // gives 2.
    currentPageIndex_ = int(std::floor((x - w / 2) / w)) + 1;
    if (!pageControl_ || !noteTitle_) return;  // still being built
    pageControl_->setCurrentPage(currentPageIndex_ - 1);
    int title = currentPageIndex_ - 1;
    if (title >= n) title = 0;
    if (title < 0) title = n - 1;
    noteTitle_->setText(titleArray_[std::size_t(title)]);
}

void RulvoView::willBeginDragging(ScrollView& scrollView) {
    startContentOffsetX_ = int(scrollView.contentOffset().x);
}

void RulvoView::willEndDragging(ScrollView& scrollView, Point, Point&) {
    willEndContentOffsetX_ = int(scrollView.contentOffset().x);
    // A new drag would overwrite the offsets still to be compared, so scrolling stays off until
    // `didEndDecelerating`.
    scrollView.scrollEnabled = false;
}

void RulvoView::didEndDecelerating(ScrollView& scrollView) {
    scrollView.scrollEnabled = true;
    // A swipe puts the next step off by the full 4 s, unless an automatic step is still awaiting
    // its wrap check.
    if (!isTimeUp_ && moveTime_ && moveTime_->isValid())
        moveTime_->setFireDate(Clock::shared().now() + seconds(advanceSeconds));
    endContentOffsetX_ = int(scrollView.contentOffset().x);
    const auto n = std::int64_t(count());
    const int s = startContentOffsetX_, l = willEndContentOffsetX_, e = endContentOffsetX_;
    // The three offsets have to run one way: 320, 220, 0 is a swipe back and turns count 0 into n
    // - 1, the last image. A drag that springs back, such as 320, 220, 320, changes nothing.
    if (e < l && l < s) {
        timeCount_ = timeCount_ == 0 ? n - 1 : timeCount_ - 1;
    } else if (l < e && s < l) {
        timeCount_ += 1;
        if (timeCount_ == n + 1) timeCount_ = 1;
    }
    wrap();
}
