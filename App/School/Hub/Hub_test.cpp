/*
 * Checks the school hub and the screens behind its buttons against the simulated backend: what a
 * role may publish or delete, where the buttons lead, how the tabs are coloured, and what a
 * deletion does for the owner, for someone else and after a refusal. The tests log in before they
 * create a screen, because the buttons and gestures it offers depend on the user. Results are read
 * back from the views, from the requests the simulator received and from the toasts.
 */
#include <gtest/gtest.h>

#include "App/School/Homework/xinzuoyeViewController.h"
#include "App/School/Hub/xinjiayuanlianxiViewController.h"
#include "App/School/Hub/xinxidaoViewController.h"
#include "App/School/Notices/xntongzhiViewController.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

class SchoolHubTest : public apptest::AppScreenTest {
protected:
    // Builds the screen for the user logged in at that moment and pushes it above an empty root on
    // a new stack. nav is overwritten on each call, so it refers to the stack of the screen shown
    // last.
    template <class Screen>
    std::shared_ptr<Screen> show() {
        auto screen = std::make_shared<Screen>(services);
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(screen, false);
        settle();
        driver().wait(0.5);  // the HUD fades out
        return screen;
    }
    // Deletion is offered through a long press, so the recogniser on the table stands for the
    // right to delete. The cast picks that type out from any other recognisers the table has.
    static bool hasLongPress(const View& table) {
        for (const auto& g : table.gestureRecognizers())
            if (std::dynamic_pointer_cast<LongPressGestureRecognizer>(g)) return true;
        return false;
    }
    std::shared_ptr<NavigationController> nav;
};

// Which buttons each role sees, and where the hub's fourth button leads.
TEST_F(SchoolHubTest, RoleMatrix) {
    struct Case {
        const char* user;
        bool publishNotices, deleteNotices, publishHomework, deleteHomework;
        const char* letters;
    };
    const Case cases[] = {
        {"13900000001", false, false, false, false, "letterToTheHead"},
        {"13800000002", true, false, true, true, "letterToTheHead"},
        {"13800000001", true, true, false, false, "xinxinxiangViewController"},
    };
    const std::pair<const char*, const char*> scenes[] = {
        {"xinxhutuoViewController", "xinxhutuoViewController"},
        {xinjiayuanlianxiViewController::kLetterComposer, xinjiayuanlianxiViewController::kLetterScene},
        {"xinxinxiangViewController", "xinxinxiangViewController"}};
    // Registers a plain controller for each scene, titled with the scene's identifier. Buttons 3
    // and 4 are therefore checked by title below, while buttons 1 and 2 lead to screens with a
    // class of their own and are checked by className.
    for (const auto& [storyboard, identifier] : scenes)
        NibRegistry::shared().registerScene(storyboard, identifier, [identifier] {
            auto screen = std::make_shared<ViewController>();
            screen->setTitle(identifier);
            return screen;
        });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        logInAs(c.user);
        auto notices = show<xntongzhiViewController>();
        EXPECT_EQ(notices->navigationItem().rightBarButtonItem() != nullptr, c.publishNotices);
        EXPECT_EQ(hasLongPress(*notices->tableView()), c.deleteNotices);
        auto homework = show<xinzuoyeViewController>();
        EXPECT_EQ(homework->navigationItem().rightBarButtonItem() != nullptr, c.publishHomework);
        EXPECT_EQ(hasLongPress(*homework->tableView()), c.deleteHomework);
        auto hub = show<xinjiayuanlianxiViewController>();
        EXPECT_EQ(hub->screenForButton(1)->className(), "xntongzhiViewController");
        EXPECT_EQ(hub->screenForButton(2)->className(), "xinzuoyeViewController");
        EXPECT_EQ(hub->screenForButton(3)->title(), "xinxhutuoViewController");
        EXPECT_EQ(hub->screenForButton(4)->title(), c.letters);
        // Buttons run from 1 to 4; a number past the end yields null, not a screen.
        EXPECT_EQ(hub->screenForButton(5), nullptr);
    }
}

