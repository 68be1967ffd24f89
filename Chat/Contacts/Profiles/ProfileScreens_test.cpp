/*
 * Drives the two profile screens with simulated taps, button clicks and picked pictures, and
 * checks their rows, avatar, hud and hints. The fixture installs a new UserProfileManager as the
 * shared instance before each test body, because the screens take their profiles from there. Two
 * clocks are involved: the store answers from its own thread in real time, while the hud and other
 * timed UI run on the driver's virtual time. The helpers therefore pump for the one, wait on the
 * other, or do both in turn.
 */
#include "Chat/Contacts/Profiles/ProfileScreens.h"

#include <algorithm>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Chat/Contacts/Profiles/ProfileDisplay.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/Store/SqliteObjectStore.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextInput.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;
using ::testing::ElementsAre;

namespace {

// A store that takes every call and answers none.
class SilentStore : public ObjectStore {
public:
    void setCurrentUser(std::string) override {}
    // Keeps the completion without running it, so the query stays open and a test can count how
    // often the store was asked.
    void findObjects(const StoreQuery&, FindCompletion completion) override { held.push_back(std::move(completion)); }
    void save(const StoreObjectPtr&, SaveCompletion) override {}
    void pin(const StoreObjects&, const std::string&, SaveCompletion) override {}
    std::vector<FindCompletion> held;
};

class ProfileScreenTest : public chatscreens::ChatScreenTest {
protected:
    // The store has to be configured before initProfileStore, which names the current user to it
    // and starts the query for pinned profiles. Waiting here lets that query finish before the
    // test body begins.
    ProfileScreenTest() {
        EXPECT_FALSE(store->configure({"app", "key"}));
        useStore(store);
        profiles()->initProfileStore();
        waitForStore();
    }
    // Drops the manager, so that it and the store it holds do not outlive the fixture through the
    // static slot.
    ~ProfileScreenTest() override { UserProfileManager::setSharedInstance(nullptr); }

    // Swaps in a manager with no profiles in memory and no object id. It does not call
    // initProfileStore, so the store's current user stays as it was. The login name is asked for
    // on every use, not fixed here.
    void useStore(std::shared_ptr<ObjectStore> objects) {
        UserProfileManager::setSharedInstance(std::make_shared<UserProfileManager>(
            std::move(objects), [services = chatServices] { return services->loginUsername(); }));
    }
    static std::shared_ptr<UserProfileManager> profiles() { return UserProfileManager::sharedInstance(); }
    // The store works on a thread of its own: waits until it has answered what was asked.
    void waitForStore() {
        bool flushed = false;
        // What this query finds does not matter. It is asked last, so its answer shows that the
        // earlier requests have been dealt with.
        store->findObjects(StoreQuery::all("flush"), [&](const StoreObjects&, const StoreFailure&) { flushed = true; });
        ASSERT_TRUE(pumpUntil([&] { return flushed; }));
        deliver();
    }
    void storeProfile(const std::string& username, const std::string& nickname) {
        // The manager ignores a profile whose access list does not let its own user write it, so
        // the object is saved as that user. The login user is put back once the store has
        // answered.
        store->setCurrentUser(username);
        auto object = StoreObject::objectWithClassName("qvuser");
        object->setObject("username", username);
        object->setObject("nickname", nickname);
        object->setFile("avatar", StoreFile::fileWithName("image.png",
                                                          [] {
                                                              auto jpeg = Image::filled({4, 4}, Color::red()).jpegData(0.5);
                                                              return std::string(jpeg.begin(), jpeg.end());
                                                          }()));
        // Stays empty until the store answers, which keeps "no answer yet" apart from a refused
        // save.
        std::optional<bool> saved;
        store->save(object, [&](bool ok, const StoreFailure&) { saved = ok; });
        ASSERT_TRUE(pumpUntil([&] { return saved.has_value(); }));
        store->setCurrentUser(chatServices->loginUsername());
    }
    template <class Screen>
    std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
        // The fixture holds the navigation controller, so the screen stays in its stack after this
        // helper returns.
        nav = showInNavigation(screen);
        return screen;
    }
    // Row 1's detail text.
    template <class Screen>
    static std::string nicknameRow(Screen& screen) {
        // Section 0, row 1. A missing cell gives a text that no expected nickname matches, so the
        // comparison fails with a readable message instead of a crash.
        auto cell = screen.tableView()->cellForRowAtIndexPath({0, 1});
        return cell ? cell->detailTextLabel()->text() : "<no row>";
    }
    // Lets virtual time pass and the store's thread answer until `done` holds.
    bool until(const std::function<bool()>& done) {
        // At most 400 rounds of 0.05 s, that is 20 s of virtual time, each with up to 10 ms for
        // the store's thread. The virtual span is long enough to pass the hud's own time limit.
        for (int i = 0; i < 400 && !done(); ++i) {
            driver().wait(0.05);
            pumpUntil(done, std::chrono::milliseconds(10));
        }
        return done();
    }
    bool hinted(const std::string& key) {
        // Looks through all recorded toasts, not just the latest, so a hint that was soon followed
        // by another is still found.
        return until([&] {
            const auto shown = hints();
            return std::find(shown.begin(), shown.end(), localizedString(key)) != shown.end();
        });
    }
    static std::vector<std::string> hints() {
        std::vector<std::string> texts;
        for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown))
            texts.push_back(record.text);
        return texts;
    }

    // Declared before nav, so it is destroyed after it: the screens go first, then the fixture's
    // hold on the store.
    std::shared_ptr<SqliteObjectStore> store =
        std::make_shared<SqliteObjectStore>(AppFolders::library() + "/Store");
    std::shared_ptr<NavigationController> nav;
};

