#pragma once
// The base of the chat screens' tests: the app's screen-test base (app folder, UI environment
// with its virtual clock, backend simulator, services) with the chat services as a script and
// the routes recorded.

#include <memory>

#include "Chat/Kit/ChatContext.h"
#include "Testing/AppScreens/AppScreenTest.h"
#include "Testing/ChatScreens/FakeChatServices.h"
#include "Testing/ChatScreens/RecordingChatRoutes.h"

namespace chatscreens {

class ChatScreenTest : public apptest::AppScreenTest {
protected:
    ChatScreenTest() { chatServices->username = "velto_me"; }
    // Runs what waits on the main queue: answers and listener events.
    void deliver() { driver().settle(); }
    // What a chat screen under test is made with: `make_shared<Screen>(services, chatContext())`.
    ChatContext chatContext() const { return {chatServices, chatRoutes}; }

    std::shared_ptr<FakeChatServices> chatServices = std::make_shared<FakeChatServices>();
    std::shared_ptr<RecordingChatRoutes> chatRoutes = std::make_shared<RecordingChatRoutes>();
};

}  // namespace chatscreens
