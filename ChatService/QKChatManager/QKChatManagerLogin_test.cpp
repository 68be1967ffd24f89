/*
 * Drives the shared QKChatManager through login, log-off, automatic login and reconnection, with a
 * simulated service behind it and a scripted stream in place of a real connection. The
 * ChatLoginTest fixture observes the manager from three sides: FakeStream records what is asked of
 * the stream, the login hooks record state changes and clean-up calls, and EventLog records what
 * delegates are told. The manager, configuration, database, push manager and reachability are
 * process-wide, so the fixture puts them back after a test. Work on other threads is awaited with
 * pumpUntil or waitFor, and time limits are crossed by advancing a virtual clock. AutoLoginTest
 * adds a previous session whose memory has been wiped.
 */
#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManager/internal/QKStreamConnection.h"
#include "ChatService/QKPushManager/QKPushManager.h"
#include "ChatService/Quorvix.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/SecureStore.h"
#include "Platform/Net/Reachability.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/DNS/QKHostManager.h"
#include "Utility/DNS/XDHttpManager.h"
#include "Utility/database/DXDBManager.h"

namespace {

using namespace std::chrono_literals;
namespace pj = platform::json;

// What the chat manager sees of a chat stream, scripted per test.
class FakeStream : public QKStreamConnection {
public:
    // The manager is kept so that login() can sample its state at the moment the stream is asked.
    explicit FakeStream(std::shared_ptr<QKChatManager> manager) : manager_(std::move(manager)) {}
    bool isConnected() const override { return connected; }
    // The counter tells a forced close from an answered log-off: logoff() clears connected without
    // raising disconnects.
    void disconnect() override {
        connected = false;
        ++disconnects;
    }
    void reconnect() override {}
    void clearSendState() override {}
    // Records the credentials before deciding the outcome, so a refused attempt is visible to the
    // tests as well. Only an accepted login sets connected.
    QKErrorPtr login(const std::string& username, const std::string& password) override {
        // The lock covers the plain strings and the sampled state written below; the connection
        // flag and the counters are atomics and do without it.
        std::lock_guard lock(mutex);
        loginStateAtLogin = manager_->loginState();
        loginUser = username;
        loginPassword = password;
        if (loginErrorCode != 0) return QKError::errorWithCode(loginErrorCode);
        connected = true;
        return nullptr;
    }
    // With answersLogoff off, done is never called and the manager is left waiting until its own
    // time limit. Otherwise done runs inside this call, after connected has been cleared, so the
    // callback already sees a closed stream.
    void logoff(std::function<void(const QKErrorPtr&)> done) override {
        ++logoffs;
        if (answersLogoff) {
            connected = false;
            done(nullptr);
        }
    }

