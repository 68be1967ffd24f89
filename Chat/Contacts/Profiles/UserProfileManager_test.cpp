/*
 * Runs the profile manager against a real embedded store and checks what the getters show after
 * loads, changes, uploads, a logout and a fresh start. Each fixture test puts objects into the
 * store under a chosen writer, drives the manager through a call that waits for its completion,
 * and then reads the copy in memory. The fixture also installs its manager as the shared instance,
 * because the display helpers take no manager argument. The last two groups need no configured
 * store: one checks the failures of a store that was not set up, the other the geometry of avatar
 * scaling.
 */
#include "Chat/Contacts/Profiles/UserProfileManager.h"

#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Chat/Contacts/Profiles/ProfileDisplay.h"
#include "Chat/Contacts/Profiles/ProfileRules.h"
#include "Chat/Kit/ChatKeys.h"
#include "ChatService/Base/QKBuddy.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/PercentEncoding.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Store/SqliteObjectStore.h"
#include "Platform/UI/Controls.h"

namespace {

using platform::Image;
using platform::StoreObject;
using ::testing::ElementsAre;

// The profile store over an embedded store of the test's own, logged in as `login`.
class ProfileStoreTest : public ::testing::Test {
protected:
    // The order matters: the store must be configured and the login name set before
    // initProfileStore, which reads both. The closing settle lets the pin's answer arrive before
    // the test body starts.
    void SetUp() override {
        ASSERT_FALSE(store->configure({"app", "key"}));
        UserProfileManager::setSharedInstance(manager);
        login = "velto_a";
        manager->initProfileStore();
        settle();
    }
    // The manager's login callback points into the fixture, so the shared slot must let go of it
    // before the fixture is destroyed.
    void TearDown() override { UserProfileManager::setSharedInstance(nullptr); }

    // Waits for what the store still has to answer.
    void settle() {
        // A query for an unrelated class acts as a marker: its answer comes after those of the
        // requests queued before it, so seeing it means the earlier ones are done.
        bool flushed = false;
        store->findObjects(platform::StoreQuery::all("flush"),
                           [&](const platform::StoreObjects&, const platform::StoreFailure&) { flushed = true; });
        ASSERT_TRUE(platform::pumpUntil([&] { return flushed; }));
    }
    struct Outcome {
        bool succeeded = false;
        platform::StoreFailure error;
    };
    // Turns a background call into a blocking one: `start` receives the completion to pass on, and
    // the run loop is pumped until that completion has fired.
    template <class Start>
    Outcome run(Start start) {
        std::optional<Outcome> outcome;
        start([&](bool ok, const platform::StoreFailure& error) { outcome = Outcome{ok, error}; });
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
        // return one. A call that never answers therefore comes back as a default Outcome, which
        // reads as not succeeded.
        EXPECT_TRUE(platform::pumpUntil([&] { return outcome.has_value(); }));
        // Follow-up work, such as pinning what was loaded, may outlast the completion, so it is
        // waited for as well.
        settle();
        return outcome.value_or(Outcome{});
    }
    // A profile object saved by its own user, straight into the store.
    void storeProfile(const std::string& username, const std::string& nickname, const std::string& writer = "") {
        // The current user at the time of the save becomes the object's owner. Passing a `writer`
        // other than `username` thus makes a profile that names one user but belongs to another.
        store->setCurrentUser(writer.empty() ? username : writer);
        auto object = StoreObject::objectWithClassName("qvuser");
        object->setObject("username", username);
        object->setObject("nickname", nickname);
        std::optional<bool> saved;
        store->save(object, [&](bool ok, const platform::StoreFailure&) { saved = ok; });
        ASSERT_TRUE(platform::pumpUntil([&] { return saved.has_value(); }));
        ASSERT_TRUE(*saved);
        // Back to the login user, so that the manager's next write is made under the right name.
        store->setCurrentUser(login);
    }
    std::string nickname(const std::string& username) { return manager->getNickNameWithUsername(username); }

