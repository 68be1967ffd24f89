/*
 * Shows real bubble views on a recording screen, sets them up from message rows, and checks what
 * they display, where their parts lie and which router events their taps send. The tap tests go
 * the whole way: a character's centre is worked out from the label's own text layout, the driver
 * taps there, and the event is read back from the screen's list. Other tests read frames, images
 * and texts directly from the bubble. A bubble needs its row, its size and a layout pass, in that
 * order, before its points or frames mean anything.
 */
#include "Chat/Cells/Bubbles.h"

#include <gtest/gtest.h>

#include "Chat/Cells/CellsTestSupport.h"
#include "Chat/Cells/Links.h"
#include "Chat/Cells/RouterEvents.h"
#include "Platform/Core/Text.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/UIDriver.h"

namespace chatui {
namespace {

using platform::Point;
using test::makeRow;
using test::RecordingScreen;

// Each test gets its own fixture object, so the recorded events start empty; only a test that
// loops over cases has to clear them itself.
class BubbleFixture : public testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<RecordingScreen>();
        env.show(screen);
    }

    // Brings a bubble to the state a tap needs. The row is set first because the fitted size
    // depends on it; setFrame then moves the origin and keeps that size. The final layout pass
    // places the subviews, whose frames characterPoint and the tests read.
    template <class Bubble>
    std::shared_ptr<Bubble> show(const MessageRow& row) {
        auto bubble = std::make_shared<Bubble>();
        bubble->setRow(row);
        bubble->sizeToFit();
        bubble->setFrame({20, 100, bubble->frame().width(), bubble->frame().height()});
        screen->view()->addSubview(bubble);
        bubble->layoutIfNeeded();
        return bubble;
    }

    // The centre of the character as the label draws it, in bubble coordinates.
    static Point characterPoint(const TextBubbleView& bubble, std::size_t index) {
        const auto& label = *bubble.textLabel();
        auto layout = platform::TextLayout::shared(label.textRequest(), label.frame().size);
        double dy = std::max(0.0, (label.frame().height() - layout->usedRect().height()) / 2);
        platform::Rect r = layout->rectForCharacter(index).value();
        return {label.frame().x() + r.x() + r.width() / 2, label.frame().y() + dy + r.y() + r.height() / 2};
    }

    // Taps through the driver and not by calling tapped, so hit testing and event delivery are
    // exercised too. The point is in bubble coordinates and has to be converted before the driver
    // can use it.
    void tapCharacter(const TextBubbleView& bubble, std::size_t index) {
        env.driver().tapAt(bubble.convertPointTo(characterPoint(bubble, index), nullptr));
    }

    // An event of another kind is listed by its name, so it makes a comparison with the expected
    // URLs fail instead of going unnoticed.
    std::vector<std::string> urlsReceived() const {
        std::vector<std::string> urls;
        for (const auto& r : screen->received) {
            if (r.name == router::kRouterEventTextURLTapEventName) urls.push_back(r.info.at(router::kURLKey));
            else urls.push_back(r.name);
        }
        return urls;
    }

    platform::ScopedUITestEnvironment env;
    std::shared_ptr<RecordingScreen> screen;
};