    std::mutex mutex;
    // Zero accepts the login; other values come back to the manager as the stream's error code.
    int loginErrorCode = 0;
    bool answersLogoff = true;
    std::atomic<bool> connected{false};
    std::atomic<int> disconnects{0};
    std::atomic<int> logoffs{0};
    // Stays -1 until login() runs, which lets a test prove that the stream was never asked.
    std::int64_t loginStateAtLogin = -1;
    std::string loginUser, loginPassword;

private:
    std::shared_ptr<QKChatManager> manager_;
};

// Login events in arrival order, with hooks writing into the same log.
class EventLog : public QKChatManagerDelegate, public platform::EventRecorder<std::string> {
public:
    // Builds "name:user:result". A non-object info gives "-", an object without a username gives
    // "?", and a missing error gives "ok". So {"username": "anna"} without an error becomes
    // "didLogin:anna:ok", while a null info with code 1002 becomes "didLogoff:-:1002". The tests
    // match these strings exactly, so a change of format breaks their waits.
    static std::string describe(const char* name, const platform::Json& info, const QKErrorPtr& error) {
        std::string text = name;
        text += info.is_object() ? ":" + pj::string(info, "username").value_or("?") : ":-";
        text += error ? ":" + std::to_string(error->errorCode()) : ":ok";
        return text;
    }
    void willAutoLoginWithInfo(const platform::Json& info, const QKErrorPtr& error) override {
        add(describe("willAutoLogin", info, error));
    }
    void didAutoLoginWithInfo(const platform::Json& info, const QKErrorPtr& error) override {
        add(describe("didAutoLogin", info, error));
    }
    void didLoginWithInfo(const platform::Json& info, const QKErrorPtr& error) override {
        add(describe("didLogin", info, error));
    }
    // This callback carries no account, so null is passed as the info and the entry has "-" in the
    // user's place.
    void didLogoffWithError(const QKErrorPtr& error) override { add(describe("didLogoff", nullptr, error)); }
    void didLoginFromOtherDevice() override { add("didLoginFromOtherDevice"); }
    void didRemovedFromServer() override { add("didRemovedFromServer"); }
    void willAutoReconnect() override { add("willAutoReconnect"); }
    void didAutoReconnectFinishedWithError(const QKErrorPtr& error) override {
        add(describe("didAutoReconnect", nullptr, error));
    }
    void didBindDeviceWithError(const QKErrorPtr& error) override { add(describe("didBindDevice", nullptr, error)); }
};

// Each test gets a new simulator, stream and log, but the same shared manager. The constructor
// therefore connects the new objects to it, and the destructor disconnects them before they go
// away.
class ChatLoginTest : public ::testing::Test {
protected:
    ChatLoginTest() {
        platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::wifi());
        sim.state->addUser("anna", "secret-pw");
        // The reset comes before the hooks are installed, so this transition does not show up in
        // the recorded states.
        manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
        manager->setStreamConnection(stream, qkLibraryKey());
        QKChatManager::LoginHooks hooks;
        // Logins and log-offs may run off the main thread, so the recording takes statesMutex, as
        // takeStates() does.
        hooks.loginStateChanged = [this](QKLoginState state) {
            std::lock_guard lock(statesMutex);
            states.push_back(state);
        };
        // Writing the hook call into the delegate log puts both in one sequence, which the
        // reconnect test needs to compare their order.
        hooks.handleReconnect = [this] { log->add("handleReconnect"); };
        hooks.leaveAllJoinedChatrooms = [this] { ++chatroomLeaves; };
        hooks.clearMemoryInfo = [this] { ++memoryClears; };
        manager->setLoginHooks(hooks, qkLibraryKey());
        manager->addDelegate(log, nullptr);
    }
    // The hooks capture this fixture and the manager outlives it, so they have to be replaced
    // before the members are destroyed. With the hooks gone, the state reset that follows is not
    // recorded. Database, push token and simulated network are cleared too, since the next test
    // would otherwise start with them.
    ~ChatLoginTest() override {
        manager->removeDelegate(log.get());
        manager->setStreamConnection(nullptr, qkLibraryKey());
        manager->setLoginHooks({}, qkLibraryKey());
        manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
        DXDBManager::sharedInstance().closeDatabase();
        QKPushManager::sharedInstance().clear();
        QKPushManager::sharedInstance().setDeviceToken("");
        platform::Reachability::shared().clearSimulatedStatus();
    }

    // Returns the transitions since the previous call and empties the list, so an expectation
    // covers just the steps in between.
    std::vector<std::int64_t> takeStates() {
        std::lock_guard lock(statesMutex);
        auto taken = states;
        states.clear();
        return taken;
    }
    // Logs in as "Anna" and expects "anna" back, so the mixed-case spelling is covered on the way.
    // A failing ASSERT here leaves only this helper and the calling test carries on, hence later
    // failures may be mere consequences. The login's own transitions are dropped at the end.
    void loginAnna() {
        QKErrorPtr error;
        auto info = manager->loginWithUsername("Anna", "secret-pw", &error);
        // The streamed expression is evaluated only when the assertion fails, that is when error
        // is not null, so the dereference does not run on success.
        ASSERT_EQ(error, nullptr) << error->errorCode();
        ASSERT_EQ(pj::string(info, "username"), "anna");
        takeStates();
    }

    // Members are built in order of declaration and destroyed in reverse: the simulator exists
    // before the manager is fetched here and outlasts the other members. The stream has to follow
    // the manager, because its initializer uses it.
    chatsim::ChatCoreFixture sim;
    std::shared_ptr<QKChatManager> manager = QKChatManager::sharedInstance();
    std::shared_ptr<FakeStream> stream = std::make_shared<FakeStream>(manager);
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    std::mutex statesMutex;
    // Kept as plain integers so that they compare with the number lists in the tests. The checks
    // below tie 0 to not logged in, 6 to logged in, 7 to logging off and 8 to counted as logged
    // in.
    std::vector<std::int64_t> states;
    std::atomic<int> chatroomLeaves{0};
    std::atomic<int> memoryClears{0};
};