TEST_F(ProfileScreenTest, AnotherUsersProfileShowsWhatTheStoreHoldsOnceLoaded) {
    storeProfile("velto_b", "Bea");
    storeProfile("velto_c", "");
    struct Case {
        const char* user;
        std::string nickname;
        bool avatar;
    };
    // The first user has no stored profile, the second has one with an empty nickname, and in both
    // cases the user name stands in for the nickname. The second still has its avatar, so a
    // missing nickname must not hide the picture.
    const Case cases[] = {{"velto_nobody", "velto_nobody", false}, {"velto_c", "velto_c", true}, {"velto_b", "Bea", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        auto screen = open(std::make_shared<UserProfileViewController>(services, chatContext(), c.user));
        EXPECT_EQ(screen->title(), localizedString("title.profile"));
        EXPECT_TRUE(until([&] { return !hudUp(*screen); }));
        EXPECT_TRUE(until([&] { return nicknameRow(*screen) == c.nickname; }));
        EXPECT_EQ(screen->usernameLabel()->text(), c.user);
        EXPECT_EQ(screen->headImageView()->imageURL().rfind("file://", 0) == 0, c.avatar);
        if (!c.avatar) {
            EXPECT_EQ(screen->headImageView()->image().identity(), Image::named(kChatUserPlaceholderImage).identity());
        }
    }
    // The loaded profiles were pinned for the next login.
    auto next = std::make_shared<UserProfileManager>(store, [] { return std::string("velto_me"); });
    // This manager reads the pins under "velto_me" and loads nothing else, so finding velto_b
    // proves that the screen's load pinned it.
    next->initData();
    ASSERT_TRUE(pumpUntil([&] { return next->getUserProfileByUsername("velto_b").has_value(); }));
}

TEST_F(ProfileScreenTest, TheHudGoesAlsoWhenTheStoreIsNotSetUpOrNeverAnswers) {
    // This store is never configured, so the load has to end without a profile, and the hud must
    // go all the same.
    auto unconfigured = std::make_shared<SqliteObjectStore>(AppFolders::library() + "/Other");
    useStore(unconfigured);
    auto screen = open(std::make_shared<UserProfileViewController>(services, chatContext(), "velto_b"));
    deliver();
    driver().wait(0.5);
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_EQ(nicknameRow(*screen), "velto_b");

    auto silent = std::make_shared<SilentStore>();
    useStore(silent);
    screen = open(std::make_shared<UserProfileViewController>(services, chatContext(), "velto_b"));
    deliver();
    // useStore asks nothing by itself, so the one held query is the screen's load.
    ASSERT_EQ(silent->held.size(), 1u);
    driver().wait(5);
    EXPECT_TRUE(hudUp(*screen));
    // Meanwhile: the user name in both rows and the placeholder.
    EXPECT_EQ(nicknameRow(*screen), "velto_b");
    EXPECT_EQ(screen->usernameLabel()->text(), "velto_b");
    EXPECT_EQ(screen->headImageView()->image().identity(), Image::named(kChatUserPlaceholderImage).identity());
    // 5 + 11 makes 16 virtual seconds. The hud was still up after 5, so its limit must lie between
    // the two.
    driver().wait(11);
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_EQ(nicknameRow(*screen), "velto_b");
}

TEST_F(ProfileScreenTest, TheNicknameGoesToPushNotificationsFirstThenToTheProfile) {
    auto screen = open(std::make_shared<UserProfileEditViewController>(services, chatContext()));
    deliver();
    EXPECT_EQ(screen->title(), localizedString("setting.personalInfo"));
    EXPECT_EQ(nicknameRow(*screen), "velto_me");
    EXPECT_EQ(screen->usernameLabel()->text(), "");  // no own profile yet

    // An empty text changes nothing and shows nothing.
    screen->tableView()->tapRow({0, 1});
    auto alert = UIRecorder::shared().visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, localizedString("setting.editName"));
    // Earlier toasts stay recorded, so "shows nothing" is checked by an unchanged count.
    const auto hintsBefore = hints().size();
    alert->clickButton(1);
    deliver();
    EXPECT_EQ(hints().size(), hintsBefore);
    EXPECT_TRUE(chatServices->calls.empty() || chatServices->calls.back().rfind("setApnsNickname", 0) != 0);

    screen->tableView()->tapRow({0, 1});
    alert = UIRecorder::shared().visibleAlert();
    ASSERT_TRUE(alert);
    alert->textField()->setText("Teacher Li");
    alert->clickButton(1);
    // Checked straight after the click with no pumping: the saving hint must not wait for the
    // store's answer.
    EXPECT_EQ(hints().back(), localizedString("setting.saving"));
    ASSERT_TRUE(until([&] { return nicknameRow(*screen) == "Teacher Li"; }));
    EXPECT_EQ(chatServices->apnsNickname, "Teacher Li");
    EXPECT_EQ(screen->usernameLabel()->text(), "velto_me");
    saveScreenshot("profile_edit_nickname.png");

    // A store that refuses: the hint says so and the row keeps the nickname.
    profiles()->clearProfileStore();
    useStore(store);
    store->setCurrentUser("");
    screen->tableView()->tapRow({0, 1});
    UIRecorder::shared().visibleAlert()->textField()->setText("Other");
    UIRecorder::shared().visibleAlert()->clickButton(1);
    EXPECT_TRUE(hinted("setting.saveFailed"));
    EXPECT_EQ(nicknameRow(*screen), "Teacher Li");  // as it was
}

