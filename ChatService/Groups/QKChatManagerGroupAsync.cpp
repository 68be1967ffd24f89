// The asynchronous forms of the chat manager's group operations: each runs its blocking form on
// the global queue, then fires its listener event or calls its completion.
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroupAsync.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/QKChatManager/QKChatManager.h"

// Wraps the blocking group operations so that callers do not wait. Listener forms go through
// reportToListeners, which hands the manager to both the operation and the event, so their lambdas
// need not capture it; completion forms call QKRunThenReport directly with a QKCompletionReport.
// Both hold a shared pointer to the manager, which keeps it alive until the report is made, and
// copy their arguments, since the caller's references may be gone by then. Errors travel beside
// the result, so a report can carry a null group or an empty list. Three macros generate the
// repetitive pairs.
template <class Operation, class Event>
void QKChatManagerGroup::reportToListeners(Operation operation, Event event) {
    auto self = shared_from_this();
    QKRunThenReport([self, operation = std::move(operation)](QKErrorPtr* error) { return operation(*self, error); },
                    [self, event](const auto& result, const QKErrorPtr& error) { event(*self, result, error); });
}

// For operations that return a group and announce it through groupDidUpdateInfo. The event also
// fires on failure: a refused call delivers a null group with the error, so listeners must check
// both.
template <class Operation>
void QKChatManagerGroup::reportGroupUpdate(Operation operation) {
    reportToListeners(std::move(operation), [](QKChatManagerGroup& self, const QKGroupPtr& group, const QKErrorPtr& error) {
        self.chatManager_->delegates().invoke(&QKChatManagerGroupDelegate::groupDidUpdateInfo, group, error);
    });
}

// Expands to an event lambda that forwards the result and the error unchanged, so the named
// delegate method must take exactly these two. The auto parameter lets one macro serve groups and
// lists alike. It reads chatManager_, so it has to be used inside a member of this class.
#define QK_GROUP_EVENT(event)                                                                   \
    [](QKChatManagerGroup& self, const auto& result, const QKErrorPtr& error) {                 \
        self.chatManager_->delegates().invoke(&QKChatManagerGroupDelegate::event, result, error); \
    }

// ---- Lists and information ----

void QKChatManagerGroup::asyncFetchMyGroupsList() {
    reportToListeners([](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.fetchMyGroupsListWithError(error).value_or(Groups{});
    }, QK_GROUP_EVENT(didUpdateGroupList));
}

// Passes the optional through untouched, so here a missing result stays distinct from an empty
// list, unlike in the listener form.
void QKChatManagerGroup::asyncFetchMyGroupsListWithCompletion(Completion<std::optional<Groups>> completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([self](QKErrorPtr* error) { return self->fetchMyGroupsListWithError(error); },
                    QKCompletionReport(std::move(completion), std::move(queue)));
}

// As with the group list above, a missing result is turned into an empty list for the listeners.
void QKChatManagerGroup::asyncFetchAllPublicGroups() {
    reportToListeners([](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.fetchAllPublicGroupsWithError(error).value_or(Groups{});
    }, QK_GROUP_EVENT(didFetchAllPublicGroups));
}

void QKChatManagerGroup::asyncFetchAllPublicGroupsWithCompletion(Completion<std::optional<Groups>> completion,
                                                                 QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([self](QKErrorPtr* error) { return self->fetchAllPublicGroupsWithError(error); },
                    QKCompletionReport(std::move(completion), std::move(queue)));
}

// Has no listener form and lets the caller choose no queue; a null one goes to QKCompletionReport.
// The cursor string is copied into the task, because the caller's reference may not outlive this
// call.
void QKChatManagerGroup::asyncFetchPublicGroupsFromServerWithCursor(
    const std::string& cursor, std::int64_t pageSize, Completion<std::optional<QKCursorResult<QKGroupPtr>>> completion) {
    auto self = shared_from_this();
    QKRunThenReport([self, cursor, pageSize](QKErrorPtr* error) {
        return self->fetchPublicGroupsFromServerWithCursor(cursor, pageSize, error);
    }, QKCompletionReport(std::move(completion), nullptr));
}

