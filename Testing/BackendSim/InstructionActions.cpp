// Parents' instructions to the class teachers and letters to the head, with their replies:
// parents write instructions, the class's teachers answer them; parents and teachers write
// letters, the head reads and answers them. Each role reads only what concerns it.
#include <algorithm>

#include "Testing/BackendSim/Actions.h"

using platform::Json;

namespace backendsim {

namespace {

// What a reader may see of the instructions: a parent their own, a teacher their class's, the
// head the school's.
bool readsInstruction(const ActionContext& c, const Json& item) {
    if (c.power == "0") return text(item, "tfrom") == c.user;
    if (c.power == "1") return text(item, "class_id") == c.klass;
    return c.power == "2" && text(item, "school_id") == c.school;
}

Json readable(ActionContext& c, const char* key, bool (*reads)(const ActionContext&, const Json&)) {
    if (!c.authenticated()) return refused("Failure");
    Json rows = Json::array();
    for (const auto& item : list(c.data, key))
        if (reads(c, item)) rows.push_back(c.withBase(item));
    return ok(c.page(rows));
}

// A message's text and voice note; a message with neither is refused.
bool messageOf(const ActionContext& c, Json* record) {
    *record = c.hfbRecord();
    if (record->is_null()) return false;
    const auto files = text(*record, "files");
    return !text(*record, "content").empty() || (!files.empty() && files != "(null)");
}

Json newMessage(ActionContext& c, const Json& record) {
    return {{"id", c.newId()},
            {"tfrom", c.user},
            {"school_id", c.school},
            {"class_id", c.klass},
            {"student_name", text(*c.account, "student_name")},
            {"logo", text(*c.account, "logo")},
            {"content", text(record, "content")},
            {"files", text(record, "files")},
            {"thistime", nowText()}};
}

Json add(ActionContext& c, const char* key, bool allowed) {
    Json record;
    if (!c.authenticated() || !allowed) return refused("NoPermission");
    if (!messageOf(c, &record)) return refused("Failure");
    auto item = newMessage(c, record);
    item["rezhutuo"] = Json::array();
    auto& rows = list(c.data, key);
    rows.insert(rows.begin(), std::move(item));
    return ok();
}

// A reply goes under the message named by `idKey` when the replier may read that message.
Json reply(ActionContext& c, const char* key, const char* idKey, bool allowed,
           bool (*reads)(const ActionContext&, const Json&)) {
    Json record;
    if (!c.authenticated() || !allowed) return refused("NoPermission");
    if (!messageOf(c, &record)) return refused("Failure");
    auto& rows = list(c.data, key);
    auto target = std::find_if(rows.begin(), rows.end(), [&](const Json& item) {
        return text(item, "id") == text(record, idKey) && reads(c, item);
    });
    if (target == rows.end()) return refused("Failure");
    (*target)["rezhutuo"].push_back({{"tfrom", c.user},
                                     {"rlogo", text(*c.account, "logo")},
                                     {"files", text(record, "files")},
                                     {"content", text(record, "content")},
                                     {"thistime", nowText()}});
    return ok();
}

bool readsLetter(const ActionContext& c, const Json& item) {
    return c.power == "2" && text(item, "school_id") == c.school;
}

}  // namespace

void registerInstructionActions(ActionTable& table) {
    table.emplace("getZhuTuo", [](ActionContext& c) { return readable(c, "instructions", readsInstruction); });
    table.emplace("addZhuTuo", [](ActionContext& c) { return add(c, "instructions", c.power == "0"); });
    table.emplace("addReZhuTuo", [](ActionContext& c) {
        return reply(c, "instructions", "zhutuo_id", c.power == "1", readsInstruction);
    });
    table.emplace("getXinXiang", [](ActionContext& c) {
        return c.authenticated() && c.power != "2" ? refused("NoPermission") : readable(c, "letters", readsLetter);
    });
    table.emplace("addXinXiang", [](ActionContext& c) { return add(c, "letters", c.power == "0" || c.power == "1"); });
    table.emplace("addReXinXiang", [](ActionContext& c) {
        return reply(c, "letters", "xinxiang_id", c.power == "2", readsLetter);
    });
}

}  // namespace backendsim
