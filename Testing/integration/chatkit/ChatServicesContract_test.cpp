// What the chat screens may rely on from ChatServices, whichever stands behind it: the scripted
// fake of the screen tests, or the real services over the library talking to the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/Robots/QKChatManagerRobot.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatScreens/FakeChatServices.h"
#include "Testing/ChatTestKit/ChatLoginFixture.h"

namespace {

const platform::Json kServedRobots = {
    {{"username", "helper"}, {"name", "Helper"}, {"activated", 1}},
    {{"username", "asleep"}, {"name", "Asleep"}, {"activated", 0}},
    {{"username", "clock"}, {"name", "Clock"}, {"activated", 1}}};
// What a fetch answers of them: the activated ones, in the server's order.
const ChatServices::Robots kHandedOut = {{true, "helper", "Helper"}, {true, "clock", "Clock"}};
// What the list holds after it: all of them (in no particular order; by name here).
const ChatServices::Robots kKnown = {
    {false, "asleep", "Asleep"}, {true, "clock", "Clock"}, {true, "helper", "Helper"}};

// The services and the means to put one state behind them.
class ContractWorld {
public:
    virtual ~ContractWorld() = default;
    virtual ChatServices& services() = 0;
    virtual void logIn() = 0;  // as "anna"
    virtual void serveRobots(const platform::Json& records) = 0;
};

class FakeWorld : public ContractWorld {
public:
    FakeWorld() { fake->ready = false; }  // nobody logged in: every call fails as not logged in
    ChatServices& services() override { return *fake; }
    void logIn() override {
        fake->username = chatsim::ChatLoginFixture::kUser;
        fake->ready = true;
    }
    void serveRobots(const platform::Json& records) override {
        fake->robots.clear();
        for (const auto& record : records)
            fake->robots.push_back(QKRobot::robotWithDictionary(record));
    }
    std::shared_ptr<chatscreens::FakeChatServices> fake =
        std::make_shared<chatscreens::FakeChatServices>();
};

class RealWorld : public ContractWorld, public chatsim::ChatLoginFixture {
public:
    RealWorld() { manager->setRobots(robots, qkLibraryKey()); }
    ~RealWorld() override { manager->setRobots(nullptr, qkLibraryKey()); }
    ChatServices& services() override { return *real; }
    void logIn() override { ASSERT_EQ(loginUser(), nullptr); }
    void serveRobots(const platform::Json& records) override { sim.state->setRobots(records); }
    std::shared_ptr<QKChatManagerRobot> robots = QKChatManagerRobot::install(manager);
    std::shared_ptr<ChatServices> real = makeQuorvixChatServices();
};

enum class Kind { fake, real };

class ChatServicesContract : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::fake)
            world = std::make_unique<FakeWorld>();
        else
            world = std::make_unique<RealWorld>();
    }
    // fetchRobots's answer, which must come later on the main queue.
    std::pair<ChatServices::Robots, int> fetchRobots() {
        std::optional<std::pair<ChatServices::Robots, int>> answer;
        world->services().fetchRobots(
            [&](const ChatServices::Robots& robots, const QKErrorPtr& error) {
                EXPECT_TRUE(platform::isMainThread());
                answer = {robots, error ? error->errorCode() : 0};
            });
        EXPECT_FALSE(answer) << "answered before the call returned";
        EXPECT_TRUE(platform::pumpUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::pair<ChatServices::Robots, int>{{}, -1});
    }
    std::unique_ptr<ContractWorld> world;
};

TEST_P(ChatServicesContract, TheSessionGivesTheLoginUserNameOnly) {
    EXPECT_EQ(world->services().loginUsername(), "");
    world->logIn();
    EXPECT_EQ(world->services().loginUsername(), chatsim::ChatLoginFixture::kUser);
}

TEST_P(ChatServicesContract, RobotsAreTheActivatedOnesTheServerListsAnsweredOnMain) {
    world->serveRobots(kServedRobots);
    world->logIn();
    EXPECT_EQ(fetchRobots(), std::make_pair(kHandedOut, 0));
    auto known = world->services().robotList();
    std::sort(known.begin(), known.end(),
              [](const QKRobot& a, const QKRobot& b) { return a.username < b.username; });
    EXPECT_EQ(known, kKnown);
}

TEST_P(ChatServicesContract, RobotsFetchedWhileLoggedOutAreAnErrorWithNoRows) {
    world->serveRobots(kServedRobots);
    EXPECT_EQ(fetchRobots(), std::make_pair(ChatServices::Robots{}, int(QKErrorNotLogin)));
}

INSTANTIATE_TEST_SUITE_P(Both, ChatServicesContract, ::testing::Values(Kind::fake, Kind::real),
                         [](const auto& info) {
                             return info.param == Kind::fake ? "fake" : "real";
                         });

}  // namespace
