/*
 * Runs a real HTTP server on loopback that answers the chat service's REST calls from a shared
 * ChatServiceState. A request under an app path first has its app key checked, then meets the
 * scripted faults, then (on the routes that need one) its bearer token, and only then touches the
 * state. Before an answer is written it is logged, so a test can read what was asked and what was
 * answered. Faults, host-list settings and the log are shared between the test's thread and the
 * server's threads under one mutex. The constructor registers the routes, binds, starts the accept
 * thread and returns only once the loop runs; the destructor stops the loop and joins the thread.
 */
#include "Testing/ChatServiceSim/ChatServiceRest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <thread>

#include <httplib.h>

#include "Platform/Graphics/Image.h"

namespace pj = platform::json;

namespace chatsim {

namespace {

constexpr int kThumbnailSide = 170;

void answerJson(httplib::Response& response, int status, const platform::Json& body) {
    response.status = status;
    response.set_content(pj::serialize(body), "application/json");
}

// The description is left out of the body when it is empty, as for unsupported_grant_type, instead
// of being sent as an empty string.
void answerError(httplib::Response& response, int status, const std::string& error,
                 const std::string& description = {}) {
    platform::Json body = {{"error", error}};
    if (!description.empty()) body["error_description"] = description;
    answerJson(response, status, body);
}

// The character goes through unsigned char because std::tolower is undefined for negative values,
// which bytes above 127 would be where char is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A JPEG thumbnail of an image, its longer side at most kThumbnailSide pixels, made with the
// platform's own decoders (what the app reads is what the service reads).
std::optional<std::string> makeThumbnail(const std::string& bytes) {
    // Bytes that do not decode give an empty image and so no thumbnail, which the download route
    // turns into a 415.
    auto image = platform::Image::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (image.isEmpty()) return std::nullopt;
    // Smaller pictures keep their size and are only encoded again as JPEG. A 340x100 picture has a
    // longer side of 340, more than 170, and becomes 170x50.
    if (std::max(image.pixelWidth(), image.pixelHeight()) > kThumbnailSide) {
        image = image.resizedToFit({kThumbnailSide, kThumbnailSide});
    }
    const auto jpeg = image.jpegData(0.8);
    if (jpeg.empty()) return std::nullopt;
    return std::string(jpeg.begin(), jpeg.end());
}

}  // namespace

// Holds what the handlers need for as long as the server lives. Members are destroyed in reverse
// order, so the mutex and the log go before the thread object and the server; the accept thread
// must therefore be joined before an Impl is destroyed.
struct ChatServiceRest::Impl {
    std::shared_ptr<ChatServiceState> state;
    httplib::Server server;
    std::thread thread;
    // Written before the accept thread starts and not changed afterwards, so handlers read it
    // without the mutex.
    int port = 0;

    // Guards the fields below it. It is not recursive, so a function called while it is held must
    // not lock it again.
    mutable std::mutex mutex;
    platform::Json hostListAnswer;  // null: the default answer
    std::string imAddress;
    int imPort = 0;
    // The two counters say how many coming requests are still to fail. They are used up one after
    // the other, not together.
    int unauthorizedCount = 0;
    int failStatus = 0;
    int failCount = 0;
    std::chrono::milliseconds delay{0};
    std::vector<RestRecord> records;

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Applies the scripted faults; true when the request was answered by one.
    bool applyFaults(httplib::Response& response) {
        std::chrono::milliseconds wait;
        int status = 0;
        {
            // The settings are copied out and the lock is released before the sleep. Sleeping with
            // the mutex held would block the log, the setters and other requests for the whole
            // delay.
            std::lock_guard lock(mutex);
            wait = delay;
            if (unauthorizedCount > 0) {
                --unauthorizedCount;
                status = 401;
            } else if (failCount > 0) {
                --failCount;
                status = failStatus;
            }
        }
        // The delay applies whether or not the request is going to fail, so a slow success and a
        // slow failure can both be simulated.
        if (wait.count() > 0) std::this_thread::sleep_for(wait);
        // The choice goes by the status alone, so a 401 scripted through failNextWithStatus gets
        // the same expired-token body.
        if (status == 401) {
            answerError(response, 401, "unauthorized", "the access token expired");
            return true;
        }
        if (status != 0) {
            answerError(response, status, "server_error", "simulated failure");
            return true;
        }
        return false;
    }