TEST_F(ChatLoginTest, LoginRunsTheStagesInOrderAndOpensTheAccountDatabase) {
    // The token must be known before the login, because the login is what binds it to the account;
    // the simulated user's deviceTokens show it further down.
    QKPushManager::sharedInstance().setDeviceToken("a1b2c3");
    std::atomic<bool> done{false};
    platform::Json result;
    // Starts as an error, so finding null later proves that the completion wrote it.
    QKErrorPtr failure = QKError::errorWithCode(QKErrorFailure);
    manager->asyncLoginWithUsername("Anna", "secret-pw", [&](const platform::Json& info, const QKErrorPtr& error) {
        EXPECT_TRUE(platform::isMainThread());
        result = info;
        failure = error;
        done = true;
    }, nullptr);
    // The completion is delivered on the main thread, which is this one, so the test has to keep
    // the main loop turning; a plain blocking wait would never see done set.
    ASSERT_TRUE(platform::pumpUntil([&] { return done.load(); }, 10s));
    ASSERT_EQ(failure, nullptr) << failure->errorCode();
    EXPECT_EQ(result, (platform::Json{{"username", "anna"}}));

    // A full login passes through all six stages once. The refusal tests expect prefixes of this
    // list followed by 0, which shows how far an attempt came.
    EXPECT_EQ(takeStates(), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(stream->loginStateAtLogin, QKLoginStateConnecting);
    EXPECT_EQ(stream->loginUser, "anna");
    EXPECT_TRUE(manager->isLoggedIn());
    EXPECT_TRUE(manager->isConnected());
    EXPECT_EQ(DXDBManager::sharedInstance().openAccount(), "anna");
    EXPECT_EQ(sim.state->user("anna")->deviceTokens, std::set<std::string>{"a1b2c3"});
    EXPECT_TRUE(log->waitFor("didBindDevice:-:ok"));
    EXPECT_EQ(chatroomLeaves.load(), 1);  // the rooms left over from the last session

    // A second login of the same account answers at once; another account must log off first.
    QKErrorPtr error;
    EXPECT_EQ(pj::string(manager->loginWithUsername("anna", "secret-pw", &error), "username"), "anna");
    EXPECT_EQ(error, nullptr);
    sim.state->addUser("bob", "pw");
    // The refused login for bob gives a null info and leaves anna logged in; the right password
    // does not help while another account is active.
    EXPECT_TRUE(manager->loginWithUsername("bob", "pw", &error).is_null());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorTooManyOperations);

    // The listener form reports didLoginWithInfo.
    manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    // Without a completion the outcome goes to the delegates instead. The state was forced back
    // just before, as an account still logged in would be answered without a new run through the
    // stages.
    manager->asyncLoginWithUsername("anna", "secret-pw");
    EXPECT_TRUE(log->waitFor("didLogin:anna:ok"));
}

