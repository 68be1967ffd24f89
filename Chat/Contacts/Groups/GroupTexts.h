#pragma once
// The texts the group screens make from the string table's formats.

#include <cstddef>
#include <string>

namespace groupscreens {

// "group.somebodyInvite" with the inviter and the group's name.
std::string welcomeMessage(const std::string& inviter, const std::string& groupName);
// A format of the string table with its one count ("doneWithCount").
std::string withCount(const std::string& key, std::size_t count);

}  // namespace groupscreens
