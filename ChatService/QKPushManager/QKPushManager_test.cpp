/*
 * Checks push options, ignored groups, the device token and account registration against a
 * simulated server. Calls go in mostly through the chat manager, and the tests then look at both
 * ends: what the caller or listener gets, and what the server's user record holds. The push
 * manager, the chat manager and the reachability monitor are shared by the process, so each test
 * starts from cleared state and undoes what it set. Asynchronous results are awaited by count or
 * by pumping the run loop, not by fixed delays.
 */
#include "ChatService/QKPushManager/QKPushManager.h"


#include <gtest/gtest.h>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Net/Reachability.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Testing/testkit/EventRecorder.h"

namespace {

using namespace std::chrono_literals;
namespace pj = platform::json;

// Receives the results of asynchronous calls made without a completion. Each entry keeps the value
// and its error together, so a test can check them as a pair.
class PushListener : public QKChatManagerDelegate {
public:
    void didUpdatePushOptions(const QKPushNotificationOptionsPtr& options, const QKErrorPtr& error) override {
        updates.add({options, error});
    }
    void didIgnoreGroupPushNotification(const std::vector<std::string>& ids, const QKErrorPtr& error) override {
        ignored.add({ids, error});
    }
    void didRegisterNewAccount(const std::string& username, const std::string&, const QKErrorPtr& error) override {
        registrations.add({username, error});
    }
    platform::EventRecorder<std::pair<QKPushNotificationOptionsPtr, QKErrorPtr>> updates;
    platform::EventRecorder<std::pair<std::vector<std::string>, QKErrorPtr>> ignored;
    platform::EventRecorder<std::pair<std::string, QKErrorPtr>> registrations;
};

class PushManagerTest : public ::testing::Test {
protected:
    PushManagerTest() {
        sim.loginAs("anna", "secret-pw");
        // The account has to be logged in with a token before a test body runs, because the push
        // calls speak for the login account.
        EXPECT_TRUE(QKConfigManager::shareManager().fetchTokenFromServerWithError(nullptr));
        manager->addDelegate(listener, nullptr);
        QKPushManager::sharedInstance().clear();
    }
    ~PushManagerTest() override {
        manager->removeDelegate(listener.get());
        manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
        QKPushManager::sharedInstance().clear();
        // A separate step, since clear() leaves the device token alone.
        QKPushManager::sharedInstance().setDeviceToken("");
    }

    // Declared first, so the simulated server is destroyed after the manager and listener members.
    chatsim::ChatCoreFixture sim;
    std::shared_ptr<QKChatManager> manager = QKChatManager::sharedInstance();
    std::shared_ptr<PushListener> listener = std::make_shared<PushListener>();
};

TEST_F(PushManagerTest, UpdateSendsOnlyTheSetFieldsAndReadsTheRecordBack) {
    QKPushNotificationOptions options;
    options.nickname = "Anna's mum";
    options.noDisturbStatus = QKPushNotificationNoDisturbStatusCustom;
    options.noDisturbingStartH = 22;
    options.noDisturbingEndH = 7;
    QKErrorPtr error;
    auto updated = manager->updatePushOptions(options, &error);
    ASSERT_NE(updated, nullptr) << (error ? error->description() : "");
    EXPECT_EQ(updated->nickname, "Anna's mum");
    EXPECT_EQ(updated->noDisturbingStartH, 22);
    EXPECT_FALSE(updated->displayStyle.has_value());
    // Compares pointers: the object returned by the update must be the very one that is now
    // current.
    EXPECT_EQ(manager->pushNotificationOptions(), updated);

    auto record = sim.state->user("anna")->record;
    EXPECT_EQ(pj::string(record, "nickname"), "Anna's mum");
    EXPECT_EQ(pj::integer(record, "no_disturb_status"), 1);
    // A count of zero means the field was not sent at all, which is different from sending it
    // empty.
    EXPECT_EQ(record.count("display_style"), 0u);
    EXPECT_EQ(record.count("backup_paths"), 0u);

    // Backup fields travel together, and come back only for "ios" records.
    QKPushNotificationOptions backup;
    backup.backupPaths = "a,b";
    backup.backupDataSize = 1234;
    backup.backupTimeInterval = 1767225600.0;
    updated = manager->updatePushOptions(backup, &error);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->backupPaths, "a,b");
    EXPECT_EQ(updated->backupDataSize, 1234u);
    // This update carried only backup fields, so the nickname has to come from the server's
    // record. It shows that the update merges and that the whole record is read back.
    EXPECT_EQ(updated->nickname, "Anna's mum");
    sim.state->updateUser("anna", [](chatsim::User& user) { user.record["backup_type"] = "android"; });
    // The record was changed behind the client's back, so the new state becomes visible only after
    // a fetch.
    ASSERT_TRUE(QKPushManager::sharedInstance().fetchPushOptionsFromServer(&error));
    EXPECT_FALSE(manager->pushNotificationOptions()->backupPaths.has_value());

