/*
 * Hands the menu a log-off callback that returns true only when the chat library sets no error and
 * returns non-null information.
 */
#include "App/Menu/ChatLogoff/MenuChatLogoff.h"

#include "App/Menu/LeftViewController.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/Quorvix.h"

void installMenuChatLogoff() {
    LeftViewController::setChatLogoff([] {
        auto chat = Quorvix::sharedInstance()->chatManager();
        if (!chat) return false;
        QKErrorPtr error;
        const auto info = chat->logoffWithUnbindDeviceToken(true, &error);
        return !error && !info.is_null();
    });
}
