#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Graphics/Image.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/ViewController.h"

namespace platform {

class Button;
class ImageView;

// Where the crop frame lies and how far the picture zooms; by default the largest square
// centred above the button bar, and four times the filled size.
struct ImageCropperShape {
    std::optional<Rect> cropFrame;  // in the screen's view
    double maximumZoom = 4;
};

// The picker's crop screen: the picture behind a square crop frame, panned and pinched under it,
// with "Cancel" and "Choose". The picture at first fills the frame, centred; it can be zoomed to
// the shape's `maximumZoom` times that and never leaves a gap inside the frame. Choosing cuts the
// part inside the frame out of the picture. The completion runs once, after the screen's own
// dismissal when it was presented (at once otherwise).

class ImageCropperViewController : public ViewController, public ScrollViewDelegate {
public:
    struct Result {
        bool cancelled = false;
        Image image;    // the cropped picture
        Rect cropRect;  // in the original picture's points
    };
    using Completion = std::function<void(const Result& result)>;

    static constexpr double frameMargin = 0;    // between the crop frame and the screen's sides
    static constexpr double barHeight = 60;     // the button bar along the bottom

    using Shape = ImageCropperShape;

    ImageCropperViewController(Image image, Completion completion, Shape shape = {});
    std::string className() const override { return "ImageCropperViewController"; }

    const Image& image() const { return image_; }
    // The crop frame in the screen's view.
    Rect cropFrame() const;
    // The part of the picture inside the frame now, in its points.
    Rect currentCropRect() const;
    std::shared_ptr<ScrollView> scrollView() const { return scroll_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }

    void choose();
    void cancel();
    bool isAnswered() const { return answered_; }

    void loadView() override;
    void viewDidLoad() override;
    std::shared_ptr<View> viewForZooming(ScrollView& scrollView) override;

private:
    void answer(Result result);
    Image image_;
    Completion completion_;
    Shape shape_;
    bool answered_ = false;
    double fillScale_ = 1;  // screen points per picture point at zoom 1
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<ImageView> imageView_;
};

}  // namespace platform
