#pragma once
// The decisions of the contacts, friend search and blacklist screens, as pure functions.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Search/ChineseToPinyin.h"
#include "ChatService/Base/QKBuddy.h"
#include "Platform/Core/IndexedCollation.h"
#include "Platform/Core/Text.h"

namespace contacts {

// Rows under the letters of an indexed collation: one group per section title, in title order.
template <class Row>
struct LetterSections {
    std::vector<std::string> titles;
    std::vector<std::vector<Row>> groups;

    // The titles of the non-empty groups, in order (the table's index).
    std::vector<std::string> indexTitles() const {
        std::vector<std::string> index;
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (!groups[i].empty()) index.push_back(titles[i]);
        return index;
    }
    // The group of an index title.
    std::optional<std::size_t> groupOfTitle(const std::string& title) const {
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == title && !groups[i].empty()) return i;
        return std::nullopt;
    }
};

// The upper-cased first character of the name's pinyin: what a row is filed and sorted by.
inline std::string sectionLetter(const std::string& name) {
    return platform::uppercased(chatui::ChineseToPinyin::sectionText(name));
}

// Files each row under the letter of its display name's pinyin; within a group the rows are
// ordered by that letter, keeping their given order where it is the same (a name without pinyin
// has no letter and goes to the collation's "#").
template <class Row>
LetterSections<Row> fileUnderLetters(const std::vector<Row>& rows,
                                     const std::function<std::string(const Row&)>& displayName,
                                     const platform::IndexedCollation& collation) {
    LetterSections<Row> sections{collation.sectionTitles(), {}};
    sections.groups.resize(sections.titles.size());
    std::vector<std::vector<std::string>> letters(sections.titles.size());
    for (const auto& row : rows) {
        const auto letter = sectionLetter(displayName(row));
        const auto section = collation.sectionForString(letter);
        sections.groups[section].push_back(row);
        letters[section].push_back(letter);
    }
    for (std::size_t s = 0; s < sections.groups.size(); ++s) {
        std::vector<std::size_t> order(sections.groups[s].size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return letters[s][a] < letters[s][b];
        });
        std::vector<Row> sorted;
        sorted.reserve(order.size());
        for (auto i : order) sorted.push_back(sections.groups[s][i]);
        sections.groups[s] = std::move(sorted);
    }
    return sections;
}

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
