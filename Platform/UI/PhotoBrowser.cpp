/*
 * Shows one picture per page in a paging scroll view over black, zooms a picture out of its source
 * view on opening and back on closing, and adds a movie controller that tracks a play state.
 * viewDidLoad builds the pages; viewWillAppear then records where the source views stand and
 * starts the zoom, so it needs those pages. Paging and setCurrentIndex move index_, and close uses
 * it to choose the picture to shrink. With or without a zoom, closing ends in finishClosing, which
 * dismisses and tells the delegate.
 */
#include "Platform/UI/PhotoBrowser.h"

#include <algorithm>
#include <cmath>

#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/Screen.h"

namespace platform {

// Empty bodies let a delegate override only what it needs.
void PhotoBrowserDelegate::didShowPhotoAtIndex(PhotoBrowser&, std::size_t) {}
void PhotoBrowserDelegate::didDismiss(PhotoBrowser&) {}

// photos_ is declared before index_, so it is filled by the time the clamp reads it. Start index 9
// with three photos becomes 2; with no photos it is 0.
PhotoBrowser::PhotoBrowser(std::vector<Photo> photos, std::size_t startIndex)
    : photos_(std::move(photos)), index_(photos_.empty() ? 0 : std::min(startIndex, photos_.size() - 1)) {
    modalTransitionStyle = ModalTransitionStyle::crossDissolve;
}

void PhotoBrowser::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    root->setBackgroundColor(Color::black());
    setView(root);
}

void PhotoBrowser::viewDidLoad() {
    auto root = view();
    Rect b = root->bounds();
    pager_ = std::make_shared<ScrollView>(b);
    pager_->pagingEnabled = true;
    pager_->setContentSize({b.width() * photos_.size(), b.height()});
    pager_->delegate = std::static_pointer_cast<PhotoBrowser>(sharedController());
    root->addSubview(pager_);
    for (std::size_t i = 0; i < photos_.size(); ++i) {
        auto page = std::make_shared<ImageView>(Rect{b.width() * i, 0, b.width(), b.height()});
        page->setContentMode(ContentMode::scaleAspectFit);
        // A ready image wins over an address. Addresses are requested for all pages now, not when
        // a page is reached.
        if (!photos_[i].image.isEmpty()) page->setImage(photos_[i].image);
        else if (!photos_[i].url.empty()) page->setImageURL(photos_[i].url, placeholder);
        page->setAccessibilityLabel(photos_[i].caption);
        pages_.push_back(page);
        pager_->addSubview(page);
    }
    // index_ already names this page, so opening on it is not reported as a change.
    pager_->setContentOffset({b.width() * index_, 0});
    // The controller owns the view that holds this recogniser, so a strong capture would make a
    // cycle.
    std::weak_ptr<ViewController> weak = sharedController();
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock())) self->close();
    });
    root->addGestureRecognizer(tap);
}

std::shared_ptr<ImageView> PhotoBrowser::imageViewAt(std::size_t index) const {
    return index < pages_.size() ? pages_[index] : nullptr;
}

void PhotoBrowser::setCurrentIndex(std::size_t index) {
    if (photos_.empty()) return;
    index_ = std::min(index, photos_.size() - 1);
    // Before the view has loaded there is no pager; viewDidLoad applies index_ later. The delegate
    // hears of this call even when the index stays the same, unlike in pageChanged.
    if (pager_) pager_->setContentOffset({pager_->bounds().width() * index_, 0});
    if (auto d = delegate.lock()) d->didShowPhotoAtIndex(*this, index_);
}

void PhotoBrowser::pageChanged() {
    if (!pager_ || pager_->bounds().width() <= 0 || photos_.empty()) return;
    // At width 320, offset 500 is 1.56 pages and gives page 2. A pull before the first page counts
    // as 0.
    auto page = std::size_t(std::lround(std::max(0.0, pager_->contentOffset().x) / pager_->bounds().width()));
    page = std::min(page, photos_.size() - 1);
    if (page == index_) return;
    index_ = page;
    if (auto d = delegate.lock()) d->didShowPhotoAtIndex(*this, index_);
}

void PhotoBrowser::didEndDecelerating(ScrollView&) { pageChanged(); }
void PhotoBrowser::didEndScrollingAnimation(ScrollView&) { pageChanged(); }

std::optional<Rect> PhotoBrowser::sourceFrame(std::size_t index) const {
    return index < sourceFrames_.size() ? sourceFrames_[index] : std::nullopt;
}

// The current page grows from its source view to the whole page.
void PhotoBrowser::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The list is rebuilt at each appearance with one entry per photo; an empty entry keeps the
    // indexes aligned.
    sourceFrames_.clear();
    for (const auto& photo : photos_) {
        auto source = photo.sourceView.lock();
        if (source && source->window()) sourceFrames_.push_back(view()->convertRectFrom(source->bounds(), source.get()));
        else sourceFrames_.push_back(std::nullopt);
    }
    auto page = imageViewAt(index_);
    auto from = sourceFrame(index_);
    if (!page || !from) return;
    const Rect full = page->frame();
    // Source frames are in the browser's coordinates but pages live in the pager's content, so the
    // frame is converted first.
    page->setFrame(pager_->convertRectFrom(*from, view().get()));
    View::animate(kZoomSeconds, [page, full] { page->setFrame(full); });
}

void PhotoBrowser::close() {
    // The picture showing now is used, so after paging it shrinks into its own source view.
    auto page = imageViewAt(index_);
    auto into = sourceFrame(index_);
    if (!page || !into) {
        finishClosing();
        return;
    }
    std::weak_ptr<ViewController> weak = sharedController();
    const Rect target = pager_->convertRectFrom(*into, view().get());
    View::animate(kZoomSeconds, [page, target] { page->setFrame(target); }, [weak](bool) {
        if (auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock())) self->finishClosing();
    });
}

void PhotoBrowser::finishClosing() {
    // This holds the controller alive until the function returns, even if dismissal drops the
    // other owners.
    auto keep = sharedController();
    const bool zoomed = sourceFrame(index_).has_value();
    auto finished = [weak = std::weak_ptr<ViewController>(keep)] {
        auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate.lock()) d->didDismiss(*self);
    };
    // A zoom has already shrunk the picture into its thumbnail.
    if (presentingViewController()) dismissViewController(!zoomed, finished);
    else finished();
}

void MoviePlayerViewController::viewDidAppear(bool) { play(); }

void MoviePlayerViewController::done() {
    stop();
    // Copied first, since dismissal may release this controller and its member with it.
    auto finished = onFinished;
    if (presentingViewController()) dismissViewController(true, finished);
    else if (finished) finished();
}

}  // namespace platform
