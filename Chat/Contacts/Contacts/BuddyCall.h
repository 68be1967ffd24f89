#pragma once
// A buddy operation of the contact screens whose answer names the user it was asked for, so
// the screen acts on that name, never on a row that may have moved while the library worked.

#include <string>
#include <utility>

#include "Chat/Kit/LibraryCall.h"

template <class Screen>
void buddyCall(Screen& screen, LibraryCallTexts texts,
               void (ChatServices::*operation)(const std::string&, ChatServices::Answer<bool>),
               const std::string& username, void (Screen::*onAnswer)(const std::string&, const QKErrorPtr&)) {
    libraryCall(
        screen, std::move(texts),
        [chat = screen.chat(), operation, username](ChatServices::Answer<std::string> answer) {
            ((*chat).*operation)(username, [answer, username](const bool&, const QKErrorPtr& error) {
                answer(username, error);
            });
        },
        onAnswer);
}
