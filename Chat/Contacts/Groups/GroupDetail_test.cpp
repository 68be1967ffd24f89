// The group detail, its subject, bans and settings on the scripted services.
#include <gtest/gtest.h>

#include "Chat/Contacts/Groups/ChatGroupDetailViewController.h"
#include "Chat/Contacts/Groups/ContactSelectionViewController.h"
#include "Chat/Contacts/Groups/GroupBansViewController.h"
#include "Chat/Contacts/Groups/GroupSettingViewController.h"
#include "Chat/Contacts/Groups/GroupSubjectChangingViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;

namespace {

using Names = std::vector<std::string>;
using Detail = ChatServices::GroupDetail;

// Looks through the recorded toasts, not just one still on screen, and needs the whole text to
// match.
bool toasted(const std::string& text) {
    for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown))
        if (record.text == text) return true;
    return false;
}

// "velto_m1", "velto_m2", ...
Names members(int count) {
    // Numbering starts at 1, so in a group whose owner comes first velto_mN sits at index N.
    Names names;
    for (int i = 1; i <= count; ++i) names.push_back("velto_m" + std::to_string(i));
    return names;
}

// A test stores a group in the fake with group(), opens a screen with openDetail() or show(), acts
// through driver() or the screen's own methods, and settles before it looks at what an answer
// changed. `nav` follows the latest screen shown and `detail` the latest group detail, so a test
// that opens a second one checks that one from then on. The group id is "g1" throughout, so a
// second group() replaces the first in the fake.
class GroupScreensTest : public chatscreens::ChatScreenTest {
protected:
    // A group of `owner` and `others`, known to the fake.
    Detail& group(const std::string& owner, const Names& others, std::int64_t style = 0) {
        Detail detail;
        // The owner goes first in the occupant list, so tile 0 is the owner's. The last value is
        // true for styles 2 and 3, the ones groupStyle() gives public groups.
        detail.group = {"g1", "Sunflowers", "", owner, {owner}, style >= 2};
        detail.group.occupants.insert(detail.group.occupants.end(), others.begin(), others.end());
        // Counted after the insert, so the owner is included: members(2) gives 3.
        detail.occupantsCount = static_cast<std::int64_t>(detail.group.occupants.size());
        detail.style = style;
        // The reference is to the fake's own entry, not to the local `detail`, so a test can go on
        // changing what the services hold.
        return chatServices->groupDetails["g1"] = detail;
    }
    template <class Screen>
    std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
        // A blank root lies under the screen, so a screen that closes itself has something to pop
        // back to.
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(screen, false);
        settleAll();
        return screen;
    }
    std::shared_ptr<ChatGroupDetailViewController> openDetail() {
        return detail = show(std::make_shared<ChatGroupDetailViewController>(services, chatContext(), "g1"));
    }
    // Every notification of `name` posted from now on, with the text object it carried.
    std::shared_ptr<std::vector<std::string>> watch(const char* name) {
        // The observer and the test share one vector, so posts made after watch() returns show up
        // in the caller's pointer. The token goes into the fixture so that it outlives this call.
        auto seen = std::make_shared<std::vector<std::string>>();
        tokens.push_back(NotificationCenter::defaultCenter().addObserverForName(
            name, {}, nullptr, [seen](const Notification& note) {
                auto text = note.object.as<std::string>();
                // A notification without a string object is recorded as "", so the vector's size
                // still equals the number of posts.
                seen->push_back(text ? *text : "");
            }));
        return seen;
    }
    bool inFooter(const std::shared_ptr<Button>& button) const {
        return button->superview() == detail->tableView()->tableFooterView();
    }

    // Answers delivered and the HUDs they hid faded out (a HUD takes the touches while it shows).
    void settleAll() {
        // The fade can start only once the answers are in. With the two steps swapped, a HUD could
        // still be up and swallow the test's next tap.
        deliver();
        driver().wait(0.5);
    }

    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<ChatGroupDetailViewController> detail;
    std::vector<std::shared_ptr<NotificationObserverToken>> tokens;
};

