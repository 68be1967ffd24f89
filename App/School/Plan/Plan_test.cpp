/*
 * Checks the class plan from its JSON to the screens that show and edit it. The first two tests
 * take the parser and the card's static helpers alone: which slot an entry lands in, how its text
 * is trimmed and how high its card is. The screen tests log in as a teacher or a parent, open the
 * plan and tap a card to reach the editor. A published entry makes the plan load again, so the
 * number of getJiHuaInfo requests shows whether a reload took place.
 */
#include <gtest/gtest.h>

#include "App/Backend/SchoolAnswers.h"
#include "App/School/Plan/kechengbiaoViewController.h"
#include "App/School/Plan/xinjiaoxuejihuaViewController.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextInput.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

// Which weekdays get an entry, as "12345" with "-" for an empty day.
std::string filledDays(const answers::Plan& plan) {
    // The character follows the slot and not the entry's own type, so an entry in the wrong slot
    // shows up as a wrong digit.
    std::string days;
    for (std::size_t i = 0; i < 5; ++i) days += plan.days[i] ? char('1' + i) : '-';
    return days;
}

TEST(PlanAnswerTest, EachEntryLandsInItsOwnDaysSlot) {
    const struct {
        const char* result;
        bool month;
        const char* days;
    } cases[] = {
        {R"([{"type":"0","info":"m"},{"type":"1"},{"type":"2"},{"type":"3"},{"type":"4"},{"type":"5"}])", true, "12345"},
        {R"([{"type":"1"},{"type":"3"},{"type":"5"}])", false, "1-3-5"},
        {R"([{"type":"0"},{"type":"2"},{"type":"4"}])", true, "-2-4-"},
        // Out of order, the Monday entry still shows (the backend sends ascending days).
        {R"([{"type":"3"},{"type":"1"}])", false, "1-3--"},
        {R"([{"type":"6"},{"type":"x"},{"type":2},"text",{"type":"0"}])", false, "-2---"},
        {R"([])", false, "-----"},
        {R"({"type":"1"})", false, "-----"},
    };
    for (const auto& c : cases) {
        // Type "0" is the month and "1" to "5" are the weekdays. The number 2 is read like "2",
        // while "6", "x" and a bare string are dropped; a result that is no list gives an empty
        // plan.
        const auto plan = answers::plan(*json::parse(c.result));
        EXPECT_EQ(plan.month.has_value(), c.month) << c.result;
        EXPECT_EQ(filledDays(plan), c.days) << c.result;
    }
    // A repeated day keeps the later entry.
    EXPECT_EQ(answers::plan(*json::parse(R"([{"type":"2","info":"a"},{"type":"2","info":"b"}])")).days[1]->info, "b");
}

TEST(PlanCardTest, TextsAndHeights) {
    ScopedUITestEnvironment env;
    auto entry = [](const char* info) { return std::optional(answers::PlanEntry{.type = "1", .info = info}); };
    // Spaces and tabs at both ends go and one tab is put in front; the next case shows that a line
    // break inside the text stays.
    EXPECT_EQ(xinjiaoxuejihuaViewController::cardText(entry("  读书\t")), "\t读书");
    EXPECT_EQ(xinjiaoxuejihuaViewController::cardText(entry("读书\n写字 ")), "\t读书\n写字");
    EXPECT_EQ(xinjiaoxuejihuaViewController::cardText(std::nullopt), std::nullopt);
    // A card without a text has the fixed height 80; one with a text is over 100 and grows with
    // its lines.
    EXPECT_EQ(xinjiaoxuejihuaViewController::cardHeight(std::nullopt), 80);
    const double one = xinjiaoxuejihuaViewController::cardHeight("\t读书");
    const double two = xinjiaoxuejihuaViewController::cardHeight("\t读书\n写字");
    EXPECT_GT(one, 100);
    EXPECT_GT(two, one);
    for (int i = 0; i < 50; ++i) {
        const int n = xinjiaoxuejihuaViewController::getRandomNumber(1, 3);
        // Both ends belong to the range. Fifty draws make a value outside it likely to show.
        EXPECT_TRUE(n >= 1 && n <= 3) << n;
    }
}

