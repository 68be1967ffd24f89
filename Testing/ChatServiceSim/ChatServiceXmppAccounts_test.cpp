/*
 * Checks that REST and XMPP work on the same accounts by running both servers on one state. The
 * fixture registers an account over HTTP, then logs in with a real XMPPStream and pumps the run
 * loop until a delegate has recorded success or a disconnect. A last test needs no server and asks
 * the account store directly for roster addresses.
 */
#include "Testing/ChatServiceSim/ChatServiceXmppAccounts.h"

#include <gtest/gtest.h>

#include <mutex>

#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Net/HttpClient.h"
#include "Testing/ChatServiceSim/ChatServiceRest.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

using namespace std::chrono_literals;
namespace pj = platform::json;

// Records how a login went. Both results can be set in turn, since an authenticated stream may
// disconnect later.
class Outcome : public XMPPStreamDelegate {
public:
    void xmppStreamDidAuthenticate(StreamPtr) override {
        std::lock_guard lock(mutex);
        authenticated = true;
    }
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError error) override {
        std::lock_guard lock(mutex);
        end = error;
    }
    // A disconnect settles the login too, so a refused one ends the wait at once instead of using
    // up the timeout.
    bool settled() {
        std::lock_guard lock(mutex);
        return authenticated || end.has_value();
    }
    std::mutex mutex;
    bool authenticated = false;
    std::optional<XMPPStreamError> end;
};

// Both sides of the simulator on one state: accounts registered over REST log in over XMPP.
class ChatServiceXmppAccountsTest : public ::testing::Test {
protected:
    // Returns the HTTP status, so a test can stop early when the account was not created.
    int registerOverRest(const std::string& user, const std::string& password) {
        auto response = client.sendAndWait(platform::HttpRequest::post(
            rest.baseUrl() + "/velto/kindergarten/users",
            pj::serialize({{"username", user}, {"password", password}}), "application/json"));
        return response.status;
    }

    // Logs in on the XMPP side; the stream stays up in `stream` when it worked.
    std::shared_ptr<Outcome> loginOverXmpp(const std::string& user, const std::string& password) {
        XMPPStreamSettings settings;
        settings.hostName = "127.0.0.1";
        settings.hostPort = xmpp.port();
        // The client is given the simulator's own CA file as its trust store.
        settings.trustStoreFile = xmpp.caFile();
        auto outcome = std::make_shared<Outcome>();
        stream = XMPPStream::create(settings);
        // The delegate is added before connecting, so no result can arrive unrecorded.
        stream->addDelegate(outcome, nullptr);
        stream->connect(*XMPPJID::make(user, state->chatDomain(), "phone"), password);
        // An EXPECT, because gtest's ASSERT macros return without a value and this function must
        // return the outcome.
        EXPECT_TRUE(platform::pumpUntil([&] { return outcome->settled(); }, 20s));
        return outcome;
    }

    // Members are built in this order: the state must come before the two servers that take it.
    // The stream comes last, so its reference is dropped first, while the servers still exist.
    std::shared_ptr<chatsim::ChatServiceState> state = std::make_shared<chatsim::ChatServiceState>();
    chatsim::ChatServiceRest rest{state};
    XmppSimServer xmpp{std::make_shared<chatsim::ChatServiceXmppAccounts>(state),
                       XmppSimServer::Options{.domain = state->chatDomain()}};
    platform::HttpClient client;
    std::shared_ptr<XMPPStream> stream;
};

TEST_F(ChatServiceXmppAccountsTest, AnAccountRegisteredOverRestLogsInOverXmpp) {
    ASSERT_EQ(registerOverRest("carla", "garden-7"), 200);
    auto outcome = loginOverXmpp("carla", "garden-7");
    EXPECT_TRUE(outcome->authenticated) << (outcome->end ? outcome->end->describe() : "");
    EXPECT_EQ(xmpp.sessionCount(), 1);
    EXPECT_EQ(stream->myJID().bare(), "carla@" + state->chatDomain());
    stream->disconnect();
}

TEST_F(ChatServiceXmppAccountsTest, UnknownAccountsAndWrongPasswordsAreRefused) {
    ASSERT_EQ(registerOverRest("carla", "garden-7"), 200);
    struct Case { const char* user; const char* password; };
    // The first case is a known name with a wrong password; the second is an unknown name with a
    // password that is right for carla. Both must end in the same kind of error.
    for (const auto& testCase : {Case{"carla", "garden-8"}, Case{"nobody", "garden-7"}}) {
        auto outcome = loginOverXmpp(testCase.user, testCase.password);
        EXPECT_FALSE(outcome->authenticated) << testCase.user;
        ASSERT_TRUE(outcome->end.has_value()) << testCase.user;
        EXPECT_EQ(outcome->end->kind, XMPPStreamError::Kind::authentication) << testCase.user;
    }
    EXPECT_EQ(xmpp.sessionCount(), 0);
}

}  // namespace

namespace {

TEST(ChatServiceXmppAccounts, ARosterStartsWithTheUsersContactsAsAddresses) {
    auto state = std::make_shared<chatsim::ChatServiceState>("velto#kindergarten", "chat.local");
    ASSERT_TRUE(state->addUser("velto_t", "pw"));
    ASSERT_TRUE(state->addUser("velto_p", "pw"));
    // The contact is added on one side only, so the empty list expected for velto_p shows that the
    // store does not mirror contacts itself.
    state->updateUser("velto_t", [](chatsim::User& user) { user.contacts.insert("velto_p"); });
    chatsim::ChatServiceXmppAccounts accounts(state);
    EXPECT_EQ(accounts.contacts("velto_t"),
              std::vector<std::string>{"velto#kindergarten_velto_p@chat.local"});
    EXPECT_TRUE(accounts.contacts("velto_p").empty());
    EXPECT_TRUE(accounts.contacts("nobody").empty());
}

}  // namespace
