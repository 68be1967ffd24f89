// What the settings screens may rely on from the session's end of ChatServices, whichever stands
// behind it: the scripted fake, or the real services over the library and the simulator.
#include <gtest/gtest.h>

#include <optional>

#include "Testing/integration/chatkit/ServicesContractTestSupport.h"

namespace {

// Both worlds write the options to wherever the services later read them, so a test calls
// storePushOptions() before logIn() and then sees them arrive with the session.
class World : public chatcontract::World {
public:
    // The account's push options as the service holds them before the login.
    virtual void storePushOptions(int displayStyle, const std::string& nickname) = 0;
};

class FakeWorld : public chatcontract::FakeSide<World> {
public:
    void storePushOptions(int displayStyle, const std::string& nickname) override {
        fake->push.displayStyle = displayStyle;
        fake->push.nickname = nickname;
    }
};

class RealWorld : public chatcontract::RealSide<World> {
public:
    // Writes into the user's record on the simulated server; nothing is set on the client, so the
    // values can reach pushOptions() only through the library.
    void storePushOptions(int displayStyle, const std::string& nickname) override {
        sim.state->updateUser(kUser, [&](chatsim::User& user) {
            user.record["display_style"] = displayStyle;
            user.record["nickname"] = nickname;
        });
    }
};

// The push options events a listener saw.
struct PushEvents : ChatEvents {
    // Each entry pairs the options with the error code, 0 for none. Failures are recorded as well,
    // so a test must look at the code before it trusts the options.
    std::vector<std::pair<QKPushNotificationOptions, int>> seen;
    void pushOptionsDidChange(const QKPushNotificationOptions& options, const QKErrorPtr& error) override {
        EXPECT_TRUE(platform::isMainThread());
        seen.push_back({options, error ? error->errorCode() : 0});
    }
};

class ContactsServicesContract : public chatcontract::ContractTest<World, FakeWorld, RealWorld> {
protected:
    void SetUp() override {
        // Has to come first: the next line already uses the world.
        ContractTest::SetUp();
        world->services().addListener(events);
    }
    std::shared_ptr<PushEvents> events = std::make_shared<PushEvents>();
};

TEST_P(ContactsServicesContract, PushOptionsAreTheAccountsAndAnUpdateKeepsWhatItDidNotSend) {
    world->storePushOptions(1, "Anna");
    world->logIn();
    auto& services = world->services();
    EXPECT_EQ(std::optional<int>(1), services.pushOptions().displayStyle);
    EXPECT_EQ(std::optional<std::string>("Anna"), services.pushOptions().nickname);

    QKPushNotificationOptions changes;
    // Only this field is filled in. The nickname stays without a value, which means "not sent" and
    // not "clear it".
    changes.displayStyle = 0;
    services.updatePushOptions(changes);
    // Checked before the main queue gets to run, so an event delivered from inside the call is
    // caught.
    EXPECT_TRUE(events->seen.empty()) << "answered before the call returned";
    ASSERT_TRUE(platform::pumpUntil([&] { return !events->seen.empty(); }));
    EXPECT_EQ(0, events->seen[0].second);
    EXPECT_EQ(std::optional<int>(0), events->seen[0].first.displayStyle);
    // "Anna" was not part of the change, so the options announced are the merged ones and not an
    // echo of the request.
    EXPECT_EQ(std::optional<std::string>("Anna"), events->seen[0].first.nickname);
    EXPECT_EQ(std::optional<int>(0), services.pushOptions().displayStyle);
}

TEST_P(ContactsServicesContract, AnUpdateWhileLoggedOutFails) {
    QKPushNotificationOptions changes;
    changes.displayStyle = 0;
    world->services().updatePushOptions(changes);
    // The call has no callback; a failure is reported through the same event as a success, so that
    // is what is waited for.
    ASSERT_TRUE(platform::pumpUntil([&] { return !events->seen.empty(); }));
    EXPECT_EQ(int(QKErrorNotLogin), events->seen[0].second);
}

CHAT_SERVICES_CONTRACT(ContactsServicesContract);

}  // namespace
