// The group driver's refresh of its group's information and member lists over REST, the
// rebuild of its lists from the room's affiliation lists, and the database write that follows.
#include <algorithm>

#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/QKGroupRecords.h"
#include "ChatService/Groups/QKGroupRest.h"
#include "ChatService/Groups/XMPPGroupRecords.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/PercentEncoding.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"
#include "Utility/database/DXDBManager.h"

namespace pj = platform::json;


std::string QKGroupInternal::restCollection() const { return isChatroom() ? "chatrooms" : "chatgroups"; }

// Runs the fetch on the info-update queue, so its rebuild never overlaps another refresh queued
// there. The block can write the local error by reference because sync returns after the block has
// run. A driver with an empty group id has no queue, and the fetch then runs on the caller's
// thread.
QKErrorPtr QKGroupInternal::fetchGroupInfo() {
    if (!updateInfoQueue_) return fetchGroupInfoWithOccupants(true);
    QKErrorPtr error;
    updateInfoQueue_->sync([&] { error = fetchGroupInfoWithOccupants(true); });
    return error;
}

// The flag decides three things together: whether the server is asked for members, whether the
// admin, member and ban lists are rebuilt, and whether the database record is replaced or just
// updated. Keep them in step, or a fetch without members would write lists it never asked for.
QKErrorPtr QKGroupInternal::fetchGroupInfoWithOccupants(bool withOccupants) {
    // The id is a path segment: encoded, so no id can change what is asked for.
    std::string path = restCollection() + "/" + platform::percentEncode(groupId()) + "?version=v2";
    if (withOccupants) path += "&needmembers=true";
    QKErrorPtr error;
    auto answer = restGet(path, &error);
    if (!answer) return error ? error : QKError::errorWithCode(QKErrorServerNotReachable);
    // An answer without entries counts as success and leaves both the driver's state and the
    // database as they were.
    if (!hasEntries(*answer)) return nullptr;
    // The order matters: the first step puts the answer's owner and members into the room, the
    // second rebuilds the driver's lists from the room, and the record below is then built from
    // the driver. Swapped, the driver and the database would get the lists of the previous
    // refresh.
    updateGroupInfoFromHttpResponse(*answer);
    updateGroupOccupantsWithOnlyOwner(!withOccupants);
    auto& database = DXDBManager::sharedInstance();
    if (withOccupants) database.replaceGroupInternal(groupRecord(*this));
    else database.updateGroupInternalInfo(groupRecord(*this));
    return nullptr;
}

QKErrorPtr QKGroupInternal::fetchOccupantsList() {
    const std::string path = restCollection() + "/" + platform::percentEncode(groupId()) + "/users";
    QKErrorPtr error;
    auto answer = restGet(path, &error);
    if (!answer) return error ? error : QKError::errorWithCode(QKErrorServerNotReachable);
    if (!hasEntries(*answer)) return nullptr;
    // Unlike fetchGroupInfo, the request itself runs on the caller's thread and just this step
    // goes to the queue. Nothing is written to the database here.
    auto update = [&] {
        if (const auto* data = pj::array(*answer, "data")) updateGroupOccupantsFromOccupantDictionaries(*data);
        updateGroupOccupantsWithOnlyOwner(false);
    };
    if (updateInfoQueue_) updateInfoQueue_->sync(update);
    else update();
    return nullptr;
}

