// The chat service simulator as a program, for `./dev run` and for trying the app by hand: the
// REST side and the XMPP side on the same accounts.
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Testing/ChatServiceSim/ChatServiceRest.h"
#include "Testing/ChatServiceSim/ChatServiceRooms.h"
#include "Testing/ChatServiceSim/ChatServiceXmppAccounts.h"
#include "Testing/XmppSim/XmppSimServer.h"

namespace {
// A signal handler may portably write a variable of this type. The handler does nothing else;
// main's loop polls the flag and does the shutdown.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

// The rooms of a seed file: an array of {"id", "name", "description", "owner", "members",
// "maxUsers", "public", "membersOnly", "chatroom"}; false when the file is not such an array.
bool addRooms(const std::string& path, chatsim::ChatServiceRooms& rooms) {
    // An unreadable file and text that does not parse both leave `seed` empty and end in the same
    // false.
    const auto text = platform::files::readFile(path);
    const auto seed = text ? platform::json::parse(*text) : std::nullopt;
    if (!seed || !seed->is_array()) return false;
    // Rooms go in one at a time, so a refused entry leaves the earlier ones in the store. main
    // exits on false, so that partial result is never served.
    for (const auto& entry : *seed) {
        chatsim::SimRoom room;
        room.id = platform::json::string(entry, "id").value_or("");
        room.name = platform::json::string(entry, "name").value_or("");
        room.description = platform::json::string(entry, "description").value_or("");
        room.owner = platform::json::string(entry, "owner").value_or("");
        // Without "maxUsers" the room keeps the default that SimRoom came with.
        room.maxUsers = platform::json::integer(entry, "maxUsers").value_or(room.maxUsers);
        // An entry with no flags becomes a private, members-only group that is not a chatroom.
        room.isPublic = platform::json::boolean(entry, "public").value_or(false);
        room.membersOnly = platform::json::boolean(entry, "membersOnly").value_or(true);
        room.chatroom = platform::json::boolean(entry, "chatroom").value_or(false);
        // Members that are not strings are skipped; they do not make the seed invalid.
        if (const auto* members = platform::json::array(entry, "members"))
            for (const auto& member : *members)
                if (member.is_string()) room.members.push_back(member.get<std::string>());
        if (!rooms.addRoom(room)) return false;
    }
    return true;
}
}  // namespace

