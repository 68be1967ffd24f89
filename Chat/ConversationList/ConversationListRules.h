#pragma once
// What the conversation list decides about its rows, without the screen: their order, the
// summary and time of the latest message, the name and picture of a row with the group-name
// cache it keeps in a group conversation's extension, the name a search matches, and the
// badge's font size.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Chat/Kit/ChatSnapshots.h"
#include "Platform/Core/Json.h"

namespace chatui {

inline constexpr const char* kCachedGroupSubject = "groupSubject";
inline constexpr const char* kCachedGroupIsPublic = "isPublic";
inline constexpr const char* kPublicGroupPicture = "groupPublicHeader";
inline constexpr const char* kPrivateGroupPicture = "groupPrivateHeader";
inline constexpr const char* kChatterPicture = "chatListCellHead";

// Newest latest message first; a conversation without one counts as time 0. Equal times keep
// the order they came in.
std::vector<ChatConversationSnapshot> sortedNewestFirst(
    std::vector<ChatConversationSnapshot> conversations);

// The chatters the list prunes when it loads: conversations without messages and every chatroom
// conversation.
std::vector<std::string> prunedChatters(const std::vector<ChatConversationSnapshot>& conversations);
// The chatters of the chatroom conversations, with messages or not.
std::vector<std::string> chatroomChatters(
    const std::vector<ChatConversationSnapshot>& conversations);

// The latest message in short, by the kind of its last body: a text with its emoticon codes as
// emoji (a robot menu: its title), a word for a picture, a video, a location or a voice message,
// nothing otherwise. `localized` looks up the words' keys.
std::string summaryOf(const ChatConversationSnapshot& conversation,
                      const std::function<std::string(std::string_view key)>& localized);

// What a row shows besides the texts, and the extension a group conversation gets when its
// group was looked up in the group list.
struct RowLook {
    std::string name;
    std::string picture;
    std::optional<platform::Json> cacheExt;
    bool operator==(const RowLook&) const = default;
};
// `chatterName`: the name a one-to-one row shows for its chat user (none: the user name). With
// `useCache`, a group row takes its name from the extension when it holds both the subject and
// the flag.
RowLook rowLookOf(const ChatConversationSnapshot& conversation,
                  const std::vector<ChatGroupSnapshot>& groups,
                  const std::function<std::string(const std::string&)>& chatterName,
                  bool useCache = true);

// The name a search matches: a one-to-one chat's `chatterName` (a robot's or profile's
// nickname; none: the user name); a group's cached subject (nothing when only the flag is
// cached), else its id; a chatroom's id.
std::optional<std::string> searchNameOf(
    const ChatConversationSnapshot& conversation,
    const std::function<std::optional<std::string>(const std::string&)>& chatterName);

// The unread badge's font size, or nothing when no badge shows (a count below 1): 13 points for
// one digit, 12 for two, 10 for three or more.
std::optional<double> badgeFontSize(std::int64_t unreadCount);

}  // namespace chatui