// Shares the didFetchGroupInfo event with the overload that takes includesOccupantList, so a
// listener cannot tell from the event which of the two was called.
void QKChatManagerGroup::asyncFetchGroupInfo(const std::string& groupId) {
    reportToListeners([groupId](QKChatManagerGroup& self, QKErrorPtr* error) { return self.fetchGroupInfo(groupId, error); },
                      QK_GROUP_EVENT(didFetchGroupInfo));
}

void QKChatManagerGroup::asyncFetchGroupInfo(const std::string& groupId, GroupCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([self, groupId](QKErrorPtr* error) { return self->fetchGroupInfo(groupId, error); },
                    QKCompletionReport(std::move(completion), std::move(queue)));
}

// The flag goes straight to the matching blocking overload. Listeners are not told its value, so
// they cannot see from the event whether occupants were asked for.
void QKChatManagerGroup::asyncFetchGroupInfo(const std::string& groupId, bool includesOccupantList) {
    reportToListeners([groupId, includesOccupantList](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.fetchGroupInfo(groupId, includesOccupantList, error);
    }, QK_GROUP_EVENT(didFetchGroupInfo));
}

void QKChatManagerGroup::asyncFetchGroupInfo(const std::string& groupId, bool includesOccupantList,
                                             GroupCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([self, groupId, includesOccupantList](QKErrorPtr* error) {
        return self->fetchGroupInfo(groupId, includesOccupantList, error);
    }, QKCompletionReport(std::move(completion), std::move(queue)));
}

// The event carries the names and the error but not the group id. A listener that has several of
// these fetches running cannot match a list to its group from the arguments alone.
void QKChatManagerGroup::asyncFetchOccupantList(const std::string& groupId) {
    reportToListeners([groupId](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.fetchOccupantList(groupId, error).value_or(Names{});
    }, QK_GROUP_EVENT(didFetchGroupOccupantsList));
}

// The optional stays intact here, so an absent occupant list can be told from an empty one.
void QKChatManagerGroup::asyncFetchOccupantList(const std::string& groupId, Completion<std::optional<Names>> completion,
                                                QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([self, groupId](QKErrorPtr* error) { return self->fetchOccupantList(groupId, error); },
                    QKCompletionReport(std::move(completion), std::move(queue)));
}

// The names alone do not say which group they belong to, so the id is captured a second time for
// the event. That extra argument is why QK_GROUP_EVENT does not fit here.
void QKChatManagerGroup::asyncFetchGroupBansList(const std::string& groupId) {
    reportToListeners([groupId](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.fetchGroupBansList(groupId, error).value_or(Names{});
    }, [groupId](QKChatManagerGroup& self, const Names& bans, const QKErrorPtr& error) {
        self.chatManager_->delegates().invoke(&QKChatManagerGroupDelegate::didFetchGroupBans, groupId, bans, error);
    });
}

void QKChatManagerGroup::asyncFetchGroupBansList(const std::string& groupId, Completion<std::optional<Names>> completion,
                                                 QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([self, groupId](QKErrorPtr* error) { return self->fetchGroupBansList(groupId, error); },
                    QKCompletionReport(std::move(completion), std::move(queue)));
}

// ---- Creation ----

void QKChatManagerGroup::asyncCreateGroupWithSubject(const std::string& subject, const std::string& description,
                                                     const Names& invitees, const std::string& initialWelcomeMessage,
                                                     QKGroupStyleSettingPtr styleSetting) {
    // Capturing by value copies the strings and names behind the reference parameters. For the
    // style setting only the pointer is copied, so a change the caller makes to that object before
    // the task runs is seen by the creation.
    reportToListeners([=](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.createGroupWithSubject(subject, description, invitees, initialWelcomeMessage, styleSetting, error);
    }, QK_GROUP_EVENT(didCreateWithError));
}