TEST_F(SchoolHubTest, TabsColourTheirLabelsAndTheHubShowsTheSlides) {
    logInAs("13900000001");
    auto tabs = std::make_shared<xinxidaoViewController>(services);
    showInNavigation(tabs);
    waitForRequests("getSlides");
    driver().wait(0.5);
    EXPECT_EQ(sentParameter("getSlides", 0, "typ"), "2");
    EXPECT_EQ(tabs->title(), "信息岛");
    ASSERT_EQ(tabs->viewControllers().size(), 4u);
    auto hub = std::dynamic_pointer_cast<xinjiayuanlianxiViewController>(tabs->viewControllers()[0]);
    ASSERT_TRUE(hub && hub->banner());
    tabs->tapTab(2);
    // A label's tag is 1001 plus the tab's index, so tab 2 has label 1003. The chosen label is
    // green, and that of tab 0 is grey.
    EXPECT_EQ(tabs->tabLabel(1003)->textColor(), CustomUI::hexStringToColor("#2dc80e"));
    EXPECT_EQ(tabs->tabLabel(1001)->textColor(), CustomUI::hexStringToColor("#999999"));
    // The hub's buttons push onto the tab screen's stack, with a bare back button.
    tabs->tapTab(0);
    driver().settle();
    driver().tap(hub->view()->viewWithTag(1));
    driver().wait(1);
    EXPECT_EQ(tabs->navigationController()->topViewController()->className(), "xntongzhiViewController");
}

// The head deletes their own notice; someone else's is refused on the client; a refusal of the
// backend says so.
TEST_F(SchoolHubTest, DeleteByOwner) {
    logInAs("13800000001");
    auto notices = show<xntongzhiViewController>();
    const auto& rows = notices->rows();
    ASSERT_GE(rows.size(), 2u);
    // Long-presses a row of the table's only section used here. The table's row number is also the
    // index in rows, which is why the publisher of rows[1] is asserted before pressRow(1).
    auto pressRow = [&](std::size_t row) {
        auto cell = notices->tableView()->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        driver().longPress(cell, 1.0);
        driver().settle();
    };
    // Row 1 was published by the teacher.
    ASSERT_EQ(rows[1].item.tfrom, "13800000002");
    pressRow(1);
    EXPECT_TRUE(toastShown("没有权限")) << ::testing::PrintToString(toastBars()) << notices->rows().size();
    EXPECT_FALSE(notices->deleteSheet());
    ASSERT_EQ(rows[0].item.tfrom, "13800000001");
    // Copied, because the row is gone from the list by the time the last check compares ids.
    const auto id = rows[0].item.id;
    pressRow(0);
    ASSERT_TRUE(notices->deleteSheet() && notices->deleteSheet()->isVisible());
    // The pressed row is marked red while the sheet asks about it, so the user can see which
    // notice would go.
    EXPECT_EQ(notices->tableView()->cellForRowAtIndexPath({0, 0})->backgroundColor(), Color::red());
    notices->deleteSheet()->clickButton(notices->deleteSheet()->destructiveButtonIndex());
    waitForRequests("deleteTongZhi");
    EXPECT_EQ(sentParameter("deleteTongZhi", 0, "tzi"), id);
    EXPECT_TRUE(toastShown("信息已删除"));
    EXPECT_NE(notices->rows().front().item.id, id);

    // The homework list sends its id in brackets; a refusal reads "信息未删除".
    logInAs("13800000002");
    auto homework = show<xinzuoyeViewController>();
    ASSERT_FALSE(homework->rows().empty());
    const auto homeworkId = homework->rows().front().item.id;
    // Scripted before the request, so that the simulator answers deleteZuoYe with the message
    // NoPermission. deleteInfo(0) is then called directly, without the long press and the sheet
    // that the notices went through above.
    sim.scriptFault("deleteZuoYe", {backendsim::Fault::Kind::message, "NoPermission"});
    homework->deleteInfo(0);
    waitForRequests("deleteZuoYe");
    // HomeworkListKind::deleteId adds the brackets, so an id of 204 is sent as [204], whereas the
    // notice's tzi above is the bare id.
    EXPECT_EQ(sentParameter("deleteZuoYe", 0, "zyi"), "[" + homeworkId + "]");
    EXPECT_TRUE(toastShown("信息未删除"));
}

}  // namespace