    // Hours outside 0..24 are refused before anything is sent.
    QKPushNotificationOptions bad;
    // One past the upper limit of 24.
    bad.noDisturbingEndH = 25;
    EXPECT_EQ(manager->updatePushOptions(bad, &error), nullptr);
    ASSERT_NE(error, nullptr);
}

TEST_F(PushManagerTest, AsyncFormsReportThroughListenersAndCompletions) {
    QKPushNotificationOptions options;
    options.displayStyle = QKPushNotificationDisplayStyleMessageSummary;
    manager->asyncUpdatePushOptions(options);
    ASSERT_TRUE(listener->updates.waitForCount(1));
    EXPECT_EQ(listener->updates.snapshot()[0].second, nullptr);
    EXPECT_EQ(listener->updates.snapshot()[0].first->displayStyle, 1);

    auto queue = platform::DispatchQueue::create("completion_queue");
    // Set last in the completion, after ids and label, so once the wait sees true both can be read
    // here. The lambda holds references to these locals, so the test must not go on before it has
    // run.
    std::atomic<bool> done{false};
    std::string label;
    std::vector<std::string> ids;
    manager->asyncIgnoreGroupPushNotification("g100", true, [&](const std::vector<std::string>& result, const QKErrorPtr& error) {
        EXPECT_EQ(error, nullptr);
        ids = result;
        label = platform::DispatchQueue::current()->label();
        done = true;
    }, queue);
    ASSERT_TRUE(platform::pumpUntil([&] { return done.load(); }, 10s));
    // The label proves that the completion ran on the queue passed in.
    EXPECT_EQ(label, "completion_queue");
    EXPECT_EQ(ids, std::vector<std::string>{"g100"});
    EXPECT_EQ(sim.state->user("anna")->ignoredGroups, std::set<std::string>{"g100"});

    manager->asyncIgnoreGroupPushNotification("g100", false);
    // The first entry is already the one for switching the group on again: the earlier call had a
    // completion, and its result did not go to the listener.
    ASSERT_TRUE(listener->ignored.waitForCount(1));
    EXPECT_TRUE(listener->ignored.snapshot()[0].first.empty());
    EXPECT_TRUE(manager->ignoredGroupIds().empty());

    // Logged out: 1002, nothing sent.
    QKConfigManager::shareManager().clearLoginInfo();
    QKErrorPtr error;
    // The returned list is ignored on purpose, as it says nothing about failure; only the error
    // does.
    manager->ignoreGroupPushNotification("g1", true, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorNotLogin);
}

