/*
 * Exercises an object store through its asynchronous calls: queries, saves, access lists, files,
 * named pins, reopening, and the answers of a store that was never set up. The fixture configures
 * a store in the library folder and logs in a user; its helpers start a call, pump until the
 * callback has answered and hand the answer back, so the tests read as plain sequential code. The
 * logged-in user is state shared by the calls, and switching it between saves decides who owns
 * what is saved next. The last test does without the fixture, because it must see that nothing is
 * answered before it drains the main loop itself.
 */
#include "Platform/Store/SqliteObjectStore.h"

#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/PercentEncoding.h"
#include "Platform/Core/RunLoop.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ObjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A StoreFailure is an optional error, empty on success, so ASSERT_FALSE passes when the
        // call worked and ASSERT_TRUE when it was refused.
        ASSERT_FALSE(store->configure({"app-id", "client-key"}));
        store->setCurrentUser("velto_a");
    }

    // Runs a call to its completion on the main queue.
    StoreObjects find(const StoreQuery& query, StoreFailure* error = nullptr) {
        // The optional tells "not answered yet" from an empty answer; waiting on the list itself
        // would never end for a query that matches nothing.
        std::optional<StoreObjects> found;
        store->findObjects(query, [&](const StoreObjects& objects, const StoreFailure& failure) {
            found = objects;
            if (error) *error = failure;
        });
        EXPECT_TRUE(pumpUntil([&] { return found.has_value(); }));
        return found.value_or(StoreObjects{});
    }
    StoreFailure save(const StoreObjectPtr& object) {
        // Two optionals are nested here: the outer says whether the callback ran, the inner
        // whether the save failed. Assigning an empty error still fills the outer one, so success
        // ends the wait too.
        std::optional<StoreFailure> result;
        store->save(object, [&](bool succeeded, const StoreFailure& error) {
            // The flag and the error must agree: success comes without an error, failure with one.
            EXPECT_EQ(succeeded, !error);
            result = error;
        });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
        return result.value_or(StoreFailure());
    }
    StoreFailure pin(const StoreObjects& objects, const std::string& name) {
        std::optional<StoreFailure> result;
        store->pin(objects, name, [&](bool, const StoreFailure& error) { result = error; });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
        return result.value_or(StoreFailure());
    }
    // Saves as whoever is logged in at the time, so setCurrentUser has to come before it. An empty
    // nickname leaves the field unset instead of storing an empty string.
    StoreObjectPtr saveUser(const std::string& username, const std::string& nickname = "") {
        auto object = StoreObject::objectWithClassName("qvuser");
        object->setObject("username", username);
        if (!nickname.empty()) object->setObject("nickname", nickname);
        EXPECT_FALSE(save(object));
        return object;
    }
    static std::vector<std::string> usernames(const StoreObjects& objects) {
        std::vector<std::string> names;
        for (const auto& object : objects) names.push_back(object->objectForKey("username").get<std::string>());
        return names;
    }

    // The order of these two members matters: the root is set up before the library path below is
    // read, and it is destroyed after the store that keeps its files there.
    ScopedAppRoot root;
    std::shared_ptr<SqliteObjectStore> store = std::make_shared<SqliteObjectStore>(AppFolders::library() + "/Store");
};

TEST_F(ObjectStoreTest, QueriesByEqualityAndByContainedInBindTheirValues) {
    saveUser("velto_a", "Ann");
    store->setCurrentUser("velto_b");
    saveUser("velto_b");
    // The name with the quotes is also made the current user, so it passes through the object's
    // access list as well as its field.
    store->setCurrentUser("x' OR '1'='1");
    saveUser("x' OR '1'='1");

    EXPECT_THAT(usernames(find(StoreQuery::whereKeyEqualTo("qvuser", "username", "velto_b"))),
                ElementsAre("velto_b"));
    // The values are asked for as c, b, a, but the answer comes in the order of saving, and
    // velto_c, which nobody saved, adds nothing.
    EXPECT_THAT(usernames(find(StoreQuery::whereKeyContainedIn("qvuser", "username",
                                                               {"velto_c", "velto_b", "velto_a"}))),
                ElementsAre("velto_a", "velto_b"));
    // A value that would change a query built from text matches only itself.
    EXPECT_THAT(usernames(find(StoreQuery::whereKeyEqualTo("qvuser", "username", "x' OR '1'='1"))),
                ElementsAre("x' OR '1'='1"));
    EXPECT_THAT(find(StoreQuery::whereKeyEqualTo("qvuser", "username", "' OR 1=1 --")), IsEmpty());
    // An empty list of values matches nothing; it must not turn into a query without a condition.
    EXPECT_THAT(find(StoreQuery::whereKeyContainedIn("qvuser", "username", {})), IsEmpty());
    EXPECT_THAT(find(StoreQuery::all("other")), IsEmpty());

    StoreFailure error;
    // The key is part of the query too, and one that breaks the rule of isValidStoreName is
    // answered with an error.
    find(StoreQuery::whereKeyEqualTo("qvuser", "username') OR 1=1 --", "a"), &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, StoreError::Code::invalid);
    // Nor do such keys or classes get into a saved object.
    for (const char* bad : {"a.b", "$", "", "1st"}) {
        // setObject takes any key without checking it, so the refusal is expected from the save.
        auto object = StoreObject::objectWithClassName("qvuser");
        object->setObject(bad, "x");
        const auto refused = save(object);
        ASSERT_TRUE(refused) << bad;
        EXPECT_EQ(refused->code, StoreError::Code::invalid);
    }
    auto badClass = StoreObject::objectWithClassName("qv user");
    EXPECT_TRUE(save(badClass));
}

