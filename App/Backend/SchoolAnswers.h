#pragma once
// Typed readings of the answers of the school's records: the address books, the teaching plan,
// attendance, birthdays with their blessings, and meals. Pure, like Answers.h: a value of the
// wrong type or a missing key reads as absent.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Json.h"

namespace answers {

// A person of the class address book (`getMailList`, `ClassStongxunlu`, `ClassTtongxunlu`).
struct Person {
    std::string student_name, user_id, class_name, logo;  // "%@" texts, empty when absent
    std::optional<std::string> telephone;  // what dials on the parent's grid
    std::optional<std::string> userIdText;  // `user_id` only when it is a text: what the staff list dials
};
std::vector<Person> people(const platform::Json& list);

// `getClasses`: the class names (and ids) in answer order.
struct SchoolClass {
    std::string id, class_name;
};
std::vector<SchoolClass> classes(const platform::Json& result);

// `getJiHuaInfo`: one plan entry. `type` "0" is the month plan, "1" to "5" Monday to Friday.
struct PlanEntry {
    std::string type, info;
    std::optional<std::string> school_id, class_id;
};
struct Plan {
    std::optional<PlanEntry> month;
    std::array<std::optional<PlanEntry>, 5> days;  // Monday first
};
// Each day entry lands in its own day's slot (a later entry of a day wins); other types are
// dropped. The month plan is the first element when its `type` is "0".
Plan plan(const platform::Json& result);

// `getAttendCount`: one class's figures for today.
struct ClassAttendance {
    std::string id, class_name, co, yidao, weidao, chuqinlv;  // "%@" texts
    long long coCount = 0, yidaoCount = 0, weidaoCount = 0;    // as integers, 0 when not numbers
};
std::vector<ClassAttendance> classAttendance(const platform::Json& result);
struct AttendanceTotals {
    long long children = 0, arrived = 0, missing = 0, rate = 0;  // rate in whole percent, truncated
};
AttendanceTotals attendanceTotals(const std::vector<ClassAttendance>& rows);

// `getQuanQin`: a child with full attendance.
struct FullAttendanceChild {
    std::string student_name, logo, class_name;
};
// Nothing when `result` is missing (the screen says so); an empty list when it is empty.
std::optional<std::vector<FullAttendanceChild>> fullAttendance(const platform::Json* result);

// `getAttendCountByClassMonth`: one child of the class over the month.
struct ChildMonth {
    std::string student_name, allDays, yidao, weidao, user_id;
};
std::vector<ChildMonth> classMonth(const platform::Json& result);

// `getAttendance`: the number of attendance days and the days of the month with an arrival.
struct Arrivals {
    std::string count;             // the answer's top-level `count` as "%@"
    std::vector<std::string> days;  // "9", "19": the day of each record's `atime`, in order
};
Arrivals arrivals(const platform::Json& body);
// The day of the month of an "yyyy-MM-dd..." text, without a leading zero; empty when the
// text names no day.
std::string arrivalDay(const std::string& atime);

// `getShengRiInfo`: positional, slides, today's birthdays, the coming ones. Records stay whole
// for the detail screen.
struct BirthdayRecord {
    std::string student_name, logo, school_name, class_name, student_birthday, student_id;
    platform::Json record;
};
struct BirthdaySlide {
    std::string pic_url, student_name;
};
struct BirthdayBoard {
    std::vector<BirthdaySlide> slides;  // only those with a `pic_url`
    std::vector<BirthdayRecord> today, upcoming;
};
// Nothing when `result` holds no element; missing lists read as empty ones.
std::optional<BirthdayBoard> birthdayBoard(const platform::Json& result);
BirthdayRecord birthdayRecord(const platform::Json& record);

// `getBlessing`: one blessing to a child.
struct Blessing {
    std::optional<std::string> nick_name;  // only when it is a text
    std::string logo, thistime, content;
    std::string img;  // the gift picture's name; empty when missing, null or empty
};
Blessing blessing(const platform::Json& element);

// `getYingYangInfo`: the dishes of the five meals, breakfast first; a missing meal has none.
struct Dish {
    std::string name;
    std::optional<std::string> pic_url;  // only when it is a text
};
std::vector<std::vector<Dish>> meals(const platform::Json& result);

}  // namespace answers
