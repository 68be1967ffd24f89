#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace chatsim {

// A group or chatroom of the simulated service. User names are lower case, without app key.
struct SimRoom {
    std::string id;
    bool chatroom = false;
    std::string name;
    std::string description;
    std::string owner;
    std::int64_t maxUsers = 200;
    bool isPublic = false;
    bool membersOnly = true;
    bool allowInvites = false;
    std::vector<std::string> members;
    std::vector<std::string> admins;  // for the chat library: members who blocked the group
    std::vector<std::string> outcasts;

    bool isAffiliated(const std::string& user) const;
};

// The rooms of the simulated service, behind one lock: the REST side reads them, tests and the
// chat-stream side change them.
class ChatServiceRooms {
public:
    // False when the id is taken or empty.
    bool addRoom(SimRoom room);
    std::optional<SimRoom> room(const std::string& id) const;
    // Changes a room under the lock; false when there is none.
    bool updateRoom(const std::string& id, const std::function<void(SimRoom&)>& change);
    bool removeRoom(const std::string& id);
    // The groups (not chatrooms) the user is affiliated with, in id order.
    std::vector<SimRoom> joinedGroups(const std::string& user) const;
    std::vector<SimRoom> publicGroups() const;
    std::vector<SimRoom> chatrooms() const;
    // Fault: every public-group page names this cursor as the next one, and a request with it
    // reads as the first page (a service whose cursors do not advance). None: real cursors.
    void setStuckPublicCursor(std::optional<std::string> cursor);
    std::optional<std::string> stuckPublicCursor() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, SimRoom> rooms_;  // guarded by mutex_
    std::optional<std::string> stuckPublicCursor_;  // guarded by mutex_
};

// The REST routes of groups and chatrooms under "<app>" (a pattern of two captures). `admit`
// checks the app, applies the scripted faults and authenticates: the user, or none once it
// has answered.
using RoomRouteAdmission =
    std::function<std::optional<std::string>(const httplib::Request&, httplib::Response&)>;
void registerRoomRoutes(httplib::Server& server, const std::string& app, ChatServiceRooms& rooms,
                        RoomRouteAdmission admit);

}  // namespace chatsim
