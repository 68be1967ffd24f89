#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Chat/Contacts/Applications/ApplyRules.h"
#include "Chat/Contacts/Applications/ApplyViewController.h"
#include "Chat/Contacts/Applications/InvitationManager.h"
#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/KeyedArchiver.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;
using ::testing::ElementsAre;

namespace {

ApplyEntity friendRequest(const std::string& applicant, const std::string& receiver = "velto_me") {
    return {.applicantUsername = applicant, .reason = applicant + " asks", .receiverUsername = receiver};
}

std::vector<std::string> applicants(const std::vector<ApplyEntity>& entities) {
    std::vector<std::string> names;
    for (const auto& e : entities) names.push_back(e.applicantUsername + (e.groupId.empty() ? "" : "@" + e.groupId));
    return names;
}

std::vector<std::string> stored(const std::string& login = "velto_me") {
    return applicants(InvitationManager::sharedInstance().applyEmtitiesWithloginUser(login).value_or(
        std::vector<ApplyEntity>{}));
}

class ApplicationStoreTest : public ::testing::Test {
protected:
    ScopedAppRoot root;
    InvitationManager& store = InvitationManager::sharedInstance();
};

TEST_F(ApplicationStoreTest, KeepsEachLoginUsersRecordsInTheirOrder) {
    EXPECT_FALSE(store.applyEmtitiesWithloginUser("velto_me"));
    store.addInvitation(friendRequest("velto_b"), "velto_me");
    ASSERT_TRUE(store.applyEmtitiesWithloginUser("velto_me"));
    EXPECT_EQ(*store.applyEmtitiesWithloginUser("velto_me"), std::vector{friendRequest("velto_b")});

    ApplyEntity group{.applicantUsername = "velto_c", .reason = "let me in", .receiverUsername = "velto_me",
                      .style = ApplyEntity::joinRequest, .groupId = "g1", .groupSubject = "Class 1"};
    store.addInvitation(group, "velto_me");
    store.addInvitation(friendRequest("velto_d", "velto_other"), "velto_other");
    EXPECT_THAT(stored(), ElementsAre("velto_b", "velto_c@g1"));
    EXPECT_EQ(store.applyEmtitiesWithloginUser("velto_me")->back(), group);  // every field back
    EXPECT_THAT(stored("velto_other"), ElementsAre("velto_d"));

    // Removing from a user without a list leaves an empty one.
    store.removeInvitation(friendRequest("velto_x", "velto_new"), "velto_new");
    ASSERT_TRUE(store.applyEmtitiesWithloginUser("velto_new"));
    EXPECT_TRUE(store.applyEmtitiesWithloginUser("velto_new")->empty());
}

TEST_F(ApplicationStoreTest, RemovesThatVeryRecordAmongSeveralWithEmptyGroupIds) {
    for (const char* applicant : {"velto_a", "velto_b", "velto_c"}) store.addInvitation(friendRequest(applicant), "velto_me");
    ApplyEntity join{.applicantUsername = "velto_b", .receiverUsername = "velto_me", .style = ApplyEntity::joinRequest,
                     .groupId = "g1"};
    store.addInvitation(join, "velto_me");

    store.removeInvitation(friendRequest("velto_b"), "velto_me");
    EXPECT_THAT(stored(), ElementsAre("velto_a", "velto_c", "velto_b@g1"));
    store.removeInvitation(join, "velto_me");
    EXPECT_THAT(stored(), ElementsAre("velto_a", "velto_c"));
    store.removeInvitation(friendRequest("velto_z"), "velto_me");
    EXPECT_THAT(stored(), ElementsAre("velto_a", "velto_c"));
}

TEST_F(ApplicationStoreTest, TheApplicationsAndTheDisplayEntryOfOneNameLiveSideBySide) {
    // The login user is also a member of a class address book: the group list writes a
    // display entry for the same chat user name.
    auto defaults = UserDefaults::standard();
    const Json entry{{"name", "Teacher Wang"}, {"avatar", "http://host/a.png"}};
    defaults->setObject(entry, "velto_7");
    store.addInvitation(friendRequest("velto_b", "velto_7"), "velto_7");
    defaults->setObject(entry, "velto_7");
    EXPECT_THAT(stored("velto_7"), ElementsAre("velto_b"));
    EXPECT_EQ(defaults->dictionaryForKey("velto_7"), entry);

    // What stands under the key and is not a list of records reads as none.
    defaults->setObject(entry, chatKey::applications("velto_8"));
    EXPECT_FALSE(store.applyEmtitiesWithloginUser("velto_8"));
    const Bytes other = KeyedArchiver::archivedDataWithRootObject(std::vector{ArchiveRecord("Other")});
    defaults->setData(other, chatKey::applications("velto_8"));
    EXPECT_FALSE(store.applyEmtitiesWithloginUser("velto_8"));
}

TEST(ApplyRulesTest, RepeatsAreFoundBySenderAndForGroupsByGroup) {
    const std::vector<ApplyEntity> rows = {
        friendRequest("velto_a"),
        {.applicantUsername = "velto_a", .style = ApplyEntity::joinRequest, .groupId = "g1"},
        {.applicantUsername = "velto_a", .style = ApplyEntity::joinRequest, .groupId = "g2"},
    };
    struct Case {
        ApplyEntity apply;
        std::optional<std::size_t> row;
    };
    const Case cases[] = {
        {friendRequest("velto_a"), 0},
        {friendRequest("velto_b"), std::nullopt},
        {{.applicantUsername = "velto_a", .style = ApplyEntity::joinRequest, .groupId = "g2"}, 2},
        {{.applicantUsername = "velto_a", .style = ApplyEntity::joinRequest, .groupId = "g3"}, std::nullopt},
        {{.applicantUsername = "velto_a", .style = ApplyEntity::groupInvitation, .groupId = "g1"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repeatedApplication(rows, c.apply), c.row) << c.apply.applicantUsername << " " << c.apply.groupId;

    EXPECT_FALSE(applyFromDictionary({{"username", ""}, {"applyStyle", 0}}, "velto_me"));
    EXPECT_FALSE(applyFromDictionary(Json(), "velto_me"));
    const auto group = applyFromDictionary({{"username", "velto_a"}, {"applyStyle", 2}, {"applyMessage", "hi"},
                                            {"groupname", "Class 1"}},
                                           "velto_me");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->groupId, "");
    EXPECT_EQ(group->groupSubject, "Class 1");
    EXPECT_EQ(group->receiverUsername, "velto_me");
    EXPECT_EQ(group->style, ApplyEntity::joinRequest);
}

TEST(ApplyRulesTest, RowHeightsAndCellFrames) {
    EXPECT_EQ(applyRowHeight(0), 60);
    EXPECT_EQ(applyRowHeight(20), 60);
    EXPECT_EQ(applyRowHeight(34), 74);
    EXPECT_EQ(applyRowHeightWithContent(""), 60);
    EXPECT_EQ(applyRowHeightWithContent("short"), 60);
    EXPECT_GT(applyRowHeightWithContent(std::string(200, 'x')), 80);

    const auto withText = applyCellFrames({320, 60}, 50, true);
    EXPECT_EQ(withText.add, Rect(260, 15, 50, 30));
    EXPECT_EQ(withText.refuse, Rect(200, 15, 50, 30));
    EXPECT_EQ(withText.bottomLine, Rect(0, 59, 320, 1));
    EXPECT_EQ(withText.title, Rect(60, 10, 140, 20));
    EXPECT_EQ(withText.content, Rect(60, 30, 140, 20));
    const auto without = applyCellFrames({320, 60}, 50, false);
    EXPECT_EQ(without.title, Rect(60, 10, 140, 40));
    EXPECT_TRUE(without.content.isEmpty());
}

class ApplyScreenTest : public chatscreens::ChatScreenTest {
protected:
    std::shared_ptr<ApplyViewController> make() {
        return std::make_shared<ApplyViewController>(services, chatContext());
    }
    std::shared_ptr<ApplyViewController> open() {
        auto screen = make();
        nav = showInNavigation(screen);
        deliver();
        return screen;
    }
    static Json friendApply(const std::string& applicant, const std::string& message) {
        return {{"title", applicant}, {"username", applicant}, {"applyMessage", message}, {"applyStyle", 0}};
    }
    static Json groupApply(const std::string& applicant, const std::string& groupId) {
        return {{"title", "Class"}, {"username", applicant}, {"groupId", groupId}, {"groupname", "Class " + groupId},
                {"applyMessage", applicant + " wants in"}, {"applyStyle", 2}};
    }
    static std::vector<std::string> hints() {
        std::vector<std::string> texts;
        for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown))
            texts.push_back(record.text);
        return texts;
    }
    void tapButton(ApplyViewController& screen, std::size_t row, const std::string& titleKey) {
        auto cell = screen.tableView()->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        for (const auto& view : cell->contentView()->subviews())
            if (auto button = std::dynamic_pointer_cast<Button>(view); button && button->currentTitle() == localizedString(titleKey)) {
                driver().tap(button);
                return;
            }
        FAIL() << "no button " << titleKey;
    }
    std::shared_ptr<NavigationController> nav;
};

