/*
 * Shows a picture that pans and zooms under a fixed frame, and turns the scroll position back into
 * a rectangle of the picture. Loading the view sets the scale at which the picture just fills the
 * frame, along with the insets, zoom limits and starting offset built on it. Reading the crop
 * divides by that same scale times the current zoom, so the two calculations must change together.
 * Choosing and cancelling end in one shared step that lets the first answer through and drops
 * later ones.
 */
#include "Platform/UI/ImageCropper.h"

#include <algorithm>
#include <cmath>

#include "Platform/UI/Controls.h"
#include "Platform/UI/PlatformTexts.h"
#include "Platform/UI/Screen.h"

namespace platform {

namespace {
// Dims the picture around the crop frame and outlines it; takes no touches, so they reach the
// scroll view below.
class CropOverlay : public View {
public:
    explicit CropOverlay(const Rect& frame, const Rect& crop) : View(frame) {
        setUserInteractionEnabled(false);
        // The middle is left uncovered, so the picture must show through this view.
        setOpaque(false);
        Color dim(0, 0, 0, 0.5);
        Rect b = bounds();
        // The top and bottom bands span the full width and the side bands only the frame's height,
        // so no two overlap and darken twice. With bounds of 400 by 800 and a frame of {0, 170,
        // 400, 400}, the top band is 170 high, the bottom one 230, and the sides have no width and
        // are skipped.
        for (Rect r : {Rect{0, 0, b.width(), crop.minY()}, Rect{0, crop.maxY(), b.width(), b.height() - crop.maxY()},
                       Rect{0, crop.minY(), crop.minX(), crop.height()},
                       Rect{crop.maxX(), crop.minY(), b.width() - crop.maxX(), crop.height()}}) {
            if (r.width() <= 0 || r.height() <= 0) continue;
            auto shade = std::make_shared<View>(r);
            shade->setBackgroundColor(dim);
            shade->setUserInteractionEnabled(false);
            addSubview(shade);
        }
        auto outline = std::make_shared<View>(crop);
        outline->setUserInteractionEnabled(false);
        outline->layer().borderWidth = 1;
        outline->layer().borderColor = Color::white();
        addSubview(outline);
    }
    std::string className() const override { return "CropOverlay"; }
};
}  // namespace

ImageCropperViewController::ImageCropperViewController(Image image, Completion completion, Shape shape)
    : image_(std::move(image)), completion_(std::move(completion)), shape_(shape) {}

void ImageCropperViewController::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    root->setBackgroundColor(Color::black());
    setView(root);
}

Rect ImageCropperViewController::cropFrame() const {
    // A frame given in the shape is used as it is, without fitting it to the screen.
    if (shape_.cropFrame) return *shape_.cropFrame;
    // Before the view is loaded the screen's bounds stand in, which are also what loadView gives
    // the root.
    Rect b = isViewLoaded() ? const_cast<ImageCropperViewController*>(this)->view()->bounds() : Screen::main().bounds();
    double above = std::max(0.0, b.height() - barHeight);
    // On a 400 by 800 view the bar leaves 740, the side is min(400, 740) = 400, and the frame
    // becomes {0, 170, 400, 400}. The lower limits of 0 keep a view smaller than the bar from
    // giving a negative size.
    double side = std::max(0.0, std::min(b.width() - 2 * frameMargin, above - 2 * frameMargin));
    return {(b.width() - side) / 2, (above - side) / 2, side, side};
}

