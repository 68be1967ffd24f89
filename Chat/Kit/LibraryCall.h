#pragma once
// A chat-library call of a screen: the HUD before it, hidden first thing in the answer; a hint
// for success; the text of a failure from the call's table of error codes (else a fixed key,
// else the error's own description, else its code's text); and the screen's method with the
// answer, all only while the screen lives (the call holds it weakly).
//
//     libraryCall(*this, {.hud = "group.loading", .errorKeys = {{1002, "group.notLoggedIn"}}},
//                 [chat = chat_](auto answer) { chat->fetchMyGroups(std::move(answer)); },
//                 &GroupListViewController::onGroups);

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Chat/Kit/ChatServices.h"
#include "Chat/Kit/MainThread.h"
#include "Platform/Core/LocalizedStrings.h"

struct LibraryCallTexts {
    bool showHud = true;
    // The HUD's label key; none: a HUD without label.
    std::optional<std::string> hud;
    // The hint after success; empty: none.
    std::string successHint;
    // Text keys of the error codes that have one.
    std::vector<std::pair<int, std::string>> errorKeys;
    // The key for every other error; empty: the error's description.
    std::string otherErrorKey;
    // Whether a failure shows a hint at all (a screen that shows failures itself says no).
    bool hintOnError = true;
};

// The text a failure shows.
inline std::string libraryErrorText(const LibraryCallTexts& texts, const QKError& error) {
    for (const auto& [code, key] : texts.errorKeys)
        if (code == error.errorCode()) return platform::localizedString(key);
    if (!texts.otherErrorKey.empty()) return platform::localizedString(texts.otherErrorKey);
    if (!error.description().empty()) return error.description();
    // An error the library made without a text (an answer it could not read): its code's text.
    return QKError::errorWithCode(error.errorCode())->description();
}

template <class Screen, class Result, class Start>
void libraryCall(Screen& screen, LibraryCallTexts texts, Start start,
                 void (Screen::*onAnswer)(const Result&, const QKErrorPtr&)) {
    requireMainThread("libraryCall");
    if (texts.showHud)
        screen.showHudInView(
            screen.view(),
            texts.hud ? std::optional(platform::localizedString(*texts.hud)) : std::nullopt);
    std::weak_ptr<Screen> weak = screen.weakSelf();
    start(ChatServices::Answer<Result>(
        [weak, texts = std::move(texts), onAnswer](const Result& result, const QKErrorPtr& error) {
            auto me = weak.lock();
            if (!me) return;
            if (texts.showHud) me->hideHud();
            if (error && texts.hintOnError) {
                Screen::showHint(libraryErrorText(texts, *error));
            } else if (!error && !texts.successHint.empty()) {
                Screen::showHint(platform::localizedString(texts.successHint));
            }
            ((*me).*onAnswer)(result, error);
        }));
}
