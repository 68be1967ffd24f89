// The roads a teacher takes through the group screens, on the real library over the simulator's
// room service: anna owns the group, bob and carl are its parents.
#include "Chat/Contacts/Groups/ChatGroupDetailViewController.h"
#include "Chat/Contacts/Groups/GroupBansViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"
#include "Testing/integration/groupscreens/GroupWorldTestSupport.h"

namespace {

using namespace groupworld;

class GroupScreensRoad : public GroupWorld {
protected:
    template <class Screen>
    std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
        nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        ui.show(nav);
        nav->pushViewController(screen, false);
        ui.driver().settle();
        return screen;
    }
    // Until the main queue has the library's answer and the HUD it hid is gone.
    bool until(const std::function<bool()>& done) {
        const bool ok = ui.driver().waitUntil(done, 30);
        ui.driver().wait(0.5);
        return ok;
    }
    ChatContext context() { return {services, nullptr}; }

    platform::ScopedUITestEnvironment ui;
    std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(GroupScreensRoad, TheOwnerBansAParentFromTheGridUnbansThemAndDestroysTheGroup) {
    const auto created = create("Sunflowers", 0, {kBob, kCarl});
    const auto& made = created.first;
    const int code = created.second;
    ASSERT_EQ(code, 0);
    const auto id = made.group.groupId;
    auto detail = show(std::make_shared<ChatGroupDetailViewController>(AppServices::none(), context(), id));
    ASSERT_TRUE(until([&] { return detail->dataSource().size() == 3; }));
    EXPECT_TRUE(detail->isOwner());
    EXPECT_TRUE(ui.driver().isTextShown("3 / 200"));

    // Carl, from the grid's action sheet.
    ASSERT_EQ(detail->grid().tiles()[2]->remark(), kCarl);
    ui.driver().longPress(detail->grid().tiles()[2]);
    auto sheet = platform::UIRecorder::shared().visibleActionSheet();
    ASSERT_TRUE(sheet);
    sheet->clickButton(1);
    ASSERT_TRUE(until([&] { return detail->dataSource().size() == 2; }));
    EXPECT_EQ(roomOf(id).outcasts, Names{kCarl});

    auto bans = std::make_shared<GroupBansViewController>(AppServices::none(), context(), detail->chatGroup());
    nav->pushViewController(bans, false);
    ASSERT_TRUE(until([&] { return bans->grid().tiles().size() == 1; }));
    ui.driver().longPress(bans->grid().tiles()[0]);
    ui.driver().tap(bans->grid().tiles()[0]->deleteButton());
    ASSERT_TRUE(until([&] { return bans->grid().tiles().empty(); }));
    EXPECT_TRUE(roomOf(id).outcasts.empty());
    bans->back();
    ui.driver().settle();

    bool exited = false;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        chatNotification::exitGroup, {}, nullptr, [&](const platform::Notification&) { exited = true; });
    ui.driver().tap(detail->dissolveButton());
    ASSERT_TRUE(until([&] { return exited; }));
    EXPECT_TRUE(platform::pumpUntil([&] { return !harness.sim.state->rooms().room(id); }));
}

TEST_F(GroupScreensRoad, AParentSeesNoOwnersControlsAndLeaves) {
    bobsRoom("b1");
    auto detail = show(std::make_shared<ChatGroupDetailViewController>(AppServices::none(), context(), "b1"));
    ASSERT_TRUE(until([&] { return detail->dataSource().size() == 2; }));
    EXPECT_FALSE(detail->isOwner());
    EXPECT_EQ(detail->tableView()->numberOfRowsInSection(0), 5u);
    EXPECT_FALSE(detail->grid().addButton()->superview());
    bool exited = false;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        chatNotification::exitGroup, {}, nullptr, [&](const platform::Notification&) { exited = true; });
    ui.driver().tap(detail->exitButton());
    ASSERT_TRUE(until([&] { return exited; }));
    EXPECT_FALSE(roomOf("b1").isAffiliated(kAnna));
}

}  // namespace