void QKChatManagerGroup::asyncCreateGroupWithSubject(const std::string& subject, const std::string& description,
                                                     const Names& invitees, const std::string& initialWelcomeMessage,
                                                     QKGroupStyleSettingPtr styleSetting, GroupCompletion completion,
                                                     QueuePtr queue) {
    // The local self is what the by-value capture copies. Calling the blocking form through it,
    // not through this, is what keeps the manager alive while the task waits and runs.
    auto self = shared_from_this();
    QKRunThenReport([=](QKErrorPtr* error) {
        return self->createGroupWithSubject(subject, description, invitees, initialWelcomeMessage, styleSetting, error);
    }, QKCompletionReport(std::move(completion), std::move(queue)));
}

// Reports through the same didCreateWithError event as an ordinary creation. The blocking form
// sets the anonymous style on the shared setting object, so the caller's own object changes later,
// while the task runs.
void QKChatManagerGroup::asyncCreateAnonymousGroupWithSubject(const std::string& subject, const std::string& description,
                                                              const std::string& initialWelcomeMessage,
                                                              const std::string& nickname,
                                                              QKGroupStyleSettingPtr styleSetting) {
    reportToListeners([=](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.createAnonymousGroupWithSubject(subject, description, initialWelcomeMessage, nickname, styleSetting,
                                                    error);
    }, QK_GROUP_EVENT(didCreateWithError));
}

// The nickname follows the welcome message in this signature, and both are strings, so swapped
// arguments would still compile.
void QKChatManagerGroup::asyncCreateAnonymousGroupWithSubject(const std::string& subject, const std::string& description,
                                                              const std::string& initialWelcomeMessage,
                                                              const std::string& nickname,
                                                              QKGroupStyleSettingPtr styleSetting,
                                                              GroupCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([=](QKErrorPtr* error) {
        return self->createAnonymousGroupWithSubject(subject, description, initialWelcomeMessage, nickname, styleSetting,
                                                     error);
    }, QKCompletionReport(std::move(completion), std::move(queue)));
}

// The style setting is built at once on the calling thread; only the creation itself is deferred.
// The result arrives as didCreateWithError, like that of any other creation.
void QKChatManagerGroup::asyncCreatePrivateGroupWithSubject(const std::string& subject, const std::string& description,
                                                            const Names& invitees, const std::string& welcome) {
    asyncCreateGroupWithSubject(subject, description, invitees, welcome, olderStyleSetting(QKGroupStyleOwnerInvitesOnly));
}

// Passing a completion selects the overload that reports to it, so this form does not fire
// didCreateWithError.
void QKChatManagerGroup::asyncCreatePrivateGroupWithSubject(const std::string& subject, const std::string& description,
                                                            const Names& invitees, const std::string& welcome,
                                                            GroupCompletion completion, QueuePtr queue) {
    asyncCreateGroupWithSubject(subject, description, invitees, welcome, olderStyleSetting(QKGroupStyleOwnerInvitesOnly),
                                std::move(completion), std::move(queue));
}

// Differs from the private form only in the style it passes, QKGroupStyleOpenJoin in place of
// QKGroupStyleOwnerInvitesOnly.
void QKChatManagerGroup::asyncCreatePublicGroupWithSubject(const std::string& subject, const std::string& description,
                                                           const Names& invitees, const std::string& welcome) {
    asyncCreateGroupWithSubject(subject, description, invitees, welcome, olderStyleSetting(QKGroupStyleOpenJoin));
}

void QKChatManagerGroup::asyncCreatePublicGroupWithSubject(const std::string& subject, const std::string& description,
                                                           const Names& invitees, const std::string& welcome,
                                                           GroupCompletion completion, QueuePtr queue) {
    asyncCreateGroupWithSubject(subject, description, invitees, welcome, olderStyleSetting(QKGroupStyleOpenJoin),
                                std::move(completion), std::move(queue));
}