// Runs the refusals one after another on the same manager, so something left behind by one case
// would also disturb the next.
TEST_F(ChatLoginTest, RefusedLoginsLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::string username, password;
        int streamError;  // 0: the stream accepts
        bool serverDown;
        bool network;
        // Any one of these codes is accepted; the credential cases allow two, because the test
        // does not fix how the service words its refusal.
        std::vector<int> codes;
        // An empty list means that the attempt was turned down before the state moved at all, as
        // for a missing name, a missing password or no network. {1, 0} ends at the service, before
        // a database is opened.
        std::vector<std::int64_t> states;
    };
    const std::vector<Case> cases = {
        {"wrong password", "anna", "wrong", 0, false, true, {QKErrorServerAuthenticationFailure, QKErrorNotFound}, {1, 0}},
        {"unknown user", "nobody", "pw", 0, false, true, {QKErrorServerAuthenticationFailure, QKErrorNotFound}, {1, 0}},
        {"stream time-out", "anna", "secret-pw", QKErrorServerTimeout, false, true, {QKErrorServerTimeout}, {1, 2, 3, 4, 0}},
        {"stream refuses", "anna", "secret-pw", QKErrorServerAuthenticationFailure, false, true,
         {QKErrorServerAuthenticationFailure}, {1, 2, 3, 4, 0}},
        {"no network", "anna", "secret-pw", 0, false, false, {QKErrorNetworkNotConnected}, {}},
        {"empty name", "", "pw", 0, false, true, {QKErrorInvalidUsernameNULL}, {}},
        {"empty password", "anna", "", 0, false, true, {QKErrorInvalidPasswordNULL}, {}},
        // Last: it stops the service.
        {"server down", "anna", "secret-pw", 0, true, true, {QKErrorServerNotReachable}, {1, 0}},
    };
    // Stream result and reachability are set anew for each case, so a setting from the previous
    // one does not leak in. Take "stream time-out": the service accepts anna, the states reach 4,
    // the stream answers with the time-out, and the state returns to 0 with the already opened
    // database closed again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stream->loginErrorCode = c.streamError;
        if (c.serverDown) {
            XDHttpManager::shareManager().closeConnections();  // a kept one would hold the server's stop
            sim.rest.reset();
        }
        platform::Reachability::shared().setSimulatedStatus(c.network ? platform::ReachabilityStatus::wifi()
                                                                       : platform::ReachabilityStatus::notReachable());
        QKErrorPtr error;
        EXPECT_TRUE(manager->loginWithUsername(c.username, c.password, &error).is_null());
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), error->errorCode()), c.codes.end()) << error->errorCode();
        // Taking the states also clears them for the next case.
        EXPECT_EQ(takeStates(), c.states);
        EXPECT_EQ(manager->loginState(), QKLoginStateNotLoggedIn);
        EXPECT_EQ(QKConfigManager::shareManager().loginAccount(), "");
        EXPECT_EQ(DXDBManager::sharedInstance().openAccount(), "");
        EXPECT_TRUE(manager->loginInfo().is_null());
    }
}

TEST_F(ChatLoginTest, LogoffUnbindsClearsAndTurnsAutoLoginOff) {
    QKPushManager::sharedInstance().setDeviceToken("a1b2c3");
    loginAnna();
    manager->setIsAutoLoginEnabled(true);
    // The flag is stored per account, and setting it is ignored unless somebody is logged in, so
    // loginAnna() has to come first.
    ASSERT_TRUE(manager->isAutoLoginEnabled());
    auto secrets = platform::SecureStore::standard();
    ASSERT_EQ(secrets->keys().size(), 1u);  // the password kept for the automatic login

    std::atomic<bool> done{false};
    // The info still names anna although the account is gone by the time the completion runs.
    manager->asyncLogoffWithUnbindDeviceToken(true, [&](const platform::Json& info, const QKErrorPtr& error) {
        EXPECT_EQ(info, (platform::Json{{"username", "anna"}}));
        EXPECT_EQ(error, nullptr);
        done = true;
    }, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return done.load(); }, 10s));
    // Just two transitions, logging off and not logged in. The intermediate stages of the login
    // have no counterpart here.
    EXPECT_EQ(takeStates(), (std::vector<std::int64_t>{7, 0}));
    EXPECT_TRUE(sim.state->user("anna")->deviceTokens.empty());
    EXPECT_EQ(stream->logoffs.load(), 1);
    EXPECT_EQ(chatroomLeaves.load(), 2);  // once at login, once at log-off
    EXPECT_EQ(memoryClears.load(), 1);
    EXPECT_FALSE(manager->isAutoLoginEnabled());
    // Log-off removes the kept password together with the automatic-login flag, so a later launch
    // has nothing to log in with.
    EXPECT_TRUE(secrets->keys().empty());
    EXPECT_EQ(DXDBManager::sharedInstance().openAccount(), "");
    EXPECT_EQ(QKConfigManager::shareManager().loginAccount(), "");
    EXPECT_FALSE(manager->hasFetchedMyGroupsFromServer());

    // Nobody logged in now.
    QKErrorPtr error;
    // A log-off with nobody logged in is an error rather than a silent success. The listener form
    // below reports the same condition, QKErrorNotLogin, as 1002.
    EXPECT_TRUE(manager->logoffWithUnbindDeviceToken(false, &error).is_null());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorNotLogin);
    manager->asyncLogoffWithUnbindDeviceToken(false);
    EXPECT_TRUE(log->waitFor("didLogoff:-:1002"));
}