TEST_F(GroupScreensTest, TheGridCountsTheAddSlotAndPlacesTheButtonAfterTheLastAvatar) {
    struct Case {
        int occupants;
        std::size_t rows;
        Rect add;
    };
    // Slots are 60 points apart, five to a row, and the add button takes the slot after the last
    // avatar. With 4 occupants that is column 4 of the first row: x = 5 + 4 * 60 = 245, y = 10.
    // With 5 occupants it is column 0 of the second row: x = 5, y = 10 + 60 = 70.
    for (const auto& c : {Case{4, 1, {245, 10, 50, 50}}, Case{5, 2, {5, 70, 50, 50}},
                          Case{9, 2, {245, 70, 50, 50}}, Case{10, 3, {5, 130, 50, 50}}}) {
        group("velto_me", members(c.occupants - 1));
        openDetail();
        EXPECT_EQ(detail->grid().layout().rows, c.rows) << c.occupants;
        ASSERT_TRUE(detail->grid().addButton()->superview()) << c.occupants;
        EXPECT_EQ(detail->grid().addButton()->frame(), c.add) << c.occupants;
        // The table row takes 60 points per grid row plus 40: 100 for one row, 160 for two, 220
        // for three.
        EXPECT_EQ(detail->heightForRowAtIndexPath(*detail->tableView(), {0, 0}), 60.0 * c.rows + 40);
    }
}

TEST_F(GroupScreensTest, TheOwnerHasTheBanRowAndTheDestroyButtonAMemberTheLeaveButton) {
    group("velto_me", members(2));
    openDetail();
    EXPECT_TRUE(detail->isOwner());
    EXPECT_EQ(detail->tableView()->numberOfRowsInSection(0), 6u);
    EXPECT_TRUE(inFooter(detail->dissolveButton()));
    EXPECT_FALSE(inFooter(detail->exitButton()));
    EXPECT_TRUE(driver().isTextShown("3 / 200"));

    group("velto_owner", {"velto_me", "velto_m1", "velto_m2", "velto_m3", "velto_m4"});
    openDetail();
    EXPECT_FALSE(detail->isOwner());
    EXPECT_EQ(detail->tableView()->numberOfRowsInSection(0), 5u);
    EXPECT_TRUE(inFooter(detail->exitButton()));
    EXPECT_FALSE(inFooter(detail->dissolveButton()));
    EXPECT_FALSE(detail->grid().addButton()->superview()) << "style 0: members do not invite";
    EXPECT_EQ(detail->grid().layout().rows, 2u) << "the hidden add slot still counts";
    // Only the long press is ruled out; the grid may carry other recognizers.
    for (const auto& recognizer : detail->grid().view()->gestureRecognizers())
        EXPECT_FALSE(std::dynamic_pointer_cast<LongPressGestureRecognizer>(recognizer))
            << "no long press for members";

    group("velto_owner", {"velto_me"}, 1);
    openDetail();
    EXPECT_TRUE(detail->grid().addButton()->superview()) << "style 1: members invite";
}

TEST_F(GroupScreensTest, AFailedLoadShowsItAndKeepsTheClearButtonAlone) {
    // The failure has to be set up before openDetail(), because the screen fetches the group while
    // it is being shown.
    chatServices->failNext("fetchGroupDetail", QKErrorServerNotReachable);
    group("velto_me", members(2));
    openDetail();
    EXPECT_TRUE(toasted(localizedString("group.fetchInfoFail")));
    EXPECT_TRUE(inFooter(detail->clearButton()));
    EXPECT_FALSE(inFooter(detail->exitButton()));
    EXPECT_FALSE(inFooter(detail->dissolveButton()));
    // velto_me owns the stored group, but the fetch failed, so the screen has no owner to compare
    // with and leaves out the ban row: 5 rows, not 6.
    EXPECT_EQ(detail->tableView()->numberOfRowsInSection(0), 5u);
}

TEST_F(GroupScreensTest, AddingStopsAtTheMaximumAndOtherwiseInvitesWithTheWelcome) {
    chatServices->friends = {"velto_new1", "velto_new2", "velto_new3"};
    // The owner and 197 members make 198. Three more would be 201 and are refused with an alert;
    // two more make exactly 200 and go through.
    group("velto_me", members(197));
    openDetail();
    EXPECT_FALSE(detail->didFinishSelectedSources({"velto_new1", "velto_new2", "velto_new3"}));
    auto alert = UIRecorder::shared().visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, localizedString("group.maxUserCount"));
    alert->clickButton(0);

    EXPECT_TRUE(detail->didFinishSelectedSources({"velto_new1", "velto_new2"}));
    settleAll();
    // A find() result of 0 means the record starts with this text; whatever follows the name list
    // is not compared.
    EXPECT_EQ(chatServices->calls.back().find("addOccupants g1 [velto_new1,velto_new2]"), 0u);
    EXPECT_EQ(detail->dataSource().size(), 200u);
    EXPECT_EQ(detail->grid().tiles().size(), 200u);
}

