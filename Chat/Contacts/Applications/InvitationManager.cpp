/*
 * Keeps each login user's applications as one archived array in the user defaults. Adding and
 * removing both read the whole list, change it in memory and write it back, so the stored array is
 * replaced each time. encode() and decode() translate between an application and its archive
 * record and have to agree on the keys.
 */
#include "Chat/Contacts/Applications/InvitationManager.h"

#include <algorithm>

#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/KeyedArchiver.h"
#include "Platform/Core/UserDefaults.h"

namespace {

// Written into each record and expected again as the root type when reading, so a changed name
// would no longer match lists already stored.
constexpr const char* kRecordType = "ApplyEntity";

platform::ArchiveRecord encode(const ApplyEntity& entity) {
    platform::ArchiveRecord record(kRecordType);
    auto text = [&](const std::string& value, const char* key) {
        // Empty text is left out, and decode() turns a missing key back into empty text, so the
        // round trip loses nothing.
        if (!value.empty()) record.encodeString(value, key);
    };
    text(entity.applicantUsername, "applicantUsername");
    text(entity.applicantNick, "applicantNick");
    text(entity.reason, "reason");
    text(entity.receiverUsername, "receiverUsername");
    text(entity.receiverNick, "receiverNick");
    record.encodeInteger(entity.style, "style");
    record.encodeString(entity.groupId, "groupId");
    record.encodeString(entity.groupSubject, "groupSubject");
    return record;
}

ApplyEntity decode(const platform::ArchiveRecord& record) {
    auto text = [&](const char* key) { return record.decodeStringForKey(key).value_or(""); };
    return {.applicantUsername = text("applicantUsername"),
            .applicantNick = text("applicantNick"),
            .reason = text("reason"),
            .receiverUsername = text("receiverUsername"),
            .receiverNick = text("receiverNick"),
            .style = record.decodeIntegerForKey("style").value_or(ApplyEntity::friendRequest),
            .groupId = text("groupId"),
            .groupSubject = text("groupSubject")};
}

}  // namespace

bool ApplyEntity::isSameApplication(const ApplyEntity& other) const {
    // Reason, nicknames and group subject are left out on purpose of matching: a repeat with a new
    // reason is still the same application.
    return style == other.style && applicantUsername == other.applicantUsername && groupId == other.groupId &&
           receiverUsername == other.receiverUsername;
}

InvitationManager& InvitationManager::sharedInstance() {
    static InvitationManager manager;
    return manager;
}

void InvitationManager::addInvitation(const ApplyEntity& entity, const std::string& loginUser) {
    // A user with no stored list starts from an empty one. The entity goes to the end without a
    // check for repeats, so the caller removes an earlier record first.
    auto list = applyEmtitiesWithloginUser(loginUser).value_or(std::vector<ApplyEntity>{});
    list.push_back(entity);
    write(list, loginUser);
}

void InvitationManager::removeInvitation(const ApplyEntity& entity, const std::string& loginUser) {
    auto list = applyEmtitiesWithloginUser(loginUser).value_or(std::vector<ApplyEntity>{});
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const ApplyEntity& stored) { return stored.isSameApplication(entity); });
    // Takes out the first match only; with no match the list is written back unchanged.
    if (found != list.end()) list.erase(found);
    write(list, loginUser);
}

std::optional<std::vector<ApplyEntity>> InvitationManager::applyEmtitiesWithloginUser(
    const std::string& loginUser) const {
    const auto data = platform::UserDefaults::standard()->dataForKey(chatKey::applications(loginUser));
    if (!data) return std::nullopt;
    const auto records = platform::KeyedUnarchiver::unarchiveArrayWithData(*data, {.root = kRecordType});
    // No data and data that cannot be unarchived give the same empty optional, so callers cannot
    // tell them apart.
    if (!records) return std::nullopt;
    std::vector<ApplyEntity> entities;
    for (const auto& record : *records) entities.push_back(decode(record));
    return entities;
}

void InvitationManager::write(const std::vector<ApplyEntity>& entities, const std::string& loginUser) {
    std::vector<platform::ArchiveRecord> records;
    for (const auto& entity : entities) records.push_back(encode(entity));
    // The key is built from the login user, and reading uses the same call, so both must change
    // together.
    platform::UserDefaults::standard()->setData(platform::KeyedArchiver::archivedDataWithRootObject(records),
                                                chatKey::applications(loginUser));
}