// ---- Leaving and destroying ----

void QKChatManagerGroup::asyncLeaveGroup(const std::string& groupId) {
    reportToListeners([groupId](QKChatManagerGroup& self, QKErrorPtr* error) { return self.leaveGroup(groupId, error); },
                      [](QKChatManagerGroup& self, const QKGroupPtr& group, const QKErrorPtr& error) {
                          self.chatManager_->delegates().invoke(&QKChatManagerGroupDelegate::didLeave, group,
                                                                std::int64_t{QKGroupLeaveReasonLeft}, error);
                      });
}

// The completion takes the reason as a third value, which the blocking form does not return, so a
// small lambda adds it between group and error. The reason is fixed and says nothing about
// success.
void QKChatManagerGroup::asyncLeaveGroup(const std::string& groupId, LeaveCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([self, groupId](QKErrorPtr* error) { return self->leaveGroup(groupId, error); },
                    [report = QKCompletionReport(std::move(completion), std::move(queue))](const QKGroupPtr& group,
                                                                                        const QKErrorPtr& error) {
                        report(group, std::int64_t{QKGroupLeaveReasonLeft}, error);
                    });
}

// Uses the same didLeave event as leaving; the reason QKGroupLeaveReasonDestroyed is what tells
// the two apart. As with leaving, it is sent on failure too.
void QKChatManagerGroup::asyncDestroyGroup(const std::string& groupId) {
    reportToListeners([groupId](QKChatManagerGroup& self, QKErrorPtr* error) { return self.destroyGroup(groupId, error); },
                      [](QKChatManagerGroup& self, const QKGroupPtr& group, const QKErrorPtr& error) {
                          self.chatManager_->delegates().invoke(&QKChatManagerGroupDelegate::didLeave, group,
                                                                std::int64_t{QKGroupLeaveReasonDestroyed}, error);
                      });
}

// Works like the completion form of leaving, with the destroyed reason filled in whatever the
// outcome.
void QKChatManagerGroup::asyncDestroyGroup(const std::string& groupId, LeaveCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([self, groupId](QKErrorPtr* error) { return self->destroyGroup(groupId, error); },
                    [report = QKCompletionReport(std::move(completion), std::move(queue))](const QKGroupPtr& group,
                                                                                        const QKErrorPtr& error) {
                        report(group, std::int64_t{QKGroupLeaveReasonDestroyed}, error);
                    });
}

// ---- Changes of a group ----

void QKChatManagerGroup::asyncAddOccupants(const Names& occupants, const std::string& groupId,
                                           const std::string& welcomeMessage) {
    reportGroupUpdate([=](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.addOccupants(occupants, groupId, welcomeMessage, error);
    });
}

void QKChatManagerGroup::asyncAddOccupants(const Names& occupants, const std::string& groupId,
                                           const std::string& welcomeMessage, AddCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    // Both lambdas copy what they need separately, since the operation and the report each use the
    // occupants and the welcome message.
    QKRunThenReport([=](QKErrorPtr* error) { return self->addOccupants(occupants, groupId, welcomeMessage, error); },
                    [=, report = QKCompletionReport(std::move(completion), std::move(queue))](const QKGroupPtr& group,
                                                                                           const QKErrorPtr& error) {
                        // Hands back the names exactly as the caller gave them. The logged-in
                        // account is still among them if it was passed, although the blocking form
                        // leaves it out of the invitation.
                        report(occupants, group, welcomeMessage, error);
                    });
}

