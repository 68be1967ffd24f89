#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/JsonFwd.h"

enum QKPushNotificationDisplayStyle : int {
    QKPushNotificationDisplayStyleSimpleBanner = 0,   // without the message's detail
    QKPushNotificationDisplayStyleMessageSummary = 1, // with it
};

enum QKPushNotificationNoDisturbStatus : int {
    QKPushNotificationNoDisturbStatusDay = 0,     // all day
    QKPushNotificationNoDisturbStatusCustom = 1,  // during the hours given
    QKPushNotificationNoDisturbStatusClose = 2,   // off
};

// Push options of the login account. A field that is unset is not sent by an update.
struct QKPushNotificationOptions {
    std::optional<std::string> nickname;
    std::optional<int> displayStyle;
    std::optional<int> noDisturbStatus;
    std::optional<int> noDisturbingStartH;  // 0 to 24
    std::optional<int> noDisturbingEndH;    // 0 to 24

    // Chat-history backup record; sent only when backupPaths is set.
    std::optional<std::string> backupPaths;
    std::optional<std::uint64_t> backupDataSize;
    std::optional<double> backupTimeInterval;  // seconds since 1970
    std::string backupType = "ios";

    // The JSON body of an update: only the fields that are set.
    platform::Json updateBody() const;
    // The account's record in a user answer {"entities": [..., record]}: its last entity; null
    // when that is not a record.
    static const platform::Json* userRecordOf(const platform::Json& answer);
    // Reads a user record of the chat service into these options. The backup fields are read
    // only when the record's "backup_type" is "ios".
    void applyUserRecord(const platform::Json& record);
    // The file-store paths of the recorded backup's parts, in order ("backupPaths" is their
    // comma-separated list; empty names are skipped).
    std::vector<std::string> backupParts() const;
    // True when the hours are valid (0 to 24) wherever they are set.
    bool hasValidHours() const;
};

using QKPushNotificationOptionsPtr = std::shared_ptr<QKPushNotificationOptions>;