TEST_F(GroupScreensTest, ThePickerOpensWithTheOccupantsLocked) {
    chatServices->friends = {"velto_m1", "velto_new"};
    group("velto_me", {"velto_m1"});
    openDetail();
    driver().tap(detail->grid().addButton());
    auto picker = std::dynamic_pointer_cast<ContactSelectionViewController>(nav->topViewController());
    ASSERT_TRUE(picker);
    // The other occupants come preselected. The user's own name is not in that list and is checked
    // through isBlockUsername() instead.
    EXPECT_EQ(picker->selectedContacts(), Names{"velto_m1"});
    EXPECT_TRUE(picker->isBlockUsername("velto_me"));
}

TEST_F(GroupScreensTest, ALongPressOffersRemovalAndBanButNotForTheOwnAvatar) {
    group("velto_me", members(4));
    openDetail();
    driver().longPress(detail->grid().tiles()[0]);
    EXPECT_FALSE(UIRecorder::shared().visibleActionSheet()) << "the owner's own avatar";

    // With the owner at tile 0, tile 2 is velto_m2. Button 1 of the sheet bans, button 0 only
    // removes.
    driver().longPress(detail->grid().tiles()[2]);
    auto sheet = UIRecorder::shared().visibleActionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), localizedString("delete"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), localizedString("friend.block"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), localizedString("cancel"));
    sheet->clickButton(1);
    settleAll();
    EXPECT_EQ(chatServices->calls.back(), "blockOccupants g1 [velto_m2]");
    EXPECT_EQ(detail->dataSource(), (Names{"velto_me", "velto_m1", "velto_m3", "velto_m4"}));

    // The indices are the new ones.
    driver().longPress(detail->grid().tiles()[2]);
    UIRecorder::shared().visibleActionSheet()->clickButton(0);
    settleAll();
    EXPECT_EQ(chatServices->calls.back(), "removeOccupants g1 [velto_m3]");
    EXPECT_EQ(detail->dataSource(), (Names{"velto_me", "velto_m1", "velto_m4"}));
    // Taking out velto_m3 added no ban: the list holds just the member who was blocked.
    EXPECT_EQ(chatServices->groupDetails["g1"].bans, Names{"velto_m2"});
}

TEST_F(GroupScreensTest, ChangesAnsweredOutOfOrderEachDropTheirOwnOccupant) {
    group("velto_me", members(4));
    openDetail();
    chatServices->holdAnswers = true;
    // Both changes are asked for while the list still has five names, so index 3 means velto_m3
    // and index 1 means velto_m1.
    detail->removeOccupant(3);  // velto_m3
    detail->blockOccupant(1);   // velto_m1
    ASSERT_EQ(chatServices->heldAnswers(), 2u);
    // Dropping velto_m1 moves the later names down one place, which puts velto_m4 at index 3. A
    // removal that reused its old index when its answer came would therefore drop the wrong
    // member; the expected lists show that the name decides.
    chatServices->releaseAnswer(1);  // the ban's answer first
    settleAll();
    EXPECT_EQ(detail->dataSource(), (Names{"velto_me", "velto_m2", "velto_m3", "velto_m4"}));
    chatServices->releaseAll();
    settleAll();
    EXPECT_EQ(detail->dataSource(), (Names{"velto_me", "velto_m2", "velto_m4"}));
}

TEST_F(GroupScreensTest, AFailedRemovalKeepsTheGrid) {
    group("velto_me", members(2));
    openDetail();
    chatServices->failNext("removeOccupants", QKErrorServerNotReachable);
    detail->removeOccupant(1);
    settleAll();
    // All three occupants stay, since a name leaves the grid only on a good answer, and the
    // failure shows exactly one toast.
    EXPECT_EQ(detail->dataSource().size(), 3u);
    EXPECT_EQ(UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown).size(), 1u);
}