// Generates two overloads per use: one that fires groupDidUpdateInfo and one that calls a
// completion. The blocking method must take the value, the group id and the error pointer, in that
// order, and return a group. For example, RemoveOccupants with removeOccupants and Names yields
// both forms of asyncRemoveOccupants, each calling removeOccupants.
#define QK_GROUP_CHANGE_FORMS(Name, blocking, Value)                                                               \
    void QKChatManagerGroup::async##Name(const Value& value, const std::string& groupId) {                          \
        reportGroupUpdate(                                                                                          \
            [=](QKChatManagerGroup& self, QKErrorPtr* error) { return self.blocking(value, groupId, error); });     \
    }                                                                                                               \
    void QKChatManagerGroup::async##Name(const Value& value, const std::string& groupId, GroupCompletion completion, \
                                         QueuePtr queue) {                                                          \
        auto self = shared_from_this();                                                                             \
        QKRunThenReport([=](QKErrorPtr* error) { return self->blocking(value, groupId, error); },                   \
                        QKCompletionReport(std::move(completion), std::move(queue)));                               \
    }

// The six uses define twelve methods. The password pair always reports a null group with
// QKErrorFeatureNotImplemented, because that is all its blocking form does. A new operation can be
// added here only if its single value comes before the group id.
QK_GROUP_CHANGE_FORMS(RemoveOccupants, removeOccupants, Names)
QK_GROUP_CHANGE_FORMS(BlockOccupants, blockOccupants, Names)
QK_GROUP_CHANGE_FORMS(UnblockOccupants, unblockOccupants, Names)
QK_GROUP_CHANGE_FORMS(ChangeGroupSubject, changeGroupSubject, std::string)
QK_GROUP_CHANGE_FORMS(ChangeDescription, changeDescription, std::string)
QK_GROUP_CHANGE_FORMS(ChangePassword, changePassword, std::string)

void QKChatManagerGroup::asyncChangeAffiliation(std::int64_t affiliation, const Names& occupants, const std::string& groupId) {
    reportGroupUpdate([=](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.changeAffiliation(affiliation, occupants, groupId, error);
    });
}

// The completion likewise receives a null group and the not implemented error, whatever
// affiliation or names are given.
void QKChatManagerGroup::asyncChangeAffiliation(std::int64_t affiliation, const Names& occupants,
                                                const std::string& groupId, GroupCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([=](QKErrorPtr* error) { return self->changeAffiliation(affiliation, occupants, groupId, error); },
                    QKCompletionReport(std::move(completion), std::move(queue)));
}

// ---- Joining and applications ----

void QKChatManagerGroup::asyncJoinPublicGroup(const std::string& groupId) {
    reportToListeners([groupId](QKChatManagerGroup& self, QKErrorPtr* error) { return self.joinPublicGroup(groupId, error); },
                      QK_GROUP_EVENT(didJoinPublicGroup));
}

void QKChatManagerGroup::asyncJoinPublicGroup(const std::string& groupId, GroupCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([self, groupId](QKErrorPtr* error) { return self->joinPublicGroup(groupId, error); },
                    QKCompletionReport(std::move(completion), std::move(queue)));
}

// Shares didJoinPublicGroup with the ordinary join, and the nickname is not part of the event.
void QKChatManagerGroup::asyncJoinAnonymousPublicGroup(const std::string& groupId, const std::string& nickname) {
    reportToListeners([groupId, nickname](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.joinAnonymousPublicGroup(groupId, nickname, error);
    }, QK_GROUP_EVENT(didJoinPublicGroup));
}

void QKChatManagerGroup::asyncJoinAnonymousPublicGroup(const std::string& groupId, const std::string& nickname,
                                                       GroupCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([self, groupId, nickname](QKErrorPtr* error) {
        return self->joinAnonymousPublicGroup(groupId, nickname, error);
    }, QKCompletionReport(std::move(completion), std::move(queue)));
}

// All three arguments are strings, so the compiler will not catch a wrong order: group id, group
// name, message.
void QKChatManagerGroup::asyncApplyJoinPublicGroup(const std::string& groupId, const std::string& groupname,
                                                   const std::string& message) {
    reportToListeners([=](QKChatManagerGroup& self, QKErrorPtr* error) {
        return self.applyJoinPublicGroup(groupId, groupname, message, error);
    }, QK_GROUP_EVENT(didApplyJoinPublicGroup));
}

