// Live video: the cameras of a class, the public cameras in pages, each user's favourites and
// the view count. Cameras are the seed's "videos" ({id, share_id, uk, count, class_id,
// school_id, public}); favourites are kept per user under "videoFavourites".
#include "Testing/BackendSim/Actions.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

namespace {

// A camera item as the backend answers it.
Json item(const Json& video) {
    return {{"id", text(video, "id")}, {"share_id", text(video, "share_id")}, {"uk", text(video, "uk")},
            {"count", pj::integer(video, "count").value_or(0)}, {"name", text(video, "name")}};
}

Json* video(ActionContext& c, const std::string& id) {
    for (auto& v : list(c.data, "videos"))
        if (text(v, "id") == id) return &v;
    return nullptr;
}

// The class's cameras: the class sent as `li` (the head picks one), else the requester's.
Json classVideos(ActionContext& c) {
    if (!c.authenticated()) return refused("Failure");
    Json rows = Json::array();
    for (const auto& v : list(c.data, "videos"))
        if (text(v, "class_id") == c.klass && text(v, "school_id") == c.school) rows.push_back(item(v));
    return ok(rows);
}

// One page of the public cameras inside `result`[0]."video_list", the trailer included.
Json publicVideos(ActionContext& c) {
    Json rows = Json::array();
    for (const auto& v : list(c.data, "videos"))
        if (pj::boolean(v, "public").value_or(false)) rows.push_back(item(v));
    return ok(Json::array({{{"video_list", c.page(rows)}}}));
}

Json& favourites(ActionContext& c) {
    auto& all = c.data["videoFavourites"];
    if (!all.is_object()) all = Json::object();
    auto& mine = all[c.user];
    if (!mine.is_array()) mine = Json::array();
    return mine;
}

Json favouriteVideos(ActionContext& c) {
    if (!c.authenticated()) return refused("Failure");
    Json rows = Json::array();
    for (const auto& id : favourites(c))
        if (const auto* v = video(c, pj::describe(id))) rows.push_back(item(*v));
    return ok(rows);
}

Json addFavourite(ActionContext& c) {
    const auto id = c.param("pid");
    if (!c.authenticated() || !video(c, id)) return refused("Failure");
    auto& mine = favourites(c);
    for (const auto& f : mine)
        if (pj::describe(f) == id) return ok();
    mine.push_back(id);
    return ok();
}

// `hfb`: the ids to remove as a JSON list.
Json removeFavourite(ActionContext& c) {
    auto ids = pj::parse(c.param("hfb"));
    if (!c.authenticated() || !ids || !ids->is_array()) return refused("Failure");
    auto& mine = favourites(c);
    Json kept = Json::array();
    for (const auto& f : mine) {
        bool removed = false;
        for (const auto& id : *ids) removed = removed || pj::describe(id) == pj::describe(f);
        if (!removed) kept.push_back(f);
    }
    mine = kept;
    return ok();
}

Json countView(ActionContext& c) {
    auto* v = video(c, c.param("pid"));
    if (!v) return refused("Failure");
    (*v)["count"] = pj::integer(*v, "count").value_or(0) + 1;
    return ok();
}

}  // namespace

void registerVideoActions(ActionTable& table) {
    table.emplace("getYeyVideo", classVideos);
    table.emplace("getGongVideo", publicVideos);
    table.emplace("getCollVideo", favouriteVideos);
    table.emplace("addVideoColl", addFavourite);
    table.emplace("delVideoColl", removeFavourite);
    table.emplace("addVideoCount", countView);
}

}  // namespace backendsim