    // The user a request's bearer token names, or empty after answering 401.
    std::optional<std::string> authenticate(const httplib::Request& request, httplib::Response& response) {
        auto header = request.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // scheme is compared with its exact case and a single space.
        if (header.rfind(prefix, 0) == 0) {
            if (auto user = state->userForToken(header.substr(prefix.size()))) return user;
        }
        answerError(response, 401, "unauthorized", "a valid access token is required");
        return std::nullopt;
    }

    // Only the account itself may read or change its record.
    std::optional<std::string> authenticateAs(const std::string& username, const httplib::Request& request,
                                              httplib::Response& response) {
        auto user = authenticate(request, response);
        if (!user) return std::nullopt;
        if (*user != lower(username)) {
            answerError(response, 403, "forbidden", "another account's record");
            return std::nullopt;
        }
        return user;
    }

    // Reads the first two captures of the route's pattern, so it fits only routes whose pattern
    // starts with the app prefix built in routes(). For /velto/kindergarten/token the key is
    // "velto/kindergarten". On a mismatch the 404 is already written and the caller must return.
    bool appMatches(const httplib::Request& request, httplib::Response& response) {
        auto key = request.matches[1].str() + "/" + request.matches[2].str();
        if (key == state->urlAppKey()) return true;
        answerError(response, 404, "not_found", "no such application");
        return false;
    }

    // Works on a copy of the stored record. The user name and the ignored groups are set last, so
    // an entry of the same name that a client stored through PUT never shows in the answer.
    platform::Json userRecord(const User& user) const {
        auto record = user.record;
        record["username"] = user.username;
        record["ignored_groups"] = platform::Json::array();
        for (const auto& group : user.ignoredGroups) record["ignored_groups"].push_back(group);
        return record;
    }

    // Reads imAddress and imPort without locking, so the caller must hold the mutex. Without a
    // chat port the "im" list is present but empty.
    platform::Json defaultHostList() const {
        platform::Json answer = {{"rest", platform::Json::array({{{"protocol", "http"}, {"domain", "127.0.0.1"},
                                                                 {"ip", "127.0.0.1"}, {"port", port}}})},
                                 {"im", platform::Json::array()}};
        if (imPort > 0) {
            answer["im"].push_back({{"protocol", "tcp"}, {"domain", imAddress}, {"ip", imAddress}, {"port", imPort}});
        }
        return answer;
    }

