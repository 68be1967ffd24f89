/*
 * Turns parsed answers into plain structs and keeps no state. Each reader checks the outer shape
 * first, skips list elements it cannot use and copies the fields out, so a damaged answer gives
 * fewer or emptier records instead of an error. Texts mostly come from `fieldText`; where a caller
 * has to tell a real text from a number or a gap, `textOnly` is used and the field is optional.
 */
#include "App/Backend/SchoolAnswers.h"

#include <cctype>

#include "App/Backend/Answers.h"

namespace answers {

namespace json = platform::json;
using platform::Json;

namespace {

// Unlike `fieldText`, this does not turn a number into text: a numeric value counts as absent.
std::optional<std::string> textOnly(const Json& object, std::string_view key) {
    const Json* value = json::value(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

long long integerOrZero(const Json& object, std::string_view key) {
    const Json* value = json::value(object, key);
    return value ? json::asInteger(*value).value_or(0) : 0;
}

// The list under `key` of the `index`th element; empty when any step is missing.
const Json& listAt(const Json& result, std::size_t index, std::string_view key) {
    // Static, because the function returns a reference that must outlive the call. The other
    // return points into `result`, so the caller has to keep that alive while it reads the list.
    static const Json empty = Json::array();
    if (!result.is_array() || index >= result.size()) return empty;
    const Json* list = json::array(result[index], key);
    return list ? *list : empty;
}

}  // namespace

std::vector<Person> people(const Json& list) {
    std::vector<Person> found;
    if (!list.is_array()) return found;
    for (const auto& record : list) {
        if (!record.is_object()) continue;
        // `user_id` is read twice: once as display text and once strictly, so a numeric id fills
        // the first and leaves the last member empty. A missing telephone stays distinct from an
        // empty one.
        found.push_back({fieldText(record, "student_name"), fieldText(record, "user_id"),
                         fieldText(record, "class_name"), fieldText(record, "logo"),
                         json::value(record, "telephone") ? std::optional(fieldText(record, "telephone")) : std::nullopt,
                         textOnly(record, "user_id")});
    }
    return found;
}

std::vector<SchoolClass> classes(const Json& result) {
    std::vector<SchoolClass> found;
    if (!result.is_array()) return found;
    for (const auto& record : result)
        if (record.is_object()) found.push_back({fieldText(record, "id"), fieldText(record, "class_name")});
    return found;
}

Plan plan(const Json& result) {
    Plan read;
    if (!result.is_array()) return read;
    for (std::size_t i = 0; i < result.size(); ++i) {
        const Json& element = result[i];
        if (!element.is_object()) continue;
        PlanEntry entry{fieldText(element, "type"), fieldText(element, "info"),
                        json::value(element, "school_id") ? std::optional(fieldText(element, "school_id")) : std::nullopt,
                        json::value(element, "class_id") ? std::optional(fieldText(element, "class_id")) : std::nullopt};
        // The month plan needs both the first position and the text "0". A "0" further down, or a
        // numeric 0, goes on to the range check below and is dropped there.
        if (i == 0 && textOnly(element, "type") == "0") {
            read.month = std::move(entry);
            continue;
        }
        const Json* type = json::value(element, "type");
        const auto day = type ? json::asInteger(*type) : std::nullopt;
        // Type 3 lands in days[2]. The check keeps the index within the five slots, and assigning
        // replaces an earlier entry for the same day.
        if (day && *day >= 1 && *day <= 5) read.days[std::size_t(*day - 1)] = std::move(entry);
    }
    return read;
}

std::vector<ClassAttendance> classAttendance(const Json& result) {
    std::vector<ClassAttendance> rows;
    if (!result.is_array()) return rows;
    for (const auto& r : result) {
        if (!r.is_object()) continue;
        // The figures are kept twice, as text for showing and as integers for adding up. A missing
        // `co` gives "" and 0.
        rows.push_back({fieldText(r, "id"), fieldText(r, "class_name"), fieldText(r, "co"), fieldText(r, "yidao"),
                        fieldText(r, "weidao"), fieldText(r, "chuqinlv"), integerOrZero(r, "co"),
                        integerOrZero(r, "yidao"), integerOrZero(r, "weidao")});
    }
    return rows;
}

AttendanceTotals attendanceTotals(const std::vector<ClassAttendance>& rows) {
    AttendanceTotals totals;
    for (const auto& row : rows) {
        totals.children += row.coCount;
        totals.arrived += row.yidaoCount;
        totals.missing += row.weidaoCount;
    }
    // Multiplying comes first because 45 / 48 is 0 in integers: 45 of 48 gives 4500 / 48 = 93.
    // With no children the rate is 0, which avoids dividing by zero.
    totals.rate = totals.children == 0 ? 0 : totals.arrived * 100 / totals.children;
    return totals;
}

std::optional<std::vector<FullAttendanceChild>> fullAttendance(const Json* result) {
    // A missing or null result gives nothing, while a result of another wrong type gives an empty
    // list, so callers must tell the two apart.
    if (!result || result->is_null()) return std::nullopt;
    std::vector<FullAttendanceChild> children;
    if (!result->is_array()) return children;
    for (const auto& r : *result)
        if (r.is_object()) children.push_back({fieldText(r, "student_name"), fieldText(r, "logo"), fieldText(r, "class_name")});
    return children;
}

std::vector<ChildMonth> classMonth(const Json& result) {
    std::vector<ChildMonth> rows;
    if (!result.is_array()) return rows;
    for (const auto& r : result) {
        if (!r.is_object()) continue;
        rows.push_back({fieldText(r, "student_name"), fieldText(r, "allDays"), fieldText(r, "yidao"),
                        fieldText(r, "weidao"), fieldText(r, "user_id")});
    }
    return rows;
}

// "yyyy-MM-09 08:12" gives "09" and then "9"; a day of "19" stays as it is; "00" shrinks to "0"
// and is refused.
std::string arrivalDay(const std::string& atime) {
    // "yyyy-MM-dd": the day stands in the two characters from index 8.
    if (atime.size() < 10 || atime[4] != '-' || atime[7] != '-') return "";
    // The length check above guarantees that both characters exist.
    std::string day = atime.substr(8, 2);
    // The casts matter: `isdigit` is undefined for negative values, which bytes of non-ASCII text
    // can have where char is signed.
    if (!std::isdigit(static_cast<unsigned char>(day[0])) || !std::isdigit(static_cast<unsigned char>(day[1]))) return "";
    if (day[0] == '0') day.erase(0, 1);
    return day == "0" ? "" : day;
}

Arrivals arrivals(const Json& body) {
    Arrivals read{fieldText(body, "count"), {}};
    const Json* result = json::array(body, "result");
    if (!result) return read;
    for (const auto& record : *result) {
        auto day = arrivalDay(fieldText(record, "atime"));
        // Records without a readable day are left out, so `days` can be shorter than the list. Two
        // arrivals on one day give two entries.
        if (!day.empty()) read.days.push_back(std::move(day));
    }
    return read;
}

BirthdayRecord birthdayRecord(const Json& record) {
    // The last member is an object even when the input is not, so the detail screen can look up
    // keys in it.
    return {fieldText(record, "student_name"),     fieldText(record, "logo"),
            fieldText(record, "school_name"),      fieldText(record, "class_name"),
            fieldText(record, "student_birthday"), fieldText(record, "student_id"),
            record.is_object() ? record : Json::object()};
}

std::optional<BirthdayBoard> birthdayBoard(const Json& result) {
    if (!result.is_array() || result.empty()) return std::nullopt;
    BirthdayBoard board;
    // The three lists are found by position, so an element without its list leaves that part empty
    // and does not shift the other two.
    for (const auto& slide : listAt(result, 0, "slides")) {
        if (!json::value(slide, "pic_url")) continue;
        board.slides.push_back({fieldText(slide, "pic_url"), fieldText(slide, "student_name")});
    }
    // Non-objects are skipped here because `birthdayRecord` would turn them into a blank person.
    for (const auto& record : listAt(result, 1, "today"))
        if (record.is_object()) board.today.push_back(birthdayRecord(record));
    for (const auto& record : listAt(result, 2, "upcoming"))
        if (record.is_object()) board.upcoming.push_back(birthdayRecord(record));
    return board;
}

Blessing blessing(const Json& element) {
    // A missing name stays distinct from an empty one, while `img` folds missing, null and numeric
    // values into "".
    return {textOnly(element, "nick_name"), fieldText(element, "logo"), fieldText(element, "thistime"),
            fieldText(element, "content"), textOnly(element, "img").value_or("")};
}

std::vector<std::vector<Dish>> meals(const Json& result) {
    std::vector<std::vector<Dish>> read;
    if (!result.is_array()) return read;
    for (std::size_t meal = 0; meal < result.size(); ++meal) {
        std::vector<Dish> dishes;
        for (const auto& dish : listAt(result, meal, "list"))
            if (dish.is_object()) dishes.push_back({fieldText(dish, "name"), textOnly(dish, "pic_url")});
        // Pushed even when empty, because the index is the meal: if result[1] has no list, read[1]
        // is empty and the third meal stays at index 2.
        read.push_back(std::move(dishes));
    }
    return read;
}

}  // namespace answers
