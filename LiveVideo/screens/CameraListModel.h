#pragma once
// The camera list's data: the backend's camera items, the camera cloud's entries, and one
// record per camera joining the two by share id. Pure functions.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Json.h"

// A backend item whose camera can be asked about: its share id and user key are texts and the
// key is longer than 8 characters.
struct CameraItem {
    std::string id;  // the backend's id ("%@")
    std::string shareId, uk, count;
};

// One camera of the grid: its backend item and its cloud entry.
struct CameraRecord {
    CameraItem item;
    std::string description, thumbnail;
    bool online = false;  // the cloud's status is 1 or more
};

namespace cameralist {

// The items of a list answer (`getYeyVideo`, `getCollVideo`: `result` itself) that the cloud can
// be asked about, in order.
std::vector<CameraItem> items(const platform::Json& list);

// `getGongVideo`: `result`[0]."video_list" without its trailer, and whether it had one.
struct PublicPage {
    platform::Json list = platform::Json::array();
    bool isMore = false;
};
PublicPage publicPage(const platform::Json& result);

// The cloud lookup's request: {"list": [{"shareid", "uk"}, ...]}.
platform::Json lookupRequest(const std::vector<CameraItem>& items);

// The records of a cloud reply, in the reply's order, each joined to the item it names; entries
// whose share id was not sent are skipped.
std::vector<CameraRecord> join(const std::vector<CameraItem>& sent, const platform::Json& reply);

// A view count: as it is below 10000, else ten-thousands with one truncated decimal and "万".
std::string viewCountText(const std::string& count);

}  // namespace cameralist