    void routes();
};

void ChatServiceRest::Impl::routes() {
    // The two groups in this prefix are captures 1 and 2 of each pattern built on it, so a route's
    // own parts start at capture 3. Another group in here would shift the index in every handler,
    // the room routes included.
    const std::string app = R"(/([A-Za-z0-9_.-]+)/([A-Za-z0-9_.-]+))";

    // Recorded before the answer is written, so a client that has its answer finds the request
    // in the log (the server's own logger runs only after writing).
    server.set_post_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // The route's handler has returned by now, so the host-list handler's lock on the same
        // mutex is already released. Scripted failures are logged too, with the status they were
        // given.
        std::lock_guard lock(mutex);
        records.push_back({request.method, request.path, request.get_header_value("Authorization"), response.status});
    });

    // This route calls neither applyFaults nor authenticate, so a client can always find the hosts
    // while faults are scripted for the API. The key is compared with appKey(), the form with "#",
    // whereas the path routes use urlAppKey().
    server.Get("/config/hosts", [this](const httplib::Request& request, httplib::Response& response) {
        if (request.get_param_value("app_key") != state->appKey()) {
            answerError(response, 404, "not_found", "no such application");
            return;
        }
        // Held until the answer is built, because both hostListAnswer and the fields behind
        // defaultHostList() can be changed by the test meanwhile.
        std::lock_guard lock(mutex);
        answerJson(response, 200, hostListAnswer.is_null() ? defaultHostList() : hostListAnswer);
    });

    server.Post(app + "/token", [this](const httplib::Request& request, httplib::Response& response) {
        // The order matters: a request for another app gets its 404 before applyFaults runs, so it
        // does not use up a scripted failure. Either call has written the answer when it ends the
        // request here.
        if (!appMatches(request, response) || applyFaults(response)) return;
        auto body = pj::parse(request.body);
        // The field is compared as an optional, so a missing grant_type is refused just like a
        // wrong one.
        if (!body || pj::string(*body, "grant_type") != std::optional<std::string>("password")) {
            answerError(response, 400, "unsupported_grant_type");
            return;
        }
        // Names are lowercased here and at registration, so "Anna" and "anna" log in to the same
        // account. Missing fields become empty strings and are left to checkPassword.
        auto username = lower(pj::string(*body, "username").value_or(""));
        auto password = pj::string(*body, "password").value_or("");
        if (!state->checkPassword(username, password)) {
            answerError(response, 400, "invalid_grant", "wrong user name or password");
            return;
        }
        answerJson(response, 200, {{"access_token", state->issueToken(username)},
                                   {"token_type", "Bearer"},
                                   {"expires_in", 3600},
                                   {"user", {{"username", username}}}});
    });

    // Registration asks for no token. The name is lowercased before it is checked, so capitals are
    // accepted and stored as small letters.
    server.Post(app + "/users", [this](const httplib::Request& request, httplib::Response& response) {
        if (!appMatches(request, response) || applyFaults(response)) return;
        auto body = pj::parse(request.body);
        auto username = body ? lower(pj::string(*body, "username").value_or("")) : "";
        auto password = body ? pj::string(*body, "password").value_or("") : "";
        if (!ChatServiceState::isValidUsername(username) || password.empty()) {
            answerError(response, 400, "invalid_request", "user name or password missing or invalid");
            return;
        }
        // addUser itself reports a taken name, so two registrations at the same moment need no
        // separate check beforehand.
        if (!state->addUser(username, password)) {
            answerError(response, 400, "user_exists", "the user name is taken");
            return;
        }
        answerJson(response, 200, {{"entities", platform::Json::array({userRecord(*state->user(username))})}});
    });

    server.Get(app + "/users/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!appMatches(request, response) || applyFaults(response)) return;
        auto user = authenticateAs(request.matches[3], request, response);
        if (!user) return;
        answerJson(response, 200, {{"entities", platform::Json::array({userRecord(*state->user(*user))})}});
    });

    // Merges the sent object into the record key by key: keys not sent keep their value, and a
    // sent key replaces the old value whole, nested objects included.
    server.Put(app + "/users/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!appMatches(request, response) || applyFaults(response)) return;
        auto user = authenticateAs(request.matches[3], request, response);
        if (!user) return;
        auto body = pj::parse(request.body);
        if (!body || !body->is_object()) {
            answerError(response, 400, "invalid_request", "a JSON object is expected");
            return;
        }
        state->updateUser(*user, [&](User& record) {
            for (auto it = body->begin(); it != body->end(); ++it) {
                // The name and the password are skipped without an error, so the request still
                // gets 200 and the account stays reachable under its name.
                if (it.key() != "username" && it.key() != "password") record.record[it.key()] = it.value();
            }
        });
        answerJson(response, 200, {{"entities", platform::Json::array({userRecord(*state->user(*user))})}});
    });

    server.Post(app + "/users/([^/]+)/devices", [this](const httplib::Request& request, httplib::Response& response) {
        if (!appMatches(request, response) || applyFaults(response)) return;
        auto user = authenticateAs(request.matches[3], request, response);
        if (!user) return;
        auto body = pj::parse(request.body);
        auto token = body ? pj::string(*body, "device_token").value_or("") : "";
        if (token.empty()) {
            answerError(response, 400, "invalid_request", "device_token missing");
            return;
        }
        state->updateUser(*user, [&](User& record) { record.deviceTokens.insert(token); });
        // A non-empty token implies that the body parsed, so it can be dereferenced here.
        // cert_name is only echoed back; the state keeps the token alone.
        answerJson(response, 200, {{"entities", platform::Json::array({{{"device_token", token},
                                                                       {"cert_name", pj::string(*body, "cert_name").value_or("")}}})}});
    });

    server.Delete(app + "/users/([^/]+)/devices/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!appMatches(request, response) || applyFaults(response)) return;
        auto user = authenticateAs(request.matches[3], request, response);
        if (!user) return;
        std::string token = request.matches[4];
        bool removed = false;
        // The callback reports through the captured flag, so this relies on updateUser having run
        // it before returning. Looking and erasing happen in one step, and a token that was not
        // registered gives 404.
        state->updateUser(*user, [&](User& record) { removed = record.deviceTokens.erase(token) > 0; });
        if (!removed) {
            answerError(response, 404, "not_found", "no such device");
            return;
        }
        answerJson(response, 200, {{"entities", platform::Json::array()}});
    });

    server.Put(app + "/users/([^/]+)/push_groups/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!appMatches(request, response) || applyFaults(response)) return;
        auto user = authenticateAs(request.matches[3], request, response);
        if (!user) return;
        auto body = pj::parse(request.body);
        auto ignore = body ? pj::boolean(*body, "ignore") : std::nullopt;
        // Tests whether the field is there, not its value: "ignore": false is a valid request and
        // takes the group off the ignored ones.
        if (!ignore) {
            answerError(response, 400, "invalid_request", "ignore missing");
            return;
        }
        std::string group = request.matches[4];
        state->updateUser(*user, [&](User& record) {
            if (*ignore) record.ignoredGroups.insert(group); else record.ignoredGroups.erase(group);
        });
        answerJson(response, 200, {{"entities", platform::Json::array({userRecord(*state->user(*user))})}});
    });

    // The room routes get the same gate as the routes here: app key, then faults, then token.
    // state->rooms() is handed over by reference and used while the server runs; the state pointer
    // held by Impl keeps it alive.
    registerRoomRoutes(server, app, state->rooms(), [this](const httplib::Request& request, httplib::Response& response) {
        // The empty optional is spelled out so that both returns have the same type, which the
        // lambda's deduced return type requires.
        if (!appMatches(request, response) || applyFaults(response)) return std::optional<std::string>();
        return authenticate(request, response);
    });

    server.Get(app + "/robots", [this](const httplib::Request& request, httplib::Response& response) {
        if (!appMatches(request, response) || applyFaults(response)) return;
        if (!authenticate(request, response)) return;
        answerJson(response, 200, {{"entities", state->robots()}});
    });

    server.Post(app + "/chatfiles", [this](const httplib::Request& request, httplib::Response& response) {
        if (!appMatches(request, response) || applyFaults(response)) return;
        if (!authenticate(request, response)) return;
        if (!request.has_file("file")) {
            answerError(response, 400, "invalid_request", "the form field file is missing");
            return;
        }
        auto part = request.get_file_value("file");
        // Only the exact value "true" restricts the file; anything else, or no header, stores it
        // open.
        bool restricted = request.get_header_value("restrict-access") == "true";
        auto file = state->storeFile(part.content, part.filename, restricted);
        platform::Json entity = {{"uuid", file.uuid}, {"type", "chatfile"}};
        if (restricted) entity["share-secret"] = file.secret;
        // The uri names the collection, not the file. A client builds the download address by
        // adding "/" and the entity's uuid.
        answerJson(response, 200, {{"uri", baseUrl() + "/" + state->urlAppKey() + "/chatfiles"},
                                   {"entities", platform::Json::array({entity})}});
    });

    server.Get(app + "/chatfiles/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!appMatches(request, response) || applyFaults(response)) return;
        // The lookup comes before any access check, so an unknown id gives 404 even without a
        // token.
        auto file = state->file(request.matches[3]);
        if (!file) {
            answerError(response, 404, "not_found", "no such file");
            return;
        }
        // A restricted file needs its share secret or a valid token.
        if (!file->secret.empty() && request.get_header_value("share-secret") != file->secret) {
            if (!authenticate(request, response)) return;
        }
        if (request.get_header_value("thumbnail") == "true") {
            auto thumbnail = makeThumbnail(file->bytes);
            if (!thumbnail) {
                answerError(response, 415, "unsupported_media_type", "not an image");
                return;
            }
            // No status is set on this path or the next; httplib fills in the success status
            // itself.
            response.set_content(*thumbnail, "image/jpeg");
            return;
        }
        response.set_content(file->bytes, "application/octet-stream");
    });

    server.Delete(app + "/chatfiles/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!appMatches(request, response) || applyFaults(response)) return;
        if (!authenticate(request, response)) return;
        if (!state->removeFile(request.matches[3])) {
            answerError(response, 404, "not_found", "no such file");
            return;
        }
        answerJson(response, 200, platform::Json::object());
    });
}