void QKGroupInternal::updateGroupInfoFromHttpResponse(const platform::Json& answer) {
    const auto* data = pj::array(answer, "data");
    if (!data || data->empty()) return;
    const auto& entry = data->front();
    auto summary = roomRoughInfoFromDictionary(entry);
    if (!summary) return;
    {
        // The lock covers this flag alone: std::mutex is not recursive, and the driver does not
        // hold it while calling its room, as the steps below do.
        std::lock_guard lock(mutex_);
        isShieldGroup_ = pj::boolean(entry, "shieldgroup").value_or(false);
    }
    setGroupSubject(summary->roomSubject);
    setGroupDescription(summary->roomDescription);
    auto setting = std::make_shared<QKGroupStyleSetting>();
    setting->setGroupStyle(summary->groupStyle());
    setting->setGroupMaxUsersCount(summary->maxUsers);
    setGroupSetting(setting);
    if (!xmppRoom_) return;
    std::vector<XMPPRoomOccupantQuorvix> owners;
    std::string ownerName;
    if (!summary->roomOwner.empty()) {
        XMPPRoomOccupantQuorvix owner;
        if (auto jid = XMPPJID::parse(usernameConverter_.username2Key(summary->roomOwner))) owner.jid = *jid;
        owner.affiliation = "owner";
        ownerName = usernameConverter_.key2Username(owner.jid.bare());
        owners.push_back(std::move(owner));
    }
    xmppRoom_->setOwners(owners);
    xmppRoom_->setRoomOnlineOccupantsCount(summary->onlineOccupantsCount);
    setGroupOccupantsCount(summary->occupantsCount);
    std::vector<XMPPRoomOccupantQuorvix> members;
    if (const auto* names = pj::array(entry, "member")) {
        for (const auto& value : *names) {
            auto name = pj::asString(value);
            // The owner is left out of the members, so one user does not stand in both lists: with
            // owner velto_me, the names velto_me and velto_b give the single member velto_b.
            if (!name || (!ownerName.empty() && *name == ownerName)) continue;
            XMPPRoomOccupantQuorvix member;
            if (auto jid = XMPPJID::parse(usernameConverter_.username2Key(*name))) member.jid = *jid;
            member.affiliation = "member";
            members.push_back(std::move(member));
        }
    }
    xmppRoom_->setMembers(members);
}

void QKGroupInternal::updateGroupOccupantsFromOccupantDictionaries(const platform::Json& entries) {
    if (!xmppRoom_ || !entries.is_array() || entries.empty()) return;
    auto byAffiliation = roomOccupantMapFromDictionaries(entries);
    if (auto owners = byAffiliation.find("owner"); owners != byAffiliation.end()) xmppRoom_->setOwners(owners->second);
    // Indexing the map creates an empty list for an affiliation the answer lacks, so members,
    // admins and bans are emptied in that case, while the owners above are kept.
    xmppRoom_->setMembers(byAffiliation["member"]);
    xmppRoom_->setAdmins(byAffiliation["admin"]);
    xmppRoom_->setBans(byAffiliation["outcast"]);
}

void QKGroupInternal::updateGroupOccupantsWithOnlyOwner(bool onlyOwner) {
    if (!xmppRoom_) return;
    // The lists are copied out of the room before the driver's lock is taken, so the lock is not
    // held during calls into the room.
    const auto owners = xmppRoom_->owners();
    const auto roomAdmins = xmppRoom_->admins();
    const auto roomMembers = xmppRoom_->members();
    const auto roomBans = xmppRoom_->bans();
    std::lock_guard lock(mutex_);
    occupantMap_.removeAllObjects();
    auto nameOf = [&](const XMPPRoomOccupantQuorvix& occupant) { return usernameConverter_.key2Username(occupant.jid.bare()); };
    for (const auto& occupant : owners) {
        auto name = nameOf(occupant);
        occupantMap_.addOccupantToMap(QKGroupOccupant::occupantWithUsername(
            name, occupant.groupNick.empty() ? std::nullopt : std::optional<std::string>(occupant.groupNick)));
        // With several owners the last one in the room's list stays as the group's owner.
        owner_ = name;
    }
    // The occupant map was cleared above and now holds the owners alone, while the name lists of
    // admins, members and bans keep their former content.
    if (onlyOwner) return;
    auto rebuild = [&](const std::vector<XMPPRoomOccupantQuorvix>& from) {
        Names names;
        for (const auto& occupant : from) {
            auto name = nameOf(occupant);
            occupantMap_.addOccupantToMap(QKGroupOccupant::occupantWithUsername(name, occupant.groupNick));
            names.push_back(name);
        }
        return names;
    };
    // From here on the three lists are set even when empty, which callers can tell from the null
    // of a list that was never filled.
    admins_ = rebuild(roomAdmins);
    members_ = rebuild(roomMembers);
    bans_ = rebuild(roomBans);
}

void QKGroupInternal::didUpdateRoomInfo(Room room, Stanza, bool includesOccupants) {
    if (!isOwnRoom(room)) return;
    auto rebuild = [&] { updateGroupOccupantsWithOnlyOwner(!includesOccupants); };
    if (updateInfoQueue_) updateInfoQueue_->sync(rebuild);
    else rebuild();
    // Signalled after the rebuild, so a thread waiting on this action wakes up to the new lists.
    signal("fetch_group_info_action", room);
}

void QKGroupInternal::didNotUpdateRoomInfo(Room room, Stanza answer) {
    signal("fetch_group_info_action", room, errorFromAnswer(answer));
}
