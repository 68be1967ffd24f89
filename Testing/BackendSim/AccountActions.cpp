// Accounts: login and the session, branches, the address book, the profile and the password.
#include "Testing/BackendSim/Actions.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

namespace {

// The longest password the backend keeps.
constexpr std::size_t maximumPasswordLength = 32;

Json login(ActionContext& c) {
    // A wrong name or password is answered with "Success" and an empty `result`, unlike the other
    // actions here, so the caller tells a failed login by the empty list.
    if (!c.authenticated()) return ok();
    // One `us` value is kept per user, so a later login replaces the earlier one.
    c.data["sessions"][c.user] = c.param("us");
    return ok(Json::array({c.withBase(*c.account)}));
}

Json schoolIds(ActionContext& c) {
    if (!c.authenticated()) return refused("Failure");
    const auto* branches = pj::value(c.data["branches"], c.user);
    // A user without listed branches gets a successful empty list, not a refusal.
    return ok(branches && branches->is_array() ? *branches : Json::array());
}

Json mailList(ActionContext& c) {
    if (!c.authenticated()) return refused("Failure");
    Json students = Json::array(), teachers = Json::array();
    // An empty class or "0" widens the book to the school in `hi`; with `li` "11" only accounts
    // whose `class_id` is "11" are listed.
    const bool wholeSchool = c.klass.empty() || c.klass == "0";
    auto inScope = [&](const Json& other) {
        return wholeSchool ? text(other, "school_id") == c.school : text(other, "class_id") == c.klass;
    };
    for (const Json* other : c.accounts(inScope)) {
        Json record = {{"user_id", text(*other, "user_id")},
                       {"student_name", text(*other, "student_name")},
                       {"class_name", text(*other, "class_name")},
                       {"telephone", text(*other, "telephone")},
                       {"logo", c.withBase(other->value("logo", ""))}};
        auto role = text(*other, "power");
        // Accounts with a role other than "0" or "1", such as "2", appear in neither list.
        if (role == "0") students.push_back(record);
        if (role == "1") teachers.push_back(record);
    }
    return ok(Json::array({{{"student", students}, {"teacher", teachers}}}));
}

// The profile: a new avatar address, as the upload answered it.
Json updateUserInfo(ActionContext& c) {
    auto record = c.hfbRecord();
    if (!c.authenticated() || record.is_null()) return refused("Failure");
    auto logo = text(record, "logo");
    // `rfind` from position 0 matches only at the start, so a missing logo or a relative path is
    // refused.
    if (logo.rfind("http://", 0) != 0 && logo.rfind("https://", 0) != 0) return refused("Failure");
    (*c.mutableAccount(c.user))["logo"] = logo;
    return ok();
}

Json updatePassword(ActionContext& c) {
    auto replacement = c.param("rep");
    // The length is in bytes: 32 ASCII characters fit, but only 10 Chinese characters of three
    // bytes each. After a change, requests must carry the new password in `up` to be
    // authenticated.
    if (!c.authenticated() || replacement.empty() || replacement.size() > maximumPasswordLength) return refused("Failure");
    (*c.mutableAccount(c.user))["password"] = replacement;
    return ok();
}

}  // namespace

void registerAccountActions(ActionTable& table) {
    // `emplace` keeps an existing entry, so a name registered twice would stay with its first
    // handler.
    table.emplace("getLogin", login);
    table.emplace("getSchoolIds", schoolIds);
    table.emplace("getMailList", mailList);
    table.emplace("updateUserInfo", updateUserInfo);
    table.emplace("updatePassword", updatePassword);
}

}  // namespace backendsim
