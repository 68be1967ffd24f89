#pragma once
// The decisions of the contacts, friend search and blacklist screens, as pure functions.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Search/SectionedListSource.h"
#include "ChatService/Base/QKBuddy.h"
#include "Platform/Core/IndexedCollation.h"
#include "Platform/Core/Text.h"

namespace contacts {

// The contact lists' rows under the letters of their display names' pinyin (byPinyin).
template <class Row>
using LetterSections = chatui::SectionedListSource<Row>;

// The contacts list's rows: the buddies that are not blocked, in the library's order, then the
// login user (who sees themself in the list) when logged in.
std::vector<QKBuddy> contactsSource(const std::vector<QKBuddy>& buddies,
                                    const std::vector<std::string>& blocked,
                                    const std::string& loginUsername);

// A friend application waiting in the applications list: who asked, and its style (0 a friend
// request, 1 a group invitation, 2 a request to join a group).
struct PendingApplication {
    std::string applicant;
    int style = 0;
};

// What the friend search's search button does with the typed name.
enum class FriendSearch {
    nothing,       // an empty name
    refuseSelf,    // "friend.notAddSelf"
    refuseRepeat,  // "friend.repeatInvite": that user's own request waits in the applications
    show,          // the name becomes the one result row
};
FriendSearch friendSearch(const std::string& typed, const std::string& loginUsername,
                          const std::vector<PendingApplication>& pending);

// What choosing the result row does, against the whole roster.
enum class FriendRequest {
    alreadyBuddy,  // "friend.repeat"
    alreadyAsked,  // "friend.repeatApply": the user's own request is still pending
    ask,           // the message alert, then the request
};
FriendRequest friendRequest(const std::string& username, const std::vector<QKBuddy>& roster);

// The request's message: "<login>：<typed>" (a full-width colon), or the localised
// "friend.somebodyInvite" with the login name when nothing was typed.
std::string friendRequestMessage(const std::string& loginUsername, const std::string& typed);

}  // namespace contacts