TEST_F(ApplyScreenTest, TheStoredListIsThereBeforeTheViewLoadsAndRepeatsRefreshItInTheStoreToo) {
    InvitationManager::sharedInstance().addInvitation(friendRequest("velto_a"), "velto_me");
    InvitationManager::sharedInstance().addInvitation(friendRequest("velto_b"), "velto_me");
    auto screen = make();  // not shown: the view is not loaded
    screen->addNewApply(friendApply("velto_a", "again"));
    EXPECT_THAT(applicants(screen->dataSource()), ElementsAre("velto_a", "velto_b"));
    EXPECT_EQ(screen->dataSource()[0].reason, "again");
    EXPECT_THAT(stored(), ElementsAre("velto_b", "velto_a"));
    EXPECT_EQ(InvitationManager::sharedInstance().applyEmtitiesWithloginUser("velto_me")->back().reason, "again");

    screen->addNewApply(friendApply("", "nobody"));
    screen->addNewApply(Json());
    screen->addNewApply(groupApply("velto_c", "g1"));
    screen->addNewApply(groupApply("velto_c", "g2"));
    screen->addNewApply(groupApply("velto_c", "g1"));
    EXPECT_THAT(applicants(screen->dataSource()), ElementsAre("velto_c@g1", "velto_c@g2", "velto_a", "velto_b"));
    EXPECT_THAT(stored(), ElementsAre("velto_b", "velto_a", "velto_c@g2", "velto_c@g1"));

    // Shown, it lists the same rows: the newest first, the group ones titled as such.
    nav = showInNavigation(screen);
    deliver();
    EXPECT_EQ(screen->title(), localizedString("title.apply"));
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 4u);
    EXPECT_TRUE(driver().findByText(localizedString("title.groupApply")));
    EXPECT_TRUE(driver().findByText("velto_a"));
    EXPECT_TRUE(driver().findByText("again"));
    saveScreenshot("applications.png");

    // Another login user sees only that user's list.
    chatServices->username = "velto_other";
    screen->addNewApply(friendApply("velto_z", "hi"));
    EXPECT_THAT(applicants(screen->dataSource()), ElementsAre("velto_z"));
}