TEST_F(ChatLoginTest, LogoffRefusalsKeepTheLogin) {
    QKPushManager::sharedInstance().setDeviceToken("a1b2c3");
    loginAnna();

    // No network while unbinding.
    platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::notReachable());
    QKErrorPtr error;
    // Unbinding needs the service, so without a network the log-off is refused up front and the
    // account stays usable.
    EXPECT_TRUE(manager->logoffWithUnbindDeviceToken(true, &error).is_null());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorNetworkNotConnected);
    EXPECT_TRUE(manager->isLoggedIn());
    platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::wifi());

    // The unbinding fails on the server: the log-off stops with its error.
    sim.rest->failNextWithStatus(500, 3);
    EXPECT_TRUE(manager->logoffWithUnbindDeviceToken(true, &error).is_null());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(manager->loginState(), QKLoginStateLoggedIn);
    // The unbinding comes before the stream's log-off. Its failure therefore leaves the stream
    // untouched and the session whole, and the caller can try again.
    EXPECT_EQ(stream->logoffs.load(), 0);
    EXPECT_EQ(QKConfigManager::shareManager().loginAccount(), "anna");
}

TEST_F(ChatLoginTest, LogoffWaitsForTheStreamThenTimesOutAndRefusesASecondLogoff) {
    loginAnna();
    stream->answersLogoff = false;
    // Installed before the log-off starts, so that the wait is measured on the virtual clock and
    // the test does not spend real seconds on it.
    platform::ScopedVirtualClock clock;

    QKErrorPtr firstError;
    platform::Json firstInfo;
    // The log-off blocks its caller, so it runs on a thread of its own while this one advances the
    // time.
    std::thread first([&] { firstInfo = manager->logoffWithUnbindDeviceToken(false, &firstError); });
    // The clock may move only once the log-off is really waiting on it. An earlier advance would
    // pass before the wait began, and the limit would then be counted from the later time.
    ASSERT_TRUE(platform::pumpUntil([&] { return clock->waitingThreads() >= 1; }, 10s));

    QKErrorPtr error;
    // Refused at once instead of queueing behind the first log-off, which is still holding the
    // state at logging off.
    EXPECT_TRUE(manager->logoffWithUnbindDeviceToken(false, &error).is_null());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorTooManyOperations);

    // The limit is 20 seconds and both sides of it are checked: after 19 the log-off is still
    // waiting, and one more second ends it.
    clock->advance(19s);
    EXPECT_EQ(manager->loginState(), QKLoginStateLoggingOff);
    clock->advance(1s);
    // The results are written by the other thread, so they may be read only after the join.
    first.join();
    ASSERT_NE(firstError, nullptr);
    EXPECT_EQ(firstError->errorCode(), QKErrorServerTimeout);
    // A timed-out log-off returns both an error and the account's info, unlike the refused ones,
    // which return null. The error tells of the stream, not of a session that is still open.
    EXPECT_EQ(pj::string(firstInfo, "username"), "anna");
    // The local log-off completes: the stream is closed and nothing is left logged in.
    EXPECT_EQ(stream->disconnects.load(), 1);
    EXPECT_EQ(manager->loginState(), QKLoginStateNotLoggedIn);
    EXPECT_EQ(DXDBManager::sharedInstance().openAccount(), "");
}

TEST_F(ChatLoginTest, LogoffWaitIsASetting) {
    loginAnna();
    stream->answersLogoff = false;
    // Set before the log-off starts. With 3 here, an advance of 3 seconds ends a wait that
    // otherwise takes 20.
    platform::ScopedSetting wait("chat.waits.logoffSeconds", 3);
    platform::ScopedVirtualClock clock;
    QKErrorPtr error;
    std::thread logoff([&] { manager->logoffWithUnbindDeviceToken(false, &error); });
    ASSERT_TRUE(platform::pumpUntil([&] { return clock->waitingThreads() >= 1; }, 10s));
    clock->advance(3s);
    logoff.join();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorServerTimeout);
}

