#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "Platform/Core/Dates.h"
#include "Platform/Core/Json.h"
#include "Testing/BackendSim/SignedQuery.h"

// The backend's actions, one feature area per source file. Each area adds its handlers to the
// table (registerAccountActions...); BackendState looks an action up there and calls it with
// the state locked. A new area is a new file with its register function, named in
// registerAllActions (Actions.cpp).
namespace backendsim {

// One request as a handler sees it: the whole state (locked for the call), the decoded
// parameters and who asks.
struct ActionContext {
    platform::Json& data;
    const Parameters& parameters;
    // The requester's account when `un` and `up` match one; null otherwise.
    const platform::Json* account = nullptr;
    std::string user;    // `un`
    std::string power;   // the account's role when authenticated, else ""
    std::string school;  // `hi`
    std::string klass;   // `li`
    platform::Date today;  // the backend's day: the seed's "today" when set, else the clock's
    std::function<platform::Json(const platform::Json&)> withBase;  // "{base}" filled in
    std::function<platform::Json(const platform::Json&)> page;      // one page of rows, by `cup`
    std::function<std::string()> newId;

    bool authenticated() const { return account != nullptr; }
    bool isStaff() const { return power == "1" || power == "2"; }
    std::string param(std::string_view key) const { return find(parameters, key).value_or(""); }
    // The one record of the `hfb` parameter; null when it is not an array holding an object.
    platform::Json hfbRecord() const;
    // The one id of a delete's `hfb` "[id]" (a number or a text); "" for anything else.
    std::string hfbListedId() const;
    platform::Json* mutableAccount(std::string_view userId) const;
    // The accounts for which `keep` answers true, in seed order.
    std::vector<const platform::Json*> accounts(const std::function<bool(const platform::Json&)>& keep) const;
};

using ActionHandler = std::function<platform::Json(ActionContext&)>;
using ActionTable = std::map<std::string, ActionHandler, std::less<>>;

// Answers.
platform::Json ok(platform::Json result = platform::Json::array());
platform::Json refused(std::string msg);
std::string text(const platform::Json& object, std::string_view key);
// A list of the state ("notices", ...), made an empty one when missing.
platform::Json& list(platform::Json& data, const char* key);
// "yyyy-MM-dd" in the backend's time zone.
std::string dayText(platform::Date date);
// The clock's time as "yyyy-MM-dd HH:mm:ss", the stamp of what is written.
std::string nowText();

void registerAccountActions(ActionTable& table);     // login, branches, address book, profile, password
void registerPublishingActions(ActionTable& table);  // notices, homework, plans, classes
void registerAttendanceActions(ActionTable& table);  // attendance by child, class and month
void registerBirthdayActions(ActionTable& table);    // birthdays and blessings
void registerHomeActions(ActionTable& table);        // slides, meals, the left menu, help and feedback
void registerInstructionActions(ActionTable& table); // parents' instructions, letters to the head, replies
void registerCommunityActions(ActionTable& table);   // kids' sayings, the swap board, the forum
void registerVideoActions(ActionTable& table);       // cameras, public cameras, favourites, view counts
void registerAlbumActions(ActionTable& table);       // class, campus and children's albums, their photos

// Photos uploaded to an album (the album upload's form fields and the stored files' addresses,
// in order): stored when `register_name` is a teacher who may change the album. The answer
// object; its `msg` is "Success" or the refusal.
platform::Json storeAlbumPhotos(platform::Json& data, const Parameters& fields,
                                const std::vector<std::string>& pictureUrls, const std::function<std::string()>& newId);

const ActionTable& allActions();

}  // namespace backendsim
