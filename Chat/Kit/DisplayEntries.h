#pragma once
// The per-user display entries: for every member of the class address books, the name and the
// avatar address the chat screens show for that chat user, kept in the user defaults under the
// member's chat user name (chatKey::displayEntry of chatUsernameOfUserId: "velto_" + the backend
// user id). The group list writes them before it opens a group; the conversation screen and the
// member list read them.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Json.h"

namespace platform {
class UserDefaults;
}

namespace chatui {

inline constexpr const char* kDisplayName = "kuoruiname";
inline constexpr const char* kDisplayLogo = "kuoruilogo";
// The role (user default "power") whose groups are limited to one class.
inline constexpr const char* kHeadRole = "2";

struct DisplayEntry {
    std::optional<std::string> name;
    std::optional<std::string> logo;  // the avatar's address
    bool operator==(const DisplayEntry&) const = default;
};

// One entry to write: the key and the stored dictionary.
struct DisplayEntryWrite {
    std::string key;
    platform::Json value;
    bool operator==(const DisplayEntryWrite&) const = default;
};

// The class a head's group belongs to: the subject's last "-"-separated part (the whole subject
// without "-").
std::string classNameOfGroupSubject(const std::string& subject);

// What opening the group with `subject` writes, in writing order, from the students' and the
// teachers' address books (either may be missing or not an array): every person for a parent or
// a teacher, the people of the group's class for a head (none without a subject). A person
// without a user id is skipped; the value holds only the fields the person has, so a missing
// name or avatar is never stored as a text; a person with neither writes nothing.
std::vector<DisplayEntryWrite> displayEntriesForGroup(const std::string& role,
                                                      const std::string& subject,
                                                      const platform::Json& students,
                                                      const platform::Json& teachers);

// Stores the writes (later ones replace earlier ones of the same key). A key that holds
// something other than a display entry (a dictionary) is left alone.
void writeDisplayEntries(platform::UserDefaults& defaults,
                         const std::vector<DisplayEntryWrite>& writes);

// The entry stored under the chat user name; nothing when there is none or the value is not a
// dictionary.
std::optional<DisplayEntry> displayEntryOf(const platform::UserDefaults& defaults,
                                           const std::string& chatUsername);

}  // namespace chatui
