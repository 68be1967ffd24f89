// The contact screens as the scene table makes them: what they read of the one applications
// screen and of the profile store.
#include <gtest/gtest.h>

#include "Chat/Contacts/Applications/ApplyViewController.h"
#include "Chat/Contacts/Contacts/AddFriendViewController.h"
#include "Chat/Contacts/Contacts/BlackListViewController.h"
#include "Chat/Contacts/Contacts/ContactsViewController.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Chat/Contacts/Settings/SettingsViewController.h"
#include "Chat/Scenes/ChatScenesTestSupport.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/Text.h"
#include "Platform/Store/SqliteObjectStore.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/FakeChatServices.h"

using namespace platform;

namespace {

class ContactsScenesTest : public ChatScenesFixture {
protected:
    // Set before a screen is opened, as applications are stored per login user; the logout test
    // looks them up under this same name.
    ContactsScenesTest() { chat->username = "velto_me"; }

    template <class Screen>
    std::shared_ptr<Screen> open(const std::string& className) {
        // Null when the table has no such class or makes another type, so each test asserts the
        // result before using it.
        auto screen = std::dynamic_pointer_cast<Screen>(make(className));
        if (!screen) return nullptr;
        // Every call starts a new stack and replaces the one held in the member, so the screen
        // opened before is no longer the one shown.
        navigation = NavigationController::withRoot(screen);
        env.show(navigation);
        // Lets the run loop deliver the screen's first loads before the test reads it.
        env.driver().wait(1);
        return screen;
    }
    void friendRequestFrom(const std::string& username) {
        // Style 0 is a friend request; the group application in the first test has style 2 and
        // carries a group id and name.
        app->addNewApply({{"username", username}, {"applyMessage", "hi"}, {"applyStyle", 0}});
    }
    std::shared_ptr<ApplyViewController> applications() {
        return std::dynamic_pointer_cast<ApplyViewController>(make(ApplyViewController::kClassName));
    }

    std::shared_ptr<NavigationController> navigation;
};

TEST_F(ContactsScenesTest, TheBadgeAndTheRepeatCheckFollowTheApplicationsTheGlueHandsOver) {
    auto contacts = open<ContactsViewController>(ContactsViewController::kClassName);
    ASSERT_TRUE(contacts);
    // The label is fetched once and read again later, so the test sees the open screen's own badge
    // change.
    const auto badge = contacts->unapplyCountLabel();
    EXPECT_TRUE(badge->isHidden());
    // While the list is on view.
    friendRequestFrom("velto_b");
    // The badge counts both styles: one friend request and one group application make "2".
    app->addNewApply({{"username", "velto_c"}, {"groupId", "g1"}, {"groupname", "Class 1"},
                      {"applyMessage", "let me in"}, {"applyStyle", 2}});
    env.driver().wait(0.1);
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->text(), "2");

    auto search = open<AddFriendViewController>(AddFriendViewController::kClassName);
    ASSERT_TRUE(search);
    // velto_b has a friend request waiting, so the search must end in the repeat alert, not in a
    // new invitation.
    search->textField()->setText("velto_b");
    search->searchAction();
    auto alert = UIRecorder::shared().visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, formatString(localizedString("friend.repeatInvite"), {"velto_b"}));
    // Dismissed so that the check at the end can only find an alert raised by the second search.
    alert->clickButton(0);
    // Only a friend request counts as already asked.
    search->textField()->setText("velto_c");
    search->searchAction();
    EXPECT_FALSE(UIRecorder::shared().visibleAlert());
}

TEST_F(ContactsScenesTest, LoggingOffEmptiesTheListAndTheNextLoginFindsItsStoredApplicationsAgain) {
    // Stored before logging off, so there is a record for the next login to find.
    friendRequestFrom("velto_b");
    auto settings = open<SettingsViewController>(SettingsViewController::kClassName);
    ASSERT_TRUE(settings);
    settings->logoutAction();
    env.driver().wait(1);
    // Only the list on the applications screen is emptied; the stored record stays, as the rest of
    // the test shows.
    EXPECT_TRUE(applications()->dataSource().empty());

    // Stands for the next login: the same user name leads back to the same stored applications.
    chat->username = "velto_me";
    auto contacts = open<ContactsViewController>(ContactsViewController::kClassName);
    ASSERT_TRUE(contacts);
    EXPECT_FALSE(contacts->unapplyCountLabel()->isHidden());
    // Nothing has been added since the logout, so this 1 can only come from the stored record.
    EXPECT_EQ(contacts->unapplyCountLabel()->text(), "1");
    // Found again, the stored record is not stored twice.
    friendRequestFrom("velto_b");
    EXPECT_EQ(InvitationManager::sharedInstance().applyEmtitiesWithloginUser("velto_me")->size(), 1u);
}

