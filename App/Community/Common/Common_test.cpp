/*
 * Tests the delete sheet, the outlined label, the device flags and the time texts. The sheet tests
 * show a screen inside a navigation controller, tap through the UI driver and look for the sheet's
 * two views by tag. Their waits let the fade run before anything is checked. The flag and time
 * tests call the code directly, walking tables of cases.
 */
#include <gtest/gtest.h>

#include "App/Community/Common/CommunityTime.h"
#include "App/Community/Common/DeviceFlags.h"
#include "App/Community/Common/deleteActionSheet.h"
#include "App/Community/Common/shadowLbl.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"

using namespace platform;

namespace {

// Records the tag of a tapped button and, when `then` is set, hands the button on, so a test can
// dismiss the sheet from inside the callback as a real screen does.
class Confirmations : public deleteActionSheetDelegate {
public:
    std::vector<int> tags;
    std::function<void(Button&)> then;
    void ClickControlAction(Button& button) override {
        tags.push_back(button.tag());
        if (then) then(button);
    }
};

// Members are destroyed in reverse order, so the controllers go before the UI environment, and
// that before the app root.
class DeleteSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        navigation = NavigationController::withRoot(screen);
        env.show(navigation);
    }
    // Searches the direct subviews of the navigation controller's view, not the screen's, because
    // the sheet has to cover the navigation bar too. Null means that the view is gone.
    std::shared_ptr<View> cover(int tag) const {
        for (const auto& view : navigation->view()->subviews())
            if (view->tag() == tag) return view;
        return nullptr;
    }
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<NavigationController> navigation;
};

TEST_F(DeleteSheetTest, FadesInOverTheNavigationBarWithItsFixedPanel) {
    auto confirmations = std::make_shared<Confirmations>();
    auto sheet = presentDeleteSheet(*screen, confirmations);
    auto dim = cover(deleteActionSheet::kDimViewTag);
    ASSERT_TRUE(dim);
    EXPECT_EQ(cover(deleteActionSheet::kSheetTag), sheet);
    EXPECT_EQ(sheet->frame(), screen->view()->frame());
    // The final alphas are read after 0.35 s, once the fade has run.
    env.driver().wait(0.35);
    EXPECT_DOUBLE_EQ(dim->alpha(), 0.3);
    EXPECT_DOUBLE_EQ(sheet->alpha(), 1.0);
    auto& driver = env.driver();
    auto title = driver.findByText("确定删除这条消息吗？");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->frame(), (Rect{30, 250, 261, 50}));
    auto cancel = sheet->viewWithTag(deleteActionSheet::kCancelTag);
    auto confirm = sheet->viewWithTag(deleteActionSheet::kConfirmTag);
    EXPECT_EQ(cancel->frame(), (Rect{30, 300, 130, 50}));
    // The buttons share the panel's width of 261 with a one-point gap: cancel covers x 30 to 160,
    // confirm x 161 to 291. Both end at y 350.
    EXPECT_EQ(confirm->frame(), (Rect{161, 300, 130, 50}));
    // Outside the panel nothing reacts, the navigation bar included.
    driver.tapAt({160, 30});
    // One tap at y 30 and one at y 450 fall above and below the panel, which spans y 250 to 350.
    driver.tapAt({160, 450});
    EXPECT_TRUE(confirmations->tags.empty());
    EXPECT_TRUE(cover(deleteActionSheet::kSheetTag));
}

TEST_F(DeleteSheetTest, BothButtonsDismissButOnlyConfirmDeletes) {
    struct Case {
        const char* button;
        bool deletes;
    };
    for (const Case c : {Case{"取消", false}, Case{"确定", true}}) {
        // A new delegate and sheet for each button; the checks at the end of a pass also make sure
        // that the next one starts without leftover views.
        auto confirmations = std::make_shared<Confirmations>();
        // Starts empty, so a tap that never reached the delegate fails the comparison instead of
        // passing for `false`.
        std::optional<bool> deleted;
        confirmations->then = [&](Button& tapped) { deleted = dismissDeleteSheet(*screen, tapped); };
        presentDeleteSheet(*screen, confirmations);
        env.driver().wait(0.35);
        ASSERT_TRUE(env.driver().tapText(c.button)) << c.button;
        EXPECT_EQ(deleted, c.deletes) << c.button;
        EXPECT_FALSE(cover(deleteActionSheet::kDimViewTag)) << c.button;
        EXPECT_FALSE(cover(deleteActionSheet::kSheetTag)) << c.button;
    }
}

TEST_F(DeleteSheetTest, WithoutADelegateTheButtonsDoNothingAndTheSheetStays) {
    presentDeleteSheet(*screen, {});
    env.driver().wait(0.35);
    // The tap itself succeeds because the button is there. The sheet stays because taking it down
    // is the delegate's job, done through `dismissDeleteSheet`.
    EXPECT_TRUE(env.driver().tapText("确定"));
    EXPECT_TRUE(cover(deleteActionSheet::kSheetTag));
    EXPECT_TRUE(cover(deleteActionSheet::kDimViewTag));
}

