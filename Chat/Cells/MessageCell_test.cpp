/*
 * Tests the message and time cells at three levels. Cells shown on a recording screen are tapped,
 * and the router events that reach the screen are compared. Frames and visibility are checked
 * against exact numbers for each side, conversation and delivery state. Finally, cells are drawn
 * into an image without a screen and single pixels are sampled, which covers what frames alone
 * cannot show.
 */
#include "Chat/Cells/MessageCell.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Chat/Cells/BubbleSizes.h"
#include "Chat/Cells/CellsTestSupport.h"
#include "Chat/Cells/RouterEvents.h"
#include "Chat/Cells/RowHeights.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/UIDriver.h"

namespace chatui {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using test::makeRow;
using test::RecordingScreen;

// The expected x positions of sent rows follow from this width: the avatar starts at 320 − 45 =
// 275 and bubbles end at 270.
constexpr double kWidth = 320;

class CellFixture : public testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<RecordingScreen>();
        env.show(screen);
    }

    // Returns a cell that is already laid out, so tests can read frames at once. Every cell gets
    // the same origin, so a test that shows several and taps them has to remove each one before
    // the next.
    std::shared_ptr<MessageCell> show(const MessageRow& row) {
        auto cell = std::make_shared<MessageCell>(row);
        // The height comes from the same function that serves the table, so a bubble is tested in
        // the space its row would really have.
        cell->setFrame({0, 60, kWidth, rows::rowHeight(row, false)});
        screen->view()->addSubview(cell);
        cell->layoutIfNeeded();
        return cell;
    }

    std::vector<std::string> namesReceived() const {
        std::vector<std::string> names;
        for (const auto& r : screen->received) names.push_back(r.name);
        return names;
    }

    // Declared before the screen, so it is constructed first and destroyed after the screen
    // pointer is released.
    platform::ScopedUITestEnvironment env;
    std::shared_ptr<RecordingScreen> screen;
};

// Runs the five kinds on both sides, ten cells in all, with one tap on the avatar and one on the
// bubble's centre for each.
TEST_F(CellFixture, ATapOnEachPartOfEachCellSendsItsEvent) {
    struct Case {
        BodyKind kind;
        const char* bubbleEvent;
    };
    const Case cases[] = {
        {BodyKind::text, nullptr},  // a text away from links sends nothing
        {BodyKind::image, router::kRouterEventImageBubbleTapEventName},
        {BodyKind::video, router::kRouterEventChatCellVideoTapEventName},  // the centre is the play button
        {BodyKind::voice, router::kRouterEventAudioBubbleTapEventName},
        {BodyKind::location, router::kRouterEventLocationBubbleTapEventName},
    };
    for (bool isSender : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << (isSender ? " sent" : " received"));
            // The recorder lives as long as the fixture, so events of the previous case must go
            // before the lists are compared.
            screen->received.clear();
            auto row = makeRow(c.kind, isSender, ConversationKind::group);
            // An id that differs by kind shows that the event carries this row's message and not a
            // leftover one.
            row.messageId = "id-" + std::to_string(int(c.kind));
            auto cell = show(row);
            ASSERT_TRUE(cell->bubbleView());
            EXPECT_EQ(cell->reuseIdentifier(), rows::cellIdentifier(row));
            env.driver().tap(cell->headImageView());
            // Separates the avatar's tap from the bubble's in time.
            env.driver().wait(1);
            env.driver().tap(cell->bubbleView());
            env.driver().wait(1);
            std::vector<std::string> expected{router::kRouterEventChatHeadImageTapEventName};
            if (c.bubbleEvent) expected.push_back(c.bubbleEvent);
            // Compares the full list in order, so a doubled event or one from the wrong view fails
            // too. For a text only the avatar's event is expected.
            EXPECT_EQ(namesReceived(), expected);
            for (const auto& r : screen->received) EXPECT_EQ(r.info.at(router::kMessageKey), row.messageId);
            // The next cell takes the same place on the screen.
            cell->removeFromSuperview();
        }
    }
}