TEST_F(ObjectStoreTest, ASaveGivesTheObjectItsIdAndAnObjectWithoutDataChangesOnlyItsFields) {
    auto created = saveUser("velto_a", "Ann");
    ASSERT_FALSE(created->objectId().empty());

    // Only the class and the id are known to this second object; the save has to find the rest in
    // the store.
    auto addressed = StoreObject::objectWithoutDataWithClassName("qvuser", created->objectId());
    EXPECT_FALSE(addressed->isDataAvailable());
    addressed->setObject("nickname", "Annie");
    ASSERT_FALSE(save(addressed));
    // The saved object holds what the store holds: the user name it was not given too.
    EXPECT_EQ(addressed->objectForKey("username"), "velto_a");
    EXPECT_TRUE(addressed->isDataAvailable());

    auto found = find(StoreQuery::whereKeyEqualTo("qvuser", "username", "velto_a"));
    // Still one object: saving by id changed the stored one and added no second.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->objectId(), created->objectId());
    EXPECT_EQ(found[0]->objectForKey("nickname"), "Annie");

    // An id the store does not hold is an error; the save must not create an object under it.
    auto unknown = StoreObject::objectWithoutDataWithClassName("qvuser", "NOSUCHID");
    unknown->setObject("nickname", "x");
    auto error = save(unknown);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, StoreError::Code::notFound);
}

TEST_F(ObjectStoreTest, EveryoneReadsButOnlyTheOwnerWrites) {
    auto own = saveUser("velto_a", "Ann");
    // No list was set before the save, so this one was given by the store, with the logged-in user
    // as owner.
    ASSERT_TRUE(own->ACL());
    EXPECT_EQ(*own->ACL(), AccessList::publicReadOwnerWrite("velto_a"));

    store->setCurrentUser("velto_b");
    auto seen = find(StoreQuery::whereKeyEqualTo("qvuser", "username", "velto_a"));
    ASSERT_EQ(seen.size(), 1u);
    seen[0]->setObject("nickname", "Overwritten");
    auto refused = save(seen[0]);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, StoreError::Code::forbidden);
    // Nor may another user hand itself the write access.
    seen[0]->setACL(AccessList::publicReadOwnerWrite("velto_b"));
    // Refused although the object's own list now names velto_b: the new list cannot authorise the
    // save that brings it.
    EXPECT_TRUE(save(seen[0]));

    // An empty user name stands for nobody being logged in, whom AccessList::canWrite always turns
    // down.
    store->setCurrentUser("");
    auto anonymous = StoreObject::objectWithoutDataWithClassName("qvuser", own->objectId());
    anonymous->setObject("nickname", "Nobody");
    refused = save(anonymous);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, StoreError::Code::forbidden);

    store->setCurrentUser("velto_a");
    auto mine = find(StoreQuery::whereKeyEqualTo("qvuser", "username", "velto_a"));
    ASSERT_EQ(mine.size(), 1u);
    // The refused saves must have left the stored nickname untouched.
    EXPECT_EQ(mine[0]->objectForKey("nickname"), "Ann");
    mine[0]->setObject("nickname", "Anna");
    EXPECT_FALSE(save(mine[0]));
}

TEST_F(ObjectStoreTest, AnObjectOnlyItsReadersMayReadIsHiddenFromOthers) {
    auto secret = StoreObject::objectWithClassName("note");
    secret->setObject("text", "mine");
    // Public reading is off by default and readers stays empty, so velto_a can read the note only
    // because canRead also admits writers.
    AccessList acl;
    acl.writers = {"velto_a"};
    secret->setACL(acl);
    ASSERT_FALSE(save(secret));
    EXPECT_EQ(find(StoreQuery::all("note")).size(), 1u);
    store->setCurrentUser("velto_b");
    // A query leaves out what the user may not read, so the other user gets an empty list.
    EXPECT_THAT(find(StoreQuery::all("note")), IsEmpty());
}

