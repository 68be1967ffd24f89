/*
 * Serves the read-only group and chat room routes of the simulated service and parses the short
 * text form that describes a room. Each handler first calls the admission function it was given,
 * which either names the user or has already written a refusal, and then answers from the shared
 * ChatServiceRooms. Nothing here changes a room. Lists carry a short entry per room, while the
 * detail route adds the settings and, on request, the members.
 */
#include "Testing/ChatServiceSim/ChatServiceRooms.h"

#include <algorithm>
#include <charconv>

#include <httplib.h>

#include "Platform/Core/Json.h"

namespace chatsim {

namespace {

void answer(httplib::Response& response, int status, const platform::Json& body) {
    response.status = status;
    response.set_content(platform::json::serialize(body), "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& error, const std::string& description) {
    answer(response, status, {{"error", error}, {"error_description", description}});
}

platform::Json listEntry(const SimRoom& room) {
    return {{"groupid", room.id}, {"groupname", room.name}, {"owner", room.owner}};
}

// The answer depends on who asks: shieldgroup is true only when the asking user is among the
// room's admins.
platform::Json information(const SimRoom& room, const std::string& user, bool withMembers) {
    platform::Json entry = {{"groupid", room.id},
                            {"groupname", room.name},
                            {"description", room.description},
                            {"maxusers", room.maxUsers},
                            {"affiliations_count", 1 + room.members.size() + room.admins.size()},
                            {"public", room.isPublic},
                            {"membersonly", room.membersOnly},
                            {"allowinvites", room.allowInvites},
                            {"owner", room.owner},
                            {"shieldgroup", std::find(room.admins.begin(), room.admins.end(), user) != room.admins.end()}};
    if (withMembers) {
        auto members = platform::Json::array();
        // Owner, members and admins go into one flat list without their roles, so its length
        // matches affiliations_count.
        members.push_back(room.owner);
        for (const auto& name : room.members) members.push_back(name);
        for (const auto& name : room.admins) members.push_back(name);
        entry["member"] = members;
    }
    return entry;
}

// Accepts only plain decimal numbers in their shortest form. from_chars stops at the first other
// character, so "12abc" would read as 12; turning the value back into text and comparing rejects
// that and "007" too. Empty text and numbers too large for size_t also give no value.
std::optional<std::size_t> number(const std::string& text) {
    std::size_t value = 0;
    if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc() ||
        std::to_string(value) != text) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Reads "id:name:owner" with an optional ":member,member" at the end. If one of the first three is
// missing or empty, the result is a default-constructed SimRoom, not an error, so the caller has
// to check for that.
SimRoom roomOfDescription(const std::string& description) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Splits at the first three colons at most, so further ones stay in the last field:
    // "a:b:c:d:e" gives "a", "b", "c" and "d:e".
    for (std::size_t colon; fields.size() < 3 && (colon = description.find(':', start)) != std::string::npos;
         start = colon + 1)
        fields.push_back(description.substr(start, colon - start));
    fields.push_back(description.substr(start));
    SimRoom room;
    if (fields.size() < 3 || fields[0].empty() || fields[1].empty() || fields[2].empty()) return room;
    room.id = fields[0];
    room.name = fields[1];
    room.owner = fields[2];
    // Runs only when there is a fourth field. Empty names are skipped, so ",bob,,eve" gives bob
    // and eve.
    for (std::size_t from = 0; fields.size() == 4 && from < fields[3].size();) {
        // The last name has no comma after it, so find returns npos and min turns that into the
        // end of the text. The next start then lies past the end and the loop stops.
        const auto comma = std::min(fields[3].find(',', from), fields[3].size());
        if (comma > from) room.members.push_back(fields[3].substr(from, comma - from));
        from = comma + 1;
    }
    return room;
}

// The handlers keep a reference to rooms, which must outlive the server's use of them, and each
// has its own copy of admit. The app pattern must bring exactly two captures, because the handlers
// read their own part as capture 3. When admit returns nothing the response is already filled in,
// so a handler just returns.
void registerRoomRoutes(httplib::Server& server, const std::string& app, ChatServiceRooms& rooms,
                        RoomRouteAdmission admit) {
    server.Get(app + "/users/([^/]+)/joined_chatgroups", [&rooms, admit](const httplib::Request& request,
                                                                        httplib::Response& response) {
        auto user = admit(request, response);
        if (!user) return;
        if (*user != request.matches[3].str()) {
            refuse(response, 403, "forbidden", "another account's groups");
            return;
        }
        auto data = platform::Json::array();
        for (const auto& room : rooms.joinedGroups(*user)) data.push_back(listEntry(room));
        answer(response, 200, {{"data", data}});
    });

    // Pages through the public groups with a cursor that is simply the offset of the next entry.
    // With five groups and limit=2 the answers carry the cursors "2" and "4", and the third has
    // none, which marks the end.
    server.Get(app + "/publicchatgroups", [&rooms, admit](const httplib::Request& request, httplib::Response& response) {
        if (!admit(request, response)) return;
        const auto groups = rooms.publicGroups();
        std::size_t start = 0;
        // Without a limit the page reaches to the end of the list.
        std::size_t limit = groups.size();
        if (request.has_param("limit")) {
            auto value = number(request.get_param_value("limit"));
            if (!value || *value == 0) {
                refuse(response, 400, "invalid_request", "limit must be a positive number");
                return;
            }
            limit = *value;
        }
        const auto stuck = rooms.stuckPublicCursor();
        // The stuck cursor is exempt from the number check, as it need not be a number. A request
        // that sends it starts again at 0 and gets the first page once more.
        if (request.has_param("cursor") && request.get_param_value("cursor") != stuck) {
            auto value = number(request.get_param_value("cursor"));
            if (!value) {
                refuse(response, 400, "invalid_request", "unknown cursor");
                return;
            }
            start = *value;
        }
        auto data = platform::Json::array();
        // An offset past the end is no error: it gives an empty list and no cursor.
        for (std::size_t i = start; i < groups.size() && i < start + limit; ++i) data.push_back(listEntry(groups[i]));
        platform::Json body = {{"data", data}};
        // While a stuck cursor is set it goes out with each page, the last included, so a client
        // that reads until the cursor is missing never finishes.
        if (stuck) body["cursor"] = *stuck;
        else if (start + limit < groups.size()) body["cursor"] = std::to_string(start + limit);
        answer(response, 200, body);
    });

    server.Get(app + "/chatrooms", [&rooms, admit](const httplib::Request& request, httplib::Response& response) {
        if (!admit(request, response)) return;
        auto data = platform::Json::array();
        for (const auto& room : rooms.chatrooms()) data.push_back(listEntry(room));
        answer(response, 200, {{"data", data}});
    });

    // Registers the same two routes for groups and chat rooms. Both kinds come from one lookup, so
    // the flag captured by value decides which of them a route may show.
    for (const char* collection : {"chatgroups", "chatrooms"}) {
        const bool chatroom = std::string(collection) == "chatrooms";
        server.Get(app + "/" + collection + "/([^/]+)", [&rooms, admit, chatroom](const httplib::Request& request,
                                                                                   httplib::Response& response) {
            auto user = admit(request, response);
            if (!user) return;
            auto room = rooms.room(request.matches[3]);
            // A room of the other kind is answered like an unknown one: a chat room's id under
            // /chatgroups gives 404.
            if (!room || room->chatroom != chatroom) {
                refuse(response, 404, "not_found", "no such group");
                return;
            }
            const bool withMembers = request.get_param_value("needmembers") == "true";
            answer(response, 200, {{"data", platform::Json::array({information(*room, *user, withMembers)})}});
        });
        server.Get(app + "/" + collection + "/([^/]+)/users", [&rooms, admit, chatroom](const httplib::Request& request,
                                                                                         httplib::Response& response) {
            if (!admit(request, response)) return;
            auto room = rooms.room(request.matches[3]);
            if (!room || room->chatroom != chatroom) {
                refuse(response, 404, "not_found", "no such group");
                return;
            }
            // Each entry is an object with a single key that tells the role. Outcasts are listed
            // here although the detail route leaves them out of its count and its member list.
            auto data = platform::Json::array({{{"owner", room->owner}}});
            for (const auto& name : room->members) data.push_back({{"member", name}});
            for (const auto& name : room->admins) data.push_back({{"admin", name}});
            for (const auto& name : room->outcasts) data.push_back({{"outcast", name}});
            answer(response, 200, {{"data", data}});
        });
    }
}

}  // namespace chatsim
