// What staff publish: notices, homework and plan entries, and the classes they go to.
#include <algorithm>

#include "Platform/Core/Text.h"
#include "Testing/BackendSim/Actions.h"

using platform::Json;

namespace backendsim {

namespace {

// The ids of a notice's `sendto`: one text of ids joined by ",".
std::vector<std::string> recipients(const Json& notice) {
    // Splits each text of the array at its commas and skips empty pieces, so ["7,,9"] gives 7 and
    // 9. A missing `sendto` gives no ids.
    std::vector<std::string> ids;
    const auto* sendto = platform::json::array(notice, "sendto");
    if (!sendto) return ids;
    for (const auto& joined : *sendto) {
        // get_ref() throws on a value that isn't a string, so such entries are passed over.
        if (!joined.is_string()) continue;
        const auto& text = joined.get_ref<const std::string&>();
        for (std::size_t start = 0; start <= text.size();) {
            // For the last id find() returns npos, and min() turns that into the text's length, so
            // `start` passes the end and the loop stops. Without it npos + 1 would wrap to 0 and
            // the loop would start over for ever.
            auto end = std::min(text.find(',', start), text.size());
            if (end > start) ids.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    return ids;
}

// A notice reaches its publisher and its recipients; one without recipients (the seed's)
// goes to its whole school.
bool reaches(const ActionContext& c, const Json& notice) {
    // The test is for the key, not for ids in it: a notice with an empty `sendto` would reach its
    // publisher alone. Without the key, an empty school on either side counts as a match.
    if (!notice.contains("sendto")) {
        return c.school.empty() || text(notice, "school_id").empty() || text(notice, "school_id") == c.school;
    }
    // Without this, an empty user would match a notice whose `tfrom` is empty.
    if (c.user.empty()) return false;
    const auto ids = recipients(notice);
    return text(notice, "tfrom") == c.user || std::find(ids.begin(), ids.end(), c.user) != ids.end();
}

Json notices(ActionContext& c) {
    Json rows = Json::array();
    for (const auto& notice : list(c.data, "notices"))
        if (reaches(c, notice)) rows.push_back(notice);
    return ok(c.page(rows));
}

// Only who published an item may delete it: a notice the head, homework a teacher.
Json remove(ActionContext& c, bool notice) {
    // The id comes under a different name for each kind. A homework id may also come in brackets,
    // "[12]" for 12; the size test keeps front() and back() off an empty text.
    auto id = c.param(notice ? "tzi" : "zyi");
    if (!notice && id.size() >= 2 && id.front() == '[' && id.back() == ']') id = id.substr(1, id.size() - 2);
    auto& rows = list(c.data, notice ? "notices" : "homework");
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        // The first item with the id decides: if it isn't the caller's the answer is
        // "NoPermission", while an id that isn't found ends in "Failure".
        if (text(*it, "id") != id) continue;
        const bool role = notice ? c.power == "2" : c.power == "1";
        if (!c.authenticated() || !role || text(*it, "tfrom") != c.user) return refused("NoPermission");
        // erase() invalidates the iterator, so the function must return before the loop advances
        // it.
        rows.erase(it);
        return ok();
    }
    return refused("Failure");
}

// Notices come from staff, homework from teachers.
Json add(ActionContext& c, bool notice) {
    auto record = c.hfbRecord();
    const bool allowed = notice ? c.isStaff() : c.power == "1";
    // The role is judged before the content, so a caller without the right learns nothing about
    // the record's form.
    if (!allowed) return refused("NoPermission");
    // Homework needs only this test. A notice's title is measured in UTF-16 units: 20 pass and 21
    // don't, and a character outside the basic plane, such as most emoji, takes two.
    if (record.is_null() || text(record, "content").empty()) return refused("Failure");
    // A notice names its recipients, and its title fits the list's row.
    if (notice && (recipients(record).empty() || platform::utf16Length(text(record, "title")) > 20))
        return refused("Failure");
    Json item = {{"id", c.newId()},
                 {"title", text(record, "title")},
                 {"content", text(record, "content")},
                 {"student_name", text(*c.account, "student_name")},
                 {"thistime", nowText()},
                 {"files", text(record, "files")},
                 {"tfrom", c.user}};
    // Each kind gets the fields its reader filters by: reaches() looks at `sendto`, homework() at
    // `class_id`. `sendto` is stored as it came and is split again at each read.
    if (notice) {
        item["power"] = c.power;
        item["school_id"] = c.school;
        item["sendto"] = record.value("sendto", Json::array());
    } else {
        item["class_id"] = c.klass;
    }
    auto& rows = list(c.data, notice ? "notices" : "homework");
    // At the front, so that notices() and homework() list the newest first without sorting.
    rows.insert(rows.begin(), item);
    return ok();
}

Json classes(ActionContext& c) {
    Json rows = Json::array();
    for (const auto& entry : list(c.data, "classes")) {
        // A caller without a school gets the classes of all schools.
        if (c.school.empty() || text(entry, "school_id") == c.school) {
            rows.push_back({{"class_name", text(entry, "class_name")}, {"id", text(entry, "id")}});
        }
    }
    return ok(rows);
}

Json homework(ActionContext& c) {
    Json rows = Json::array();
    for (const auto& item : list(c.data, "homework"))
        if (text(item, "class_id") == c.klass) rows.push_back(item);
    return ok(c.page(rows));
}

Json plans(ActionContext& c) {
    Json rows = Json::array();
    for (const auto& entry : list(c.data, "plans"))
        if (text(entry, "class_id") == c.klass) rows.push_back(entry);
    // Types compare as texts, so "10" would come before "2"; entries of one type keep their stored
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) { return text(a, "type") < text(b, "type"); });
    return ok(rows);
}

// Plans are written by staff only; an entry replaces the class's entry of the same type.
Json addPlan(ActionContext& c) {
    auto record = c.hfbRecord();
    if (!c.authenticated() || c.power == "0" || record.is_null()) return refused("NoPermission");
    auto& rows = list(c.data, "plans");
    Json entry = {{"type", text(record, "type")},
                  {"info", text(record, "info")},
                  {"school_id", text(record, "school_id")},
                  {"class_id", text(record, "class_id")}};
    // Type and class together are the key of an entry, so a class has one entry for each type
    // written here.
    auto same = std::find_if(rows.begin(), rows.end(), [&](const Json& row) {
        return text(row, "type") == text(entry, "type") && text(row, "class_id") == text(entry, "class_id");
    });
    // The old entry is overwritten whole and keeps its place in the list; a new one goes to the
    // end.
    if (same != rows.end()) *same = entry;
    else rows.push_back(entry);
    return ok();
}

}  // namespace

void registerPublishingActions(ActionTable& table) {
    table.emplace("getTongZhi", notices);
    // In remove() and add() the flag picks the kind: true for notices, false for homework.
    table.emplace("deleteTongZhi", [](ActionContext& c) { return remove(c, true); });
    table.emplace("deleteZuoYe", [](ActionContext& c) { return remove(c, false); });
    table.emplace("addTongZhi", [](ActionContext& c) { return add(c, true); });
    table.emplace("addZuoYe", [](ActionContext& c) { return add(c, false); });
    table.emplace("getClasses", classes);
    table.emplace("getZuoYe", homework);
    table.emplace("getJiHuaInfo", plans);
    table.emplace("addJiHuaInfo", addPlan);
}

}  // namespace backendsim