TEST_F(CellFixture, AVideoOutsideItsPlayButtonOpensAsAPicture) {
    auto cell = show(makeRow(BodyKind::video, false));
    // The point is given in the bubble's own coordinates, near its top left corner, and converted
    // for the driver. It lies well away from the play button in the centre, and the event is the
    // one a picture sends.
    env.driver().tapAt(cell->bubbleView()->convertPointTo({18, 12}, nullptr));
    EXPECT_EQ(namesReceived(), (std::vector<std::string>{router::kRouterEventImageBubbleTapEventName}));
}

TEST_F(CellFixture, TheSideViewFollowsTheDeliveryState) {
    struct Case {
        DeliveryState status;
        bool readAcked;
        // The four flags are what must be visible: the container, the resend button, the running
        // spinner and the read mark.
        bool sideShown, retryShown, spinning, readShown;
    };
    const Case cases[] = {
        {DeliveryState::pending, false, true, true, false, false},
        {DeliveryState::failed, false, true, true, false, false},
        {DeliveryState::delivering, false, true, false, true, false},
        {DeliveryState::delivered, false, false, false, false, false},
        {DeliveryState::delivered, true, true, false, false, true},
    };
    // Each state gets a new cell, so nothing carries over between cases. AReusedCellShowsTheNewRow
    // covers a change of state within one cell.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << int(c.status) << (c.readAcked ? " read" : ""));
        auto row = makeRow(BodyKind::text, true);
        row.status = c.status;
        row.isReadAcked = c.readAcked;
        auto cell = show(row);
        EXPECT_EQ(!cell->activityView()->isHidden(), c.sideShown);
        EXPECT_EQ(!cell->retryButton()->isHidden(), c.retryShown);
        EXPECT_EQ(cell->activity()->isAnimating(), c.spinning);
        EXPECT_EQ(!cell->hasRead()->isHidden(), c.readShown);
        Rect bubble = cell->bubbleView()->frame();
        Rect side = cell->activityView()->frame();
        // Only the read mark changes the container's width, the other states keep the 20-point
        // square.
        EXPECT_DOUBLE_EQ(side.width(), c.readShown ? cell->hasRead()->frame().width() : 20);
        // The container's right edge stays 5 points left of the bubble whatever its width. This is
        // checked for hidden containers too, since layout places them all the same.
        EXPECT_DOUBLE_EQ(side.x(), bubble.x() - side.width() - 5);
        // Compares centres rather than tops, so the check holds for any bubble height.
        EXPECT_DOUBLE_EQ(side.y() + side.height() / 2, bubble.y() + bubble.height() / 2);
        cell->removeFromSuperview();
    }
}

TEST_F(CellFixture, ResendSendsTheCellsMessage) {
    auto row = makeRow(BodyKind::text, true);
    row.status = DeliveryState::failed;
    row.messageId = "failed-1";
    auto cell = show(row);
    // The button shows only because the state is failed, which has to be set before the cell is
    // built and laid out.
    env.driver().tap(cell->retryButton());
    ASSERT_EQ(screen->received.size(), 1u);
    EXPECT_EQ(screen->received[0].name, router::kResendButtonTapEventName);
    // The resend event carries the message id under a key of its own, not under kMessageKey.
    EXPECT_EQ(screen->received[0].info.at(router::kShouldResendCellKey), "failed-1");
}

