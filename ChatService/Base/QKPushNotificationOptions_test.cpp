/*
 * Sends a backup record through updateBody and applyUserRecord and expects the same paths, size
 * and time back.
 */
#include "ChatService/Base/QKPushNotificationOptions.h"

#include <gtest/gtest.h>

#include "Platform/Core/Json.h"

namespace {

TEST(QKPushNotificationOptions, TheBackupRecordKeepsItsTimeToTheMillisecond) {
    QKPushNotificationOptions options;
    options.backupPaths = "http://host/org/app/chatfiles/a,http://host/org/app/chatfiles/b";
    options.backupDataSize = 9'437'185;
    // The fraction .125 is exact in binary, so exact comparison works; a float at this magnitude
    // moves in steps of 128 seconds.
    options.backupTimeInterval = 1'767'225'600.125;
    auto body = options.updateBody();
    EXPECT_EQ(body["backup_time"].get<double>(), 1'767'225'600.125);
    EXPECT_EQ(body["backup_type"], "ios");

    QKPushNotificationOptions read;
    read.applyUserRecord(body);
    EXPECT_EQ(read.backupTimeInterval, options.backupTimeInterval);
    EXPECT_EQ(read.backupPaths, options.backupPaths);
    EXPECT_EQ(read.backupDataSize, options.backupDataSize);
}

}  // namespace
