// Attendance: every school day (Monday to Friday) up to today is an arrival for a child,
// except the days the state lists under "attendance" as the child's absences or leave.
#include <cstdio>
#include <set>

#include "Testing/BackendSim/Actions.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

namespace {

struct Month {
    int year = 0;
    int month = 0;
    int lastDay = 0;  // the last day counted: today in the current month, else the month's last
};

// The month `back` months before today's.
Month monthBefore(platform::Date today, int back) {
    platform::Calendar calendar;
    auto now = calendar.components(today);
    Month m{now.year, now.month - back, 0};
    while (m.month < 1) m.month += 12, --m.year;
    m.lastDay = back == 0 ? now.day : calendar.daysInMonth(m.year, m.month);
    return m;
}

std::string dateText(int year, int month, int day) {
    char buffer[40];  // room for any int, so no build warns of truncation
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

bool isSchoolDay(int year, int month, int day) {
    platform::Calendar calendar;
    auto date = calendar.date(year, month, day, 12);
    int weekday = date ? calendar.weekday(*date) : 1;
    return weekday != 1 && weekday != 7;
}

// The days a child was away, from both lists.
std::set<std::string> awayDays(const Json& data, const std::string& child) {
    std::set<std::string> days;
    for (const char* kind : {"absences", "leave"}) {
        const auto* record = pj::value(data, "attendance");
        const auto* byChild = record ? pj::value(*record, kind) : nullptr;
        const auto* listed = byChild ? pj::array(*byChild, child) : nullptr;
        if (!listed) continue;
        for (const auto& day : *listed)
            if (day.is_string()) days.insert(day.get<std::string>());
    }
    return days;
}

struct Tally {
    std::vector<std::string> arrivals;  // "yyyy-MM-dd"
    int schoolDays = 0;
};

Tally tally(const Json& data, const std::string& child, const Month& m) {
    Tally t;
    auto away = awayDays(data, child);
    for (int day = 1; day <= m.lastDay; ++day) {
        if (!isSchoolDay(m.year, m.month, day)) continue;
        ++t.schoolDays;
        auto date = dateText(m.year, m.month, day);
        if (!away.count(date)) t.arrivals.push_back(date);
    }
    return t;
}

const Json* child(ActionContext& c, const std::string& id) {
    auto found = c.accounts([&](const Json& a) { return text(a, "user_id") == id && text(a, "power") == "0"; });
    return found.empty() ? nullptr : found.front();
}

// Staff see the children of their school; a teacher only those of the own class.
bool staffMaySee(const ActionContext& c, const Json& kid) {
    if (c.power == "2") return text(kid, "school_id") == text(*c.account, "school_id");
    return c.power == "1" && text(kid, "class_id") == text(*c.account, "class_id");
}

// One child's arrivals in a month: "type" "1" a parent's own, "3" a child a teacher looks at.
Json attendance(ActionContext& c) {
    auto record = c.hfbRecord();
    if (!c.authenticated() || record.is_null()) return refused("Failure");
    static const std::map<std::string, int, std::less<>> months = {{"now", 0}, {"month", 1}, {"lmonth", 2}};
    auto which = months.find(text(record, "month"));
    const Json* kid = child(c, text(record, "user_id"));
    if (which == months.end() || !kid) return refused("Failure");
    auto type = text(record, "type");
    bool allowed = type == "1" ? text(*kid, "user_id") == c.user : type == "3" && staffMaySee(c, *kid);
    if (!allowed) return refused("NoPermission");
    Tally t = tally(c.data, text(*kid, "user_id"), monthBefore(c.today, which->second));
    Json rows = Json::array();
    for (std::size_t i = 0; i < t.arrivals.size(); ++i) {
        char time[16];
        std::snprintf(time, sizeof time, " 08:%02zu:00", (i * 7) % 30);
        rows.push_back({{"atime", t.arrivals[i] + time}});
    }
    Json answer = ok(rows);
    answer["count"] = std::to_string(t.arrivals.size());
    return answer;
}

// Each child of one class over the current month.
Json classMonth(ActionContext& c) {
    if (!c.authenticated() || !c.isStaff()) return refused("NoPermission");
    auto classId = c.param("cid");
    if (classId.empty()) return refused("Failure");
    Month m = monthBefore(c.today, 0);
    Json rows = Json::array();
    for (const Json* kid : c.accounts([&](const Json& a) { return text(a, "power") == "0" && text(a, "class_id") == classId; })) {
        if (!staffMaySee(c, *kid)) return refused("NoPermission");
        Tally t = tally(c.data, text(*kid, "user_id"), m);
        rows.push_back({{"student_name", text(*kid, "student_name")},
                        {"allDays", std::to_string(t.schoolDays)},
                        {"yidao", std::to_string(t.arrivals.size())},
                        {"weidao", std::to_string(t.schoolDays - int(t.arrivals.size()))},
                        {"user_id", text(*kid, "user_id")}});
    }
    return ok(rows);
}

// Today's figures per class of the school; on a weekend nobody is expected.
Json schoolToday(ActionContext& c) {
    if (!c.authenticated() || !c.isStaff()) return refused("NoPermission");
    auto today = c.today;
    auto todayText = dayText(today);
    platform::Calendar calendar;
    auto parts = calendar.components(today);
    bool schoolDay = isSchoolDay(parts.year, parts.month, parts.day);
    Json rows = Json::array();
    for (const auto& klass : list(c.data, "classes")) {
        if (text(klass, "school_id") != c.school) continue;
        int children = 0, arrived = 0;
        for (const Json* kid : c.accounts([&](const Json& a) { return text(a, "power") == "0" && text(a, "class_id") == text(klass, "id"); })) {
            ++children;
            if (schoolDay && !awayDays(c.data, text(*kid, "user_id")).count(todayText)) ++arrived;
        }
        int missing = schoolDay ? children - arrived : 0;
        int rate = schoolDay && children > 0 ? arrived * 100 / children : 0;
        rows.push_back({{"id", text(klass, "id")},
                        {"class_name", text(klass, "class_name")},
                        {"co", children},
                        {"yidao", arrived},
                        {"weidao", missing},
                        {"chuqinlv", std::to_string(rate) + "%"}});
    }
    return ok(rows);
}

// The children of the school with no day away this month so far.
Json fullAttendance(ActionContext& c) {
    if (!c.authenticated()) return refused("Failure");
    Month m = monthBefore(c.today, 0);
    Json rows = Json::array();
    for (const Json* kid : c.accounts([&](const Json& a) { return text(a, "power") == "0" && text(a, "school_id") == c.school; })) {
        Tally t = tally(c.data, text(*kid, "user_id"), m);
        if (int(t.arrivals.size()) != t.schoolDays) continue;
        rows.push_back({{"student_name", text(*kid, "student_name")},
                        {"logo", c.withBase(kid->value("logo", ""))},
                        {"class_name", text(*kid, "class_name")}});
    }
    return ok(rows);
}

}  // namespace

void registerAttendanceActions(ActionTable& table) {
    table.emplace("getAttendance", attendance);
    table.emplace("getAttendCountByClassMonth", classMonth);
    table.emplace("getAttendCount", schoolToday);
    table.emplace("getQuanQin", fullAttendance);
}

}  // namespace backendsim