class PlanScreenTest : public apptest::AppScreenTest {
protected:
    // Waits for the first request in the simulator's record, so a test that calls it twice has to
    // clear that record in between.
    void open(const std::string& user) {
        logInAs(user);
        plan = std::make_shared<xinjiaoxuejihuaViewController>(services);
        nav = showInNavigation(plan);
        waitForRequests("getJiHuaInfo");
        driver().wait(0.5);
    }
    std::string cardLabel(std::size_t item, int tag) {
        auto cell = plan->collectionView()->cellForItemAtIndexPath({0, item});
        auto label = cell ? std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(tag)) : nullptr;
        return label ? label->text() : "<none>";
    }
    std::shared_ptr<kechengbiaoViewController> openEditor(std::size_t item) {
        plan->collectionView()->tapItem({0, item});
        driver().wait(0.5);  // the push
        // Null if the tap pushed no editor, for which the callers check.
        return std::dynamic_pointer_cast<kechengbiaoViewController>(nav->topViewController());
    }
    std::shared_ptr<xinjiaoxuejihuaViewController> plan;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(PlanScreenTest, WeekAndMonthCardsFromTheClassPlan) {
    open("13800000002");
    EXPECT_FALSE(hudUp(*plan));
    EXPECT_EQ(plan->btnTag(), 1);
    // Five cards for the week, one for each weekday; the month below has a single card.
    ASSERT_EQ(plan->collectionView()->numberOfItemsInSection(0), 5u);
    EXPECT_EQ(cardLabel(0, 1), "Monday");
    EXPECT_EQ(cardLabel(0, 3), "星期一");
    EXPECT_EQ(cardLabel(0, 4), "\t认识颜色");
    saveScreenshot("school-plan-week.png");
    EXPECT_TRUE(driver().tapText("月计划"));
    driver().settle();
    EXPECT_EQ(plan->btnTag(), 2);
    ASSERT_EQ(plan->collectionView()->numberOfItemsInSection(0), 1u);
    EXPECT_EQ(cardLabel(0, 4), "\t本月主题：快乐的冬天");
    saveScreenshot("school-plan-month.png");
    EXPECT_EQ(cardLabel(0, 3), "1月");  // the device's month, January on the test clock
    // A second tap on the chosen switch must leave it as it is.
    driver().tapText("月计划");
    driver().settle();
    EXPECT_EQ(plan->btnTag(), 2);

    // A "postData" with another object does not reload; "ispublish" does.
    NotificationCenter::defaultCenter().post(kPlanPublishedNotification, std::make_shared<std::string>("other"));
    // Lets a wrongly started reload arrive before the count is compared.
    settle();
    EXPECT_EQ(sim.requests("getJiHuaInfo").size(), 1u);
    NotificationCenter::defaultCenter().post(kPlanPublishedNotification,
                                             std::make_shared<std::string>(kPlanPublishedObject));
    waitForRequests("getJiHuaInfo", 2);
    EXPECT_EQ(plan->btnTag(), 2);  // the switch keeps its choice
}

TEST_F(PlanScreenTest, ATeacherPublishesAnEntryAndThePlanShowsIt) {
    open("13800000002");
    auto editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->type, "1");
    // The editor starts with the card's text, leading tab included.
    EXPECT_EQ(editor->contentTV()->text(), "\t认识颜色");
    EXPECT_TRUE(editor->contentTV()->isFirstResponder());
    saveScreenshot("school-plan-editor.png");
    editor->contentTV()->setText("\t读书\n写\"字\"");
    editor->publishNewInfo();
    EXPECT_FALSE(editor->isPublishEnabled());  // no second request while the first runs
    waitForRequests("addJiHuaInfo");
    // The leading tab is removed before sending, the line break and the quotes are escaped, and
    // the class and school ids are added beside the type of the tapped card.
    EXPECT_EQ(sentParameter("addJiHuaInfo", 0, "hfb"),
              R"([{"info":"读书\n写\"字\"","type":"1","class_id":"11","school_id":"1"}])");
    EXPECT_EQ(sim.requests("addJiHuaInfo")[0].method, "POST");
    // The second load follows from the publishing; the test itself asks for none.
    waitForRequests("getJiHuaInfo", 2);
    driver().wait(0.5);
    EXPECT_EQ(nav->topViewController(), plan);
    // The card gets its tab back from cardText, although the text was sent without it.
    EXPECT_EQ(cardLabel(0, 4), "\t读书\n写\"字\"");
}

TEST_F(PlanScreenTest, ARefusedOrFailedEntryStaysInTheEditorWithItsText) {
    open("13800000002");
    // Three ways to fail: a refusal in the message, a server error, and an answer that is no
    // object. All must end alike.
    for (auto fault : {backendsim::Fault{.kind = backendsim::Fault::Kind::message, .text = "NoPermission"},
                       backendsim::Fault{.kind = backendsim::Fault::Kind::status500},
                       backendsim::Fault{.kind = backendsim::Fault::Kind::jsonList}}) {
        auto editor = openEditor(1);
        ASSERT_NE(editor, nullptr);
        // The record grows with each round, so the wait below has to count from here.
        const auto before = sim.requests("addJiHuaInfo").size();
        sim.scriptFault("addJiHuaInfo", fault);
        editor->contentTV()->setText("儿歌\t《雪花》");
        editor->publishNewInfo();
        waitForRequests("addJiHuaInfo", before + 1);
        EXPECT_EQ(nav->topViewController(), editor);
        // The tab is taken out in the middle of the text too, and the text field itself shows the
        // result after the failure.
        EXPECT_EQ(editor->contentTV()->text(), "儿歌《雪花》");
        EXPECT_TRUE(editor->isPublishEnabled());
        EXPECT_TRUE(toastShown("发布失败"));
        // Still only the load from open(): a failed entry must not make the plan reload.
        EXPECT_EQ(sim.requests("getJiHuaInfo").size(), 1u);
        // Leaves the editor by hand, since only a successful entry closes it, so that the next
        // round can tap a card again.
        nav->popViewController(false);
        driver().settle();
    }
}

TEST_F(PlanScreenTest, AnEmptyTextSendsNothingAndParentsOnlyRead) {
    open("13800000002");
    auto editor = openEditor(2);
    ASSERT_NE(editor, nullptr);
    editor->contentTV()->setText("");
    editor->publishNewInfo();
    settle();
    EXPECT_TRUE(sim.requests("addJiHuaInfo").empty());
    nav->popViewController(false);
    driver().settle();

    // Without this the wait in the next open() would be met by the teacher's request.
    sim.clearRequests();
    open("13900000001");
    EXPECT_EQ(cardLabel(0, 4), "\t认识颜色");
    plan->collectionView()->tapItem({0, 0});
    driver().settle();
    // For a parent the tap pushes nothing, so the plan is still the top screen.
    EXPECT_EQ(nav->topViewController(), plan);
}

}  // namespace