TEST_F(ObjectStoreTest, FilesAreKeptUnderGeneratedNamesAndAnsweredAsFileUrls) {
    auto object = StoreObject::objectWithClassName("qvuser");
    object->setObject("username", "velto_a");
    // The name looks like a path out of the folder. It must survive as the file's name but have no
    // part in where the bytes are kept.
    object->setFile("avatar", StoreFile::fileWithName("../../image.png", "JPEG BYTES"));
    ASSERT_FALSE(save(object));

    auto avatar = find(StoreQuery::whereKeyEqualTo("qvuser", "username", "velto_a"))[0]->fileForKey("avatar");
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->name(), "../../image.png");
    ASSERT_TRUE(files::isSafeFileName(avatar->storedName()));
    EXPECT_EQ(avatar->storedName().find("image"), std::string::npos);
    ASSERT_EQ(avatar->url().rfind("file://", 0), 0u);
    const auto path = *percentDecode(avatar->url().substr(7));
    EXPECT_EQ(path, AppFolders::library() + "/Store/files/" + avatar->storedName());
    EXPECT_EQ(files::readFile(path), "JPEG BYTES");

    // A new picture replaces the old file, which goes.
    object->setFile("avatar", StoreFile::fileWithName("image.png", "NEWER"));
    ASSERT_FALSE(save(object));
    // The save also updated the object in hand, so the new URL is read from it without another
    // query, while `path` still names the old file.
    EXPECT_EQ(files::readFile(*percentDecode(object->fileForKey("avatar")->url().substr(7))), "NEWER");
    EXPECT_FALSE(files::exists(path));
}

TEST_F(ObjectStoreTest, NamedPinsKeepTheirOwnObjects) {
    auto a = saveUser("velto_a");
    store->setCurrentUser("velto_b");
    auto b = saveUser("velto_b");
    ASSERT_FALSE(pin({a, b}, "velto_me"));
    ASSERT_FALSE(pin({a}, "velto_me"));  // pinned twice, kept once
    ASSERT_FALSE(pin({b}, "velto_other"));

    EXPECT_THAT(usernames(find(StoreQuery::all("qvuser").fromPinWithName("velto_me"))),
                ElementsAre("velto_a", "velto_b"));
    // The condition applies within the pin: velto_other holds only velto_b, so a stored velto_a is
    // not found there.
    EXPECT_THAT(usernames(find(StoreQuery::whereKeyEqualTo("qvuser", "username", "velto_a")
                                   .fromPinWithName("velto_other"))),
                IsEmpty());
    EXPECT_THAT(find(StoreQuery::all("qvuser").fromPinWithName("nobody")), IsEmpty());

    // Never saved, this object has no id by which a pin could refer to it.
    auto unsaved = StoreObject::objectWithClassName("qvuser");
    auto error = pin({unsaved}, "velto_me");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, StoreError::Code::invalid);
}

TEST_F(ObjectStoreTest, TheStoreKeepsItsObjectsAcrossOpeningsWithTheSameKeysOnly) {
    saveUser("velto_a", "Ann");
    // The new store is built before the assignment lets go of the old one, so for a moment both
    // exist on the same folder.
    store = std::make_shared<SqliteObjectStore>(AppFolders::library() + "/Store");
    EXPECT_EQ(store->configure({"app-id", "other-key"})->code, StoreError::Code::forbidden);
    // A refused key leaves the store unconfigured, and the next line can still configure it with
    // the right one.
    EXPECT_FALSE(store->isConfigured());
    ASSERT_FALSE(store->configure({"app-id", "client-key"}));
    // Nobody is logged in on the new store; the object is found because its default list lets
    // everyone read.
    EXPECT_THAT(usernames(find(StoreQuery::all("qvuser"))), ElementsAre("velto_a"));
}

TEST(UnconfiguredObjectStoreTest, FailsEveryOperationAtOnceOnTheMainQueue) {
    ScopedAppRoot root;
    // With the id blank, configuring fails, and the error has to name this setting.
    ScopedSetting noId("app.hostedStore.applicationId", "");
    auto store = SqliteObjectStore::shared();
    ASSERT_TRUE(store->configure(ObjectStoreSettings::fromDeployment()));
    store->setCurrentUser("velto_a");

    std::vector<std::string> answers;
    auto check = [&](const char* what, const StoreFailure& error) {
        // A failed ASSERT leaves only this lambda, before the error is dereferenced; the answer
        // then goes unrecorded and the final list does not match.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, StoreError::Code::notConfigured);
        EXPECT_THAT(error->description, ::testing::HasSubstr("app.hostedStore.applicationId"));
        EXPECT_TRUE(isMainThread());
        answers.push_back(what);
    };
    auto object = StoreObject::objectWithClassName("qvuser");
    store->findObjects(StoreQuery::all("qvuser"), [&](const StoreObjects& found, const StoreFailure& e) {
        EXPECT_THAT(found, IsEmpty());
        check("find", e);
    });
    store->save(object, [&](bool ok, const StoreFailure& e) {
        EXPECT_FALSE(ok);
        check("save", e);
    });
    store->pin({object}, "p", [&](bool ok, const StoreFailure& e) {
        EXPECT_FALSE(ok);
        check("pin", e);
    });
    EXPECT_THAT(answers, IsEmpty());  // answered later, never inside the call
    RunLoop::main().drain();
    // The answers arrive in the order of the calls.
    EXPECT_THAT(answers, ElementsAre("find", "save", "pin"));
    // A failed save must not give the object an id.
    EXPECT_TRUE(object->objectId().empty());
}

}  // namespace
}  // namespace platform