TEST_F(CellFixture, LayoutPlacesAvatarNameAndBubble) {
    auto group = show(makeRow(BodyKind::image, false, ConversationKind::group));
    EXPECT_EQ(group->headImageView()->frame(), Rect(5, 8, 40, 40));
    EXPECT_FALSE(group->nameLabel()->isHidden());
    EXPECT_EQ(group->nameLabel()->text(), "Lily");
    // The avatar's width of 40 plus 15.
    EXPECT_DOUBLE_EQ(group->nameLabel()->frame().x(), 55);
    // In a group the received bubble starts at y = 25, under the name. In the one-to-one cell
    // below it starts at the avatar's top, 8.
    EXPECT_EQ(group->bubbleView()->frame(), Rect(50, 25, 141, 76));

    auto single = show(makeRow(BodyKind::image, false));
    EXPECT_TRUE(single->nameLabel()->isHidden());
    EXPECT_EQ(single->bubbleView()->frame(), Rect(50, 8, 141, 76));

    auto sent = show(makeRow(BodyKind::image, true, ConversationKind::group));
    // The name stays hidden on sent rows even in a group.
    EXPECT_TRUE(sent->nameLabel()->isHidden());
    EXPECT_EQ(sent->headImageView()->frame(), Rect(kWidth - 45, 8, 40, 40));
    // Counted from the right: 45 for the avatar and its margin, 5 for the gap and 141 for the
    // bubble give x = 129, level with the avatar.
    EXPECT_EQ(sent->bubbleView()->frame(), Rect(kWidth - 45 - 5 - 141, 8, 141, 76));

    auto file = show(makeRow(BodyKind::file, false));
    // A file row has no bubble, and the cell must still build and lay out without one.
    EXPECT_FALSE(file->bubbleView());
    EXPECT_EQ(file->reuseIdentifier(), "MessageCellReceiver");
}

TEST_F(CellFixture, BubblesWithoutTextAreNamedByTheirKind) {
    const std::pair<BodyKind, const char*> kinds[] = {{BodyKind::image, "message.image1"},
                                                      {BodyKind::video, "message.video1"},
                                                      {BodyKind::location, "message.location1"},
                                                      {BodyKind::voice, "message.voice1"}};
    for (const auto& [kind, key] : kinds) {
        auto cell = show(makeRow(kind, false));
        EXPECT_EQ(cell->bubbleView()->accessibilityLabel(), platform::localizedString(key)) << key;
        // Needed besides the comparison, which would also hold if the lookup gave an empty text on
        // both sides.
        EXPECT_FALSE(cell->bubbleView()->accessibilityLabel().empty()) << key;
    }
}

// Moves one cell from failed to delivered and read while its text grows, so both a stale status
// and a stale bubble size would show.
TEST_F(CellFixture, AReusedCellShowsTheNewRow) {
    auto row = makeRow(BodyKind::text, true);
    row.status = DeliveryState::failed;
    auto cell = show(row);
    row.status = DeliveryState::delivered;
    row.isReadAcked = true;
    row.content = "a longer text that wraps onto a second line of the bubble, surely";
    cell->setRow(row);
    // setRow only requests layout, so the status parts are not up to date until this call.
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->retryButton()->isHidden());
    EXPECT_FALSE(cell->hasRead()->isHidden());
    EXPECT_EQ(cell->bubbleView()->frame().size, bubbles::textBubbleSize(row.content));
    // The cast relies on a text row getting a TextBubbleView.
    EXPECT_EQ(static_cast<TextBubbleView&>(*cell->bubbleView()).textLabel()->text(), row.content);
}

TEST_F(CellFixture, TheRobotCellShowsMenusAndTheAvatarPlaceholder) {
    auto row = makeRow(BodyKind::text, false);
    // The choice's title and its list entries are expected as lines of one text, "Menu", "a" and
    // "b", in that order.
    row.ext = platform::Json::parse(R"({"qk_robot_message": true, "msgtype": {"choice": {"title": "Menu", "list": ["a", "b"]}}})");
    // The second argument asks for the robot conversation's bubble. The cell is neither framed nor
    // laid out here, as the constructor already fills and sizes the bubble.
    auto cell = std::make_shared<MessageCell>(row, true);
    ASSERT_EQ(cell->bubbleView()->className(), "RobotTextBubbleView");
    EXPECT_EQ(static_cast<TextBubbleView&>(*cell->bubbleView()).textLabel()->text(), "Menu\na\nb");
    EXPECT_EQ(cell->bubbleView()->frame().size, bubbles::textBubbleSize("Menu\na\nb"));
    // The bubble's height is cut to a whole number before the fixed 25 and 8 are added, so the
    // expectation has to truncate in the same place.
    EXPECT_DOUBLE_EQ(rows::rowHeight(row, true), std::trunc(bubbles::textBubbleHeight("Menu\na\nb")) + 25 + 8);
    // No avatar address: the placeholder shows.
    EXPECT_EQ(cell->headImageView()->image().identity(), platform::Image::named("chatListCellHead").identity());
}

