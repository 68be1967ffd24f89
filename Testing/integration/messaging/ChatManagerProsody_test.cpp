// The chat manager's whole login against a standard server: REST (token, push options, push
// binding) from the chat-service simulator, the stream from Debian's Prosody. Prosody has none
// of the service's additions, so a send is carried to the peer but never acknowledged by the
// server (it ends with the send's time-out, 1004).
#include <gtest/gtest.h>

#include <mutex>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/integration/xmpp/ProsodyFixture.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/database/DXDBManager.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;
using msgtest::kPassword;

// Holds the result of an automatic login. It is called on the global queue while the test polls
// from its own thread, hence the lock.
class AutoLoginListener : public QKChatManagerDelegate {
public:
    void didAutoLoginWithInfo(const platform::Json&, const QKErrorPtr& error) override {
        std::lock_guard lock(mutex);
        // The flag and the code change under one lock, so a test that has seen finished() return
        // true can read the code of that same login.
        done = true;
        code = error ? static_cast<int>(error->errorCode()) : 0;
    }
    bool finished() {
        std::lock_guard lock(mutex);
        return done;
    }
    std::mutex mutex;
    bool done = false;
    // Stays -1 until the login reports, so that "no answer yet" cannot pass for the 0 of a
    // success.
    int code = -1;
};

// Looks through everything received since the harness was made, so a text can prove a new arrival
// just once; the message after the relaunch therefore has different words.
bool annaReceived(const msgtest::MessagingHarness& harness, const std::string& text) {
    for (const auto& message : harness.events->received()) {
        for (const auto& body : message->messageBodies()) {
            auto textBody = std::dynamic_pointer_cast<QKTextMessageBody>(body);
            // The sender must read as the plain user name, not as the stream's account with the
            // app key in front. Bodies of other kinds give a null cast and are passed over.
            if (message->from() == std::string(kBob) && textBody && textBody->text() == text)
                return true;
        }
    }
    return false;
}

bool bobReceived(const msgtest::MessagingHarness& harness, const std::string& text) {
    for (const auto& record : harness.bob->received()) {
        // Bob is a raw client, so the text is searched for inside the undecoded message and may be
        // surrounded by other content.
        if (record.rawMessage.find(text) != std::string::npos) return true;
    }
    return false;
}

// Runs one account through its whole life: login, a message each way, a simulated relaunch with
// automatic login, another message, and logoff. Each stage builds on the state the one before it
// left.
TEST(ChatManagerProsody, LogsInExchangesMessagesLogsInAutomaticallyAndLogsOff) {
    if (!ProsodyFixture::available()) GTEST_SKIP() << "prosody is not installed (/usr/bin/prosody)";
    ProsodyFixture prosody(chatsim::ChatServiceState().chatDomain());
    for (const char* user : {kAnna, kBob}) {
        // Prosody needs the same account names that the library logs in with, the app key and the
        // user joined by an underscore.
        prosody.createAccount(std::string(chatsim::kTestAppKey) + "_" + user, kPassword);
    }
    prosody.start();
    msgtest::MessagingHarness::Options options;
    options.ackTimeout = 1s;  // no server acknowledgement comes from a standard server
    options.imServer =
        msgtest::MessagingHarness::Options::ImServer{prosody.port(), prosody.caFile()};
    msgtest::MessagingHarness harness(options);

    ASSERT_EQ(harness.loginAnna(), 0) << prosody.log();
    EXPECT_TRUE(harness.manager->isLoggedIn());
    ASSERT_TRUE(harness.loginBob()) << prosody.log();

    harness.bob->send(msgtest::textMessage(kAnna, kBob, "hello anna"));
    ASSERT_TRUE(platform::pumpUntil([&] { return annaReceived(harness, "hello anna"); }));

    auto sent = harness.sendAsAnna(msgtest::textMessage(kBob, "", "hello bob"));
    ASSERT_TRUE(platform::pumpUntil([&] { return bobReceived(harness, "hello bob"); }));
    // Arrival at bob and the end of the send are two waits, because the message is delivered first
    // and the send ends later, when its 1 s time-out runs out.
    ASSERT_TRUE(platform::pumpUntil([&] { return sent->done; }));
    ASSERT_TRUE(sent->error);
    EXPECT_EQ(sent->error->errorCode(), QKErrorServerTimeout);

    // A new launch with the account kept for automatic login: nothing in memory, the stream gone.
    harness.manager->setIsAutoLoginEnabled(true);
    // The stream is closed beneath the manager and not through the manager's own logoff, so the
    // login state has to be set by hand on the next line.
    harness.annaXmpp->logoff();
    harness.manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    // Login details and the open database are dropped as well, so the automatic login must work
    // from what was stored and not from what the first login left in memory.
    QKConfigManager::shareManager().clearLoginInfo();
    DXDBManager::sharedInstance().closeDatabase();
    auto listener = std::make_shared<AutoLoginListener>();
    // Added before the login starts, so its report cannot be missed.
    harness.manager->addDelegate(listener, platform::DispatchQueue::global());
    harness.manager->asyncAutoLogin();
    ASSERT_TRUE(platform::pumpUntil([&] { return listener->finished(); }, 20s)) << prosody.log();
    EXPECT_EQ(listener->code, 0);
    EXPECT_TRUE(harness.manager->isLoggedIn());
    // The connection is waited for and not read at once, since the stream may come up later than
    // the login's report.
    ASSERT_TRUE(platform::pumpUntil([&] { return harness.annaXmpp->isConnected(); }));
    // Bob has stayed connected throughout; his message shows that anna's new stream really carries
    // traffic.
    harness.bob->send(msgtest::textMessage(kAnna, kBob, "after the relaunch"));
    ASSERT_TRUE(platform::pumpUntil([&] { return annaReceived(harness, "after the relaunch"); }));
    harness.manager->removeDelegate(listener.get());

    QKErrorPtr error;
    harness.manager->logoffWithUnbindDeviceToken(true, &error);
    // The streamed part is evaluated only when the expectation fails, so the null error of a good
    // logoff is not dereferenced.
    EXPECT_FALSE(error) << error->errorCode();
    EXPECT_FALSE(harness.manager->isLoggedIn());
    EXPECT_FALSE(harness.annaXmpp->isConnected());
}

}  // namespace
