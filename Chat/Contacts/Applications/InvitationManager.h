#pragma once
// The friend requests and group applications that reached each login user, kept in the user
// defaults (a keyed archive of the records, oldest first) so that the applications screen lists
// them again after a restart. Every call reads the list afresh. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ApplyEntity {
    enum Style : std::int64_t { friendRequest = 0, groupInvitation = 1, joinRequest = 2 };

    std::string applicantUsername;
    std::string applicantNick;  // left empty
    std::string reason;
    std::string receiverUsername;
    std::string receiverNick;   // left empty
    std::int64_t style = friendRequest;
    std::string groupId;        // empty for a friend request
    std::string groupSubject;

    // The same application: the same style, applicant, group and receiver.
    bool isSameApplication(const ApplyEntity& other) const;
    friend bool operator==(const ApplyEntity&, const ApplyEntity&) = default;
};

class InvitationManager {
public:
    static InvitationManager& sharedInstance();

    // Appends the record to the user's list (made when the user has none).
    void addInvitation(const ApplyEntity& entity, const std::string& loginUser);
    // Removes the stored record of that very application (see ApplyEntity::isSameApplication),
    // the first one if it was stored twice; the list is written back also when none was found.
    void removeInvitation(const ApplyEntity& entity, const std::string& loginUser);
    // The user's list; none when the user has no list, or the entry is not one.
    std::optional<std::vector<ApplyEntity>> applyEmtitiesWithloginUser(const std::string& loginUser) const;

private:
    void write(const std::vector<ApplyEntity>& entities, const std::string& loginUser);
};
