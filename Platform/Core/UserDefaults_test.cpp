/*
 * Tests the defaults, and at the end the secure store behind them, on real files under a scoped
 * app root made for each test. Many tests write through the shared instance and read back through
 * reloaded(), which builds new objects over the same paths, so the values it returns must have
 * reached the disk. Others look at raw file bytes, file modes or folder contents, or use a forked
 * child to stop a write halfway.
 */
#include "Platform/Core/UserDefaults.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/SecureStore.h"

namespace platform {
namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }
    // A second instance over the same files, as the next launch of the app sees them.
    std::shared_ptr<UserDefaults> reloaded() {
        // The secure store is a new object too, so secrets are read back from its file and not
        // shared with the first instance. The same paths must be registered again, or the secrets
        // would read as null.
        auto fresh = std::make_shared<UserDefaults>(
            defaults()->path(), std::make_shared<SecureStore>(SecureStore::standard()->path()));
        for (const auto& path : UserDefaults::builtInSecretKeyPaths())
            fresh->registerSecretKeyPath(path);
        return fresh;
    }
    std::string fileBytes() { return files::readFile(defaults()->path()).value_or(""); }

    ScopedAppRoot root;
};

TEST_F(UserDefaultsTest, TypedValuesRoundTripThroughTheFile) {
    auto d = defaults();
    EXPECT_EQ(d->path(), AppFolders::preferences() + "/UserDefaults.json");
    d->setString("小明", "name");
    d->setInteger(42, "count");
    d->setDouble(1.5, "ratio");
    d->setBool(true, "islogin");
    // "z" comes before "a" on purpose: a dictionary that sorted its keys would fail the text
    // comparison below.
    d->setObject(Json{{"z", "1"}, {"a", "2"}}, "dict");
    d->setObject(Json::array({Json{{"id", 1}}, Json{{"id", 2}}}), "list");
    // These bytes include a zero and 0xff, which is not valid UTF-8, so they test the Base64 form
    // used on disk.
    d->setData(Bytes{0, 1, 0xff}, "blob");

    // The same checks run on the live instance and on a reloaded one, so a value that is right
    // only in memory fails on the second pass.
    for (const auto& instance : {d, reloaded()}) {
        EXPECT_EQ(instance->stringForKey("name"), "小明");
        EXPECT_EQ(instance->integerForKey("count"), 42);
        EXPECT_EQ(instance->doubleForKey("ratio"), 1.5);
        EXPECT_TRUE(instance->boolForKey("islogin"));
        EXPECT_EQ(json::serialize(instance->dictionaryForKey("dict")), R"({"z":"1","a":"2"})");
        EXPECT_EQ(instance->arrayForKey("list").size(), 2u);
        EXPECT_EQ(instance->dataForKey("blob"), (Bytes{0, 1, 0xff}));
        EXPECT_EQ(instance->objectForKey("count"), 42);
    }
}

TEST_F(UserDefaultsTest, ReadsConvertLikeThePlatformAndWrongTypesAreAbsent) {
    auto d = defaults();
    d->setObject(Json{{"k", 1}}, "dict");
    d->setString("12", "numberText");
    d->setInteger(7, "number");
    const struct {
        Json value;
        bool asBool;
    } bools[] = {{"YES", true}, {"yes", true}, {"1", true}, {"true", true}, {"NO", false},
                 {"0", false},  {"", false},   {3, true},   {0, false},     {Json::array(), false}};
    // The cases reuse one key, so each write also replaces a value that may be of another type.
    for (const auto& c : bools) {
        d->setObject(c.value, "flag");
        EXPECT_EQ(d->boolForKey("flag"), c.asBool) << c.value.dump();
    }
    EXPECT_EQ(d->integerForKey("numberText"), 12);
    EXPECT_EQ(d->stringForKey("number"), "7");
    d->setBool(true, "boolean");
    EXPECT_EQ(d->stringForKey("boolean"), "1");
    EXPECT_EQ(d->stringForKey("dict"), std::nullopt);
    EXPECT_EQ(d->integerForKey("dict"), 0);
    EXPECT_TRUE(d->arrayForKey("dict").is_null());
    EXPECT_TRUE(d->dictionaryForKey("number").is_null());
    EXPECT_EQ(d->dataForKey("number"), std::nullopt);
    EXPECT_TRUE(d->objectForKey("missing").is_null());
    EXPECT_FALSE(d->boolForKey("missing"));
}