TEST_F(PushManagerTest, NicknameIsSentWhileLoggedInAndKeptOnlyOnSuccess) {
    // The login state decides whether setApnsNickname() talks to the server, so it is set
    // explicitly here and changed again below.
    manager->setLoginState(QKLoginStateLoggedIn, qkLibraryKey());
    manager->setApnsNickname("Mum");
    EXPECT_EQ(manager->apnsNickname(), "Mum");
    EXPECT_EQ(pj::string(sim.state->user("anna")->record, "nickname"), "Mum");

    // With the next three requests failing, "Dad" is not accepted and the earlier nickname must
    // stay in place.
    sim.rest->failNextWithStatus(500, 3);
    manager->setApnsNickname("Dad");
    EXPECT_EQ(manager->apnsNickname(), "Mum");

    manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    // Empties the request log, so the check below speaks only of the logged-out call, which keeps
    // the nickname locally.
    sim.rest->clearRequests();
    manager->setApnsNickname("Granny");
    EXPECT_EQ(manager->apnsNickname(), "Granny");
    EXPECT_TRUE(sim.rest->requests().empty());
}

TEST_F(PushManagerTest, BindsAndUnbindsTheDeviceToken) {
    auto& push = QKPushManager::sharedInstance();
    push.setDeviceToken("a1b2c3");
    QKErrorPtr error;
    ASSERT_TRUE(push.bindDeviceToken(&error)) << (error ? error->description() : "");
    EXPECT_EQ(sim.state->user("anna")->deviceTokens, std::set<std::string>{"a1b2c3"});
    ASSERT_TRUE(push.unbindDeviceToken(&error));
    EXPECT_TRUE(sim.state->user("anna")->deviceTokens.empty());
    // Unbinding a token the server has forgotten is not a failure.
    EXPECT_TRUE(push.unbindDeviceToken(&error));
}

TEST_F(PushManagerTest, RegistersNewAccountsInAllForms) {
    // Registration depends on the network state, so it is fixed here instead of being left to the
    // machine running the test.
    platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::wifi());
    QKErrorPtr error;
    EXPECT_TRUE(manager->registerNewAccount("Velto_7", "pw", &error));
    // The name was given as "Velto_7" but is stored in lower case, which is why registering
    // "velto_7" next counts as a duplicate.
    EXPECT_TRUE(sim.state->checkPassword("velto_7", "pw"));
    EXPECT_FALSE(manager->registerNewAccount("velto_7", "pw", &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorServerDuplicatedAccount);

    struct Case { std::string name, password; int code; };
    // Each case breaks one rule: an empty name, an empty password, and a space inside the name.
    for (const auto& c : {Case{"", "pw", QKErrorInvalidUsernameNULL}, Case{"bob", "", QKErrorInvalidPasswordNULL},
                          Case{"bo b", "pw", QKErrorInvalidUsernameChar}}) {
        EXPECT_FALSE(manager->registerNewAccount(c.name, c.password, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorCode(), c.code);
    }

    std::atomic<bool> done{false};
    manager->asyncRegisterNewAccount("carl", "pw", [&](const std::string& name, const std::string&, const QKErrorPtr& e) {
        EXPECT_EQ(name, "carl");
        EXPECT_EQ(e, nullptr);
        // With a null queue the completion runs on the main thread, so the test has to pump the
        // run loop instead of blocking.
        EXPECT_TRUE(platform::isMainThread());
        done = true;
    }, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return done.load(); }, 10s));
    // The same account again, now without a completion: the duplicate error has to arrive through
    // the listener.
    manager->asyncRegisterNewAccount("carl", "pw");
    ASSERT_TRUE(listener->registrations.waitForCount(1));
    ASSERT_NE(listener->registrations.snapshot()[0].second, nullptr);
    EXPECT_EQ(listener->registrations.snapshot()[0].second->errorCode(), QKErrorServerDuplicatedAccount);

    platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::notReachable());
    EXPECT_FALSE(manager->registerNewAccount("dora", "pw", &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorNetworkNotConnected);
    // The monitor is shared by the process, so a simulated state left behind would reach later
    // tests.
    platform::Reachability::shared().clearSimulatedStatus();
}

}  // namespace