// The by-value capture copies all three strings along with self, so the application still has its
// text when the task runs.
void QKChatManagerGroup::asyncApplyJoinPublicGroup(const std::string& groupId, const std::string& groupname,
                                                   const std::string& message, GroupCompletion completion,
                                                   QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([=](QKErrorPtr* error) { return self->applyJoinPublicGroup(groupId, groupname, message, error); },
                    QKCompletionReport(std::move(completion), std::move(queue)));
}

// The operation returns the applicant instead of the blocking call's own result, so that the event
// can name who was accepted. The group id reaches the event through its own capture.
void QKChatManagerGroup::asyncAcceptApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                                                   const std::string& applicant) {
    reportToListeners([=](QKChatManagerGroup& self, QKErrorPtr* error) {
        self.acceptApplyJoinGroup(groupId, groupname, applicant, error);
        return applicant;
    }, [groupId](QKChatManagerGroup& self, const std::string& applicant, const QKErrorPtr& error) {
        self.chatManager_->delegates().invoke(&QKChatManagerGroupDelegate::didAcceptApplyJoinGroup, groupId, applicant,
                                              error);
    });
}

// ErrorCompletion takes nothing but the error, so the usual result and error pair has to be
// reduced to one value.
void QKChatManagerGroup::asyncAcceptApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                                                   const std::string& applicant, ErrorCompletion completion,
                                                   QueuePtr queue) {
    auto self = shared_from_this();
    QKRunThenReport([=](QKErrorPtr* error) {
        self->acceptApplyJoinGroup(groupId, groupname, applicant, error);
        // Only a placeholder, so that there is a result to pass on; the report ignores it. It is
        // true even when the acceptance failed, and the error alone tells the outcome.
        return true;
    }, [report = QKCompletionReport(std::move(completion), std::move(queue))](bool, const QKErrorPtr& error) {
        report(error);
    });
}

// Fire and forget: no listener or completion hears the outcome, and without a login or a
// connection the call returns silently. The list is copied into the task, so the caller may change
// its own meanwhile.
void QKChatManagerGroup::asyncJoinMyGroups(const Groups& groups) {
    if (!chatManager_->isLoggedIn() || !chatManager_->isConnected()) return;
    auto self = shared_from_this();
    QKRunInBackground([self, groups] {
        for (const auto& group : groups) {
            // Skips null entries and groups that are no longer the very object on the login list.
            // The comparison is by pointer, so a different object with the same id is skipped as
            // well. It is made just before each join, because the list can change while the loop
            // is running.
            if (group && self->loginGroupById(group->groupId()) == group) group->internal()->joinWithNick("");
        }
    });
}

// Generates the completion form alone, for blocking methods that take just a group id and the
// error pointer and return a group.
#define QK_GROUP_BY_ID_FORM(Name, blocking)                                                                          \
    void QKChatManagerGroup::async##Name(const std::string& groupId, GroupCompletion completion, QueuePtr queue) { \
        auto self = shared_from_this();                                                                              \
        QKRunThenReport([self, groupId](QKErrorPtr* error) { return self->blocking(groupId, error); },              \
                        QKCompletionReport(std::move(completion), std::move(queue)));                                \
    }

// The first three get no listener form here. Accepting an invitation does, and it is written out
// below because it reports through groupDidUpdateInfo.
QK_GROUP_BY_ID_FORM(SearchPublicGroupWithGroupId, searchPublicGroupWithGroupId)
QK_GROUP_BY_ID_FORM(BlockGroup, blockGroup)
QK_GROUP_BY_ID_FORM(UnblockGroup, unblockGroup)
QK_GROUP_BY_ID_FORM(AcceptInvitationFromGroup, acceptInvitationFromGroup)

void QKChatManagerGroup::asyncAcceptInvitationFromGroup(const std::string& groupId) {
    reportGroupUpdate(
        [groupId](QKChatManagerGroup& self, QKErrorPtr* error) { return self.acceptInvitationFromGroup(groupId, error); });
}