TEST_F(UserDefaultsTest, RemoveAndNullRemove) {
    auto d = defaults();
    d->setString("x", "a");
    d->setString("y", "b");
    d->removeObjectForKey("a");
    d->setObject(nullptr, "b");
    EXPECT_TRUE(d->objectForKey("a").is_null());
    // Comparing with an empty dictionary shows that both keys are gone from the file, and that
    // setting a null left no null entry behind.
    EXPECT_EQ(reloaded()->dictionaryRepresentation(), Json::object());
    EXPECT_TRUE(d->synchronize());
}

TEST_F(UserDefaultsTest, ACrashBetweenWriteAndRenameKeepsTheOldValues) {
    defaults()->setString("old", "islogin");
    // The child inherits the defaults already made by the parent and works on the same files, so
    // what it leaves behind is there for the parent to find.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook ends the child once the temporary file is written but not yet renamed. Exit
        // status 0 therefore means that point was reached; the status 1 below means the write
        // finished without calling the hook.
        files::testing::setBeforeRenameHook([](const std::string&) { ::_exit(0); });
        UserDefaults::standard()->setString("new", "islogin");
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child did not reach the rename";
    // The half-done temporary file stays behind, as after a real crash.
    bool leftover = false;
    const auto names = files::listFolder(AppFolders::preferences()).value();
    for (const auto& name : names) leftover = leftover || name.find(".tmp-") != std::string::npos;
    EXPECT_TRUE(leftover);

    // The parent's own instance never saw the child's write, so a new one is needed to show what
    // the file holds.
    auto next = reloaded();
    EXPECT_EQ(next->stringForKey("islogin"), "old");
    EXPECT_EQ(files::listFolder(AppFolders::preferences()).value(),
              std::vector<std::string>{"UserDefaults.json"})
        << "loading clears what the crash left";
    next->setString("newer", "islogin");
    EXPECT_EQ(reloaded()->stringForKey("islogin"), "newer");
}

TEST_F(UserDefaultsTest, AStaleTemporaryFileOrAnUnreadableFileDoesNotBreakLoading) {
    defaults()->setString("kept", "key");
    const auto stale = AppFolders::preferences() + "/.UserDefaults.json.tmp-abc123";
    // writeFileAtomically() returns an error, so false means the file was written.
    ASSERT_FALSE(files::writeFileAtomically(stale, "{\"key\":"));
    EXPECT_EQ(reloaded()->stringForKey("key"), "kept");
    EXPECT_FALSE(files::exists(stale));

    // The text is cut off and does not parse, so the next load should move the file aside, start
    // empty and still be able to write.
    ASSERT_FALSE(files::writeFileAtomically(defaults()->path(), "{\"key\": trunc"));
    auto next = reloaded();
    EXPECT_EQ(next->dictionaryRepresentation(), Json::object());
    EXPECT_TRUE(files::exists(defaults()->path() + ".unreadable"));
    next->setString("fresh", "key");
    EXPECT_EQ(reloaded()->stringForKey("key"), "fresh");
}