// Throws std::runtime_error when the port cannot be bound. That happens before the thread is
// started, so nothing is left to join although the destructor does not run.
ChatServiceRest::ChatServiceRest(std::shared_ptr<ChatServiceState> state, int port)
    : state_(std::move(state)), impl_(std::make_unique<Impl>()) {
    // Taken from state_ because the parameter has been moved from. It must be set before routes(),
    // which calls state->rooms() while registering.
    impl_->state = state_;
    impl_->routes();
    // A client's requests share its connection, as on a standard server. An idle kept
    // connection holds the server's stop for up to the keep-alive time (this server's wait does
    // not watch for the stop), so the time is short, and a test drops its clients' connections
    // before it stops the server.
    impl_->server.set_keep_alive_max_count(100);
    impl_->server.set_keep_alive_timeout(1);
    // Answers go out at once, not after the client's delayed acknowledgement.
    impl_->server.set_tcp_nodelay(true);
    // Binding is separate from listening, so the port is known before the thread starts. With port
    // 0 the system picks a free one.
    if (port > 0) {
        if (!impl_->server.bind_to_port("127.0.0.1", port)) throw std::runtime_error("cannot listen on the port");
        impl_->port = port;
    } else {
        impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
        if (impl_->port <= 0) throw std::runtime_error("cannot listen on a loopback port");
    }
    // The thread uses the raw Impl pointer. It stays valid because Impl lives on the heap and the
    // destructor joins the thread before impl_ is released.
    impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
    // stop() before the accept loop runs would be lost and the loop would never end.
    while (!impl_->server.is_running()) std::this_thread::yield();
}

