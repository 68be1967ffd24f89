/*
 * Holds the settings screens' rules as functions without any UI: turning stored push options into
 * an edit and back into a set of changes, mapping error codes to message keys, and testing a name
 * for Chinese characters. In an edit, missing options become plain values, with -1 for an hour
 * that is not set. pushOptionChanges uses the same defaults, so a missing option and its default
 * compare as equal.
 */
#include "Chat/Contacts/Settings/SettingsRules.h"

#include "Platform/Core/Text.h"

namespace chatsettings {

PushOptionsEdit PushOptionsEdit::fromOptions(const QKPushNotificationOptions& options) {
    PushOptionsEdit edit;
    edit.nickName = options.nickname.value_or("");
    edit.displayStyle = options.displayStyle.value_or(0);
    edit.noDisturbingStatus = options.noDisturbStatus.value_or(-1);
    // With status 2 the stored hours are not copied, and both hour fields keep the values a new
    // edit starts with.
    if (edit.noDisturbingStatus != 2) {
        edit.noDisturbingStart = options.noDisturbingStartH.value_or(-1);
        edit.noDisturbingEnd = options.noDisturbingEndH.value_or(-1);
    }
    return edit;
}

void PushOptionsEdit::choose(const NoDisturbChoice& choice) {
    noDisturbingStatus = choice.status;
    noDisturbingStart = choice.startHour;
    noDisturbingEnd = choice.endHour;
}

std::optional<QKPushNotificationOptions> pushOptionChanges(const QKPushNotificationOptions& stored,
                                                           const PushOptionsEdit& edit) {
    QKPushNotificationOptions changes;
    bool changed = false;
    if (stored.displayStyle.value_or(0) != edit.displayStyle) {
        changes.displayStyle = edit.displayStyle;
        changed = true;
    }
    // An empty nickname means nothing to send, so a stored name cannot be cleared this way.
    if (!edit.nickName.empty() && stored.nickname.value_or("") != edit.nickName) {
        changes.nickname = edit.nickName;
        changed = true;
    }
    // The hours decide whether the period counts as changed, and the status travels with them.
    // With nothing stored, an edit of 22 to 7 sends both hours and the status; an hour of -1 is
    // left unset.
    if (stored.noDisturbingStartH.value_or(-1) != edit.noDisturbingStart ||
        stored.noDisturbingEndH.value_or(-1) != edit.noDisturbingEnd) {
        changes.noDisturbStatus = edit.noDisturbingStatus;
        if (edit.noDisturbingStart >= 0) changes.noDisturbingStartH = edit.noDisturbingStart;
        if (edit.noDisturbingEnd >= 0) changes.noDisturbingEndH = edit.noDisturbingEnd;
        changed = true;
    }
    if (!changed) return std::nullopt;
    return changes;
}

ErrorText registrationErrorText(int code) {
    switch (code) {
        case 0: return {"register.success"};
        case 1003: return {"error.connectServerFail"};
        case 1004: return {"error.connectServerTimeout"};
        case 1007: return {"register.repeat"};
        case 1036: return {"error.connectNetworkFail"};
        default: return {"register.fail"};
    }
}

// An empty key tells the caller to show the error's own description. Code 0 is no success here,
// unlike in registrationErrorText, and gives "login.fail".
ErrorText loginErrorText(int code) {
    switch (code) {
        case 404:
        case 1005: return {""};
        case 1003: return {"error.connectServerFail"};
        case 1004: return {"error.connectServerTimeout"};
        case 1036: return {"error.connectNetworkFail"};
        default: return {"login.fail"};
    }
}

// True only if every UTF-16 unit lies in the range: "天气" passes, but "天气1" does not, because the
// digit is 0x0031.
bool isChinese(std::string_view text) {
    const auto units = platform::toUtf16(text);
    if (units.empty()) return false;
    for (const char16_t unit : units)
        if (unit < 0x4E00 || unit > 0x9FA5) return false;
    return true;
}

}  // namespace chatsettings
