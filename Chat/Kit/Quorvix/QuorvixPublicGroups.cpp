// Public groups.
#include "Chat/Kit/Quorvix/QuorvixServices.h"

namespace quorvixservices {

namespace {

// A group answer of the library as the screens get it.
ChatServices::Answer<QKGroupPtr> groupAnswer(ChatServices::Answer<ChatGroupSnapshot> answer) {
    // The lambda owns the moved-in answer, which therefore lives as long as the library keeps the
    // completion. The group is not tested here: if it comes as null beside an error, snapshotOf
    // receives that null.
    return [answer = std::move(answer)](const QKGroupPtr& group, const QKErrorPtr& error) {
        answer(snapshotOf(group), error);
    };
}

}  // namespace

void QuorvixChatServices::fetchPublicGroups(const std::string& cursor, std::int64_t pageSize,
                                            Answer<ChatPage<ChatGroupSnapshot>> answer) {
    auto groups = part(&QKChatManager::groups);
    // The answer is moved away only on this early return, so it is still whole for the completion
    // below. notReady delivers an empty page with a not-logged-in error later, not from inside
    // this call.
    if (!groups) return notReady(std::move(answer));
    groups->asyncFetchPublicGroupsFromServerWithCursor(
        cursor, pageSize,
        [answer = std::move(answer)](const std::optional<QKCursorResult<QKGroupPtr>>& result,
                                     const QKErrorPtr& error) {
            // Without a result the page stays as constructed and is still handed over, so a caller
            // has to look at the error before taking no rows to mean no groups.
            ChatPage<ChatGroupSnapshot> page;
            if (result) {
                page.rows = snapshotsOf(result->list);
                // The library's cursor is optional but the page's is a plain string, so a missing
                // one becomes an empty string.
                page.cursor = result->cursor.value_or("");
            }
            answer(page, error);
        });
}

void QuorvixChatServices::searchPublicGroup(const std::string& groupId,
                                            Answer<ChatGroupSnapshot> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    // The library completes with a group pointer while the screens expect a snapshot; groupAnswer
    // converts between the two.
    groups->asyncSearchPublicGroupWithGroupId(groupId, groupAnswer(std::move(answer)), nullptr);
}

void QuorvixChatServices::fetchPublicGroupInfo(const std::string& groupId,
                                               Answer<PublicGroupInfo> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    groups->asyncFetchGroupInfo(
        groupId, false,
        [answer = std::move(answer)](const QKGroupPtr& group, const QKErrorPtr& error) {
            PublicGroupInfo info{snapshotOf(group), 0};
            // Either the group or its settings can be null. The style then keeps the 0 set above,
            // so a 0 alone does not prove that a style was read.
            if (group)
                if (auto setting = group->groupSetting()) info.style = setting->groupStyle();
            answer(info, error);
        },
        nullptr);
}

void QuorvixChatServices::joinPublicGroup(const std::string& groupId,
                                          Answer<ChatGroupSnapshot> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    groups->asyncJoinPublicGroup(groupId, groupAnswer(std::move(answer)), nullptr);
}

void QuorvixChatServices::applyToJoinPublicGroup(const std::string& groupId,
                                                 const std::string& groupName,
                                                 const std::string& message,
                                                 Answer<ChatGroupSnapshot> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    groups->asyncApplyJoinPublicGroup(groupId, groupName, message, groupAnswer(std::move(answer)),
                                      nullptr);
}

void QuorvixChatServices::didFetchAllPublicGroups(const LibraryGroups& groups,
                                                  const QKErrorPtr& error) {
    // Converted once, before the loop, so the listeners share the same rows. Capturing by
    // reference works because each() calls them before it returns.
    const auto rows = snapshotsOf(groups);
    each([&](ChatEvents& listener) { listener.publicGroupsDidFetch(rows, error); });
}

void QuorvixChatServices::didJoinPublicGroup(const GroupPtr& group, const QKErrorPtr& error) {
    // This path serves the listeners; the answer given to joinPublicGroup is called by that
    // request's own completion.
    const auto row = snapshotOf(group);
    each([&](ChatEvents& listener) { listener.didJoinPublicGroup(row, error); });
}

void QuorvixChatServices::didApplyJoinPublicGroup(const GroupPtr& group, const QKErrorPtr& error) {
    const auto row = snapshotOf(group);
    each([&](ChatEvents& listener) { listener.didApplyToJoinPublicGroup(row, error); });
}

}  // namespace quorvixservices
