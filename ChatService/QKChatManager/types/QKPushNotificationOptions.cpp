/*
 * Translates the push options to and from the server's JSON fields. Unset optionals are left out
 * of an update, and fields without a usable value in a record leave the current options as they
 * are, so both directions work as partial changes.
 */
#include "ChatService/QKChatManager/types/QKPushNotificationOptions.h"

#include "Platform/Core/Json.h"

namespace pj = platform::json;

platform::Json QKPushNotificationOptions::updateBody() const {
    // Starts as an object so that options with nothing set give {} and not null.
    platform::Json body = platform::Json::object();
    if (nickname) body["nickname"] = *nickname;
    if (displayStyle) body["display_style"] = *displayStyle;
    if (noDisturbStatus) body["no_disturb_status"] = *noDisturbStatus;
    if (noDisturbingStartH) body["no_disturb_start_hour"] = *noDisturbingStartH;
    if (noDisturbingEndH) body["no_disturb_end_hour"] = *noDisturbingEndH;
    // The paths decide for the whole backup group: without them a size or time that is set is not
    // sent, and with them a missing size or time goes out as 0.
    if (backupPaths) {
        body["backup_data_size"] = backupDataSize.value_or(0);
        body["backup_time"] = backupTimeInterval.value_or(0);  // seconds with their fraction: a float would be off by minutes
        body["backup_paths"] = *backupPaths;
        body["backup_type"] = backupType;
    }
    return body;
}

void QKPushNotificationOptions::applyUserRecord(const platform::Json& record) {
    if (auto value = pj::string(record, "nickname")) nickname = *value;
    if (auto value = pj::integer(record, "display_style")) displayStyle = static_cast<int>(*value);
    if (auto value = pj::integer(record, "no_disturb_status")) noDisturbStatus = static_cast<int>(*value);
    if (auto value = pj::integer(record, "no_disturb_start_hour")) noDisturbingStartH = static_cast<int>(*value);
    if (auto value = pj::integer(record, "no_disturb_end_hour")) noDisturbingEndH = static_cast<int>(*value);
    // Backup fields are taken only from a record marked "ios"; with another or no type the present
    // backup values stay.
    if (pj::string(record, "backup_type") == std::optional<std::string>("ios")) {
        backupType = "ios";
        if (auto value = pj::string(record, "backup_paths")) backupPaths = *value;
        // A negative size is skipped, as the unsigned conversion would turn -1 into a huge number.
        if (auto value = pj::integer(record, "backup_data_size"); value && *value >= 0) {
            backupDataSize = static_cast<std::uint64_t>(*value);
        }
        if (auto value = pj::number(record, "backup_time")) backupTimeInterval = *value;
    }
}

bool QKPushNotificationOptions::hasValidHours() const {
    // An unset hour is valid, and 24 is accepted as well as 0; -1 and 25 are not.
    auto valid = [](const std::optional<int>& hour) { return !hour || (*hour >= 0 && *hour <= 24); };
    return valid(noDisturbingStartH) && valid(noDisturbingEndH);
}