// Rows of the contacts, their search and the blacklist, with the app's unconfigured store and
// with one a test set up.
class ContactRowsTest : public ContactsScenesTest {
protected:
    // Saves a profile for velto_b and installs a manager over that store. Call it before opening a
    // screen, which asks for its profiles as it loads; the fixture's destructor drops the manager
    // again.
    void configureStore() {
        // What configure returns is true on failure, hence the inverted check.
        ASSERT_FALSE(store->configure({"app", "key"}));
        // The profile is saved as velto_b's own, then the store goes back to the login user, who
        // is the one reading it in the tests.
        store->setCurrentUser("velto_b");
        auto object = StoreObject::objectWithClassName(UserProfileManager::kClassName);
        object->setObject("username", "velto_b");
        object->setObject("nickname", "Bea");
        const auto jpeg = Image::filled({4, 4}, Color::red()).jpegData(0.5);
        object->setFile("avatar", StoreFile::fileWithName(UserProfileManager::kAvatarFileName,
                                                          std::string(jpeg.begin(), jpeg.end())));
        // Empty until the callback has run, which tells a save still under way from one that
        // failed.
        std::optional<bool> saved;
        store->save(object, [&](bool ok, const StoreFailure&) { saved = ok; });
        ASSERT_TRUE(pumpUntil([&] { return saved.has_value(); }));
        ASSERT_TRUE(*saved);
        store->setCurrentUser(chat->username);
        // The manager asks for the login name at each use, and its copy of the pointer keeps the
        // fake services alive as long as it needs them.
        UserProfileManager::setSharedInstance(
            std::make_shared<UserProfileManager>(store, [chat = chat] { return chat->loginUsername(); }));
    }
    // Waits until row `indexPath` of `table` shows `text`; then its avatar's URL.
    static std::optional<std::string> avatarOfRowShowing(TableView& table, const IndexPath& indexPath,
                                                         const std::string& text) {
        TableViewCellPtr cell;
        const bool shown = pumpUntil([&] {
            // Fetched again on each try, since a reload can put another cell in the row.
            cell = table.cellForRowAtIndexPath(indexPath);
            return cell && cell->textLabel()->text() == text;
        });
        // No value means the text never appeared; an empty string means the row appeared but its
        // avatar has no URL. The callers rely on the difference.
        if (!shown) return std::nullopt;
        return cell->imageView()->imageURL();
    }

    // Waits until the screen's letter sections have rows under `letter`.
    template <class Screen>
    bool waitForRowsUnder(const Screen& screen, const std::string& letter) {
        return pumpUntil([&] {
            // Each try gives the screen 0.1 s to take in the loaded profiles and regroup its rows.
            env.driver().wait(0.1);
            return screen.dataSource().groupOfTitle(letter).has_value();
        });
    }

    // The path is read after the base fixture's members are built, so it lies under the test's own
    // app root. The store stays unconfigured until configureStore().
    std::shared_ptr<SqliteObjectStore> store = std::make_shared<SqliteObjectStore>(AppFolders::library() + "/Store");
};

TEST_F(ContactRowsTest, WithoutAStoreRowsShowTheUserNameAndThePlaceholder) {
    chat->buddies = {{"velto_b", QKBuddyFollowStateBoth, false}};
    auto contacts = open<ContactsViewController>(ContactsViewController::kClassName);
    ASSERT_TRUE(contacts);
    // One section stands above the letters in the contacts table, so letter group 0 is table
    // section 1.
    const IndexPath row{*contacts->dataSource().groupOfTitle("V") + 1, 0};
    const auto avatar = avatarOfRowShowing(*contacts->tableView(), row, "velto_b");
    ASSERT_TRUE(avatar);
    EXPECT_EQ(*avatar, "");
    // The URL is empty but the view still has an image: the placeholder.
    EXPECT_FALSE(contacts->tableView()->cellForRowAtIndexPath(row)->imageView()->image().isEmpty());
}

TEST_F(ContactRowsTest, RowsShowTheNicknameAndAvatarTheStoreHolds) {
    configureStore();
    // velto_c has no stored profile and serves as the control: it must stay under V with its user
    // name and no avatar URL.
    chat->buddies = {{"velto_b", QKBuddyFollowStateBoth, false}, {"velto_c", QKBuddyFollowStateBoth, false}};
    auto contacts = open<ContactsViewController>(ContactsViewController::kClassName);
    ASSERT_TRUE(contacts);
    // The screen asks for its buddies' profiles; once in, velto_b is filed under B as "Bea".
    ASSERT_TRUE(waitForRowsUnder(*contacts, "B"));
    // Looked up only after the wait, because filing Bea under B can shift the sections that
    // follow.
    const IndexPath bea{*contacts->dataSource().groupOfTitle("B") + 1, 0};
    const auto avatar = avatarOfRowShowing(*contacts->tableView(), bea, "Bea");
    ASSERT_TRUE(avatar);
    // Searching backwards from position 0 can only match at the start, so this tests for the
    // prefix.
    EXPECT_EQ(avatar->rfind("file://", 0), 0u);
    const IndexPath other{*contacts->dataSource().groupOfTitle("V") + 1, 0};
    EXPECT_EQ(avatarOfRowShowing(*contacts->tableView(), other, "velto_c"), "");

    // The same rows in the search and, once blocked, in the blacklist.
    env.driver().tap(contacts->searchBar()->textField());
    // "Be" occurs in "Bea" but in neither user name, so the single result shows that the search
    // goes by nickname.
    env.driver().type("Be");
    auto& results = *contacts->searchController()->searchResultsTableView();
    ASSERT_TRUE(pumpUntil([&] {
        env.driver().wait(0.1);
        return contacts->searchController()->resultsSource.size() == 1;
    }));
    // The results have no section above them, so the match is at section 0, row 0.
    EXPECT_EQ(avatarOfRowShowing(results, {0, 0}, "Bea"), *avatar);

    // Set before the blacklist opens, so that its first load finds velto_b.
    chat->blocked = {"velto_b"};
    auto blacklist = open<BlackListViewController>(BlackListViewController::kClassName);
    ASSERT_TRUE(blacklist);
    // The blacklist's letters start at section 0, so the index below is used without the 1 added
    // for the contacts.
    ASSERT_TRUE(waitForRowsUnder(*blacklist, "V"));
    // Filed under its user name, shown by its nickname.
    EXPECT_EQ(avatarOfRowShowing(*blacklist->tableView(), {*blacklist->dataSource().groupOfTitle("V"), 0}, "Bea"),
              *avatar);
}

}  // namespace