TEST_F(ApplyScreenTest, AnsweringShowsTheHudCallsTheLibraryAndRemovesThatRowOrKeepsItWithAHint) {
    struct Case {
        const char* name;
        Json apply;
        const char* button;
        int failure;  // 0: none
        std::string call;
        bool rowGoes;
        std::string hint;  // empty: none
    };
    const Case cases[] = {
        {"accept a friend", friendApply("velto_a", "hi"), "accept", 0, "acceptBuddyRequest velto_a", true, ""},
        {"accept a friend fails", friendApply("velto_a", "hi"), "accept", 1003, "acceptBuddyRequest velto_a", false,
         "acceptFail"},
        {"reject a friend", friendApply("velto_a", "hi"), "reject", 0, "rejectBuddyRequest velto_a", true, ""},
        {"reject a friend fails", friendApply("velto_a", "hi"), "reject", 1003, "rejectBuddyRequest velto_a", false,
         "rejectFail"},
        {"accept a member", groupApply("velto_c", "g1"), "accept", 0, "acceptApplyJoinGroup g1 Class g1 velto_c",
         true, ""},
        {"accept a member fails", groupApply("velto_c", "g1"), "accept", 500,
         "acceptApplyJoinGroup g1 Class g1 velto_c", false, "acceptFail"},
        {"reject a member", groupApply("velto_c", "g1"), "reject", 0, "rejectApplyJoinGroup g1 Class g1 velto_c",
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard()->removeObjectForKey(chatKey::applications("velto_me"));
        auto screen = open();
        screen->addNewApply(friendApply("velto_other", "stays"));
        screen->addNewApply(c.apply);
        screen->addNewApply(friendApply("velto_last", "stays too"));
        deliver();
        if (c.failure) chatServices->failNext(std::string(c.call.substr(0, c.call.find(' '))), c.failure);
        chatServices->calls.clear();
        chatServices->holdAnswers = true;
        tapButton(*screen, 1, c.button);
        EXPECT_TRUE(hudUp(*screen));
        EXPECT_THAT(chatServices->calls, ElementsAre(c.call));
        // The list changes while the call runs: the answer acts on the record, not the row.
        screen->addNewApply(friendApply("velto_new", "meanwhile"));
        chatServices->holdAnswers = false;
        const auto hintsBefore = hints().size();
        chatServices->releaseAll();
        deliver();
        driver().wait(0.5);
        EXPECT_FALSE(hudUp(*screen));
        std::vector<std::string> expected = {"velto_new", "velto_last"};
        if (!c.rowGoes) expected.push_back(applyFromDictionary(c.apply, "")->applicantUsername +
                                           (c.apply.contains("groupId") ? "@g1" : ""));
        expected.push_back("velto_other");
        EXPECT_EQ(applicants(screen->dataSource()), expected);
        std::vector<std::string> storedExpected(expected.rbegin(), expected.rend());
        EXPECT_EQ(stored(), storedExpected);
        const auto shown = hints();
        EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(hintsBefore), shown.end()),
                  c.hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{localizedString(c.hint)});
        driver().wait(3);
    }
}

