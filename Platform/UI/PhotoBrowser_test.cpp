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
    ImageView::setLoader([&](const std::string& url, std::function<void(Image)> done) {
        loads.push_back(url);
        done(Image::filled({4, 4}, Color::green()));
    });
    auto home = std::make_shared<ViewController>();
    env.show(home);
    auto browser = std::make_shared<PhotoBrowser>(std::vector<PhotoBrowser::Photo>{
        {Image::filled({4, 4}, Color::red()), "", "first"}, {Image(), "http://pics.test/2.jpg", "second"}}, 0);
    auto pages = std::make_shared<Pages>();
    browser->delegate = pages;
    home->presentViewController(browser, false);
    EXPECT_EQ(loads, (std::vector<std::string>{"http://pics.test/2.jpg"}));
    env.driver().drag({300, 300}, {100, 300}, 0.2, 8);
    env.driver().wait(0.5);
    EXPECT_EQ(browser->currentIndex(), 1u);
    EXPECT_EQ(pages->shown, (std::vector<std::size_t>{1}));
    env.driver().wait(1);
    env.driver().tapAt({160, 300});
    env.driver().wait(0.5);
    EXPECT_EQ(pages->dismissed, 1);
    EXPECT_EQ(home->presentedViewController(), nullptr);

    auto movie = std::make_shared<MoviePlayerViewController>("http://video.test/a.mp4");
    bool finished = false;
    movie->onFinished = [&] { finished = true; };
    home->presentViewController(movie, false);
    EXPECT_EQ(movie->state(), MoviePlayerViewController::State::playing);
    movie->done();
    env.driver().wait(0.5);
    EXPECT_TRUE(finished);
    EXPECT_EQ(movie->state(), MoviePlayerViewController::State::stopped);
}

}  // namespace
}  // namespace platform