TEST_F(GroupScreensTest, ClearingIsAnnouncedOnlyAfterOk) {
    group("velto_me", members(1));
    openDetail();
    auto cleared = watch(chatNotification::removeAllMessages);
    driver().tap(detail->clearButton());
    // Button 0 declines and button 1 confirms. The notification is expected as soon as the
    // confirming click returns, so nothing is settled in between.
    UIRecorder::shared().visibleAlert()->clickButton(0);
    EXPECT_TRUE(cleared->empty());
    driver().tap(detail->clearButton());
    UIRecorder::shared().visibleAlert()->clickButton(1);
    EXPECT_EQ(*cleared, Names{"g1"});
}

TEST_F(GroupScreensTest, DestroyingAndLeavingAnnounceTheExitOnlyOnSuccess) {
    group("velto_me", members(1));
    openDetail();
    auto exits = watch(chatNotification::exitGroup);
    chatServices->failNext("destroyGroup", QKErrorServerNotReachable);
    driver().tap(detail->dissolveButton());
    settleAll();
    EXPECT_TRUE(toasted(localizedString("group.destroyFail")));
    EXPECT_TRUE(exits->empty());
    // The failure was used up by the first tap, so the same button now succeeds.
    driver().tap(detail->dissolveButton());
    settleAll();
    EXPECT_EQ(exits->size(), 1u);
    EXPECT_EQ(chatServices->calls.back(), "destroyGroup g1");

    group("velto_owner", {"velto_me"});
    openDetail();
    driver().tap(detail->exitButton());
    settleAll();
    EXPECT_EQ(chatServices->calls.back(), "leaveGroup g1");
    // The watcher listens on the shared center rather than to one screen, so its count runs on:
    // one exit for the destroyed group and one for the group that was left.
    EXPECT_EQ(exits->size(), 2u);
}

// No control runs the push switch: it flips what the group has, as the screen last loaded it.
TEST_F(GroupScreensTest, ThePushSwitchTurnsOffPushesThatAreOnAndOnThoseThatAreOff) {
    group("velto_owner", {"velto_me"});
    openDetail();
    for (const char* expected : {"ignoreGroupPushNotification g1 ignore", "ignoreGroupPushNotification g1 prompt"}) {
        detail->configureAction();
        settleAll();
        EXPECT_EQ(chatServices->calls.back(), expected);
        // configureAction() works from the loaded group, so without this reload the second pass
        // would send "ignore" again.
        detail->fetchGroupInfo();
        settleAll();
    }
    // The first pass turned the pushes off and the second turned them on again, so the fake ends
    // with no ignored group.
    EXPECT_TRUE(chatServices->ignoredPushGroups.empty());
}

TEST_F(GroupScreensTest, TheIgnoredGroupsAreWrittenToTheLog) {
    group("velto_me", members(1));
    openDetail();
    // A false result is the good case; if the log file cannot be set up there is nothing to read
    // below, so the test stops here.
    ASSERT_FALSE(log::enableRollingFiles("GroupDetailLog"));
    chatServices->raise([](ChatEvents& listener) { listener.ignoredGroupPushesDidChange({"g1", "g7"}, nullptr); });
    deliver();
    // Flushed before the read, so that lines still buffered reach the file. If the file cannot be
    // read, the text is "" and the search below fails.
    log::flushAll();
    const auto text = files::readFile(AppFolders::caches() + "/GroupDetailLog/GroupDetailLog.log").value_or("");
    log::disableRollingFiles();
    EXPECT_NE(text.find("ignored group list:(g1, g7)."), std::string::npos) << text;
}

TEST_F(GroupScreensTest, TheSubjectIsTheOwnersToChangeAndIsSentAsTyped) {
    auto member = show(std::make_shared<GroupSubjectChangingViewController>(
        services, chatContext(), group("velto_owner", {"velto_me"})));
    EXPECT_FALSE(member->subjectField()->isEnabled());
    EXPECT_FALSE(member->navigationItem().rightBarButtonItem());

    auto owner = show(std::make_shared<GroupSubjectChangingViewController>(
        services, chatContext(), group("velto_me", {"velto_m1"})));
    ASSERT_TRUE(owner->navigationItem().rightBarButtonItem());
    EXPECT_EQ(owner->subjectField()->text(), "Sunflowers");
    // An empty subject is sent as it is: the recorded call ends right after the space that follows
    // the group id.
    owner->subjectField()->setText("");
    owner->save();
    EXPECT_EQ(chatServices->calls.back(), "changeGroupSubject g1 ");
    // `nav` is the owner screen's navigation by now. Nothing is settled after save(), so the pop
    // cannot be waiting for the answer.
    EXPECT_NE(nav->topViewController(), owner) << "the screen closes at once";
}

