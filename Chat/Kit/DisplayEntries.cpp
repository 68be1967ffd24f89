/*
 * Turns address-book JSON into a list of writes for the user defaults, stores that list and reads
 * single entries back. displayEntriesForGroup selects the people and lets entryOf build each key
 * and value; writeDisplayEntries then stores them in list order, and displayEntryOf looks one up
 * by chat user name. Selecting touches no storage, so it can be tested on plain JSON.
 */
#include "Chat/Kit/DisplayEntries.h"

#include "App/Kit/ChatLibrary.h"
#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/UserDefaults.h"

namespace chatui {

using platform::Json;

std::string classNameOfGroupSubject(const std::string& subject) {
    const auto dash = subject.rfind('-');
    // "School-Branch-Small" has its last dash at index 13, so substr(14) gives "Small"; "Small-"
    // gives an empty string.
    return dash == std::string::npos ? subject : subject.substr(dash + 1);
}

namespace {

// The person's field as "%@" would print it: texts and numbers only.
std::optional<std::string> field(const Json& person, const char* key) {
    const Json* value = platform::json::value(person, key);
    return value ? platform::json::asString(*value) : std::nullopt;
}

std::optional<DisplayEntryWrite> entryOf(const Json& person) {
    const auto userId = field(person, "user_id");
    if (!userId || userId->empty()) return std::nullopt;
    Json value = Json::object();
    if (auto name = field(person, "student_name")) value[kDisplayName] = *name;
    if (auto logo = field(person, "logo")) value[kDisplayLogo] = *logo;
    if (value.empty()) return std::nullopt;
    return DisplayEntryWrite{chatKey::displayEntry(chatUsernameOfUserId(*userId)), std::move(value)};
}

}  // namespace

std::vector<DisplayEntryWrite> displayEntriesForGroup(const std::string& role,
                                                      const std::string& subject,
                                                      const Json& students, const Json& teachers) {
    const bool oneClass = role == kHeadRole;
    const std::string className = classNameOfGroupSubject(subject);
    // Without this return, an empty class name would match people whose class_name is an empty
    // text.
    if (oneClass && className.empty()) return {};
    std::vector<DisplayEntryWrite> writes;
    // Students come first, so a teacher with the same user id is written later and wins.
    for (const Json* book : {&students, &teachers}) {
        if (!book->is_array()) continue;
        for (const auto& person : *book) {
            // A person without a class_name yields nullopt, which equals no string, so a head's
            // group leaves them out.
            if (oneClass && field(person, "class_name") != className) continue;
            if (auto write = entryOf(person)) writes.push_back(std::move(*write));
        }
    }
    return writes;
}

void writeDisplayEntries(platform::UserDefaults& defaults,
                         const std::vector<DisplayEntryWrite>& writes) {
    for (const auto& write : writes) {
        const Json stored = defaults.objectForKey(write.key);
        // Null means nothing is stored yet, so the write goes ahead.
        if (!stored.is_null() && !stored.is_object()) continue;
        defaults.setObject(write.value, write.key);
    }
}

std::optional<DisplayEntry> displayEntryOf(const platform::UserDefaults& defaults,
                                           const std::string& chatUsername) {
    const Json stored = defaults.dictionaryForKey(chatKey::displayEntry(chatUsername));
    if (!stored.is_object()) return std::nullopt;
    return DisplayEntry{platform::json::string(stored, kDisplayName),
                        platform::json::string(stored, kDisplayLogo)};
}

}  // namespace chatui
