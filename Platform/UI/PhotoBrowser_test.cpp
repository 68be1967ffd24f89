/*
 * Runs the browser and the movie controller in a simulated screen. The first test covers loading,
 * paging, closing by tap and the movie's states; the second follows a picture out of its thumbnail
 * and back, then closes one whose thumbnail has left the window. Waits are part of the checks,
 * because reports and dismissals follow animations.
 */
#include "Platform/UI/PhotoBrowser.h"

#include <gtest/gtest.h>

#include "Platform/UI/Controls.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

class Pages : public PhotoBrowserDelegate {
public:
    std::vector<std::size_t> shown;
    int dismissed = 0;
    void didShowPhotoAtIndex(PhotoBrowser&, std::size_t index) override { shown.push_back(index); }
    void didDismiss(PhotoBrowser&) override { ++dismissed; }
};

TEST(PhotoBrowserTest, PagesThroughPicturesAndClosesOnTap) {
    ScopedUITestEnvironment env;
    std::vector<std::string> loads;
    // The loader answers within the call, so the list of loads can be checked right after
    // presenting.
    ImageView::setLoader([&](const std::string& url, std::function<void(Image)> done) {
        loads.push_back(url);
        done(Image::filled({4, 4}, Color::green()));
    });
    auto home = std::make_shared<ViewController>();
    env.show(home);
    auto browser = std::make_shared<PhotoBrowser>(std::vector<PhotoBrowser::Photo>{
        {Image::filled({4, 4}, Color::red()), "", "first"}, {Image(), "http://pics.test/2.jpg", "second"}}, 0);
    // The browser keeps its delegate weakly, so this pointer has to live as long as the test.
    auto pages = std::make_shared<Pages>();
    browser->delegate = pages;
    home->presentViewController(browser, false);
    // The first photo brings its own image and asks for nothing; the second is requested although
    // its page is not showing yet.
    EXPECT_EQ(loads, (std::vector<std::string>{"http://pics.test/2.jpg"}));
    env.driver().drag({300, 300}, {100, 300}, 0.2, 8);
    env.driver().wait(0.5);
    EXPECT_EQ(browser->currentIndex(), 1u);
    // Only the move is reported, not the page the browser opened on.
    EXPECT_EQ(pages->shown, (std::vector<std::size_t>{1}));
    env.driver().wait(1);
    // These photos have no source view, so the tap leads straight to an ordinary animated
    // dismissal.
    env.driver().tapAt({160, 300});
    env.driver().wait(0.5);
    EXPECT_EQ(pages->dismissed, 1);
    EXPECT_EQ(home->presentedViewController(), nullptr);

    auto movie = std::make_shared<MoviePlayerViewController>("http://video.test/a.mp4");
    bool finished = false;
    movie->onFinished = [&] { finished = true; };
    home->presentViewController(movie, false);
    // Presenting without animation reaches viewDidAppear within the call, so play has already run.
    EXPECT_EQ(movie->state(), MoviePlayerViewController::State::playing);
    movie->done();
    // onFinished is handed to the animated dismissal as its completion and needs this time to run.
    env.driver().wait(0.5);
    EXPECT_TRUE(finished);
    EXPECT_EQ(movie->state(), MoviePlayerViewController::State::stopped);
}

// A picture opened from a thumbnail grows out of it and shrinks back into it on closing.
TEST(PhotoBrowserTest, ZoomsFromItsSourceViewAndBack) {
    ScopedUITestEnvironment env;
    auto home = std::make_shared<ViewController>();
    env.show(home);
    auto thumbnail = std::make_shared<ImageView>(Rect{20, 300, 80, 60});
    home->view()->addSubview(thumbnail);
    // Starting at index 1 puts the page one width into the pager's content, so the zoom is right
    // only if the scroll offset is converted too.
    auto browser = std::make_shared<PhotoBrowser>(
        std::vector<PhotoBrowser::Photo>{{.image = Image::filled({4, 4}, Color::red()), .sourceView = thumbnail},
                                         {.image = Image::filled({4, 4}, Color::blue()), .sourceView = thumbnail}},
        1);
    auto pages = std::make_shared<Pages>();
    browser->delegate = pages;
    home->presentViewController(browser, true);
    // 0.05 of the 0.3 seconds has passed, so the drawn picture is still near its 80-point start.
    env.driver().wait(0.05);
    auto page = browser->imageViewAt(1);
    const Rect full = page->frame();
    EXPECT_EQ(full.width(), browser->view()->bounds().width());
    // frame() already holds the end value during an animation; presentationFrame() gives what is
    // drawn at the moment.
    const Rect start = browser->view()->convertRectFrom(page->presentationFrame(), browser->pager().get());
    EXPECT_LT(start.width(), full.width() * 0.5) << "starts near the thumbnail";
    env.driver().wait(1);
    EXPECT_EQ(page->frame(), full);

    browser->close();
    // The animation block sets the final frame at once, so the thumbnail's place can be checked
    // without waiting.
    EXPECT_EQ(browser->view()->convertRectFrom(page->frame(), browser->pager().get()), (Rect{20, 300, 80, 60}));
    EXPECT_EQ(home->presentedViewController(), browser) << "still up while it shrinks";
    env.driver().wait(1);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_EQ(pages->dismissed, 1);

    // Without a source view in a window it simply fades.
    thumbnail->removeFromSuperview();
    auto plain = std::make_shared<PhotoBrowser>(
        std::vector<PhotoBrowser::Photo>{{.image = Image::filled({4, 4}, Color::red()), .sourceView = thumbnail}}, 0);
    home->presentViewController(plain, false);
    // The thumbnail had no window when the browser appeared, so no frame was recorded and closing
    // skips the zoom.
    EXPECT_FALSE(plain->sourceFrame(0));
    plain->close();
    env.driver().wait(1);
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace platform