    // Declaration order counts: the root must be in place before the store's path is taken from
    // AppFolders, and the store must exist before the manager receives it. Destruction runs the
    // other way round.
    platform::ScopedAppRoot root;
    std::string login;
    std::shared_ptr<platform::SqliteObjectStore> store =
        std::make_shared<platform::SqliteObjectStore>(platform::AppFolders::library() + "/Store");
    // The callback reads `login` at each call, so a test switches users by assigning the field.
    std::shared_ptr<UserProfileManager> manager =
        std::make_shared<UserProfileManager>(store, [this] { return login; });
};

TEST_F(ProfileStoreTest, GettersFallBackToTheUserNameWithoutAProfileOrANickname) {
    storeProfile("velto_b", "Bea");
    storeProfile("velto_c", "");
    ASSERT_TRUE(run([&](auto done) { manager->loadUserProfileInBackground({"velto_b", "velto_c"}, false, done); })
                    .succeeded);

    EXPECT_EQ(nickname("velto_b"), "Bea");
    // The profile of velto_c is in memory but its nickname is empty, which counts the same as
    // having no profile at all.
    EXPECT_EQ(nickname("velto_c"), "velto_c");
    EXPECT_EQ(nickname("velto_unknown"), "velto_unknown");
    EXPECT_EQ(nickname(""), "");
    EXPECT_FALSE(manager->getUserProfileByUsername(""));
    // A profile without an avatar has no picture address.
    ASSERT_TRUE(manager->getUserProfileByUsername("velto_c"));
    EXPECT_EQ(manager->getUserProfileByUsername("velto_c")->imageUrl, "");
    // Nothing was stored for velto_a, the login user, so loading other users must not produce a
    // profile of one's own.
    EXPECT_FALSE(manager->getCurUserProfile());
    EXPECT_EQ(showName(QKBuddy::buddyWithUsername("velto_b")), "Bea");
}

TEST_F(ProfileStoreTest, LoadsKeepProfilesInMemoryAndPinThemForTheNextLoginWhenAsked) {
    storeProfile("velto_b", "Bea");
    storeProfile("velto_c", "Cid");
    // The two loads differ only in saveToLocal: velto_b is pinned, velto_c stays in memory alone.
    ASSERT_TRUE(run([&](auto done) { manager->loadUserProfileInBackground({"velto_b"}, true, done); }).succeeded);
    ASSERT_TRUE(run([&](auto done) { manager->loadUserProfileInBackground({"velto_c"}, false, done); }).succeeded);
    EXPECT_EQ(nickname("velto_b"), "Bea");
    EXPECT_EQ(nickname("velto_c"), "Cid");

    // A new process: only the pinned profile comes back from the login user's pin.
    auto next = std::make_shared<UserProfileManager>(store, [this] { return login; });
    next->initProfileStore();
    ASSERT_TRUE(platform::pumpUntil([&] { return next->getUserProfileByUsername("velto_b").has_value(); }));
    // Without this wait the absence of velto_c could merely mean that its answer had not come yet.
    settle();
    EXPECT_FALSE(next->getUserProfileByUsername("velto_c"));

    // Another login user's pin is another pin.
    login = "velto_z";
    // The same manager still has velto_b in memory from the previous login, so this also requires
    // the second start to drop the earlier user's copies.
    next->initProfileStore();
    settle();
    EXPECT_FALSE(next->getUserProfileByUsername("velto_b"));
}

TEST_F(ProfileStoreTest, BuddiesWithKnownOrEmptyNamesCompleteAtOnceWithoutAQuery) {
    storeProfile("velto_b", "Bea");
    ASSERT_TRUE(run([&](auto done) { manager->loadUserProfileInBackground({"velto_b"}, false, done); }).succeeded);
    std::optional<bool> answered;
    manager->loadUserProfileInBackgroundWithBuddy(
        {QKBuddy::buddyWithUsername("velto_b"), QKBuddy::buddyWithUsername("")}, false,
        [&](bool ok, const platform::StoreFailure&) { answered = ok; });
    // Checked without pumping the run loop, which proves that the completion ran inside the call.
    EXPECT_EQ(answered, true);  // before returning
    // A null completion has to be accepted on this immediate path too.
    manager->loadUserProfileInBackgroundWithBuddy({QKBuddy::buddyWithUsername("velto_b")}, false, nullptr);

    storeProfile("velto_c", "Cid");
    // One unknown name among known ones is enough to start a query, so here the completion has to
    // be waited for.
    EXPECT_TRUE(run([&](auto done) {
                    manager->loadUserProfileInBackgroundWithBuddy(
                        {QKBuddy::buddyWithUsername("velto_b"), QKBuddy::buddyWithUsername("velto_c")}, false, done);
                }).succeeded);
    EXPECT_EQ(nickname("velto_c"), "Cid");
}

TEST_F(ProfileStoreTest, AChangeWithoutAnObjectCreatesTheOwnOneAndLaterChangesAddressItById) {
    // No id is known yet, so this change first searches for the own object, finds none and creates
    // it.
    ASSERT_TRUE(run([&](auto done) { manager->updateUserProfileInBackground({{"nickname", "Ann"}}, done); })
                    .succeeded);
    ASSERT_TRUE(manager->getCurUserProfile());
    EXPECT_EQ(manager->getCurUserProfile()->nickname, "Ann");

    ASSERT_TRUE(run([&](auto done) { manager->updateUserProfileInBackground({{"nickname", "Anna"}}, done); })
                    .succeeded);
    const auto id = manager->objectId();
    ASSERT_FALSE(id.empty());
    // The id is also kept in the user defaults under a key made from the login name, from where
    // the next login picks it up.
    EXPECT_EQ(platform::UserDefaults::standard()->stringForKey(chatKey::profile("velto_a")), id);
    EXPECT_EQ(manager->getCurUserProfile()->nickname, "Anna");

    std::optional<platform::StoreObjects> stored;
    store->findObjects(platform::StoreQuery::whereKeyEqualTo("qvuser", "username", "velto_a"),
                       [&](const platform::StoreObjects& objects, const platform::StoreFailure&) { stored = objects; });
    ASSERT_TRUE(platform::pumpUntil([&] { return stored.has_value(); }));
    ASSERT_EQ(stored->size(), 1u);  // one object, changed twice
    EXPECT_EQ((*stored)[0]->objectId(), id);
    EXPECT_EQ(*(*stored)[0]->ACL(), platform::AccessList::publicReadOwnerWrite("velto_a"));

    manager->clearProfileStore();
    EXPECT_FALSE(platform::UserDefaults::standard()->stringForKey(chatKey::profile("velto_a")));
    // `login` is still velto_a, so the profile is gone because memory was emptied, not because the
    // name went blank.
    EXPECT_FALSE(manager->getCurUserProfile());
    EXPECT_EQ(manager->objectId(), "");
    // Logged out, the store takes no writes.
    EXPECT_FALSE(run([&](auto done) { manager->updateUserProfileInBackground({{"nickname", "X"}}, done); })
                     .succeeded);
}

TEST_F(ProfileStoreTest, AnObjectAnotherUserMadeUnderTheLoginNameIsNeitherShownNorUsed) {
    storeProfile("velto_a", "Impostor", "velto_b");
    // The load itself succeeds: an object with the wrong owner is passed over and is not reported
    // as an error.
    ASSERT_TRUE(run([&](auto done) { manager->loadUserProfileInBackground({"velto_a"}, false, done); }).succeeded);
    EXPECT_FALSE(manager->getCurUserProfile());
    EXPECT_EQ(nickname("velto_a"), "velto_a");

    ASSERT_TRUE(run([&](auto done) { manager->updateUserProfileInBackground({{"nickname", "Ann"}}, done); })
                    .succeeded);
    // Two objects now carry the username velto_a, and the one written by velto_a is the one that
    // shows.
    EXPECT_EQ(nickname("velto_a"), "Ann");
}

TEST_F(ProfileStoreTest, AnObjectIdTheStoreDoesNotHoldIsForgottenAndTheObjectFoundAgain) {
    // Written before initProfileStore, because that is where the id is read from the defaults.
    platform::UserDefaults::standard()->setString("STALEID", chatKey::profile("velto_a"));
    manager->initProfileStore();
    settle();
    ASSERT_EQ(manager->objectId(), "STALEID");
    // The change first addresses the object by the unknown id, and must still succeed by falling
    // back to the search.
    ASSERT_TRUE(run([&](auto done) { manager->updateUserProfileInBackground({{"nickname", "Ann"}}, done); })
                    .succeeded);
    EXPECT_NE(manager->objectId(), "STALEID");
    EXPECT_EQ(nickname("velto_a"), "Ann");
}

TEST_F(ProfileStoreTest, AnUploadedAvatarIsTheCentreSquareAt120AsAFileUrlTheViewsLoad) {
    // 300 x 150: red quarters left and right of a green middle that the crop keeps.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x) {
            // Scaling by 120 / 150 = 0.8 gives 240 x 120, and the crop takes 60 off each side. The
            // green columns 75 to 225 become 60 to 180 and then 0 to 120, so they fill the avatar
            // exactly.
            const bool middle = x >= 75 && x < 225;
            rgba.insert(rgba.end(), {std::uint8_t(middle ? 0 : 255), std::uint8_t(middle ? 255 : 0), 0, 255});
        }
    ASSERT_TRUE(run([&](auto done) {
                    manager->uploadUserHeadImageProfileInBackground(Image::fromPixels(300, 150, rgba), done);
                }).succeeded);
    const auto url = manager->getCurUserProfile()->imageUrl;
    ASSERT_EQ(url.rfind("file://", 0), 0u);
    const auto bytes = platform::files::readFile(*platform::percentDecode(url.substr(7)));
    ASSERT_TRUE(bytes);
    const auto avatar = Image::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_EQ(avatar.pixelWidth(), 120);
    ASSERT_EQ(avatar.pixelHeight(), 120);
    // Two samples lie close to the edges, where a crop that is off centre would let red in. The
    // limits of 0.2 and 0.8 leave room for JPEG loss and blending.
    for (int x : {2, 60, 117}) {
        EXPECT_LT(avatar.pixelAt(x, 60).r, 0.2) << x;
        EXPECT_GT(avatar.pixelAt(x, 60).g, 0.8) << x;
    }

