#pragma once
// The base of the chat screens' tests: the app's screen-test base (app folder, UI environment
// with its virtual clock, backend simulator, services) with the chat services as a script.

#include <memory>

#include "Testing/AppScreens/AppScreenTest.h"
#include "Testing/ChatScreens/FakeChatServices.h"

namespace chatscreens {

class ChatScreenTest : public apptest::AppScreenTest {
protected:
    ChatScreenTest() { chatServices->username = "velto_me"; }
    // Runs what waits on the main queue: answers and listener events.
    void deliver() { driver().settle(); }

    std::shared_ptr<FakeChatServices> chatServices = std::make_shared<FakeChatServices>();
};

}  // namespace chatscreens
