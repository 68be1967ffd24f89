/*
 * Copies a group driver's state into a database record and writes a record back into a live group.
 * The two directions mirror each other field by field, with optional lists flattened to empty ones
 * on the way out and restored on the way in.
 */
#include "ChatService/Groups/QKGroupRecords.h"

#include "ChatService/Groups/QKGroupInternal.h"

DXGroupRecord groupRecord(const QKGroupInternal& driver) {
    DXGroupRecord record;
    record.groupId = driver.groupId();
    record.groupSubject = driver.groupSubject();
    record.groupDescription = driver.groupDescription();
    if (auto setting = driver.groupSetting()) {
        record.groupStyle = setting->groupStyle();
        record.maxUsersCount = setting->groupMaxUsersCount();
    }
    record.owner = driver.owner();
    record.admins = driver.admins().value_or(QKGroupInternal::Names{});
    record.members = driver.members().value_or(QKGroupInternal::Names{});
    record.outcasts = driver.bans().value_or(QKGroupInternal::Names{});
    // Tests the style copied above, so this must follow the setting block.
    if (record.groupStyle == QKGroupStyleAnonymous) record.occupantsMap = driver.occupantMap().toJSONString();
    return record;
}

QKGroupPtr groupFromRecord(const DXGroupRecord& record) {
    auto group = QKGroup::groupWithId(record.groupId);
    if (!group) return nullptr;
    auto driver = group->internal();
    driver->setGroupSubject(record.groupSubject);
    driver->setGroupDescription(record.groupDescription);
    auto setting = std::make_shared<QKGroupStyleSetting>();
    setting->setGroupStyle(record.groupStyle);
    // Keeps the stored number as it is; setgroupMaxUsersCount, with a small g, would clamp 2000 to
    // 500.
    setting->setGroupMaxUsersCount(record.maxUsersCount);
    driver->setGroupSetting(setting);
    driver->setOwner(record.owner);
    // A record holds no difference between an unknown list and an empty one, so both come back as
    // nullopt.
    auto listOrNone = [](const std::vector<std::string>& list) {
        return list.empty() ? std::nullopt : std::optional<QKGroupInternal::Names>(list);
    };
    driver->setAdmins(listOrNone(record.admins));
    driver->setMembers(listOrNone(record.members));
    driver->setBans(listOrNone(record.outcasts));
    // Empty text leaves the driver's current occupant map untouched, unlike the lists above, which
    // are overwritten.
    if (!record.occupantsMap.empty()) driver->setOccupantMap(QKGroupOccupantMap::occupantMapWithJSONString(record.occupantsMap));
    return group;
}
