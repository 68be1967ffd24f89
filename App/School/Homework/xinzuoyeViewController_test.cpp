/*
 * Drives the homework list's class picker against the simulated backend: the tests log in, open
 * the list on a navigation stack, call getDataban, and check the title, the menu and the
 * parameters sent. The fixture keeps the opened screen in list, so open has to run before shownIds
 * or any other use of it.
 */
#include "App/School/Homework/xinzuoyeViewController.h"

#include <gtest/gtest.h>

#include "Platform/UI/DropDownMenu.h"
#include "Platform/UI/NavigationController.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

class HomeworkClassPickerTest : public apptest::AppScreenTest {
protected:
    // Replaces list with a new screen on each call, so a menu from one case is not carried into
    // the next.
    void open() {
        list = std::make_shared<xinzuoyeViewController>(services);
        auto nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(list, false);
        settle();
        driver().wait(0.5);  // the HUD fades out
    }
    std::vector<std::string> shownIds() const {
        std::vector<std::string> ids;
        for (const auto& row : list->rows()) ids.push_back(row.item.id);
        return ids;
    }
    std::shared_ptr<xinzuoyeViewController> list;
};

// Staff choose the class in the title; the list then asks for that class, on later pages too.
TEST_F(HomeworkClassPickerTest, ATeacherPicksAnotherClassAndSeesItsHomework) {
    logInAs("13800000002");
    // One row a page splits the picked class's homework 204 and 203 over two pages, which gives
    // the load-more step below something to fetch.
    sim.state().setPageSize(1);
    open();
    list->getDataban();
    waitForRequests("getClasses");
    EXPECT_EQ(sentParameter("getClasses", 0, "un"), "13800000002");
    auto menu = list->classMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(list->navigationItem().titleView(), menu);
    EXPECT_EQ(menu->titleButton()->currentTitle(), "选择班级");  // nothing is chosen by itself
    EXPECT_EQ(menu->items(), (std::vector<std::string>{"小一班", "中一班"}));
    EXPECT_EQ(list->banjiid(), 0u);
    EXPECT_EQ(sentParameter("getZuoYe", 0, "li"), "11");  // the login's class until a pick
    const auto ownClass = shownIds();

    ASSERT_TRUE(driver().tap(menu->titleButton()));
    ASSERT_TRUE(driver().tapText("中一班"));
    // The count runs from the start of the test: request 0 asked for the login's class, so the
    // pick makes the second. It starts again at cup 1 with li 12; the page after it keeps li and
    // moves cup to 2.
    waitForRequests("getZuoYe", 2);
    EXPECT_EQ(menu->titleButton()->currentTitle(), "中一班");
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(list->banjiid(), 1u);
    EXPECT_EQ(sentParameter("getZuoYe", 1, "cup"), "1");
    EXPECT_EQ(sentParameter("getZuoYe", 1, "li"), "12");
    EXPECT_NE(shownIds(), ownClass);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"204"}));
    ASSERT_TRUE(list->isMore());
    list->loadMoreFooter()->beginRefreshing();
    waitForRequests("getZuoYe", 3);
    EXPECT_EQ(sentParameter("getZuoYe", 2, "li"), "12");
    EXPECT_EQ(sentParameter("getZuoYe", 2, "cup"), "2");
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"204", "203"}));
    saveScreenshot("homework-class-picked.png");
}

TEST_F(HomeworkClassPickerTest, AnEmptyOrFailedAnswerLeavesNoMenu) {
    using backendsim::Fault;
    struct Case {
        std::optional<Fault> fault;
        bool menu;
        const char* title;
    };
    // The first and third cases share a title, since a dropped request leaves it as it was; the
    // menu flag tells them apart.
    const Case cases[] = {
        {std::nullopt, true, "作业"},
        {Fault{Fault::Kind::emptyResult}, false, "暂无班级"},
        {Fault{Fault::Kind::drop}, false, "作业"},
    };
    logInAs("13800000001");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.fault) sim.scriptFault("getClasses", *c.fault);
        open();
        list->getDataban();
        settle();
        EXPECT_EQ(list->classMenu() != nullptr, c.menu);
        EXPECT_EQ(list->navigationItem().titleView() != nullptr, c.menu);
        EXPECT_EQ(list->title(), c.title);
    }
}

}  // namespace
