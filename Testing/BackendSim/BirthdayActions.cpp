// Birthdays of the children of the requester's class (or school, for the head): today's, then
// the coming ones in order; and the blessings written to a child.
#include <algorithm>

#include "Testing/BackendSim/Actions.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

namespace {

// "MM-dd" of a "yyyy-MM-dd" birthday; empty when it is not one.
std::string monthAndDay(const std::string& birthday) {
    return birthday.size() == 10 && birthday[4] == '-' && birthday[7] == '-' ? birthday.substr(5) : "";
}

Json birthdayRecord(ActionContext& c, const Json& kid) {
    return {{"student_name", text(kid, "student_name")}, {"logo", c.withBase(kid.value("logo", ""))},
            {"school_name", text(kid, "school_name")},   {"class_name", text(kid, "class_name")},
            {"student_birthday", text(kid, "student_birthday")}, {"student_id", text(kid, "student_id")}};
}

// Positional: the slides of today's children, today's children, then the others of the
// class (or school) in the order their birthdays come round, the year's end wrapping over.
Json board(ActionContext& c) {
    if (!c.authenticated()) return refused("Failure");
    const bool wholeSchool = c.klass.empty() || c.klass == "0";
    auto todayText = dayText(c.today).substr(5);
    // "MM-dd" texts compare in calendar order; those before today come round next year.
    auto comesRound = [&](const std::string& day) { return std::pair(day < todayText, day); };
    std::vector<const Json*> today, later;
    for (const Json* kid : c.accounts([&](const Json& a) {
             return text(a, "power") == "0" && (wholeSchool ? text(a, "school_id") == c.school : text(a, "class_id") == c.klass);
         })) {
        auto day = monthAndDay(text(*kid, "student_birthday"));
        if (day.empty()) continue;
        (day == todayText ? today : later).push_back(kid);
    }
    std::stable_sort(later.begin(), later.end(), [&](const Json* a, const Json* b) {
        return comesRound(monthAndDay(text(*a, "student_birthday"))) < comesRound(monthAndDay(text(*b, "student_birthday")));
    });
    Json slides = Json::array(), todays = Json::array(), upcoming = Json::array();
    for (const Json* kid : today) {
        slides.push_back({{"pic_url", c.withBase(kid->value("logo", ""))}, {"student_name", text(*kid, "student_name")}});
        todays.push_back(birthdayRecord(c, *kid));
    }
    for (const Json* kid : later) upcoming.push_back(birthdayRecord(c, *kid));
    return ok(Json::array({{{"slides", slides}}, {{"today", todays}}, {{"upcoming", upcoming}}}));
}

bool isChild(ActionContext& c, const std::string& studentId) {
    return !studentId.empty() &&
           !c.accounts([&](const Json& a) { return text(a, "power") == "0" && text(a, "student_id") == studentId; }).empty();
}

Json blessings(ActionContext& c) {
    const auto* rows = pj::value(c.data["blessings"], c.param("aid"));
    return ok(c.page(rows && rows->is_array() ? *rows : Json::array()));
}

// The newest blessing comes first.
Json bless(ActionContext& c) {
    auto record = c.hfbRecord();
    if (!c.authenticated() || record.is_null() || !isChild(c, text(record, "student_id"))) return refused("Failure");
    if (!c.data["blessings"].is_object()) c.data["blessings"] = Json::object();
    auto& rows = c.data["blessings"][text(record, "student_id")];
    if (!rows.is_array()) rows = Json::array();
    rows.insert(rows.begin(), Json{{"nick_name", text(record, "nick_name")},
                                   {"logo", text(*c.account, "logo")},
                                   {"thistime", nowText()},
                                   {"img", text(record, "img")},
                                   {"content", text(record, "content")}});
    return ok();
}

}  // namespace

void registerBirthdayActions(ActionTable& table) {
    table.emplace("getShengRiInfo", board);
    table.emplace("getBlessing", blessings);
    table.emplace("updateBlessing", bless);
}

}  // namespace backendsim