    platform::ImageView known, unknown;
    imageWithUsername(known, "velto_a");
    imageWithUsername(unknown, "velto_b");
    EXPECT_EQ(known.imageURL(), url);
    EXPECT_EQ(unknown.imageURL(), "");
    // Identity shows that it is the placeholder picture itself, not just one that looks alike.
    EXPECT_EQ(unknown.image().identity(), Image::named(kChatUserPlaceholderImage).identity());

    // No picture, no avatar.
    const auto empty = run([&](auto done) { manager->uploadUserHeadImageProfileInBackground(Image(), done); });
    EXPECT_FALSE(empty.succeeded);
    // A refused upload leaves the earlier avatar in place.
    EXPECT_EQ(manager->getCurUserProfile()->imageUrl, url);
}

// Stands outside the fixture because SetUp configures the store. The login name is valid, so the
// missing setup is the reason for each failure.
TEST(UnconfiguredProfileStoreTest, LoadsAndChangesFailAtOnceAndTheGettersKeepTheirFallbacks) {
    platform::ScopedAppRoot root;
    auto manager = std::make_shared<UserProfileManager>(
        std::make_shared<platform::SqliteObjectStore>(platform::AppFolders::library() + "/Store"),
        [] { return std::string("velto_a"); });
    manager->initProfileStore();
    std::vector<std::string> failures;
    // Makes a completion that checks the failure and notes which call it belongs to.
    auto record = [&](const char* what) {
        return [&failures, what](bool ok, const platform::StoreFailure& error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error->code, platform::StoreError::Code::notConfigured);
            failures.push_back(what);
        };
    };
    manager->loadUserProfileInBackground({"velto_b"}, true, record("load"));
    manager->updateUserProfileInBackground({{"nickname", "Ann"}}, record("update"));
    manager->uploadUserHeadImageProfileInBackground(Image::filled({10, 10}, platform::Color{1, 0, 0, 1}),
                                                    record("upload"));
    platform::RunLoop::main().drain();
    // The exact list shows that each call answered once and in the order of the calls; a second
    // answer would add an entry.
    EXPECT_THAT(failures, ElementsAre("load", "update", "upload"));
    EXPECT_EQ(manager->getNickNameWithUsername("velto_b"), "velto_b");
    EXPECT_FALSE(manager->getCurUserProfile());
}