// Stop must come before join, since the thread returns only when the accept loop ends. Destroying
// a std::thread that is still joinable would terminate the program.
ChatServiceRest::~ChatServiceRest() {
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int ChatServiceRest::port() const { return impl_->port; }
std::string ChatServiceRest::baseUrl() const { return impl_->baseUrl(); }

// A null value brings the default answer back.
void ChatServiceRest::setHostListAnswer(platform::Json answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->hostListAnswer = std::move(answer);
}

// A port of 0 or less takes the chat host out of the default list. An answer set with
// setHostListAnswer wins over this.
void ChatServiceRest::setImHost(const std::string& address, int port) {
    std::lock_guard lock(impl_->mutex);
    impl_->imAddress = address;
    impl_->imPort = port;
}

// Sets the counter rather than adding to it, so a second call replaces what was left and 0 cancels
// it.
void ChatServiceRest::failNextWithUnauthorized(int count) {
    std::lock_guard lock(impl_->mutex);
    impl_->unauthorizedCount = count;
}

// Also replaces the earlier script. These failures wait until the pending 401s are used up.
void ChatServiceRest::failNextWithStatus(int status, int count) {
    std::lock_guard lock(impl_->mutex);
    impl_->failStatus = status;
    impl_->failCount = count;
}

void ChatServiceRest::setDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->delay = delay;
}

// Returns a copy made under the lock, so the caller can go through it while the server keeps
// logging.
std::vector<RestRecord> ChatServiceRest::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records;
}

void ChatServiceRest::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->records.clear();
}

int ChatServiceRest::unusedPort() {
    int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port at bind; getsockname then reads back which one it
    // was.
    address.sin_port = 0;
    ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    ::close(socketFd);  // bound but never listened on: connections to it are refused
    // The port is free only at this moment: the socket is closed, so another process may take it
    // later.
    return port;
}

}  // namespace chatsim