TEST_F(ProfileScreenTest, AnAvatarPickedFromTheLibraryIsUploadedAndShown) {
    PhotoLibrary::shared().setFolder(AppFolders::home() + "/Photos");
    ASSERT_TRUE(PhotoLibrary::shared().saveImage(Image::filled({300, 150}, Color::green())));
    auto& picker = ImagePicker::shared();
    // Takes the left half of the 300 by 150 picture, so the upload starts from a 150 by 150
    // square.
    picker.cropRect = Rect{0, 0, 150, 150};
    auto screen = open(std::make_shared<UserProfileEditViewController>(services, chatContext()));
    deliver();

    // Without a camera, "camera" presents nothing.
    picker.cameraAvailable = false;
    screen->tableView()->tapRow({0, 0});
    auto sheet = UIRecorder::shared().visibleActionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), localizedString("setting.cameraUpload"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), localizedString("setting.localUpload"));
    sheet->clickButton(0);
    deliver();
    EXPECT_FALSE(picker.isPresented());

    screen->tableView()->tapRow({0, 0});
    UIRecorder::shared().visibleActionSheet()->clickButton(1);
    driver().wait(1);
    ASSERT_TRUE(picker.isPresented());
    EXPECT_TRUE(picker.presentedRequest()->allowsEditing);
    ASSERT_TRUE(picker.chooseAsset(0));
    ASSERT_TRUE(hinted("setting.uploadSuccess"));
    driver().wait(0.5);
    EXPECT_FALSE(hudUp(*screen));
    // The own profile enters memory after a successful save, so its presence shows that the upload
    // went through the store.
    const auto own = profiles()->getCurUserProfile();
    ASSERT_TRUE(own);
    EXPECT_EQ(screen->headImageView()->imageURL(), own->imageUrl);
    EXPECT_EQ(own->imageUrl.rfind("file://", 0), 0u);
    EXPECT_EQ(screen->usernameLabel()->text(), "velto_me");
    // The stored picture arrives from its file (through the image downloader's thread).
    auto avatar = screen->headImageView();
    // The picked square is 150 pixels wide, so a width of 120 shows that the scaled upload has
    // arrived and not the picked image itself.
    ASSERT_TRUE(pumpUntil([&] { return avatar->image().pixelWidth() == 120; }));
    // JPEG does not keep colours exactly, hence a threshold at the centre pixel instead of an
    // exact green.
    EXPECT_GT(avatar->image().pixelAt(60, 60).g, 0.8);
    saveScreenshot("profile_edit_avatar.png");
}

}  // namespace