TEST_F(BubbleFixture, LinksAreHitTestedOnTheLayoutThatDrawsThem) {
    struct Case {
        const char* name;
        std::string text;
        std::string url;
    };
    const std::string cjk = "中文中文中文中文中文中文";  // 12 characters: the link wraps after them
    const Case cases[] = {
        {"start of a line", "http://a.cn/x 你好", "http://a.cn/x"},
        {"middle of a line", "看看 http://a.cn/x 好吗", "http://a.cn/x"},
        {"end of a line", "你好 http://a.cn/x", "http://a.cn/x"},
        {"CJK around", "中文http://a.cn/x中文", "http://a.cn/x"},
        {"wrapped", cjk + "http://example.com/abcdefgh 好", "http://example.com/abcdefgh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen is shared by all cases, so events of the previous case would otherwise be
        // counted again.
        screen->received.clear();
        auto row = makeRow(BodyKind::text, false);
        row.content = c.text;
        auto bubble = show<TextBubbleView>(row);
        ASSERT_EQ(bubble->matches().size(), 1u);
        const auto link = bubble->matches()[0];
        // Both ends are inclusive. In the middle case the link starts at 3 and is 13 long, so last
        // is 3 + 13 - 1 = 15.
        const std::size_t first = link.location, last = link.location + link.length - 1;
        // Every character of the text answers to its own centre.
        for (std::size_t i = 0; i < platform::utf16Length(c.text); ++i)
            EXPECT_EQ(bubble->characterIndexAtPoint(characterPoint(*bubble, i)), i) << i;

        tapCharacter(*bubble, first);        // the first character selects nothing
        tapCharacter(*bubble, first + 1);
        tapCharacter(*bubble, last);
        // The guard skips cases whose link ends the text, where no character follows to be tapped.
        if (last + 1 < platform::utf16Length(c.text)) tapCharacter(*bubble, last + 1);  // past the link
        // The indexes are unsigned: for a link at 0, first - 1 would wrap round to a huge value.
        if (first > 0) tapCharacter(*bubble, first - 1);
        // Only the second and the last character of the link sent it.
        EXPECT_EQ(urlsReceived(), (std::vector<std::string>{c.url, c.url}));
        for (const auto& r : screen->received) EXPECT_EQ(r.info.at(router::kMessageKey), "m1");
        // Every case places its bubble at the same origin, so the old one is taken away before the
        // next is shown.
        bubble->removeFromSuperview();
    }
}

TEST_F(BubbleFixture, AWrappedLinkAnswersOnItsSecondLine) {
    auto row = makeRow(BodyKind::text, true);
    row.content = "中文中文中文中文中文中文http://example.com/abcdefgh";
    auto bubble = show<TextBubbleView>(row);
    const auto& link = bubble->matches().at(0);
    auto layout = platform::TextLayout::shared(bubble->textLabel()->textRequest(), bubble->textLabel()->frame().size);
    const std::size_t last = link.location + link.length - 1;
    // The link must really span two lines, or the tap below would prove nothing about the second
    // one.
    ASSERT_NE(layout->lineForCharacter(link.location), layout->lineForCharacter(last));
    tapCharacter(*bubble, last);
    ASSERT_EQ(screen->received.size(), 1u);
    EXPECT_EQ(screen->received[0].info.at(router::kURLKey), "http://example.com/abcdefgh");
}

TEST_F(BubbleFixture, TapsOffTheTextFindNoCharacter) {
    auto row = makeRow(BodyKind::text, false);
    row.content = "http://a.cn\nhttp://b.cn";
    auto bubble = show<TextBubbleView>(row);
    auto label = bubble->textLabel()->frame();
    EXPECT_FALSE(bubble->characterIndexAtPoint({label.x() + 5, label.y() - 1}));  // above the label
    // Bubble coordinates start at 0, so y = -3 lies above the bubble itself, not just above its
    // label.
    EXPECT_FALSE(bubble->characterIndexAtPoint({label.x() + 5, -3}));           // outside the bubble
    // Right of the first line's end: beside the text.
    EXPECT_FALSE(bubble->characterIndexAtPoint({label.x() + label.width() - 1, label.y() + 2}));
    // The same point as a real tap: with no character found there, no link may send its event.
    env.driver().tapAt(bubble->convertPointTo({label.x() + label.width() - 1, label.y() + 2}, nullptr));
    EXPECT_TRUE(screen->received.empty());
}

TEST_F(BubbleFixture, LinksAreBlueAndUnderlinedAndThePressedOneGray) {
    auto row = makeRow(BodyKind::text, false);
    row.content = "a www.a.cn b";
    auto bubble = show<TextBubbleView>(row);
    const auto& runs = bubble->textLabel()->attributedRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].location, 2u);
    EXPECT_EQ(runs[0].length, 8u);
    EXPECT_EQ(runs[0].color, platform::Color::blue());
    EXPECT_EQ(runs[0].underline, platform::UnderlineStyle::single);
    // Index 3 falls inside the link's range 2 to 9, which turns that run gray.
    bubble->highlightLinks(3);
    EXPECT_EQ(bubble->textLabel()->attributedRuns()[0].color, platform::Color::gray());
}

TEST_F(BubbleFixture, ARobotMenuSendsTheTappedChoice) {
    auto row = makeRow(BodyKind::text, false);
    row.ext = platform::Json::parse(
        R"({"qk_robot_message": true, "msgtype": {"choice": {"title": "Pick one", "list": ["tea", "coffee"]}}})");
    auto bubble = show<RobotTextBubbleView>(row);
    EXPECT_EQ(bubble->textLabel()->text(), "Pick one\ntea\ncoffee");
    ASSERT_EQ(bubble->matches().size(), 2u);
    const auto& coffee = bubble->matches()[1];
    // "Pick one" and its line break take 9 units, "tea" and its break 4 more, so "coffee" starts
    // at 13.
    EXPECT_EQ(coffee.location, 13u);
    // Two past the start, because a choice's first character sends nothing.
    tapCharacter(*bubble, coffee.location + 2);
    ASSERT_EQ(screen->received.size(), 1u);
    EXPECT_EQ(screen->received[0].name, router::kRouterEventMenuTapEventName);
    EXPECT_EQ(screen->received[0].info.at(router::kTextKey), "coffee");
    // Outside the robot conversation the same message is plain text with its links.
    auto plain = show<TextBubbleView>(row);
    EXPECT_EQ(plain->textLabel()->text(), "hello");
}

