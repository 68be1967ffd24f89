#pragma once
// The decisions of the chat settings and chat login screens, as pure functions.

#include <optional>
#include <string>
#include <string_view>

#include "ChatService/Base/QKPushNotificationOptions.h"

namespace chatsettings {

// The do-not-disturb rows of the push options screen.
struct NoDisturbChoice {
    const char* key;
    int status;  // 0 all day, 1 at night, 2 off
    int startHour;
    int endHour;
};
inline constexpr NoDisturbChoice kNoDisturbChoices[] = {
    {"setting.open", 0, 0, 24},
    {"setting.nightOpen", 1, 22, 7},
    {"setting.close", 2, -1, -1},
};

// The push options as the screen edits them until "save".
struct PushOptionsEdit {
    int displayStyle = 0;  // 1 shows the message's detail
    int noDisturbingStatus = -1;  // -1 before the options are read
    int noDisturbingStart = -1;   // -1 when off or not read
    int noDisturbingEnd = -1;
    std::string nickName;

    // What the screen reads of the account's options (the hours only when the quiet period is
    // not off).
    static PushOptionsEdit fromOptions(const QKPushNotificationOptions& options);
    void choose(const NoDisturbChoice& choice);
};

// What "save" sends: only the fields that changed, none when nothing did. The display style when
// it differs; the nickname when it is given and differs; the quiet period (status and hours) when
// either hour differs. An "off" period goes without its -1 hours, which the service refuses (and
// with them the whole update).
std::optional<QKPushNotificationOptions> pushOptionChanges(const QKPushNotificationOptions& stored,
                                                           const PushOptionsEdit& edit);

// The text of a chat login or registration failure: a key of the string table, or the error's
// own description.
struct ErrorText {
    std::string key;  // empty: the description
    bool operator==(const ErrorText&) const = default;
};
// Registration: "register.success" without an error (code 0).
ErrorText registrationErrorText(int code);
// Login failures (code 0: an answer without login information).
ErrorText loginErrorText(int code);

// Whether the text is non-empty and made only of the Chinese characters U+4E00 to U+9FA5.
bool isChinese(std::string_view text);

}  // namespace chatsettings