TEST_F(ApplyScreenTest, ATapOnARowNoLongerListedDoesNothing) {
    auto screen = open();
    screen->addNewApply(friendApply("velto_a", "hi"));
    chatServices->calls.clear();
    screen->applyCellAddFriendAtIndexPath({0, 1});
    screen->applyCellRefuseFriendAtIndexPath({0, 7});
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_TRUE(chatServices->calls.empty());
    EXPECT_EQ(screen->dataSource().size(), 1u);
}

TEST_F(ApplyScreenTest, RejectingAMemberRemovesTheRowEvenWithoutTheChatService) {
    chatServices->ready = false;
    auto screen = open();
    screen->addNewApply(groupApply("velto_c", "g1"));
    deliver();
    tapButton(*screen, 0, "reject");
    deliver();
    EXPECT_TRUE(screen->dataSource().empty());
    EXPECT_TRUE(stored().empty());
}

TEST_F(ApplyScreenTest, LeavingPostsTheUntreatedCountAndClearLeavesTheStore) {
    auto root = std::make_shared<ViewController>();
    nav = showInNavigation(root);
    auto screen = make();
    nav->pushViewController(screen, false);
    deliver();
    screen->addNewApply(friendApply("velto_a", "hi"));
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName(ApplyViewController::kUntreatedApplyCountNotification,
{}, nullptr, [&](const Notification&) { ++posted; });
    ASSERT_TRUE(screen->navigationItem().leftBarButtonItem());
    screen->back();
    driver().wait(1);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(nav->topViewController(), root);
    screen->clear();
    EXPECT_TRUE(screen->dataSource().empty());
    EXPECT_THAT(stored(), ElementsAre("velto_a"));
}

}  // namespace
