#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Image.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/ViewController.h"

namespace platform {

class ImageView;
class PhotoBrowser;

class PhotoBrowserDelegate {
public:
    virtual ~PhotoBrowserDelegate() = default;
    virtual void didShowPhotoAtIndex(PhotoBrowser& browser, std::size_t index);
    virtual void didDismiss(PhotoBrowser& browser);
};

// A full-screen pager of pictures, given as images or addresses (loaded through the image
// views' loader, with a placeholder). A tap closes it; each page zooms. A picture with a
// source view (the thumbnail it was opened from) grows out of that view when the browser
// appears and shrinks back into it when it closes; without one, or once that view has left
// its window, the browser simply fades.
class PhotoBrowser : public ViewController, public ScrollViewDelegate {
public:
    struct Photo {
        Image image;
        std::string url;
        std::string caption;
        // Held weakly: the screen that opened the browser owns it.
        std::weak_ptr<View> sourceView;
    };
    static constexpr double kZoomSeconds = 0.3;
    explicit PhotoBrowser(std::vector<Photo> photos, std::size_t startIndex = 0);
    std::string className() const override { return "PhotoBrowser"; }

    const std::vector<Photo>& photos() const { return photos_; }
    std::size_t currentIndex() const { return index_; }
    void setCurrentIndex(std::size_t index);
    Image placeholder;
    std::weak_ptr<PhotoBrowserDelegate> delegate;
    std::shared_ptr<ScrollView> pager() const { return pager_; }
    std::shared_ptr<ImageView> imageViewAt(std::size_t index) const;
    // Closes the browser (the tap does this).
    void close();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didEndDecelerating(ScrollView& scrollView) override;
    void didEndScrollingAnimation(ScrollView& scrollView) override;

    // Where the source view of picture `index` stood, in the browser's coordinates, when the
    // browser appeared (a full-screen browser takes the opening screen out of the window).
    std::optional<Rect> sourceFrame(std::size_t index) const;

private:
    void pageChanged();
    void finishClosing();
    std::vector<Photo> photos_;
    std::size_t index_;
    std::shared_ptr<ScrollView> pager_;
    std::vector<std::shared_ptr<ImageView>> pages_;
    std::vector<std::optional<Rect>> sourceFrames_;
};

// The movie player's presentation: what it was asked to play, and its state. The pictures and
// sound themselves belong to the media layer.
class MoviePlayerViewController : public ViewController {
public:
    enum class State { stopped, playing, paused };
    explicit MoviePlayerViewController(std::string url) : url_(std::move(url)) {}
    std::string className() const override { return "MoviePlayerViewController"; }
    const std::string& contentURL() const { return url_; }
    State state() const { return state_; }
    void play() { state_ = State::playing; }
    void pause() { state_ = State::paused; }
    void stop() { state_ = State::stopped; }
    // The "Done" button: stops and dismisses.
    void done();
    std::function<void()> onFinished;
    void viewDidAppear(bool animated) override;

private:
    std::string url_;
    State state_ = State::stopped;
};

}  // namespace platform
