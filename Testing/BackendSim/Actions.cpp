/*
 * Holds what the action handlers share: the two answer shapes, access to the state's lists and
 * accounts, and the table that maps action names to handlers. Both answers carry `msg` and
 * `result`, so a client reads them the same way. Pointers and references returned here lead into
 * the state itself and hold only until the list behind them changes.
 */
#include "Testing/BackendSim/Actions.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

Json ok(Json result) { return {{"msg", "Success"}, {"result", std::move(result)}}; }
Json refused(std::string msg) { return {{"msg", std::move(msg)}, {"result", Json::array()}}; }

std::string text(const Json& object, std::string_view key) { return pj::string(object, key).value_or(""); }

Json& list(Json& data, const char* key) {
    // Indexing creates a missing key as null, which then becomes an empty array; a value of
    // another type is replaced too.
    if (!data[key].is_array()) data[key] = Json::array();
    return data[key];
}

std::string dayText(platform::Date date) { return platform::formatDate(date, "yyyy-MM-dd"); }
std::string nowText() { return platform::formatDate(platform::Date::now(), "yyyy-MM-dd HH:mm:ss"); }

Json ActionContext::hfbRecord() const {
    auto parsed = pj::parse(param("hfb"));
    // Only the first element counts here; further ones are ignored.
    if (!parsed || !parsed->is_array() || parsed->empty() || !(*parsed)[0].is_object()) return nullptr;
    return (*parsed)[0];
}

std::string ActionContext::hfbListedId() const {
    auto parsed = pj::parse(param("hfb"));
    if (!parsed || !parsed->is_array() || parsed->size() != 1) return {};
    const Json& id = (*parsed)[0];
    // [7] and ["7"] both give "7", while [7, 8] gives "".
    return id.is_string() || id.is_number_integer() ? pj::describe(id) : std::string();
}

Json* ActionContext::mutableAccount(std::string_view userId) const {
    if (userId.empty() || !data["accounts"].is_array()) return nullptr;
    for (auto& entry : data["accounts"])
        if (text(entry, "user_id") == userId) return &entry;
    return nullptr;
}

std::vector<const Json*> ActionContext::accounts(const std::function<bool(const Json&)>& keep) const {
    std::vector<const Json*> out;
    for (const auto& entry : list(data, "accounts"))
        if (keep(entry)) out.push_back(&entry);
    return out;
}

const ActionTable& allActions() {
    // Built once, on the first call, and constant from then on.
    static const ActionTable table = [] {
        ActionTable t;
        registerAccountActions(t);
        registerPublishingActions(t);
        registerAttendanceActions(t);
        registerBirthdayActions(t);
        registerHomeActions(t);
        registerInstructionActions(t);
        registerCommunityActions(t);
        registerVideoActions(t);
        registerAlbumActions(t);
        return t;
    }();
    return table;
}

}  // namespace backendsim
