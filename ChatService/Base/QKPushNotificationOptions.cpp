/*
 * Converts push options to and from the chat service's JSON user record, which also carries the
 * chat-history backup record. A server answer goes through userRecordOf to find the record and
 * applyUserRecord to read it, after which backupParts splits the stored path list; updateBody
 * writes the same field names back.
 */
#include "ChatService/Base/QKPushNotificationOptions.h"

#include <string_view>

#include "Platform/Core/Json.h"

namespace pj = platform::json;

platform::Json QKPushNotificationOptions::updateBody() const {
    platform::Json body = platform::Json::object();
    if (nickname) body["nickname"] = *nickname;
    if (displayStyle) body["display_style"] = *displayStyle;
    if (noDisturbStatus) body["no_disturb_status"] = *noDisturbStatus;
    if (noDisturbingStartH) body["no_disturb_start_hour"] = *noDisturbingStartH;
    if (noDisturbingEndH) body["no_disturb_end_hour"] = *noDisturbingEndH;
    // The paths decide whether a backup is sent at all. A missing size or time then goes out as 0,
    // so reading the body back yields 0 and not an unset field.
    if (backupPaths) {
        body["backup_data_size"] = backupDataSize.value_or(0);
        body["backup_time"] = backupTimeInterval.value_or(0);  // seconds with their fraction: a float would be off by minutes
        body["backup_paths"] = *backupPaths;
        body["backup_type"] = backupType;
    }
    return body;
}

const platform::Json* QKPushNotificationOptions::userRecordOf(const platform::Json& answer) {
    const auto* entities = pj::array(answer, "entities");
    // The empty check must precede back(), which needs an element. The result points into the
    // answer, so the answer must outlive it.
    if (entities == nullptr || entities->empty() || !entities->back().is_object()) return nullptr;
    return &entities->back();
}

// Merges into the current values: a field the record doesn't supply keeps what it had.
void QKPushNotificationOptions::applyUserRecord(const platform::Json& record) {
    if (auto value = pj::string(record, "nickname")) nickname = *value;
    if (auto value = pj::integer(record, "display_style")) displayStyle = static_cast<int>(*value);
    if (auto value = pj::integer(record, "no_disturb_status")) noDisturbStatus = static_cast<int>(*value);
    if (auto value = pj::integer(record, "no_disturb_start_hour")) noDisturbingStartH = static_cast<int>(*value);
    if (auto value = pj::integer(record, "no_disturb_end_hour")) noDisturbingEndH = static_cast<int>(*value);
    if (pj::string(record, "backup_type") == std::optional<std::string>("ios")) {
        backupType = "ios";
        if (auto value = pj::string(record, "backup_paths")) backupPaths = *value;
        // A negative size is ignored, since the cast would turn -1 into a huge unsigned number.
        if (auto value = pj::integer(record, "backup_data_size"); value && *value >= 0) {
            backupDataSize = static_cast<std::uint64_t>(*value);
        }
        if (auto value = pj::number(record, "backup_time")) backupTimeInterval = *value;
    }
}

std::vector<std::string> QKPushNotificationOptions::backupParts() const {
    std::vector<std::string> parts;
    if (!backupPaths) return parts;
    const std::string_view list = *backupPaths;
    std::size_t start = 0;
    // For "a,,b" the parts are "a" and "b": the empty range at 2 is skipped, and after "b" start
    // becomes 5, past the length of 4, which ends the loop.
    while (start <= list.size()) {
        auto end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        if (end > start) parts.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool QKPushNotificationOptions::hasValidHours() const {
    // Each hour is checked alone, so a span over midnight such as 22 to 7 passes.
    auto valid = [](const std::optional<int>& hour) { return !hour || (*hour >= 0 && *hour <= 24); };
    return valid(noDisturbingStartH) && valid(noDisturbingEndH);
}