TEST_F(ChatLoginTest, AutoLoginAtLaunchUsesTheKeptAccount) {
    loginAnna();
    manager->setIsAutoLoginEnabled(true);
    EXPECT_EQ(stream->loginPassword, "secret-pw");
    // A new launch: nothing in memory, the settings and secrets on disk.
    manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    QKConfigManager::shareManager().clearLoginInfo();
    DXDBManager::sharedInstance().closeDatabase();
    // Emptied so that finding the password again later proves it came from the secure store and
    // not from the first login.
    stream->loginPassword.clear();

    // The starter has to be in place before the launch call below, since it is the launch that
    // sets off the automatic login.
    QKChatManager::installAutoLoginStarter(qkLibraryKey());
    Quorvix::sharedInstance()->didFinishLaunchingWithOptions(nullptr, nullptr);
    ASSERT_TRUE(log->waitFor("didAutoLogin:anna:ok"));
    auto entries = log->snapshot();
    auto will = std::find(entries.begin(), entries.end(), "willAutoLogin:anna:ok");
    ASSERT_NE(will, entries.end());
    // The log keeps arrival order, so comparing the positions shows that the announcement came
    // before the result.
    EXPECT_LT(will - entries.begin(), std::find(entries.begin(), entries.end(), "didAutoLogin:anna:ok") - entries.begin());
    EXPECT_EQ(stream->loginPassword, "secret-pw");
    EXPECT_TRUE(manager->isLoggedIn());
    EXPECT_EQ(DXDBManager::sharedInstance().openAccount(), "anna");

    // Without a kept password the automatic login fails cleanly.
    manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    QKConfigManager::shareManager().clearLoginInfo();
    // The store holds a single entry, the kept password, so the first key is the right one. The
    // account and its flag remain in the settings; only the secret is gone.
    platform::SecureStore::standard()->removeValueForKey(platform::SecureStore::standard()->keys().at(0));
    manager->asyncAutoLogin();
    // The failure is reported with no account, hence the "-".
    EXPECT_TRUE(log->waitFor("didAutoLogin:-:1005"));
}

// A short outage of the service must not cut the library off for good: once the service is
// back on its port, the next call after the back-off finds it again.
TEST_F(ChatLoginTest, AfterAnOutageTheNextLoginFindsTheServiceAgain) {
    platform::ScopedVirtualClock clock;
    ASSERT_FALSE(QKHostManager::shareManager().restBaseUrl().empty());
    // The port has to be read while the server still exists, because the replacement must listen
    // on the same one.
    const int port = sim.rest->port();
    XDHttpManager::shareManager().closeConnections();  // a kept one would hold the server's stop
    sim.rest.reset();
    QKErrorPtr error;
    // Both tries must fail with the same code; a repeated failure must not turn into another kind
    // of error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(manager->loginWithUsername("anna", "secret-pw", &error).is_null());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorCode(), QKErrorServerNotReachable);
    }

    // The new server shares the old state object, so anna is still a known user after the restart.
    sim.rest = std::make_unique<chatsim::ChatServiceRest>(sim.state, port);
    // Carries the virtual clock past the back-off. The same error variable is used again, so the
    // null check below also shows that a successful login clears an earlier error.
    clock->advance(10s);
    auto info = manager->loginWithUsername("anna", "secret-pw", &error);
    ASSERT_EQ(error, nullptr) << error->errorCode();
    EXPECT_EQ(pj::string(info, "username"), "anna");
    EXPECT_TRUE(manager->isLoggedIn());
}

// Launches for the automatic login: a previous session of anna with automatic login on, and
// nothing of it in memory.
class AutoLoginTest : public ChatLoginTest {
protected:
    // The flag can be stored only while anna is logged in, so it is set before the state is reset.
    // Storing it also records the last account, which is how the manager finds anna once
    // clearLoginInfo() has emptied the configuration. The hooks are read, extended and set again,
    // so those of the base fixture stay active.
    void SetUp() override {
        loginAnna();
        manager->setIsAutoLoginEnabled(true);
        manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
        QKConfigManager::shareManager().clearLoginInfo();
        DXDBManager::sharedInstance().closeDatabase();
        auto hooks = manager->loginHooks();
        hooks.loadData = [this](const std::string&) { ++loads; };
        manager->setLoginHooks(hooks, qkLibraryKey());
        // From here on, a non-empty loginUser means that the automatic login reached the stream.
        // The states are emptied next for the same reason.
        stream->loginUser.clear();
        takeStates();
    }
    // Runs before the fixture's destructor, while stream and hooks are still connected, so this
    // log-off is a complete one.
    void TearDown() override {
        // No background attempt may outlive the test.
        if (manager->isLoggedIn()) manager->logoffWithUnbindDeviceToken(false, nullptr);
    }
    // The application's answer to willAutoLoginWithInfo.
    class LoadingListener : public QKChatManagerDelegate {
    public:
        explicit LoadingListener(std::shared_ptr<QKChatManager> manager) : manager_(std::move(manager)) {}
        // Asks for the import first and the load second, and only when the announcement carries no
        // error.
        void willAutoLoginWithInfo(const platform::Json&, const QKErrorPtr& error) override {
            if (!error) {
                manager_->importDataToNewDatabase();
                manager_->loadDataFromDatabase();
            }
        }

