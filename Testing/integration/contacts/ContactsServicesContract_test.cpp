// What the settings screens may rely on from the session's end of ChatServices, whichever stands
// behind it: the scripted fake, or the real services over the library and the simulator.
#include <gtest/gtest.h>

#include <optional>

#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatScreens/FakeChatServices.h"
#include "Testing/ChatTestKit/ChatLoginFixture.h"

namespace {

// The tests run only against this interface, so each step has to work on both sides. Account data
// is put in with storePushOptions before logIn, and the session is then read and changed through
// services().
class World {
public:
    virtual ~World() = default;
    virtual ChatServices& services() = 0;
    virtual void logIn() = 0;
    // The account's push options as the service holds them before the login.
    virtual void storePushOptions(int displayStyle, const std::string& nickname) = 0;
};

class FakeWorld : public World {
public:
    // Starts the fake logged out, as the real services are until loginUser runs. Without this,
    // AnUpdateWhileLoggedOutFails would not test the logged-out case on the fake.
    FakeWorld() { fake->ready = false; }
    ChatServices& services() override { return *fake; }
    void logIn() override {
        fake->username = chatsim::ChatLoginFixture::kUser;
        fake->ready = true;
    }
    void storePushOptions(int displayStyle, const std::string& nickname) override {
        fake->push.displayStyle = displayStyle;
        fake->push.nickname = nickname;
    }
    std::shared_ptr<chatscreens::FakeChatServices> fake =
        std::make_shared<chatscreens::FakeChatServices>();
};

class RealWorld : public World, public chatsim::ChatLoginFixture {
public:
    ChatServices& services() override { return *real; }
    // loginUser answers with an error pointer, null on success. The ASSERT returns only from
    // logIn: the failure is recorded, but the calling test goes on to its next line.
    void logIn() override { ASSERT_EQ(loginUser(), nullptr); }
    void storePushOptions(int displayStyle, const std::string& nickname) override {
        sim.state->updateUser(kUser, [&](chatsim::User& user) {
            user.record["display_style"] = displayStyle;
            user.record["nickname"] = nickname;
        });
    }
    std::shared_ptr<ChatServices> real = makeQuorvixChatServices();
};

// The push options events a listener saw.
struct PushEvents : ChatEvents {
    std::vector<std::pair<QKPushNotificationOptions, int>> seen;
    // An answer without an error is stored with code 0, so a test can compare the code directly
    // and needs no null check.
    void pushOptionsDidChange(const QKPushNotificationOptions& options, const QKErrorPtr& error) override {
        EXPECT_TRUE(platform::isMainThread());
        seen.push_back({options, error ? error->errorCode() : 0});
    }
};

enum class Kind { fake, real };

class ContactsServicesContract : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::fake)
            world = std::make_unique<FakeWorld>();
        else
            world = std::make_unique<RealWorld>();
        // The listener is in place before the login, so every later step of a test runs with it
        // listening.
        world->services().addListener(events);
    }
    std::unique_ptr<World> world;
    std::shared_ptr<PushEvents> events = std::make_shared<PushEvents>();
};

TEST_P(ContactsServicesContract, PushOptionsAreTheAccountsAndAnUpdateKeepsWhatItDidNotSend) {
    // The stored style is 1 and the update sends 0, so the later checks for 0 can't pass on the
    // old value.
    world->storePushOptions(1, "Anna");
    world->logIn();
    auto& services = world->services();
    EXPECT_EQ(std::optional<int>(1), services.pushOptions().displayStyle);
    EXPECT_EQ(std::optional<std::string>("Anna"), services.pushOptions().nickname);

    QKPushNotificationOptions changes;
    // Only displayStyle is set. The nickname stays an empty optional, which has to mean "leave
    // it": the answer must still carry "Anna", and not an empty name.
    changes.displayStyle = 0;
    services.updatePushOptions(changes);
    EXPECT_TRUE(events->seen.empty()) << "answered before the call returned";
    // The answer arrives through the run loop, so it has to be pumped. The ASSERT also guards the
    // seen[0] reads below against an empty vector.
    ASSERT_TRUE(platform::pumpUntil([&] { return !events->seen.empty(); }));
    EXPECT_EQ(0, events->seen[0].second);
    EXPECT_EQ(std::optional<int>(0), events->seen[0].first.displayStyle);
    EXPECT_EQ(std::optional<std::string>("Anna"), events->seen[0].first.nickname);
    EXPECT_EQ(std::optional<int>(0), services.pushOptions().displayStyle);
}

TEST_P(ContactsServicesContract, AnUpdateWhileLoggedOutFails) {
    QKPushNotificationOptions changes;
    changes.displayStyle = 0;
    world->services().updatePushOptions(changes);
    ASSERT_TRUE(platform::pumpUntil([&] { return !events->seen.empty(); }));
    EXPECT_EQ(int(QKErrorNotLogin), events->seen[0].second);
}

// Runs each test once per kind. The generator ends the test names in /fake or /real, which tells
// at once which side broke the contract.
INSTANTIATE_TEST_SUITE_P(Both, ContactsServicesContract, ::testing::Values(Kind::fake, Kind::real),
                         [](const auto& info) { return info.param == Kind::fake ? "fake" : "real"; });

}  // namespace
