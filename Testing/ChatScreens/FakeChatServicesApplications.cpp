// Applications.
#include <algorithm>

#include "Testing/ChatScreens/FakeChatServices.h"

namespace chatscreens {

void FakeChatServices::acceptBuddyRequest(const std::string& username, Answer<bool> answer) {
    calls.push_back("acceptBuddyRequest " + username);
    // Taken here because the code below must know the outcome. If it is null, the list of scripted
    // codes is empty, so answer() asking again uses up nothing more.
    QKErrorPtr error = failureOf("acceptBuddyRequest");
    // The error is copied, not moved, as it is tested next. Posting the answer before the events
    // means that the screen hears the answer first, unless answers are held: raise() doesn't wait
    // for a release.
    this->answer("acceptBuddyRequest", std::move(answer), true, error);
    if (error || !ready) return;
    // As the library: the applicant joins the buddies, and the listeners hear of it.
    if (std::find(buddies.begin(), buddies.end(), QKBuddy::buddyWithUsername(username)) == buddies.end())
        buddies.push_back(QKBuddy::buddyWithUsername(username));
    // The list is copied now, so the event shows the buddies as this call left them, even if they
    // change before it runs.
    raise([username, list = buddies](ChatEvents& listener) {
        listener.buddyDidAccept(username);
        listener.buddyListDidChange(list);
    });
}

void FakeChatServices::rejectBuddyRequest(const std::string& username, const std::string& reason,
                                          Answer<bool> answer) {
    // A reason adds its own leading space, so without one the record ends at the name:
    // "rejectBuddyRequest ann", or "rejectBuddyRequest ann busy" with it.
    calls.push_back("rejectBuddyRequest " + username + (reason.empty() ? "" : " " + reason));
    this->answer("rejectBuddyRequest", std::move(answer), true);
}

void FakeChatServices::acceptApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                                            const std::string& applicant, Answer<bool> answer) {
    calls.push_back("acceptApplyJoinGroup " + groupId + " " + groupname + " " + applicant);
    this->answer("acceptApplyJoinGroup", std::move(answer), true);
}

void FakeChatServices::rejectApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                                            const std::string& applicant, const std::string& reason,
                                            Answer<bool> answer) {
    calls.push_back("rejectApplyJoinGroup " + groupId + " " + groupname + " " + applicant +
                    (reason.empty() ? "" : " " + reason));
    // The library reports nothing of this one, reachable or not.
    deliver([answer = std::move(answer)] { answer(true, nullptr); });
}

void FakeChatServices::rejectInvitationForGroup(const std::string& groupId, const std::string& inviter,
                                                const std::string& reason, Answer<bool> answer) {
    calls.push_back("rejectInvitationForGroup " + groupId + " " + inviter + (reason.empty() ? "" : " " + reason));
    // Bypasses answer(), so neither failNext() nor a false `ready` changes this success;
    // holdAnswers still delays it.
    deliver([answer = std::move(answer)] { answer(true, nullptr); });
}

}  // namespace chatscreens