    private:
        std::shared_ptr<QKChatManager> manager_;
    };
    // Counts calls of the loadData hook, not requests for loading; the offline test relies on the
    // difference.
    std::atomic<int> loads{0};
};

TEST_F(AutoLoginTest, WithoutNetworkTheStoredAccountIsUsedOfflineAndConnectsWhenTheServiceIsReachable) {
    platform::ScopedVirtualClock clock;
    // The network goes away before the login starts, so even the first attempt is an offline one.
    platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::notReachable());
    auto app = std::make_shared<LoadingListener>(manager);
    manager->addDelegate(app, nullptr);
    manager->asyncAutoLogin();

    // "will" comes at the start, with the account; the account is open offline.
    ASSERT_TRUE(log->waitFor("willAutoLogin:anna:ok"));
    EXPECT_EQ(manager->loginState(), QKLoginStateCountedAsLoggedIn);
    EXPECT_TRUE(manager->isLoggedIn());
    EXPECT_EQ(DXDBManager::sharedInstance().openAccount(), "anna");
    // A pending deadline shows that the background attempt has scheduled its next try; advancing
    // earlier could miss it.
    ASSERT_TRUE(platform::pumpUntil([&] { return clock->pendingDeadlines() > 0; }, 10s));
    EXPECT_EQ(loads.load(), 1) << "the data loads once, although the application asks again";
    auto entries = log->snapshot();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "didAutoLogin:anna:ok"), 0);
    EXPECT_TRUE(stream->loginUser.empty());

    // Still offline at the next try; then the network is back.
    clock->advance(10s);
    // Waiting for the new deadline makes sure that the try at 10 seconds ran while still offline.
    // Only then does the network return, and the try at 20 seconds connects.
    ASSERT_TRUE(platform::pumpUntil([&] { return clock->pendingDeadlines() > 0; }, 10s));
    EXPECT_EQ(manager->loginState(), QKLoginStateCountedAsLoggedIn);
    platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::wifi());
    clock->advance(10s);
    ASSERT_TRUE(log->waitFor("didAutoLogin:anna:ok"));
    EXPECT_EQ(stream->loginUser, "anna");
    EXPECT_EQ(manager->loginState(), QKLoginStateLoggedIn);
    // The change is directly from 8 to 6: the stages 1 to 5 stay hidden, so listeners do not see
    // the account drop out while it connects.
    EXPECT_EQ(takeStates(), (std::vector<std::int64_t>{8, 6})) << "counted as logged in throughout";
    EXPECT_EQ(loads.load(), 1);
    // The fixture's destructor removes only its own log, so this listener has to be taken off
    // here.
    manager->removeDelegate(app.get());
}

TEST_F(AutoLoginTest, RefusedCredentialsEndTheAutomaticLogin) {
    // The password changes on the service only, so the kept one is now stale.
    sim.state->updateUser("anna", [](chatsim::User& user) { user.password = "changed-elsewhere"; });
    manager->asyncAutoLogin();
    ASSERT_TRUE(log->waitFor("didAutoLogin:-:1005"));
    EXPECT_EQ(manager->loginState(), QKLoginStateNotLoggedIn);
    // In contrast to a missing network, a refusal withdraws the offline session: the database is
    // closed and the account forgotten.
    EXPECT_EQ(DXDBManager::sharedInstance().openAccount(), "");
    EXPECT_EQ(QKConfigManager::shareManager().loginAccount(), "");
    auto entries = log->snapshot();
    // The announcement is still made, with the account, because it precedes the answer of the
    // service.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "willAutoLogin:anna:ok"), entries.end());
}