TEST_F(GroupScreensTest, BansLayOutInRowsAndABadgeUnbansInEditMode) {
    auto& banned = group("velto_me", members(1));
    // Set through the reference from group(), so both the fake and the screen below get the seven
    // bans. At five to a row they fill two rows.
    banned.bans = {"velto_b1", "velto_b2", "velto_b3", "velto_b4", "velto_b5", "velto_b6", "velto_b7"};
    auto bans = show(std::make_shared<GroupBansViewController>(services, chatContext(), banned));
    auto changed = watch(chatNotification::groupBansChanged);
    ASSERT_EQ(bans->grid().tiles().size(), 7u);
    EXPECT_EQ(bans->grid().layout().rows, 2u);
    EXPECT_TRUE(bans->grid().tiles()[0]->deleteButton()->isHidden());

    // Edit mode belongs to the grid, not to the pressed tile: pressing tile 3 also brings out the
    // badge of tile 0.
    driver().longPress(bans->grid().tiles()[3]);
    EXPECT_FALSE(bans->grid().tiles()[0]->deleteButton()->isHidden());
    driver().tap(bans->grid().tiles()[3]->deleteButton());
    settleAll();
    EXPECT_EQ(chatServices->calls.back(), "unblockOccupants g1 [velto_b4]");
    ASSERT_EQ(bans->grid().tiles().size(), 6u);
    EXPECT_FALSE(bans->grid().tiles()[0]->deleteButton()->isHidden()) << "the grid stays in edit mode";
    bans->back();
    // The unban and the closing of the screen together post one notification, not one each.
    EXPECT_EQ(changed->size(), 1u);
}

TEST_F(GroupScreensTest, ANonOwnerGetsNoBansAndLeavingWithoutAnUnbanTellsNobody) {
    auto bans = show(std::make_shared<GroupBansViewController>(
        services, chatContext(), group("velto_owner", {"velto_me"})));
    auto changed = watch(chatNotification::groupBansChanged);
    EXPECT_TRUE(bans->grid().tiles().empty());
    // A grid without tiles still keeps the height of one row, 60.
    EXPECT_EQ(bans->grid().layout().height, 60);
    EXPECT_EQ(UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown).size(), 1u);
    bans->back();
    EXPECT_TRUE(changed->empty());
}

TEST_F(GroupScreensTest, TheOwnersPushSwitchAppliesAtOnce) {
    auto settings = show(std::make_shared<GroupSettingViewController>(
        services, chatContext(), group("velto_me", {"velto_m1"})));
    EXPECT_EQ(settings->tableView()->numberOfRowsInSection(0), 1u);
    EXPECT_FALSE(settings->navigationItem().rightBarButtonItem());
    // Pushes are on at the start, so the first tap sends "ignore". The owner has no save button,
    // so the switch itself has to send the change.
    driver().tap(settings->pushSwitch());
    settleAll();
    EXPECT_EQ(chatServices->calls.back(), "ignoreGroupPushNotification g1 ignore");
    EXPECT_TRUE(driver().isTextShown(localizedString("group.setting.receiveAndUnprompt")));
}

TEST_F(GroupScreensTest, AMembersSaveSendsOnlyWhatChanged) {
    auto settings = show(std::make_shared<GroupSettingViewController>(
        services, chatContext(), group("velto_owner", {"velto_me"})));
    EXPECT_EQ(settings->tableView()->numberOfRowsInSection(0), 2u);
    // Taken after the screen has loaded, so the calls made while opening it do not count.
    const auto before = chatServices->calls.size();
    settings->saveAction();
    settleAll();
    EXPECT_EQ(chatServices->calls.size(), before) << "nothing changed: nothing sent";

    // The tap changes the rows at once, but the block is sent only by saveAction(). The push
    // switch was not touched, so the save adds exactly one call.
    driver().tap(settings->blockSwitch());
    EXPECT_EQ(settings->tableView()->numberOfRowsInSection(0), 1u) << "blocked: no push row";
    settings->saveAction();
    settleAll();
    EXPECT_EQ(chatServices->calls.back(), "blockGroup g1");
    EXPECT_EQ(chatServices->calls.size(), before + 1);
    EXPECT_TRUE(chatServices->groupDetails["g1"].isBlocked);
    EXPECT_TRUE(toasted(localizedString("group.setting.success")));
}

}  // namespace
