// The home screen and the menu: slides by kind and school, the day's meals, the left menu by
// role, the help page and feedback.
#include "Testing/BackendSim/Actions.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

namespace {

// Slides of one kind ("home", or the `typ` sent) for the school; a slide without a school
// shows everywhere.
Json slides(ActionContext& c, const std::string& kind) {
    Json rows = Json::array();
    const auto* all = pj::value(c.data, "slides");
    const auto* ofKind = all ? pj::array(*all, kind) : nullptr;
    if (!ofKind) return ok(rows);
    for (const auto& slide : *ofKind) {
        auto school = text(slide, "school_id");
        if (school.empty() || school == c.school) rows.push_back({{"pic_url", c.withBase(slide.value("pic_url", ""))}, {"title", text(slide, "title")}});
    }
    return ok(rows);
}

// The five meals of today (breakfast, morning snack, lunch, afternoon snack, supper): the
// day's own menu, else the menu of its weekday (1 Sunday ... 7 Saturday), else nothing.
Json meals(ActionContext& c) {
    const auto* menus = pj::value(c.data, "meals");
    const Json* day = nullptr;
    if (menus) {
        if (const auto* byDate = pj::value(*menus, "byDate")) day = pj::array(*byDate, dayText(c.today));
        if (const auto* byWeekday = pj::value(*menus, "byWeekday"); !day && byWeekday)
            day = pj::array(*byWeekday, std::to_string(platform::Calendar().weekday(c.today)));
    }
    Json result = Json::array();
    for (std::size_t meal = 0; meal < 5; ++meal) {
        Json dishes = day && meal < day->size() && (*day)[meal].is_array() ? c.withBase((*day)[meal]) : Json::array();
        result.push_back({{"list", dishes}});
    }
    return ok(result);
}

// The menu rows a role may see.
Json leftMenu(ActionContext& c) {
    if (!c.authenticated()) return refused("Failure");
    Json rows = Json::array();
    for (const auto& row : list(c.data, "leftMenu")) {
        const auto* roles = pj::array(row, "roles");
        bool shown = !roles;
        for (const auto& role : roles ? *roles : Json::array()) shown = shown || role == c.power;
        if (shown) rows.push_back({{"title", text(row, "title")}});
    }
    return ok(rows);
}

Json help(ActionContext& c) {
    auto content = text(pj::value(c.data, "help") ? c.data["help"] : Json::object(), "content");
    return content.empty() ? ok() : ok(Json::array({{{"content", content}}}));
}

Json feedback(ActionContext& c) {
    auto record = c.hfbRecord();
    if (!c.authenticated() || record.is_null() || text(record, "content").empty()) return refused("Failure");
    list(c.data, "feedback").push_back({{"user_id", c.user}, {"content", text(record, "content")}, {"thistime", nowText()}});
    return ok();
}

}  // namespace

void registerHomeActions(ActionTable& table) {
    table.emplace("getHomeSlides", [](ActionContext& c) { return slides(c, "home"); });
    table.emplace("getSlides", [](ActionContext& c) { return slides(c, c.param("typ")); });
    table.emplace("getYingYangInfo", meals);
    table.emplace("getLeftMenuList", leftMenu);
    table.emplace("getHelpAndFeedback", help);
    table.emplace("upHelpAndFeedback", feedback);
}

}  // namespace backendsim