// Seeds the state first and starts the servers afterwards, so clients never see a half-filled
// service. Returns 2 for invalid seed data, 1 when the XMPP side cannot start and 0 after a stop
// signal.
int main(int argc, char** argv) {
    CLI::App app{"Simulated chat service (REST and XMPP) on loopback ports"};
    int port = 8480;
    int xmppPort = 5222;
    std::string appKey = "velto#kindergarten";
    std::vector<std::string> users;
    std::vector<std::string> groups;
    app.add_option("--port", port, "REST port on 127.0.0.1 (0 picks a free one)");
    // The range matters because the value is later cast to 16 bits, where 65536 would turn into 0
    // and pick a free port.
    app.add_option("--xmpp-port", xmppPort, "XMPP port on 127.0.0.1 (0 picks a free one)")->check(CLI::Range(0, 65535));
    app.add_option("--app-key", appKey, "the app key the service serves (org#app)");
    app.add_option("--user", users, "an account to create at start, as name:password (repeatable)");
    app.add_option("--group", groups,
                   "a private group to create at start, as id:name:owner:member,member,... (repeatable)");
    std::vector<std::string> contacts;
    app.add_option("--contact", contacts, "two accounts that start as friends, as name:name (repeatable)");
    std::string roomsFile;
    app.add_option("--rooms", roomsFile, "groups and chatrooms to serve from the start (a JSON seed file)");
    std::string robotsFile;
    app.add_option("--robots", robotsFile, "robots to list, each with an account (a JSON seed file)");
    // This macro returns from main itself on bad arguments and after printing the help.
    CLI11_PARSE(app, argc, argv);

    auto state = std::make_shared<chatsim::ChatServiceState>(appKey);
    for (const auto& entry : users) {
        auto colon = entry.find(':');
        // Only the first colon separates, so "carla:a:b" gives the password "a:b". addUser refuses
        // "carla:", whose password is empty, and a name given twice.
        if (colon == std::string::npos || !state->addUser(entry.substr(0, colon), entry.substr(colon + 1))) {
            // Prints just the part before the colon, which keeps a password after it out of the
            // error output.
            std::cerr << "chat-service-sim: invalid --user " << entry.substr(0, colon) << "\n";
            return 2;
        }
    }
    for (const auto& entry : groups) {
        // A malformed description comes back as a room without id, so this one check covers both
        // bad syntax and a room the store refuses.
        if (!state->rooms().addRoom(chatsim::roomOfDescription(entry))) {
            std::cerr << "chat-service-sim: invalid --group " << entry << "\n";
            return 2;
        }
    }
    for (const auto& entry : contacts) {
        auto colon = entry.find(':');
        // Without a colon `b` is empty, and since no account can have an empty name, the second
        // update below fails.
        const auto a = entry.substr(0, colon), b = colon == std::string::npos ? "" : entry.substr(colon + 1);
        // Both accounts must exist already, so this runs after the --user loop. Each gets the
        // other as a contact, which makes the friendship mutual.
        const bool known = state->updateUser(a, [&](chatsim::User& user) { user.contacts.insert(b); }) &&
                           state->updateUser(b, [&](chatsim::User& user) { user.contacts.insert(a); });
        if (!known) {
            std::cerr << "chat-service-sim: invalid --contact " << entry << "\n";
            return 2;
        }
    }
    if (!roomsFile.empty() && !addRooms(roomsFile, state->rooms())) {
        std::cerr << "chat-service-sim: invalid --rooms " << roomsFile << "\n";
        return 2;
    }
    if (!robotsFile.empty()) {
        const auto text = platform::files::readFile(robotsFile);
        const auto seed = text ? platform::json::parse(*text) : std::nullopt;
        // Robots come after the users, so a robot named like a --user account is refused.
        if (!seed || !state->addRobots(*seed)) {
            std::cerr << "chat-service-sim: invalid --robots " << robotsFile << "\n";
            return 2;
        }
    }
    chatsim::ChatServiceRest rest(state, port);
    XmppSimServer::Options xmppOptions;
    xmppOptions.domain = state->chatDomain();
    xmppOptions.port = static_cast<std::uint16_t>(xmppPort);
    xmppOptions.messaging = true;  // server acknowledgements, server ids, receipt routing
    // Must match the prefix ChatServiceXmppAccounts::contacts puts into roster addresses: user
    // "carla" is addressed as "velto#kindergarten_carla".
    xmppOptions.accountPrefix = appKey + "_";  // clients address users as "<app key>_<user>"
    xmppOptions.roomDomain = state->groupDomain();
    // The same store that REST changes, so both sides see the same groups and chatrooms.
    xmppOptions.rooms = state->sharedRooms();
    std::unique_ptr<XmppSimServer> xmppServer;
    try {
        // Built through a pointer so that construction can fail inside the try while the server
        // lives on after it.
        xmppServer = std::make_unique<XmppSimServer>(std::make_shared<chatsim::ChatServiceXmppAccounts>(state), xmppOptions);
    } catch (const std::exception& error) {
        std::cerr << "chat-service-sim: cannot start XMPP on port " << xmppPort << ": " << error.what() << "\n";
        return 1;
    }
    auto& xmpp = *xmppServer;
    // The host list points clients at the XMPP side.
    rest.setImHost("127.0.0.1", xmpp.port());
    // The ports are read back from the servers because 0 lets them choose; std::endl flushes, so a
    // waiting script sees the lines at once.
    std::cout << "chat-service-sim: REST on " << rest.baseUrl() << " for " << appKey << std::endl;
    std::cout << "chat-service-sim: XMPP on 127.0.0.1:" << xmpp.port() << " for " << xmpp.domain()
              << ", trust store " << xmpp.caFile() << std::endl;
    // Until these calls a signal has its default effect and ends the process. Afterwards it only
    // sets the flag, which the loop notices within about 200 ms.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (stopRequested == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Locals are destroyed in reverse order: the XMPP server goes first, then REST, then main's
    // hold on the state they share.
    return 0;
}