TEST(TimeCell, ShowsTheTimeCentredInGray) {
    platform::ScopedUITestEnvironment env;
    // Lives on the stack and needs no screen, because everything checked is set by the constructor
    // and setTime.
    TimeCell cell;
    cell.setTime("昨天 10:20");
    EXPECT_EQ(cell.reuseIdentifier(), "MessageCellTime");
    EXPECT_EQ(cell.textLabel()->text(), "昨天 10:20");
    EXPECT_EQ(cell.textLabel()->textAlignment(), platform::TextAlignment::center);
    EXPECT_EQ(cell.textLabel()->textColor(), Color::gray());
    EXPECT_EQ(cell.selectionStyle, platform::TableViewCell::SelectionStyle::none);
}

TEST(EventsOutsideAChain, EndWithoutEffect) {
    auto bubble = makeBubble(makeRow(BodyKind::image, true), false);
    // Calls the handler directly, since the driver has no screen on which to tap this bubble.
    bubble->tapped({1, 1});  // no superview, no screen: nothing happens, nothing breaks
    SUCCEED();
}

// Pixels ------------------------------------------------------------------------------------------

bool near(Color a, Color b) {
    auto close = [](double x, double y) { return std::abs(x - y) < 0.05; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// The fill expected inside a sent bubble, outside its content.
const Color kSentBubble = Color::fromRGB255(0xA8, 0xE8, 0x6E);

// Like the fixture's show, but without a screen and at the origin, so that at scale 1 a pixel's
// coordinates equal the cell's own points.
std::shared_ptr<MessageCell> standalone(const MessageRow& row) {
    auto cell = std::make_shared<MessageCell>(row);
    cell->setFrame({0, 0, kWidth, rows::rowHeight(row, false)});
    cell->layoutIfNeeded();
    return cell;
}

TEST(CellPixels, SentAndReceivedTextSitInTheirBubbles) {
    platform::ScopedUITestEnvironment env;
    auto sent = standalone(makeRow(BodyKind::text, true));
    platform::Image shot = platform::snapshot(*sent, 1);
    Rect b = sent->bubbleView()->frame();
    // The bubble's right edge is at 270, which is 5 points before the avatar at 275.
    EXPECT_DOUBLE_EQ(b.maxX(), kWidth - 45 - 5);
    // Samples at half the height and 3 pixels inside the left edge, clear of the corners and of
    // the text.
    EXPECT_TRUE(near(shot.pixelAt(int(b.x() + 3), int(b.y() + b.height() / 2)), kSentBubble));
    // Only alpha is tested: the cell's background is clear, so nothing may be drawn beside the
    // bubble.
    EXPECT_LT(shot.pixelAt(int(b.x() - 2), int(b.y() + b.height() / 2)).a, 0.05);  // nothing left of it
    // The avatar's placeholder fills its circle's centre.
    EXPECT_GT(shot.pixelAt(int(kWidth - 25), 28).a, 0.9);

    auto received = standalone(makeRow(BodyKind::text, false));
    shot = platform::snapshot(*received, 1);
    b = received->bubbleView()->frame();
    EXPECT_DOUBLE_EQ(b.x(), 50);
    // Sampled at the right edge here, since a received bubble has its avatar on the left.
    EXPECT_TRUE(near(shot.pixelAt(int(b.maxX() - 4), int(b.y() + b.height() / 2)), Color::white()));
    EXPECT_LT(shot.pixelAt(int(b.maxX() + 2), int(b.y() + b.height() / 2)).a, 0.05);
    // Dark text pixels inside the content frame.
    int dark = 0;
    // Scans only the inside of the bubble, with margins that leave out its edges, so the dark
    // pixels counted can come only from the text.
    for (int y = int(b.y() + 8); y < int(b.maxY() - 8); ++y)
        for (int x = int(b.x() + 13); x < int(b.maxX() - 8); ++x) dark += shot.pixelAt(x, y).r < 0.4 ? 1 : 0;
    // A low bound on purpose: it shows that text was drawn without depending on the exact glyph
    // shapes.
    EXPECT_GT(dark, 10);
}

TEST(CellPixels, APictureFillsTheContentFrame) {
    platform::ScopedUITestEnvironment env;
    auto row = makeRow(BodyKind::image, true);
    std::vector<std::uint8_t> red;
    // Four bytes for each pixel, opaque red. At 200 × 100 the picture has the same 2:1 shape as
    // the 120 × 60 content, so it can fill the frame without distortion.
    for (int i = 0; i < 200 * 100; ++i) red.insert(red.end(), {255, 0, 0, 255});
    row.image = platform::Image::fromPixels(200, 100, std::move(red));
    auto cell = standalone(row);
    platform::Image shot = platform::snapshot(*cell, 1);
    // Bubble 141 × 76 left of the avatar; content 120 × 60 at (8, 8) inside it.
    const Rect content{kWidth - 45 - 5 - 141 + 8, 16, 120, 60};
    // One point inside two opposite corners and the centre: if all three are red, the picture
    // reaches across the whole frame.
    for (Point p : {Point{content.x() + 1, content.y() + 1}, Point{content.maxX() - 1, content.maxY() - 1},
                    Point{content.x() + 60, content.y() + 30}})
        EXPECT_TRUE(near(shot.pixelAt(int(p.x), int(p.y)), Color::red())) << p.x << "," << p.y;
    // Four pixels left of the picture the bubble's own colour must show, so the picture does not
    // spill into the margin.
    EXPECT_TRUE(near(shot.pixelAt(int(content.x() - 4), int(content.y() + 30)), kSentBubble));
    EXPECT_FALSE(near(shot.pixelAt(int(content.maxX() + 2), int(content.y() + 30)), Color::red()));
}

TEST(CellPixels, AnUnplayedReceivedVoiceShowsItsWavesTimeAndDot) {
    platform::ScopedUITestEnvironment env;
    auto cell = standalone(makeRow(BodyKind::voice, false));
    platform::Image shot = platform::snapshot(*cell, 1);
    Rect b = cell->bubbleView()->frame();
    // Counts pixels that are mostly opaque and whose red channel is below 0.6. The clear
    // background, the white bubble and the red dot are therefore all left out.
    auto darkIn = [&](Rect r) {
        int n = 0;
        for (int y = int(r.y()); y < int(r.maxY()); ++y)
            for (int x = int(r.x()); x < int(r.maxX()); ++x) {
                Color c = shot.pixelAt(x, y);
                n += c.a > 0.5 && c.r < 0.6 ? 1 : 0;
            }
        return n;
    };
    // The areas are relative to the bubble: first the waves at the start of the content, then the
    // time to the right of them.
    EXPECT_GT(darkIn({b.x() + 13, b.y() + 8, 25, 25}), 10);  // the waves
    EXPECT_GT(darkIn({b.x() + 48, b.y() + 13, 30, 15}), 5);   // "3'"
    // A strip one pixel wide just past the time must hold no dark pixel, which bounds how far the
    // time reaches.
    EXPECT_EQ(darkIn({b.x() + 80, b.y() + 8, 1, 25}), 0);
    // The red dot straddles the bubble's top edge at the end of the time.
    EXPECT_TRUE(near(shot.pixelAt(int(b.x() + 78), int(b.y() - 2)), Color::red()));
}

}  // namespace
}  // namespace chatui
