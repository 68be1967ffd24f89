/*
 * Works out what the conversation list shows and removes from plain snapshots, with no screen and
 * no stored state. Lookups of names and words come in as functions, and the results go back as
 * values. The caller has to store the extension that rowLookOf returns; once stored, later calls
 * can name the group without the group list, and searchNameOf reads the same cached subject.
 */
#include "Chat/ConversationList/ConversationListRules.h"

#include <algorithm>

#include "Chat/Text/ConvertToCommonEmoticonsHelper.h"
#include "Chat/Text/RobotMenu.h"

namespace chatui {

using platform::Json;

namespace {

// A message stamped 0 ties with having no message, so their input order decides between them.
std::int64_t latestTime(const ChatConversationSnapshot& conversation) {
    return conversation.latestMessage ? conversation.latestMessage->timestamp : 0;
}

// The pointer leads into `groups` and holds only while that vector lives unchanged; null when no
// group has the id.
const ChatGroupSnapshot* groupNamed(const std::vector<ChatGroupSnapshot>& groups,
                                    const std::string& id) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const ChatGroupSnapshot& g) { return g.groupId == id; });
    return it == groups.end() ? nullptr : &*it;
}

const char* groupPicture(bool isPublic) {
    return isPublic ? kPublicGroupPicture : kPrivateGroupPicture;
}

}  // namespace

std::vector<ChatConversationSnapshot> sortedNewestFirst(
    std::vector<ChatConversationSnapshot> conversations) {
    // The comparison has to stay strict: with >= two equal times would each come before the other,
    // which the sort does not allow.
    std::stable_sort(conversations.begin(), conversations.end(),
                     [](const auto& a, const auto& b) { return latestTime(a) > latestTime(b); });
    return conversations;
}

namespace {

// Keeps the input order, and names a conversation once even if it meets several conditions.
template <class Keep>
std::vector<std::string> chattersWhere(const std::vector<ChatConversationSnapshot>& conversations,
                                       Keep keep) {
    std::vector<std::string> chatters;
    for (const auto& conversation : conversations)
        if (keep(conversation)) chatters.push_back(conversation.chatter);
    return chatters;
}

bool isChatroom(const ChatConversationSnapshot& conversation) {
    return conversation.conversationType == 2;
}

}  // namespace

std::vector<std::string> prunedChatters(
    const std::vector<ChatConversationSnapshot>& conversations) {
    return chattersWhere(conversations, [](const ChatConversationSnapshot& conversation) {
        return !conversation.latestMessage || isChatroom(conversation);
    });
}

std::vector<std::string> chatroomChatters(
    const std::vector<ChatConversationSnapshot>& conversations) {
    return chattersWhere(conversations, isChatroom);
}

std::string summaryOf(const ChatConversationSnapshot& conversation,
                      const std::function<std::string(std::string_view key)>& localized) {
    // The check for no bodies has to come before back(), which is undefined on an empty vector.
    if (!conversation.latestMessage || conversation.latestMessage->bodies.empty()) return "";
    const auto& message = *conversation.latestMessage;
    const auto& body = message.bodies.back();
    switch (body.kind) {
        case 1:
            // A robot menu also arrives as a text body, so it is tested before the text is used. A
            // menu without a digest gives an empty summary, not its raw text.
            if (isRobotMenuMessage(message.ext))
                return getRobotMenuMessageDigest(message.ext).value_or("");
            return ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(body.text);
        case 2:
            return localized("message.image1");
        case 3:
            return localized("message.video1");
        case 4:
            return localized("message.location1");
        case 5:
            return localized("message.voice1");
        default:
            return "";
    }
}

RowLook rowLookOf(const ChatConversationSnapshot& conversation,
                  const std::vector<ChatGroupSnapshot>& groups,
                  const std::function<std::string(const std::string&)>& chatterName,
                  bool useCache) {
    // Other types, chatrooms included, take the group path below; a chatroom not in the group list
    // ends with its id and the public picture.
    if (conversation.conversationType == 0)
        return {chatterName ? chatterName(conversation.chatter) : conversation.chatter,
                kChatterPicture, std::nullopt};
    const auto& ext = conversation.ext;
    const auto cachedSubject = platform::json::string(ext, kCachedGroupSubject);
    const auto cachedPublic = platform::json::boolean(ext, kCachedGroupIsPublic);
    // Both keys are needed. A cached name also wins over a subject changed since in the group
    // list.
    if (useCache && cachedSubject && cachedPublic)
        return {*cachedSubject, groupPicture(*cachedPublic), std::nullopt};
    const ChatGroupSnapshot* group = groupNamed(groups, conversation.chatter);
    // Nothing is cached for an unknown group, so a later call looks it up again.
    if (!group) return {conversation.chatter, kPublicGroupPicture, std::nullopt};
    std::optional<Json> cache;
    if (useCache) {
        // Starts from the existing extension to keep its other keys; one that is not an object,
        // such as null, is replaced.
        cache = ext.is_object() ? ext : Json::object();
        (*cache)[kCachedGroupSubject] = group->subject;
        (*cache)[kCachedGroupIsPublic] = group->isPublic;
    }
    return {group->subject, groupPicture(group->isPublic), std::move(cache)};
}

std::optional<std::string> searchNameOf(
    const ChatConversationSnapshot& conversation,
    const std::function<std::optional<std::string>(const std::string&)>& chatterName) {
    switch (conversation.conversationType) {
        case 0:
            if (auto nick = chatterName ? chatterName(conversation.chatter) : std::nullopt)
                return nick;
            return conversation.chatter;
        case 1: {
            const auto& ext = conversation.ext;
            // Either key counts as cached here, unlike in rowLookOf: with the flag alone the
            // subject is missing, and the group has no name to match.
            if (platform::json::value(ext, kCachedGroupSubject) ||
                platform::json::value(ext, kCachedGroupIsPublic))
                return platform::json::string(ext, kCachedGroupSubject);
            return conversation.chatter;
        }
        default:
            return conversation.chatter;
    }
}

std::optional<double> badgeFontSize(std::int64_t unreadCount) {
    // Negative counts also show no badge.
    if (unreadCount < 1) return std::nullopt;
    if (unreadCount < 10) return 13;
    if (unreadCount < 100) return 12;
    return 10;
}

}  // namespace chatui