TEST_F(BubbleFixture, PicturesPreferTheSidesOwnImageAndFallBackToTheRemoteOne) {
    platform::Image red = platform::Image::fromPixels(2, 1, std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255});
    platform::Image blue = platform::Image::fromPixels(1, 1, std::vector<std::uint8_t>{0, 0, 255, 255});
    std::vector<std::string> loads;
    // The loader only notes the URL and never calls back, so the placeholder stays in view for the
    // checks below. It is set for the whole class and holds a reference to the local list, so it
    // must be reset before the test ends.
    platform::ImageView::setLoader([&](const std::string& url, std::function<void(platform::Image)>) { loads.push_back(url); });

    auto sent = makeRow(BodyKind::image, true);
    sent.image = red;
    sent.thumbnailImage = blue;
    // Identities are compared to tell which of the row's images was chosen, here the full one
    // ahead of the thumbnail.
    EXPECT_EQ(show<ImageBubbleView>(sent)->imageView()->image().identity(), red.identity());

    auto received = makeRow(BodyKind::image, false);
    received.image = red;
    received.thumbnailImage = blue;
    EXPECT_EQ(show<ImageBubbleView>(received)->imageView()->image().identity(), blue.identity());
    // Without a thumbnail, a received picture falls back to the full image.
    received.thumbnailImage = {};
    EXPECT_EQ(show<ImageBubbleView>(received)->imageView()->image().identity(), red.identity());

    // With both images empty, only the remote URL is left to load from.
    received.image = {};
    received.imageRemoteURL = "http://pics/1.jpg";
    auto loading = show<ImageBubbleView>(received);
    EXPECT_EQ(loads, (std::vector<std::string>{"http://pics/1.jpg"}));
    EXPECT_EQ(loading->imageView()->image().identity(), platform::Image::named("imageDownloadFail.png").identity());
    EXPECT_FALSE(loading->imageView()->image().isEmpty());
    platform::ImageView::resetLoader();
}

TEST_F(BubbleFixture, VoiceBubblesShowTheirTimeDotAndFrames) {
    auto fresh = makeRow(BodyKind::voice, false);
    fresh.time = 0;
    auto silent = show<AudioBubbleView>(fresh);
    EXPECT_EQ(silent->timeLabel()->text(), "");  // no time for 0 seconds
    EXPECT_FALSE(silent->unplayedDot()->isHidden());
    EXPECT_FALSE(silent->animationView()->isAnimating());

    auto played = makeRow(BodyKind::voice, false);
    played.isPlayed = true;
    played.isPlaying = true;
    auto playing = show<AudioBubbleView>(played);
    EXPECT_EQ(playing->timeLabel()->text(), "3'");
    EXPECT_TRUE(playing->unplayedDot()->isHidden());
    EXPECT_TRUE(playing->animationView()->isAnimating());
    EXPECT_EQ(playing->animationView()->animationImages.size(), 4u);
    // Received: animation at x 13, the time 10 points right of it, the dot over the time's end.
    EXPECT_EQ(playing->animationView()->frame(), platform::Rect(13, 41 / 2.0 - 12.5, 25, 25));
    // The animation ends at 13 + 25 = 38, and 10 more gives 48.
    EXPECT_DOUBLE_EQ(playing->timeLabel()->frame().x(), 48);
    // With a time label 30 wide, the time ends at 48 + 30 = 78; a dot 10 wide centred there starts
    // at 73.
    EXPECT_EQ(playing->unplayedDot()->frame(), platform::Rect(73, -5, 10, 10));

    // The same bubble reused for a message of 0 seconds shows no time, not the last one's.
    playing->setRow(fresh);
    EXPECT_EQ(playing->timeLabel()->text(), "");
    EXPECT_FALSE(playing->animationView()->isAnimating());
    EXPECT_FALSE(playing->unplayedDot()->isHidden());

    // This row is no more marked as played than the first one, yet the dot stays hidden on the
    // sender's side.
    auto sentRow = makeRow(BodyKind::voice, true);
    auto sent = show<AudioBubbleView>(sentRow);
    EXPECT_TRUE(sent->unplayedDot()->isHidden());
    // Positions on the sent side are counted back from 81: the animation starts at 43 and the time
    // at 43 - 5 - 30 = 8.
    EXPECT_DOUBLE_EQ(sent->animationView()->frame().x(), 81 - 5 - 25 - 8);
    EXPECT_DOUBLE_EQ(sent->timeLabel()->frame().x(), 81 - 5 - 25 - 8 - 5 - 30);
    EXPECT_EQ(audioFrameNames(true).front(), "chat_sender_audio_playing_000");
    EXPECT_EQ(audioFrameNames(false).back(), "chat_receiver_audio_playing003");
    for (bool side : {true, false})
        for (const auto& name : audioFrameNames(side)) EXPECT_FALSE(platform::Image::named(name).isEmpty()) << name;
}

TEST_F(BubbleFixture, TheLocationMapHoldsTheAddressAlongItsBottom) {
    auto row = makeRow(BodyKind::location, true);
    auto bubble = show<LocationBubbleView>(row);
    EXPECT_EQ(bubble->frame().size, platform::Size(116, 111));
    EXPECT_EQ(bubble->locationImageView()->frame(), platform::Rect(8, 8, 95, 95));
    // These numbers fit the 95-point map: 5 + 85 + 5 fills its width, and 65 + 25 = 90 leaves 5
    // below.
    EXPECT_EQ(bubble->addressLabel()->frame(), platform::Rect(5, 65, 85, 25));
    EXPECT_EQ(bubble->addressLabel()->text(), "Park");
}

}  // namespace
}  // namespace chatui
