/*
 * Hands out groups by id and answers questions about them by forwarding to the driver held in
 * internal_. A lookup finds or makes the group inside the registry's guard, so two threads asking
 * for one id share one group. The group owns its driver and ends it when the driver is replaced or
 * the group goes away. Getters that join several lists take the driver once, so a replacement
 * halfway cannot mix two drivers. The forwarding getters need a driver to be set, as
 * initWithGroupId does.
 */
#include "ChatService/Groups/QKGroup.h"

#include <map>

#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/StringGroupId.h"
#include "Utility/DNS/QKConfigManager.h"

namespace {

// Every live group by id, held weakly; made on first use, never emptied on purpose.
QKGuarded<std::map<std::string, std::weak_ptr<QKGroup>>>& registry() {
    static auto* groups = new QKGuarded<std::map<std::string, std::weak_ptr<QKGroup>>>();
    return *groups;
}

std::string loginAccount() { return QKConfigManager::shareManager().loginAccount(); }

void append(std::vector<std::string>& to, const std::optional<std::vector<std::string>>& list) {
    if (list) to.insert(to.end(), list->begin(), list->end());
}

}  // namespace

QKGroupPtr QKGroup::groupWithId(const std::string& groupId) {
    if (!isValidGroupId(groupId)) return nullptr;
    return registry().with([&](auto& groups) {
        // A new id gets an empty slot here, which lock() reads as no live group, just like the
        // slot of a group that has died; both are filled below.
        auto& slot = groups[groupId];
        if (auto live = slot.lock()) return live;
        auto group = initWithGroupId(groupId);
        slot = group;
        return group;
    });
}

QKGroupPtr QKGroup::initWithGroupId(const std::string& groupId) {
    // The group must exist first, because the driver is built with a pointer back to it.
    auto group = std::make_shared<QKGroup>();
    group->setInternal(QKGroupInternal::initWithGroupId(groupId, group));
    return group;
}

QKGroup::~QKGroup() {
    if (auto driver = internal_.get()) driver->close();
}

void QKGroup::setInternal(std::shared_ptr<QKGroupInternal> driver) {
    // The swap happens inside the guard but close() runs after it. Setting the same driver again
    // must not end it, hence the comparison.
    auto previous = internal_.with([&](auto& current) { return std::exchange(current, std::move(driver)); });
    if (previous && previous != internal()) previous->close();
}

void QKGroup::cancelAllPendingOperations() {
    // Strong references are collected first, so that waits are cancelled, and groups perhaps
    // released for the last time, outside the registry's guard.
    std::vector<QKGroupPtr> live;
    registry().with([&](auto& groups) {
        for (auto it = groups.begin(); it != groups.end();) {
            if (auto group = it->second.lock()) {
                live.push_back(std::move(group));
                ++it;
            } else {
                it = groups.erase(it);
            }
        }
    });
    for (const auto& group : live) {
        if (auto driver = group->internal()) driver->cancelPendingOperations();
    }
}

std::string QKGroup::groupId() const { return internal()->groupId(); }
std::string QKGroup::groupSubject() const { return internal()->groupSubject(); }
std::string QKGroup::groupDescription() const { return internal()->groupDescription(); }
std::int64_t QKGroup::groupOccupantsCount() const { return internal()->groupOccupantsCount(); }
std::int64_t QKGroup::groupOnlineOccupantsCount() const { return internal()->groupOnlineOccupantsCount(); }
QKGroupStyleSettingPtr QKGroup::groupSetting() const { return internal()->groupSetting(); }
bool QKGroup::isPushNotificationEnabled() const { return internal()->isPushNotificationEnabled(); }
std::string QKGroup::owner() const { return internal()->owner(); }

bool QKGroup::isPublic() const {
    auto setting = groupSetting();
    return QKGroupStyleIsPublic(setting ? setting->groupStyle() : QKGroupStyleOwnerInvitesOnly);
}

bool QKGroup::isBlocked() const {
    auto driver = internal();
    if (driver->isShieldGroup()) return true;
    auto admins = driver->admins();
    const auto account = loginAccount();
    return admins && !account.empty() && std::find(admins->begin(), admins->end(), account) != admins->end();
}

std::vector<std::string> QKGroup::members() const {
    auto driver = internal();
    std::vector<std::string> result;
    append(result, driver->members());
    append(result, driver->admins());
    return result;
}

std::vector<std::string> QKGroup::occupants() const {
    auto driver = internal();
    std::vector<std::string> result;
    const auto owner = driver->owner();
    if (owner.empty()) return result;
    result.push_back(owner);
    append(result, driver->admins());
    append(result, driver->members());
    return result;
}

std::optional<std::vector<std::string>> QKGroup::bans() const {
    auto driver = internal();
    const auto owner = driver->owner();
    // An unknown owner and a missing account would both be empty strings and match, so emptiness
    // is tested before the comparison.
    if (owner.empty() || owner != loginAccount()) return std::nullopt;
    return driver->bans();
}

QKGroupOccupantPtr QKGroup::occupantWithUsername(const std::string& username) const {
    return internal()->occupantWithUsername(username);
}