TEST_F(UserDefaultsTest, SecretsLiveInTheSecureStoreAndNeverInTheDefaultsFile) {
    auto d = defaults();
    d->setString("hunter2-password", "password");
    d->setObject(Json{{"si", "iOS"}, {"un", "13800000000"}, {"up", "s3cret-up"}, {"li", "7"}},
                 "GeneralParameters");

    // The raw bytes are searched because the getters would return the secrets either way. "un"
    // sits in the same dictionary as "up" but is not registered, so it must stay in the file.
    const auto bytes = fileBytes();
    EXPECT_EQ(bytes.find("hunter2-password"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("s3cret-up"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("13800000000"), std::string::npos) << bytes;

    const auto secure = SecureStore::standard();
    EXPECT_EQ(secure->stringForKey("defaults.password"), "hunter2-password");
    EXPECT_EQ(secure->stringForKey("defaults.GeneralParameters.up"), "s3cret-up");
    struct stat info {};
    ASSERT_EQ(::stat(secure->path().c_str(), &info), 0);
    // The mask drops the file type bits. 0600 lets only the owner read and write, and 0700 below
    // lets only the owner into the folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(AppFolders::library().append("/Private").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    for (const auto& instance : {d, reloaded()}) {
        EXPECT_EQ(instance->stringForKey("password"), "hunter2-password");
        // Same entries in the same order as written.
        EXPECT_EQ(json::serialize(instance->dictionaryForKey("GeneralParameters")),
                  R"({"si":"iOS","un":"13800000000","up":"s3cret-up","li":"7"})");
    }
}

// A secret can go in two ways: its dictionary is replaced by one without it, or its key is
// removed. Both must clear the secure store, or the old value would outlive the entry.
TEST_F(UserDefaultsTest, RemovingOrReplacingASecretClearsItFromTheSecureStore) {
    auto d = defaults();
    d->setString("pw", "password");
    d->setObject(Json{{"up", "u1"}}, "GeneralParameters");
    d->setObject(Json{{"si", "iOS"}}, "GeneralParameters");  // logged out: no "up" any more
    d->removeObjectForKey("password");
    const auto secure = SecureStore::standard();
    EXPECT_EQ(secure->valueForKey("defaults.password"), std::nullopt);
    EXPECT_EQ(secure->valueForKey("defaults.GeneralParameters.up"), std::nullopt);
    auto next = reloaded();
    EXPECT_TRUE(next->objectForKey("password").is_null());
    EXPECT_EQ(next->dictionaryForKey("GeneralParameters"), (Json{{"si", "iOS"}}));
}

TEST_F(UserDefaultsTest, RegisteringASecretLaterMovesAClearValueOutOfTheFile) {
    auto d = defaults();
    d->setString("tok-123", "token");
    // Finding the text here first proves that the search works, so not finding it after the
    // registration means it was moved out.
    EXPECT_NE(fileBytes().find("tok-123"), std::string::npos);
    d->registerSecretKeyPath("token");
    EXPECT_EQ(fileBytes().find("tok-123"), std::string::npos);
    EXPECT_EQ(d->stringForKey("token"), "tok-123");
    auto next = reloaded();
    // "token" is not a built-in secret path, so reloaded() does not register it. Without this call
    // the null from the file would be returned.
    next->registerSecretKeyPath("token");
    EXPECT_EQ(next->stringForKey("token"), "tok-123");
}

TEST_F(UserDefaultsTest, ASecretMissingFromTheSecureStoreIsAbsentNotNull) {
    defaults()->setObject(Json{{"un", "a"}, {"up", "b"}}, "GeneralParameters");
    // Deleting the value directly in the store leaves the file's null with nothing behind it. The
    // reload must drop the key; a null "up" would make the comparison fail.
    SecureStore::standard()->removeValueForKey("defaults.GeneralParameters.up");
    EXPECT_EQ(reloaded()->dictionaryForKey("GeneralParameters"), (Json{{"un", "a"}}));
}

TEST_F(UserDefaultsTest, EachAppRootHasItsOwnDefaults) {
    defaults()->setString("outer", "k");
    {
        // The inner root lasts only for this block. Once it ends, standard() must give the outer
        // defaults again, with their value unchanged.
        ScopedAppRoot inner;
        EXPECT_TRUE(UserDefaults::standard()->objectForKey("k").is_null());
        UserDefaults::standard()->setString("inner", "k");
    }
    EXPECT_EQ(defaults()->stringForKey("k"), "outer");
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    auto d = defaults();
    std::vector<std::thread> writers;
    // Four threads write 25 keys each, with names such as "w0_0" that no other thread uses, so all
    // 100 must be in the file. A write that overwrote another's change would lower the count.
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([d, t] {
            for (int i = 0; i < 25; ++i)
                d->setInteger(i, "w" + std::to_string(t) + "_" + std::to_string(i));
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(reloaded()->dictionaryRepresentation().size(), 100u);
}

TEST(SecureStore, KeepsValuesAcrossInstancesAndTightensLoosePermissions) {
    ScopedAppRoot root;
    const std::string path = root.path() + "/store.json";
    {
        SecureStore store(path);
        // setValue() returns an error, so false means the value was stored.
        EXPECT_FALSE(store.setValue("t0k", "token"));
        EXPECT_FALSE(store.setValue(Json{{"a", 1}}, "cookie"));
    }
    // 0644 lets the group and others read the file; opening and reading the store must bring it
    // back to 0600.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    SecureStore store(path);
    EXPECT_EQ(store.stringForKey("token"), "t0k");
    EXPECT_EQ(store.valueForKey("cookie"), (Json{{"a", 1}}));
    // Keys come back in the order they were added; sorted, "cookie" would be first.
    EXPECT_EQ(store.keys(), (std::vector<std::string>{"token", "cookie"}));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(store.removeValueForKey("token"));
    // Another new instance reads the file again, which shows that the removal was written and not
    // just made in memory.
    EXPECT_EQ(SecureStore(path).valueForKey("token"), std::nullopt);
}

}  // namespace
}  // namespace platform