void ImageCropperViewController::viewDidLoad() {
    auto root = view();
    Rect b = root->bounds();
    Rect crop = cropFrame();
    Size picture = image_.size();

    // The scroll view covers the screen; its insets let the frame reach every edge of the picture.
    scroll_ = std::make_shared<ScrollView>(b);
    scroll_->setClipsToBounds(false);
    scroll_->bounces = false;
    // Its own bounds are larger than the picture at first; the insets still leave room to move.
    scroll_->alwaysBounceHorizontal = true;
    scroll_->alwaysBounceVertical = true;
    scroll_->showsHorizontalScrollIndicator = false;
    scroll_->showsVerticalScrollIndicator = false;
    // Each inset is the distance from the frame to that edge of the screen: 170, 0, 230 and 0 for
    // the frame above.
    scroll_->setContentInset({crop.minY(), crop.minX(), b.height() - crop.maxY(), b.width() - crop.maxX()});
    // The larger ratio makes the picture cover the frame on both axes. A 1000 by 500 picture and a
    // 400 square give max(0.4, 0.8) = 0.8, so it is laid out at 800 by 400. An empty picture keeps
    // the scale at 1 and avoids dividing by zero.
    if (picture.width > 0 && picture.height > 0)
        fillScale_ = std::max(crop.width() / picture.width, crop.height() / picture.height);
    Size filled{picture.width * fillScale_, picture.height * fillScale_};
    imageView_ = std::make_shared<ImageView>(Rect{0, 0, filled.width, filled.height});
    imageView_->setImage(image_);
    // The image view already has the picture's proportions, so stretching does not distort it.
    imageView_->setContentMode(ContentMode::scaleToFill);
    scroll_->addSubview(imageView_);
    scroll_->setContentSize(filled);
    // Zoom 1 is the size that just fills the frame; anything smaller would open a gap inside it.
    scroll_->minimumZoomScale = 1;
    scroll_->maximumZoomScale = shape_.maximumZoom;
    scroll_->delegate = std::static_pointer_cast<ImageCropperViewController>(sharedController());
    // Centred in the frame.
    scroll_->setContentOffset({(filled.width - crop.width()) / 2 - crop.minX(), (filled.height - crop.height()) / 2 - crop.minY()});
    root->addSubview(scroll_);
    // Added after the scroll view so that it lies over the picture, and before the bar so that it
    // does not dim the buttons.
    root->addSubview(std::make_shared<CropOverlay>(b, crop));

    auto bar = std::make_shared<View>(Rect{0, b.height() - barHeight, b.width(), barHeight});
    bar->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleTopMargin);
    auto self = std::static_pointer_cast<ImageCropperViewController>(sharedController());
    auto cancelButton = std::make_shared<Button>(Rect{10, 8, 90, 44});
    cancelButton->setTitle(platformText("Cancel"));
    cancelButton->setTitleColor(Color::white());
    cancelButton->addTarget(self, &ImageCropperViewController::cancel, ControlEvent::touchUpInside);
    auto chooseButton = std::make_shared<Button>(Rect{b.width() - 100, 8, 90, 44});
    chooseButton->setAutoresizingMask(AutoresizingMask::flexibleLeftMargin);
    chooseButton->setTitle(platformText("Choose"));
    chooseButton->setTitleColor(Color::white());
    chooseButton->addTarget(self, &ImageCropperViewController::choose, ControlEvent::touchUpInside);
    bar->addSubview(cancelButton);
    bar->addSubview(chooseButton);
    root->addSubview(bar);
}

std::shared_ptr<View> ImageCropperViewController::viewForZooming(ScrollView&) { return imageView_; }

Rect ImageCropperViewController::currentCropRect() const {
    // Nothing has been laid out before the view loads, so there is no crop to report.
    if (!scroll_) return {};
    Rect crop = cropFrame();
    double k = fillScale_ * scroll_->zoomScale();
    if (k <= 0) return {};
    Point offset = scroll_->contentOffset();
    // Undoes the layout. The 1000 by 500 picture starts at offset (200, -170) with k = 0.8, which
    // gives x = 200 / 0.8 = 250, y = 0 and a size of 500 by 500, the middle of the picture. At
    // zoom 2 the size halves to 250.
    Rect r{(offset.x + crop.minX()) / k, (offset.y + crop.minY()) / k, crop.width() / k, crop.height() / k};
    // Inside the picture: the scroll view keeps the frame on it, this guards rounding.
    Size picture = image_.size();
    // The size is limited before the origin, because the origin's upper bounds depend on it.
    r.size.width = std::min(r.width(), picture.width);
    r.size.height = std::min(r.height(), picture.height);
    r.origin.x = std::clamp(r.x(), 0.0, std::max(0.0, picture.width - r.width()));
    r.origin.y = std::clamp(r.y(), 0.0, std::max(0.0, picture.height - r.height()));
    return r;
}

void ImageCropperViewController::choose() {
    // Without a loaded view the crop would be empty.
    loadViewIfNeeded();
    // Whole pixels, so the cut is exactly the frame's share of the picture.
    Rect r = currentCropRect();
    double scale = image_.scale() > 0 ? image_.scale() : 1;
    // Rounds in pixels and returns points: at scale 2, 10.3 becomes 20.6, then 21, then 10.5.
    auto px = [scale](double v) { return std::round(v * scale) / scale; };
    r = {px(r.x()), px(r.y()), px(r.width()), px(r.height())};
    answer({false, image_.cropped(r), r});
}

void ImageCropperViewController::cancel() { answer({true, {}, {}}); }

void ImageCropperViewController::answer(Result result) {
    if (answered_) return;
    answered_ = true;
    // Moved out of the member, so the controller no longer holds the callback or what it captured.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    // Captures copies and not the controller, so it can still run after the controller is gone.
    auto run = [completion, result] {
        if (completion) completion(result);
    };
    if (presentingViewController()) dismissViewController(true, run);
    else run();
}

}  // namespace platform
