#pragma once

// The group as the library and the app see it: a thin, stable handle over its driver. There is
// at most one live QKGroup per id (groupWithId); the registry holds them weakly, so a group and
// its driver live as long as someone holds the group (the group list, a chatroom, a screen).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Groups/QKGroupOccupant.h"
#include "ChatService/Base/QKGroupStyleSetting.h"
#include "ChatService/Base/QKGuarded.h"

class QKGroupInternal;
class QKGroup;
using QKGroupPtr = std::shared_ptr<QKGroup>;

class IQKGroup {
public:
    virtual ~IQKGroup() = default;
    virtual std::shared_ptr<QKGroupInternal> internal() const = 0;
    virtual void setInternal(std::shared_ptr<QKGroupInternal> internal) = 0;
};

class QKGroup : public IQKGroup, public std::enable_shared_from_this<QKGroup> {
public:
    // The live group of this id, made (with an empty driver) when there is none; null for an id
    // that is not a valid group id. Thread-safe.
    static QKGroupPtr groupWithId(const std::string& groupId);
    // A new group with its own driver, outside the registry; the id is not checked.
    static QKGroupPtr initWithGroupId(const std::string& groupId);
    // Cancels every blocking wait of every live group (each ends with 1009).
    static void cancelAllPendingOperations();
    // Ends the driver here, though a room callback may still hold it for a moment.
    ~QKGroup() override;

    std::shared_ptr<QKGroupInternal> internal() const override { return internal_.get(); }
    // A replaced driver is ended.
    void setInternal(std::shared_ptr<QKGroupInternal> internal) override;

    bool isEqual(const QKGroup* other) const { return other && other->groupId() == groupId(); }

    std::string groupId() const;
    std::string groupSubject() const;
    std::string groupDescription() const;
    std::int64_t groupOccupantsCount() const;
    std::int64_t groupOnlineOccupantsCount() const;
    std::optional<std::string> password() const { return std::nullopt; }
    bool isPublic() const;
    QKGroupStyleSettingPtr groupSetting() const;
    bool isPushNotificationEnabled() const;
    // The driver's blocked flag, else whether the logged-in user is among its admins (a user who
    // blocks a group is made its admin).
    bool isBlocked() const;
    std::string owner() const;
    std::optional<std::vector<std::string>> admins() const { return std::nullopt; }
    // The driver's members, then its admins.
    std::vector<std::string> members() const;
    // Owner, admins, members; empty while the owner is unknown.
    std::vector<std::string> occupants() const;
    // The driver's bans, for the owner only.
    std::optional<std::vector<std::string>> bans() const;
    QKGroupOccupantPtr occupantWithUsername(const std::string& username) const;

private:
    QKGuarded<std::shared_ptr<QKGroupInternal>> internal_;
};