// `drawn` is where the whole picture lands in the target's coordinates. A negative origin is the
// part cut off on that side.
struct ScalingCase {
    platform::Size picture;
    platform::Rect drawn;
};

// The larger of the two side ratios is used, so the target has no gaps. For 100 x 120 the ratios
// are 1.2 and 1, giving 120 x 144, and the extra 24 is split into 12 above and 12 below.
TEST(AvatarScalingTest, FillsTheTargetAndCropsTheOverflowEvenly) {
    const ScalingCase cases[] = {
        {{300, 150}, {-60, 0, 240, 120}},
        {{150, 300}, {0, -60, 120, 240}},
        {{120, 120}, {0, 0, 120, 120}},
        {{60, 60}, {0, 0, 120, 120}},
        {{240, 240}, {0, 0, 120, 120}},
        {{100, 120}, {0, -12, 120, 144}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scalingAndCroppingRect(c.picture, {120, 120}), c.drawn)
            << c.picture.width << " x " << c.picture.height;
    // An empty picture has no sides to take a ratio from, so the result is empty as well.
    EXPECT_TRUE(imageByScalingAndCroppingForSize(Image(), {120, 120}).isEmpty());
    const auto scaled = imageByScalingAndCroppingForSize(Image::filled({300, 150}, {0, 0, 1, 1}, 2), {120, 120});
    EXPECT_EQ(scaled.pixelWidth(), 120);
    EXPECT_EQ(scaled.pixelHeight(), 120);
    // The source's scale of 2 is not carried over: at scale 1, a size of 120 means 120 pixels.
    EXPECT_EQ(scaled.scale(), 1);
}

}  // namespace
