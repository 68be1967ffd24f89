// What the chat screens may rely on from ChatServices, whichever stands behind it: the scripted
// fake of the screen tests, or the real services over the library talking to the simulator.
#include <gtest/gtest.h>

#include <algorithm>

#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/Robots/QKChatManagerRobot.h"
#include "Testing/integration/chatkit/ServicesContractTestSupport.h"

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
class RobotsWorld : public chatcontract::World {
public:
    virtual void serveRobots(const platform::Json& records) = 0;
};

class FakeWorld : public chatcontract::FakeSide<RobotsWorld> {
public:
    void serveRobots(const platform::Json& records) override {
        fake->robots.clear();
        for (const auto& record : records)
            fake->robots.push_back(QKRobot::robotWithDictionary(record));
    }
};

class RealWorld : public chatcontract::RealSide<RobotsWorld> {
public:
    RealWorld() { manager->setRobots(robots, qkLibraryKey()); }
    ~RealWorld() override { manager->setRobots(nullptr, qkLibraryKey()); }
    void serveRobots(const platform::Json& records) override { sim.state->setRobots(records); }
    std::shared_ptr<QKChatManagerRobot> robots = QKChatManagerRobot::install(manager);
};

class ChatServicesContract : public chatcontract::ContractTest<RobotsWorld, FakeWorld, RealWorld> {
protected:
    std::pair<ChatServices::Robots, int> fetchRobots() {
        return answerOf<ChatServices::Robots>([&](auto answer) { chat().fetchRobots(std::move(answer)); });
    }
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

CHAT_SERVICES_CONTRACT(ChatServicesContract);

}  // namespace