TEST_F(AutoLoginTest, ALogoffWhileOfflineEndsTheBackgroundAttempts) {
    platform::ScopedVirtualClock clock;
    platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::notReachable());
    manager->asyncAutoLogin();
    ASSERT_TRUE(log->waitFor("willAutoLogin:anna:ok"));
    ASSERT_TRUE(platform::pumpUntil([&] { return clock->pendingDeadlines() > 0; }, 10s));
    QKErrorPtr error;
    // Counted as logged in is enough for a log-off, although the stream was never connected.
    manager->logoffWithUnbindDeviceToken(false, &error);
    EXPECT_EQ(manager->loginState(), QKLoginStateNotLoggedIn);

    platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::wifi());
    // This is when the next try would have come due, now with a network that would let it succeed,
    // so an attempt still alive would show at the stream.
    clock->advance(10s);
    // An empty block makes a round trip through the global queue before the checks that nothing
    // happened.
    platform::DispatchQueue::global()->sync([] {});
    EXPECT_TRUE(stream->loginUser.empty());
    EXPECT_EQ(manager->loginState(), QKLoginStateNotLoggedIn);
    EXPECT_EQ(DXDBManager::sharedInstance().openAccount(), "");
}

TEST_F(ChatLoginTest, StreamEventsReachTheListenersAndReconnectFlushesFirst) {
    loginAnna();
    manager->xmppDidLoginFromOtherDevice(qkLibraryKey());
    EXPECT_TRUE(log->waitFor("didLoginFromOtherDevice"));
    manager->xmppDidRemoveFromServer(qkLibraryKey());
    EXPECT_TRUE(log->waitFor("didRemovedFromServer"));

    // Drops the earlier events, so that the count of three below covers the reconnect alone.
    log->take();
    manager->xmppWillReconnect(qkLibraryKey());
    manager->xmppDidReconnect(qkLibraryKey());
    ASSERT_TRUE(log->waitFor("didAutoReconnect:-:ok"));
    // The hook runs on "chat_queue", the events reach the listener later on its own queue:
    // what counts is that the waiting stanzas went out before the reconnect was reported.
    auto entries = log->snapshot();
    // A missing entry yields the size of the log, here 3, so it can never count as coming before
    // another and the comparisons fail for it.
    auto position = [&](const std::string& entry) { return std::find(entries.begin(), entries.end(), entry) - entries.begin(); };
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_LT(position("handleReconnect"), position("didAutoReconnect:-:ok"));
    EXPECT_LT(position("willAutoReconnect"), position("didAutoReconnect:-:ok"));

    manager->xmppDidFailToReconnect(QKError::errorWithCode(QKErrorServerNotReachable), qkLibraryKey());
    // QKErrorServerNotReachable appears as 1003 in the log; the failure uses the same callback as
    // a successful reconnect.
    EXPECT_TRUE(log->waitFor("didAutoReconnect:-:1003"));
}

TEST_F(ChatLoginTest, DataStepsNeedALoginAccount) {
    // Both steps work on the current account's database, so without an account they return
    // QKErrorNotLogin; after loginAnna() the same calls return null.
    auto import = manager->importDataToNewDatabase();
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->errorCode(), QKErrorNotLogin);
    auto load = manager->loadDataFromDatabase();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->errorCode(), QKErrorNotLogin);
    loginAnna();
    EXPECT_EQ(manager->importDataToNewDatabase(), nullptr);
    EXPECT_EQ(manager->loadDataFromDatabase(), nullptr);
}

TEST_F(ChatLoginTest, DatabaseThatWillNotOpenStopsTheLogin) {
    auto hooks = manager->loginHooks();
    // Replaces just the opening step; the other hooks are kept, so the states are still recorded.
    hooks.openDatabase = [](const std::string&) { return false; };
    manager->setLoginHooks(hooks, qkLibraryKey());
    QKErrorPtr error;
    EXPECT_TRUE(manager->loginWithUsername("anna", "secret-pw", &error).is_null());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorDatabaseOpenFailure);
    // The service has already accepted the password when the opening fails, hence 1 and 2 before
    // the return to 0.
    EXPECT_EQ(takeStates(), (std::vector<std::int64_t>{1, 2, 0}));
    EXPECT_EQ(stream->loginStateAtLogin, -1);  // the stream was never asked
    EXPECT_EQ(QKConfigManager::shareManager().loginAccount(), "");
}

}  // namespace
