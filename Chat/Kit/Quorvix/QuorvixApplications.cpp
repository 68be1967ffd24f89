// Applications (and the push nickname of the own profile).
#include "Chat/Kit/Quorvix/QuorvixServices.h"

namespace quorvixservices {

namespace {

// Runs a blocking library call on a worker and answers on the main queue.
void onWorker(ChatServices::Answer<bool> answer, std::function<QKErrorPtr()> call) {
    // The answer and the call are moved into the job because it runs after this function has
    // returned.
    platform::DispatchQueue::global()->async([answer = std::move(answer), call = std::move(call)] {
        // The returned error is what tells failure here; the wrappers below do not look at what
        // the library methods themselves return.
        auto error = call();
        answerLater(answer, !error, std::move(error));
    });
}

}  // namespace

void QuorvixChatServices::acceptBuddyRequest(const std::string& username, Answer<bool> answer) {
    // The part is fetched on the calling thread and copied into the job, so the worker does not
    // look it up again.
    auto buddies = part(&QKChatManager::buddies);
    if (!buddies) return notReady(std::move(answer));
    onWorker(std::move(answer), [buddies, username] {
        // The error lives in the job and is filled through its address; it stays null when the
        // library reports nothing.
        QKErrorPtr error;
        buddies->acceptBuddyRequest(username, &error);
        return error;
    });
}

void QuorvixChatServices::rejectBuddyRequest(const std::string& username, const std::string& reason,
                                             Answer<bool> answer) {
    auto buddies = part(&QKChatManager::buddies);
    if (!buddies) return notReady(std::move(answer));
    onWorker(std::move(answer), [buddies, username, reason] {
        QKErrorPtr error;
        buddies->rejectBuddyRequest(username, reason, &error);
        return error;
    });
}

void QuorvixChatServices::acceptApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                                               const std::string& applicant, Answer<bool> answer) {
    // The checks come before any work is queued, so without the groups part the answer goes
    // through notReady() and no worker is used.
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    onWorker(std::move(answer), [groups, groupId, groupname, applicant] {
        QKErrorPtr error;
        groups->acceptApplyJoinGroup(groupId, groupname, applicant, &error);
        return error;
    });
}

void QuorvixChatServices::rejectApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                                               const std::string& applicant, const std::string& reason,
                                               Answer<bool> answer) {
    auto groups = part(&QKChatManager::groups);
    // Without the groups part a refusal still answers true with no error, unlike
    // acceptApplyJoinGroup(), which goes through notReady().
    if (!groups) return answerLater(std::move(answer), true, QKErrorPtr());
    onWorker(std::move(answer), [groups, groupId, groupname, applicant, reason] {
        // This call is given no place for an error, so the null error below makes the answer a
        // success. It tells that the call has returned, not what came of it.
        groups->rejectApplyJoinGroup(groupId, groupname, applicant, reason);
        return QKErrorPtr();
    });
}

void QuorvixChatServices::rejectInvitationForGroup(const std::string& groupId, const std::string& inviter,
                                                   const std::string& reason, Answer<bool> answer) {
    auto groups = part(&QKChatManager::groups);
    // Declining an invitation follows the same rule as refusing an applicant: no groups part still
    // answers true.
    if (!groups) return answerLater(std::move(answer), true, QKErrorPtr());
    onWorker(std::move(answer), [groups, groupId, inviter, reason] {
        groups->rejectInvitationForGroup(groupId, inviter, reason);
        return QKErrorPtr();
    });
}


}  // namespace quorvixservices
