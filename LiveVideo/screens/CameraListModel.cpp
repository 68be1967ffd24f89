/*
 * Turns JSON lists of cameras into typed rows and merges them with the details of a second reply.
 * The items read from a list become the body of a lookup request, and join then needs those same
 * items to match the reply by share id. The functions share no state, and missing or misshapen
 * lists give empty results.
 */
#include "LiveVideo/screens/CameraListModel.h"

#include "App/Kit/Paging.h"
#include "Platform/Core/Text.h"

namespace pj = platform::json;
using platform::Json;

namespace cameralist {

std::vector<CameraItem> items(const Json& list) {
    std::vector<CameraItem> out;
    if (!list.is_array()) return out;
    for (const auto& element : list) {
        const auto* share = pj::value(element, "share_id");
        const auto* uk = pj::value(element, "uk");
        if (!share || !uk || !share->is_string() || !uk->is_string()) continue;
        // The length is in UTF-16 units and must exceed 8: a uk of 8 units is dropped, one of 9 is
        // kept.
        if (platform::utf16Length(uk->get<std::string>()) <= 8) continue;
        out.push_back({pj::describe(element.value("id", Json())), share->get<std::string>(), uk->get<std::string>(),
                       element.contains("count") ? pj::describe(element["count"]) : "0"});
    }
    return out;
}

PublicPage publicPage(const Json& result) {
    PublicPage page;
    if (!result.is_array() || result.empty()) return page;
    const auto* list = pj::array(result[0], "video_list");
    if (!list) return page;
    page.list = *list;
    // The trailer is a marker, not a camera, so it leaves the list and survives only as isMore.
    if (!page.list.empty() && paging::isTrailer(page.list.back())) {
        page.list.erase(page.list.size() - 1);
        page.isMore = true;
    }
    return page;
}

Json lookupRequest(const std::vector<CameraItem>& items) {
    Json list = Json::array();
    for (const auto& item : items) list.push_back({{"shareid", item.shareId}, {"uk", item.uk}});
    return {{"list", list}};
}

// Rows follow the reply's order, and entries whose share id was not sent are dropped. If several
// sent items share an id, the last one wins.
std::vector<CameraRecord> join(const std::vector<CameraItem>& sent, const Json& reply) {
    std::vector<CameraRecord> out;
    const auto* list = pj::array(reply, "list");
    for (const auto& entry : list ? *list : Json::array()) {
        const auto shareId = pj::string(entry, "shareid");
        const CameraItem* item = nullptr;
        for (const auto& candidate : sent)
            if (shareId && candidate.shareId == *shareId) item = &candidate;
        if (!item) continue;
        const auto* status = pj::value(entry, "status");
        out.push_back({*item, pj::string(entry, "description").value_or(""), pj::string(entry, "thumbnail").value_or(""),
                       status && pj::asInteger(*status).value_or(0) >= 1});
    }
    return out;
}

std::string viewCountText(const std::string& count) {
    const auto n = pj::asInteger(Json(count)).value_or(0);
    if (n < 10000) return count;
    // Integer division cuts instead of rounding: 12345 gives 1 and 2345 / 1000 = 2, so "1.2万", and
    // 19999 gives "1.9万".
    return std::to_string(n / 10000) + "." + std::to_string(n % 10000 / 1000) + "万";
}

}  // namespace cameralist
