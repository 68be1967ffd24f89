#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Testing/XmppSim/XmppSimRooms.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace chatsim {

using SimRoom = XmppSimRoom;
using ChatServiceRooms = XmppSimRoomStore;

// The REST routes of groups and chatrooms under "<app>" (a pattern of two captures). `admit`
// checks the app, applies the scripted faults and authenticates: the user, or none once it
// has answered.
using RoomRouteAdmission =
    std::function<std::optional<std::string>(const httplib::Request&, httplib::Response&)>;
// A private group from "id:name:owner:member,member,..." (members optional); an empty id, name or
// owner gives a room without id, which the store refuses.
SimRoom roomOfDescription(const std::string& description);

void registerRoomRoutes(httplib::Server& server, const std::string& app, ChatServiceRooms& rooms,
                        RoomRouteAdmission admit);

}  // namespace chatsim