TEST_F(DeleteSheetTest, TheSheetNeverKeepsTheScreenAlive) {
    auto confirmations = std::make_shared<Confirmations>();
    auto sheet = presentDeleteSheet(*screen, confirmations);
    std::weak_ptr<Confirmations> weak = confirmations;
    confirmations.reset();
    // The test held the one strong reference, so expiry here shows that the sheet refers to its
    // delegate weakly. A strong one would tie the screen's life to the sheet.
    EXPECT_TRUE(weak.expired());
    env.driver().wait(0.35);
    EXPECT_TRUE(env.driver().tapText("确定"));  // reaches nobody, harmlessly
}

TEST(ShadowLabelTest, DrawsAWhiteTwoPointOutlineAndKeepsItsOwnColour) {
    ScopedUITestEnvironment env;
    auto label = std::make_shared<shadowLbl>(Rect{0, 0, 200, 60});
    label->setText("宝宝说");
    label->setTextColor(Color::black());
    // The stroke values are unset until the label is first rendered; `renderNode` fills them in,
    // which is why the same getters are checked again below with other results.
    EXPECT_FALSE(label->strokeColor());
    EXPECT_EQ(label->strokeSize(), 0);
    const RenderNode node = label->renderNode();
    ASSERT_TRUE(node.text && node.text->outline);
    EXPECT_EQ(node.text->outline->color, Color::white());
    EXPECT_DOUBLE_EQ(node.text->outline->width, 2);
    // The outline must not leak into the text's own colour, neither in the render request nor on
    // the label.
    EXPECT_EQ(node.text->request.style.color, Color::black());
    EXPECT_EQ(label->textColor(), Color::black());
    EXPECT_EQ(label->strokeColor(), Color::white());
    EXPECT_EQ(label->strokeSize(), 2);
}

TEST(DeviceFlagTest, FlagsAreKeyedByItemAndReadAsIntegers) {
    ScopedAppRoot root;
    auto defaults = UserDefaults::standard();
    struct Case {
        community::DeviceFlag flag;
        const char* key;
        Json stored;
    };
    const Case cases[] = {
        {community::sayingLiked, "tongyanquyudianzan12", "1"},
        {community::swapPostLiked, "huanhuanbadianzan12", "1"},
        {community::letterRead, "yuanzhangxinxiang12", true},
        {community::cameraFavourite, "shipinshoucang12", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.flag.key("12"), c.key);
        EXPECT_FALSE(c.flag.isSet("12")) << c.key;
        c.flag.set("12", true);
        EXPECT_TRUE(c.flag.isSet("12")) << c.key;
        // Setting item 12 must leave item 13 alone.
        EXPECT_FALSE(c.flag.isSet("13")) << c.key;
        // Compares the stored form as well as the value: the text "1" for three of the flags, a
        // real boolean for `letterRead`.
        EXPECT_EQ(defaults->objectForKey(c.key), c.stored) << c.key;
        c.flag.set("12", false);
        EXPECT_FALSE(c.flag.isSet("12")) << c.key;
    }
    // A value another build stored in the other form still reads.
    defaults->setInteger(1, "tongyanquyudianzan7");
    EXPECT_TRUE(community::sayingLiked.isSet("7"));
}

TEST(CommunityTimeTest, RelativeTimeAtEveryBoundary) {
    ScopedDateDefaults zone("Asia/Shanghai");
    // A fixed `now` is passed in, so the results do not depend on the clock; the zone is fixed for
    // the parsing on both sides.
    const Date now = *parseDate("2015-06-12 10:23:45", "yyyy-MM-dd HH:mm:ss");
    struct Case {
        const char* thistime;
        const char* expected;
    };
    // Numbers are cut, not rounded: 10:22:15 is 90 seconds back and gives 1 minute, 07:03:45 is 3
    // hours 20 minutes back and gives 3 hours.
    const Case cases[] = {
        {"2015-06-12 10:23:45", "刚刚"},
        {"2015-06-12 10:23:15", "刚刚"},
        {"2015-06-12 10:22:15", "1分钟前"},
        {"2015-06-12 10:17:46", "5分钟前"},  // 5 min 59 s
        {"2015-06-12 09:23:45", "1小时前"},  // exactly one hour
        {"2015-06-12 07:03:45", "3小时前"},
        {"2015-06-11 10:23:45", "1天前"},    // exactly one day
        {"2015-06-09 22:23:45", "2天前"},    // two and a half
        {"2015-06-12 10:30:00", "刚刚"},     // ahead of the device's clock
        {"2015-06-12 10:23:45.123", "刚刚"}, // only the first 19 characters count
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(community::relativeTime(c.thistime, now), c.expected) << c.thistime;
}

TEST(CommunityTimeTest, ShortTimeKeepsTheWholeMonth) {
    EXPECT_EQ(community::shortTime("2015-11-12 10:23:45"), "11-12 10:23");
    EXPECT_EQ(community::shortTime("2015-06-12 10:23:45"), "06-12 10:23");
    // A date without a time has just characters 5 to 9 to give; a lone year has none, so the
    // result is empty.
    EXPECT_EQ(community::shortTime("2015-06-12"), "06-12");
    EXPECT_EQ(community::shortTime("2015"), "");
}

}  // namespace
