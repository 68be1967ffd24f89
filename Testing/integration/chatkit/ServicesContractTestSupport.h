#pragma once

// What every contract of the chat screens' services stands on: one set of cases run against the
// scripted fake of the screen tests and against the real services over the library talking to
// the chat-service simulator. An area's contract declares its world (the services and the means
// to put one state behind them) and derives its fake and real sides from the two below.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include "Chat/Kit/ChatServices.h"
#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatScreens/FakeChatServices.h"
#include "Testing/ChatTestKit/ChatLoginFixture.h"

namespace chatcontract {

// The least a world offers.
class World {
public:
    virtual ~World() = default;
    virtual ChatServices& services() = 0;
    virtual void logIn() = 0;  // as chatsim::ChatLoginFixture::kUser
};

// The scripted fake; nobody is logged in until logIn, so every call fails as not logged in.
template <class AreaWorld>
class FakeSide : public AreaWorld {
public:
    FakeSide() { fake->ready = false; }
    ChatServices& services() override { return *fake; }
    void logIn() override {
        fake->username = chatsim::ChatLoginFixture::kUser;
        fake->ready = true;
    }
    std::shared_ptr<chatscreens::FakeChatServices> fake = std::make_shared<chatscreens::FakeChatServices>();
};

// The real services over the chat manager logging in against the simulator.
template <class AreaWorld>
class RealSide : public AreaWorld, public chatsim::ChatLoginFixture {
public:
    ChatServices& services() override { return *real; }
    void logIn() override { ASSERT_EQ(loginUser(), nullptr); }
    std::shared_ptr<ChatServices> real = makeQuorvixChatServices();
};

enum class Kind { fake, real };

inline std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    return info.param == Kind::fake ? "fake" : "real";
}

template <class AreaWorld, class Fake, class Real>
class ContractTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::fake)
            world = std::make_unique<Fake>();
        else
            world = std::make_unique<Real>();
    }
    ChatServices& chat() { return world->services(); }

    // The answer of `start`, which must come later, on the main queue: (result, error code).
    // Held apart from this frame: an answer later than the wait must not write into it.
    template <class Result, class Start>
    std::pair<Result, int> answerOf(Start start) {
        auto answer = std::make_shared<std::optional<std::pair<Result, int>>>();
        start([answer](const Result& result, const QKErrorPtr& error) {
            EXPECT_TRUE(platform::isMainThread());
            *answer = {result, error ? error->errorCode() : 0};
        });
        EXPECT_FALSE(*answer) << "answered before the call returned";
        EXPECT_TRUE(platform::pumpUntil([&] { return answer->has_value(); }));
        return answer->value_or(std::pair<Result, int>{{}, -1});
    }

    std::unique_ptr<AreaWorld> world;
};

}  // namespace chatcontract

// Runs a contract's cases against both sides, named "fake" and "real".
#define CHAT_SERVICES_CONTRACT(Contract)                                                          \
    INSTANTIATE_TEST_SUITE_P(Both, Contract,                                                      \
                             ::testing::Values(chatcontract::Kind::fake, chatcontract::Kind::real), \
                             chatcontract::kindName)
