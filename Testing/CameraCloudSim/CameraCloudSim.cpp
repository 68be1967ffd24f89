/*
 * Runs an HTTPS server on the loopback address that plays the camera cloud for tests. Each GET or
 * POST goes through serve(), which under one mutex decodes and logs it, refuses a malformed one,
 * then tries a scripted answer, a held thumbnail and at last the endpoint for the path. The
 * authorise page issues codes, the token endpoint swaps a code for an access token, and the device
 * endpoint checks that token before acting on the camera list. Tests read or change the same state
 * from their own thread through the public methods, which take the same mutex. ScopedCameraCloud
 * wraps a simulator and points the cloud settings at it.
 */
#include "Testing/CameraCloudSim/CameraCloudSim.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include <httplib.h>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/PercentEncoding.h"
#include "Testing/XmppSim/XmppSimCertificates.h"

namespace pj = platform::json;
using platform::Json;

namespace cameracloudsim {

namespace {

// Where the simulator serves the thumbnails it holds, by share id.
constexpr const char* kThumbnails = "/thumbnails/";
// '&' and '%' are left out on purpose: decodePairs has already split on the first, and the second
// begins an escape. With '+' and the space listed, a space has to arrive as %20.
constexpr std::string_view kReserved = "!*'();:@=+$,/?#[] ";

// Wall-clock time rather than a steady clock, because listshare compares it with an `expire` the
// client states in seconds since 1970.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Json cloudError(int code, const std::string& message) { return {{"error_code", code}, {"error_msg", message}}; }

// The pairs of a query or form text, decoded strictly: a value holding a character of the
// reserved set unescaped, or a bad escape, is refused.
std::vector<std::pair<std::string, std::string>> decodePairs(const std::string& text, std::string* error) {
    // Order and duplicates are kept, since decode() compares whole lists. "a=1&&b=x%20y" gives (a,
    // "1") and (b, "x y"), while "a=1+2" is refused for its '+'.
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('&', start);
        // For the last pair `start` then becomes size + 1, which ends the loop.
        if (end == std::string::npos) end = text.size();
        const auto pair = text.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        // Without an '=' the whole piece is the key and the value is empty. Keys are kept as sent,
        // not percent-decoded.
        const auto key = pair.substr(0, eq);
        // The split is at the first '=', so "a=b=c" leaves "b=c" as the value, which the reserved
        // set then refuses.
        const auto raw = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        if (raw.find_first_of(kReserved) != std::string::npos) {
            *error = "the value of " + key + " holds a reserved character unescaped";
            // Pairs decoded so far are dropped; callers recognise the failure by the error text,
            // as an empty list is also the result of an empty query.
            return {};
        }
        auto value = platform::percentDecode(raw);
        if (!value) {
            *error = "the value of " + key + " is not percent-encoded UTF-8";
            return {};
        }
        out.emplace_back(key, *value);
    }
    return out;
}

// The serial keeps tokens of one prefix distinct even when two are made at the same instant; the
// result looks like "access.3." followed by 16 hex digits.
std::string randomToken(const char* prefix, int serial) {
    return std::string(prefix) + "." + std::to_string(serial) + "." +
           platform::md5Hex(std::string(prefix) + std::to_string(serial) + std::to_string(nowSeconds())).substr(0, 16);
}

}  // namespace

// The first of several equal keys wins. An absent key gives nullopt, which compares unequal to any
// string, so checks such as `param("format") != "json"` also refuse a missing parameter.
std::optional<std::string> Request::param(const std::string& key) const {
    for (const auto& [k, v] : params)
        if (k == key) return v;
    return std::nullopt;
}

// The settings, port, folder and CA path are set by the constructor before the server thread
// starts and stay fixed, so they are read without the lock.
struct CameraCloudSim::Impl {
    Settings settings;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    std::filesystem::path folder;
    std::string caPath;

    mutable std::mutex mutex;  // guards everything below
    std::vector<Camera> cameras;
    std::vector<Request> log;
    std::map<std::string, double> tokens;  // access token -> expiry (seconds since 1970)
    std::set<std::string> codes;           // authorisation codes not yet exchanged
    // Keyed by the device method name or, for other addresses, by the path. The value is the body
    // and HTTP status, and serve() removes the entry once it is used.
    std::map<std::string, std::pair<std::string, int>> scripted;
    // Only "blank" and "error" have branches of their own; any other value behaves as "code".
    std::string authorizeOutcome = "code";
    bool metaReverse = false;
    std::vector<std::string> metaOmitted;
    // One counter numbers request ids, stream ids, codes and tokens alike, so the numbers of one
    // kind may have gaps.
    int serial = 0;

    using Answer = std::pair<int, Json>;

    // Starts from the raw target, because httplib's own parameter map is already decoded and would
    // hide a missing escape.
    Request decode(const httplib::Request& req) {
        Request r;
        r.method = req.method;
        const auto question = req.target.find('?');
        r.path = req.target.substr(0, question);
        r.rawQuery = question == std::string::npos ? "" : req.target.substr(question + 1);
        r.rawBody = req.body;
        r.params = decodePairs(r.rawQuery, &r.decodeError);
        // The form is examined only when the query was sound, so an error in the query is the one
        // reported.
        if (r.decodeError.empty() && req.method == "POST") {
            std::string formError;
            auto form = decodePairs(req.body, &formError);
            if (!formError.empty()) {
                r.decodeError = "form: " + formError;
            } else if (!r.rawQuery.empty() && form != r.params) {
                // Decoded pairs are compared in order: "a=1&b=2" against "b=2&a=1" is refused,
                // while %2f against %2F is not a difference.
                r.decodeError = "the form does not repeat the query";
            } else {
                // With an empty query the form is the only source of parameters, which is how the
                // token request arrives.
                r.params = std::move(form);
            }
        }
        return r;
    }

    // The token's state: absent (none sent), valid, or refused with the cloud's error.
    std::optional<Answer> checkToken(const Request& r, bool required) {
        // nullopt means "carry on", for a valid token and for one that is absent but not required.
        // A token that is sent is checked even where none is needed.
        auto token = r.param("access_token");
        if (!token) {
            if (required) return Answer{400, cloudError(110, "Access token invalid or no longer valid")};
            return std::nullopt;
        }
        // Unknown and expired tokens get the same answer. Expired entries stay in the map, and an
        // expiry of 0 fails this test at once.
        auto found = tokens.find(*token);
        if (found == tokens.end() || found->second <= nowSeconds())
            return Answer{400, cloudError(111, "Access token expired")};
        return std::nullopt;
    }

    // Returns a pointer into `cameras`, so the caller must hold the mutex and drop the pointer
    // before the vector grows, shrinks or is replaced.
    Camera* cameraBy(const std::string& key, const std::string& value) {
        for (auto& c : cameras) {
            if ((key == "deviceid" && c.deviceid == value) || (key == "shareid" && c.shareid == value)) return &c;
        }
        return nullptr;
    }

    // The order of the checks decides which error a request with several faults gets: format
    // first, then a bad token, then the method.
    Answer device(const Request& r) {
        if (r.param("format") != "json") return {400, cloudError(31023, "param error: format")};
        const auto method = r.param("method").value_or("");
        // The three methods below work without a token, but a stale one still fails them.
        if (auto token = checkToken(r, false)) return *token;
        if (method == "liveplay") return liveplay(r);
        if (method == "meta") return meta(r);
        if (method == "listshare") return listshare(r);
        // A token that was sent has passed already, so this second call can only refuse its
        // absence.
        if (auto token = checkToken(r, true)) return *token;  // the rest act for the signed-in user
        if (method == "list") return ownList();
        if (method == "register") return registerCamera(r);
        if (method == "control") return control(r);
        if (method == "update" || method == "drop" || method == "createShare" || method == "cancelshare")
            return ownChange(method, r);
        // These methods are acknowledged with a request id and their own name; the cameras are
        // neither read nor changed.
        static const std::set<std::string> passed = {"thumbnail",      "playlist",        "subscribe",
                                                     "unsubscribe",    "listsubscribe",   "grant",
                                                     "dropgrantuser",  "listgrantuser",   "listgrantdevice",
                                                     "dropgrantdevice", "clip",           "infoclip"};
        if (passed.count(method)) return {200, Json{{"request_id", ++serial}, {"method", method}}};
        return {400, cloudError(3, "Unsupported openapi method")};
    }

    // There are two ways in: a device id needs a token and a camera owned by "self", a share id
    // needs the matching uk and no token. The device id wins when both are sent.
    Answer liveplay(const Request& r) {
        Camera* camera = nullptr;
        if (auto deviceid = r.param("deviceid")) {
            if (auto token = checkToken(r, true)) return *token;
            camera = cameraBy("deviceid", *deviceid);
            // Clearing the pointer makes another owner's camera look the same as one that does not
            // exist.
            if (camera && camera->owner != "self") camera = nullptr;
        } else if (auto shareid = r.param("shareid")) {
            camera = cameraBy("shareid", *shareid);
            if (camera && camera->uk != r.param("uk").value_or("")) camera = nullptr;
        }
        if (!camera) return {400, cloudError(31353, "device not exist")};
        // A freshly registered camera has status 0 and is refused here until a test gives it a
        // higher status through setCameras().
        if (camera->status < 1) return {400, cloudError(31397, "device offline")};
        return {200, Json{{"url", camera->stream}, {"status", camera->status}, {"description", camera->description}}};
    }

    std::string thumbnailOf(const Camera& camera) const {
        if (camera.thumbnailImage.empty()) return camera.thumbnail;
        return "https://127.0.0.1:" + std::to_string(port) + kThumbnails + camera.shareid;
    }

    // A thumbnail the simulator serves, or false.
    bool thumbnail(const Request& r, httplib::Response& res) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        if (r.path.rfind(kThumbnails, 0) != 0) return false;
        const auto* camera = cameraBy("shareid", r.path.substr(std::string_view(kThumbnails).size()));
        // A false return leaves the response untouched, and serve() goes on to its other paths,
        // ending in the 404.
        if (!camera || camera->thumbnailImage.empty()) return false;
        // A PNG file starts with the byte 0x89 and the letters PNG; anything else is labelled
        // JPEG.
        const bool png = camera->thumbnailImage.rfind("\x89PNG", 0) == 0;
        res.set_content(camera->thumbnailImage, png ? "image/png" : "image/jpeg");
        return true;
    }

    // `param` is itself JSON text, of the form {"list": [{"shareid": ..., "uk": ...}]}. Missing
    // text, text that does not parse and a missing list all give the same error.
    Answer meta(const Request& r) {
        auto param = pj::parse(r.param("param").value_or(""));
        const auto* asked = param ? pj::array(*param, "list") : nullptr;
        if (!asked) return {400, cloudError(31023, "param error: param")};
        Json list = Json::array();
        for (const auto& entry : *asked) {
            auto shareid = pj::string(entry, "shareid").value_or("");
            const auto* camera = cameraBy("shareid", shareid);
            // An unknown share id or a wrong uk is skipped without an error, so the answer may be
            // shorter than the question and has to be matched by share id, not by position.
            if (!camera || camera->uk != pj::asString(entry.value("uk", Json())).value_or("")) continue;
            if (std::find(metaOmitted.begin(), metaOmitted.end(), shareid) != metaOmitted.end()) continue;
            list.push_back({{"shareid", camera->shareid},
                            {"uk", camera->uk},
                            {"description", camera->description},
                            {"thumbnail", thumbnailOf(*camera)},
                            {"status", camera->status}});
        }
        // The reversal comes after the filtering, so it affects only the entries that are really
        // returned.
        if (metaReverse) std::reverse(list.begin(), list.end());
        return {200, Json{{"list", list}, {"count", list.size()}}};
    }

    // The signature stands in for a token. With app id "1", API key "k", secret "s" and expire
    // "2000000000" the hash is taken over "12000000000ks", and `sign` must be "1-k-" followed by
    // that hash. The expiry enters the hash as the text that was sent.
    Answer listshare(const Request& r) {
        auto expire = pj::asInteger(Json(r.param("expire").value_or("")));
        const auto expected = settings.appId + "-" + settings.apiKey + "-" +
                              platform::md5Hex(settings.appId + r.param("expire").value_or("") + settings.apiKey +
                                               settings.secretKey);
        // An expiry equal to the current whole second still passes. A bad number, a past expiry
        // and a wrong signature share one error.
        if (!expire || *expire < static_cast<std::int64_t>(nowSeconds()) || r.param("sign") != expected)
            return {400, cloudError(31024, "sign error")};
        const auto start = pj::asInteger(Json(r.param("start").value_or("0"))).value_or(0);
        // Without `num` the page is empty, though the total is still reported.
        const auto num = pj::asInteger(Json(r.param("num").value_or("0"))).value_or(0);
        Json page = Json::array();
        std::int64_t index = 0, total = 0;
        for (const auto& c : cameras) {
            if (!c.isPublic) continue;
            ++total;
            // `index` advances for each public camera because its test comes first. With five
            // public cameras, start 1 and num 2, index 0 is skipped, 1 and 2 fill the page, and 3
            // and 4 meet the full page, while `total` still reaches 5.
            if (index++ < start || static_cast<std::int64_t>(page.size()) >= num) continue;
            page.push_back({{"shareid", c.shareid}, {"uk", c.uk}, {"description", c.description},
                            {"status", c.status}, {"thumbnail", thumbnailOf(c)}});
        }
        // `count` is the number of all public cameras, not the page size, so a client can tell
        // whether more pages follow.
        return {200, Json{{"count", total}, {"device_list", page}}};
    }

    // Ownership is the owner text "self" alone: the simulator has one signed-in user, and every
    // valid token acts for that user.
    Answer ownList() {
        Json list = Json::array();
        for (const auto& c : cameras) {
            if (c.owner == "self")
                list.push_back({{"deviceid", c.deviceid}, {"stream_id", c.streamId}, {"description", c.description},
                                {"status", c.status}});
        }
        return {200, Json{{"list", list}, {"count", list.size()}}};
    }

    Answer registerCamera(const Request& r) {
        const auto deviceid = r.param("deviceid").value_or("");
        if (deviceid.empty() || r.param("desc").value_or("").empty()) return {400, cloudError(31023, "param error")};
        // The owner decides the error code, so a client can tell its own earlier registration from
        // someone else's.
        if (auto* existing = cameraBy("deviceid", deviceid)) {
            if (existing->owner == "self") return {400, cloudError(31350, "device already registered by you")};
            return {400, cloudError(31353, "device registered by another user")};
        }
        Camera camera;
        camera.deviceid = deviceid;
        camera.description = *r.param("desc");
        camera.owner = "self";
        // Overrides the defaults of Camera, which are public and online: a new camera stays out of
        // listshare until createShare and cannot be played yet.
        camera.isPublic = false;
        camera.status = 0;
        camera.streamId = "stream-" + std::to_string(++serial);
        cameras.push_back(camera);
        return {200, Json{{"deviceid", deviceid}, {"stream_id", camera.streamId}}};
    }

    // Shared by the four methods that alter one owned camera. Each method name matches one branch,
    // and all of them end in the same acknowledgement.
    Answer ownChange(const std::string& method, const Request& r) {
        auto* camera = cameraBy("deviceid", r.param("deviceid").value_or(""));
        if (!camera || camera->owner != "self") return {400, cloudError(31353, "device not exist")};
        // An update without `desc` empties the description.
        if (method == "update") camera->description = r.param("desc").value_or("");
        if (method == "createShare") camera->isPublic = true;
        if (method == "cancelshare") camera->isPublic = false;
        if (method == "drop") {
            // Erasing shifts the vector, so `camera` must not be used after this.
            cameras.erase(std::remove_if(cameras.begin(), cameras.end(),
                                         [&](const Camera& c) { return c.deviceid == r.param("deviceid"); }),
                          cameras.end());
        }
        return {200, Json{{"request_id", ++serial}}};
    }

    // The camera answers with the block of the group asked for ("data"[1]."userData").
    Answer control(const Request& r) {
        auto* camera = cameraBy("deviceid", r.param("deviceid").value_or(""));
        if (!camera || camera->owner != "self") return {400, cloudError(31353, "device not exist")};
        auto command = pj::parse(r.param("command").value_or(""));
        if (!command) return {400, cloudError(31023, "param error: command")};
        const auto main = pj::string(*command, "main_cmd").value_or("");
        const auto sub = pj::string(*command, "sub_cmd").value_or("");
        const auto params = pj::string(*command, "params").value_or("");
        const auto length = pj::string(*command, "param_len").value_or("");
        // The block is JSON text that maps a sub command to its parameter text. An empty or
        // unreadable block counts as having no groups.
        auto blocks = pj::parse(camera->block.empty() ? "{}" : camera->block).value_or(Json::object());
        // `userData` is a string holding JSON, not a nested object, so a client has to parse twice
        // to reach `params`.
        auto reply = [&](const std::string& block) {
            return Answer{200, Json{{"data", Json::array({Json{{"cmd", main}},
                                                          Json{{"userData", pj::serialize(Json{{"params", block}})}}})}}};
        };
        // Reading a group that was never written succeeds with empty `params`.
        if (main == "74") return reply(pj::string(blocks, sub).value_or(""));
        if (main == "75") {
            // `param_len` counts bytes, at two hex digits each: for "0a1b2c" it must be "3".
            if (length != std::to_string(params.size() / 2)) return {400, cloudError(31023, "param error: param_len")};
            // Only this group is replaced; the others are written back as they were.
            blocks[sub] = params;
            camera->block = pj::serialize(blocks);
            return reply(params);
        }
        if (main == "65") return {200, Json{{"data", Json::array()}}};
        return {400, cloudError(31023, "param error: main_cmd")};
    }

    // Refusals here use the OAuth form, "error" and "error_description", in place of the numeric
    // error codes of the device endpoint.
    Answer token(const Request& r) {
        auto refuse = [](const char* error, const char* description) {
            return Answer{400, Json{{"error", error}, {"error_description", description}}};
        };
        // As decode() wants a non-empty query to equal the form, a request with the secret in its
        // body has to leave the query empty.
        if (r.method != "POST" || r.rawQuery.find("client_secret") != std::string::npos)
            return refuse("invalid_request", "the client secret goes in the body");
        if (r.param("grant_type") != "authorization_code" || r.param("client_id") != settings.apiKey ||
            r.param("client_secret") != settings.secretKey || r.param("redirect_uri") != settings.redirectUri)
            return refuse("invalid_client", "unknown client");
        const auto code = r.param("code").value_or("");
        // erase() checks and consumes the code in one step, so a second exchange gets
        // invalid_grant. The refusals above leave the code usable.
        if (!codes.erase(code)) return refuse("invalid_grant", "the code is not valid");
        auto [access, refresh] = issueLocked();
        return {200, Json{{"access_token", access},
                          {"refresh_token", refresh},
                          {"expires_in", static_cast<std::int64_t>(settings.tokenLifetimeSeconds)},
                          {"scope", "basic netdisk"}}};
    }

    // The caller must hold the mutex, which is not recursive, so this must not lock it again. Only
    // the access token is recorded; the refresh token shares its serial but is not accepted as an
    // access token.
    std::pair<std::string, std::string> issueLocked() {
        auto access = randomToken("access", ++serial);
        tokens[access] = nowSeconds() + settings.tokenLifetimeSeconds;
        return {access, randomToken("refresh", serial)};
    }

    // The authorisation page: with the login cookie the browser goes on to the redirect
    // address; without it the cloud wants a new sign-in (a blank page).
    std::string authorizeLocation(const httplib::Request& req, const Request& r) {
        const auto cookie = req.get_header_value("Cookie");
        // A substring search, so the login cookie is found among others in the same header.
        const bool signedIn = cookie.find(settings.cookieName + "=" + settings.cookieValue) != std::string::npos;
        if (!signedIn || authorizeOutcome == "blank") return "about:blank";
        // Both errors travel in the fragment, the code in the query. The address comes from the
        // settings, so a mismatched redirect_uri is never followed.
        if (r.param("client_id") != settings.apiKey || r.param("redirect_uri") != settings.redirectUri)
            return settings.redirectUri + "#error=invalid_client";
        if (authorizeOutcome == "error") return settings.redirectUri + "#error=access_denied";
        auto code = randomToken("code", ++serial);
        codes.insert(code);
        return settings.redirectUri + "?code=" + platform::percentEncode(code);
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        // Held for the whole request, so the handlers run one at a time and need no locking of
        // their own.
        std::lock_guard lock(mutex);
        auto r = decode(req);
        // Logged before any verdict, so refused and scripted requests also show up in requests().
        log.push_back(r);
        auto send = [&](int status, const Json& body) { res.status = status, res.set_content(pj::serialize(body), "application/json"); };
        // This precedes the scripted answers, so a malformed request does not use one up.
        if (!r.decodeError.empty()) return send(400, cloudError(31023, "param error: " + r.decodeError));
        const auto key = r.path == "/rest/2.0/pcs/device" ? r.param("method").value_or("") : r.path;
        // A scripted answer replaces the whole handling: no token is checked and no camera
        // changes.
        if (auto found = scripted.find(key); found != scripted.end()) {
            res.status = found->second.second;
            res.set_content(found->second.first, "application/json");
            // Erased last, because `found` is read for the status and body just above.
            scripted.erase(found);
            return;
        }
        if (thumbnail(r, res)) return;
        if (r.path == "/rest/2.0/pcs/device") {
            auto [status, body] = device(r);
            return send(status, body);
        }
        if (r.path == "/oauth/2.0/token") {
            auto [status, body] = token(r);
            return send(status, body);
        }
        if (r.path == "/oauth/2.0/authorize") {
            res.status = 302;
            res.set_header("Location", authorizeLocation(req, r));
            return;
        }
        if (r.path == "/rest/2.0/passport/users/getInfo") {
            if (auto refused = checkToken(r, true)) return send(refused->first, refused->second);
            return send(200, Json{{"userid", "2800000001"}, {"username", "camera-owner"}});
        }
        // An unknown path is the one refusal made here with status 404; the others use 400.
        send(404, cloudError(31066, "file does not exist"));
    }
};

CameraCloudSim::CameraCloudSim(Settings settings, std::vector<Camera> cameras, int port) : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::move(settings);
    impl_->cameras = std::move(cameras);
    // With the process id this gives each simulator a folder of its own, both within one process
    // and among test processes running side by side.
    static std::atomic<int> counter{0};
    impl_->folder = std::filesystem::temp_directory_path() /
                    ("camera-cloud-sim-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::create_directories(impl_->folder);
    // The names must cover the host clients connect to, or their certificate check would fail.
    const auto certificates = XmppSimCertificates::generate({"127.0.0.1", "localhost"});
    auto write = [&](const char* name, const std::string& pem) {
        auto path = (impl_->folder / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // SSLServer opens it by path.
        std::ofstream(path) << pem;
        return path;
    };
    impl_->caPath = write("ca.pem", certificates.caPem);
    const auto certPath = write("server.pem", certificates.serverCertPem);
    const auto keyPath = write("server-key.pem", certificates.serverKeyPem);
    impl_->server = std::make_unique<httplib::SSLServer>(certPath.c_str(), keyPath.c_str());
    impl_->server->set_keep_alive_timeout(1);
    // One request per connection: stopping then never waits out the keep-alive time of a
    // client's idle connection.
    impl_->server->set_keep_alive_max_count(1);
    // The raw pointer stays valid because the destructor joins the server thread before `impl_` is
    // released.
    auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); };
    // Both patterns match every path, which leaves the routing to serve() and lets requests for
    // unknown paths be logged too.
    impl_->server->Get(".*", handler);
    impl_->server->Post(".*", handler);
    // Binding happens before the thread starts, so the port is known here and a failure can be
    // thrown to the caller. Both branches give a value of 0 or less on failure.
    impl_->port = port == 0 ? impl_->server->bind_to_any_port("127.0.0.1")
                            : (impl_->server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (impl_->port <= 0) throw std::runtime_error("camera-cloud-sim: cannot listen on port " + std::to_string(port));
    // listen_after_bind() blocks until stop(), hence the thread. The wait that follows ensures
    // that the destructor's stop() meets a running server.
    impl_->thread = std::thread([impl = impl_.get()] { impl->server->listen_after_bind(); });
    while (!impl_->server->is_running()) std::this_thread::yield();
}

// The server must stop and its thread end before the members it uses go away. The error_code
// overload keeps a failed clean-up from throwing out of a destructor; the file named by caFile()
// goes with the folder.
CameraCloudSim::~CameraCloudSim() {
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    std::error_code ignored;
    std::filesystem::remove_all(impl_->folder, ignored);
}

std::vector<Camera> CameraCloudSim::camerasFromSeed(const Json& seed, const std::string& rtmpBase,
                                                    const std::string& seedFolder) {
    std::vector<Camera> out;
    const auto* list = pj::array(seed, "cameras");
    // A seed without a "cameras" array gives an empty list, not an error.
    for (const auto& entry : list ? *list : Json::array()) {
        Camera c;
        c.deviceid = pj::string(entry, "deviceid").value_or("");
        c.shareid = pj::string(entry, "shareid").value_or("");
        c.uk = pj::string(entry, "uk").value_or("");
        c.description = pj::string(entry, "description").value_or("");
        c.thumbnail = pj::string(entry, "thumbnail").value_or("");
        if (auto file = pj::string(entry, "thumbnailFile")) {
            auto bytes = platform::files::readFile((std::filesystem::path(seedFolder) / *file).string());
            // A named picture that cannot be read stops the set-up, so a test does not run on
            // without it.
            if (!bytes) throw std::runtime_error("camera-cloud-sim: cannot read the thumbnail " + *file);
            c.thumbnailImage = std::move(*bytes);
        }
        c.status = static_cast<int>(pj::integer(entry, "status").value_or(1));
        c.stream = pj::string(entry, "stream").value_or("");
        // Replaces the first "{rtmp}" only; 6 is the length of that marker. "{rtmp}/cam1" becomes
        // the base followed by "/cam1".
        if (auto at = c.stream.find("{rtmp}"); at != std::string::npos) c.stream.replace(at, 6, rtmpBase);
        c.owner = pj::string(entry, "owner").value_or("");
        c.isPublic = pj::boolean(entry, "public").value_or(true);
        out.push_back(std::move(c));
    }
    return out;
}

int CameraCloudSim::port() const { return impl_->port; }
std::string CameraCloudSim::host() const { return "127.0.0.1:" + std::to_string(impl_->port); }
std::string CameraCloudSim::caFile() const { return impl_->caPath; }

// Returns a copy, so the caller can examine it while further requests arrive.
std::vector<Request> CameraCloudSim::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

void CameraCloudSim::clearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

std::vector<Camera> CameraCloudSim::cameras() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cameras;
}

// Replaces the whole list, including cameras registered through the cloud; tokens, codes and the
// log stay.
void CameraCloudSim::setCameras(std::vector<Camera> cameras) {
    std::lock_guard lock(impl_->mutex);
    impl_->cameras = std::move(cameras);
}

std::pair<std::string, std::string> CameraCloudSim::issueTokens() {
    std::lock_guard lock(impl_->mutex);
    return impl_->issueLocked();
}

void CameraCloudSim::expireTokens() {
    std::lock_guard lock(impl_->mutex);
    // The entries are kept with expiry 0, which checkToken() refuses; tokens issued later are not
    // affected.
    for (auto& [token, expiry] : impl_->tokens) expiry = 0;
}

void CameraCloudSim::scriptNext(const std::string& methodOrPath, std::string body, int status) {
    std::lock_guard lock(impl_->mutex);
    // One answer is held per key, so a second call before the first is used replaces it.
    impl_->scripted[methodOrPath] = {std::move(body), status};
}

void CameraCloudSim::setAuthorizeOutcome(std::string outcome) {
    std::lock_guard lock(impl_->mutex);
    impl_->authorizeOutcome = std::move(outcome);
}

// Each call sets both values anew; false with an empty list restores the plain answer.
void CameraCloudSim::setMetaShuffle(bool reverse, std::vector<std::string> omitted) {
    std::lock_guard lock(impl_->mutex);
    impl_->metaReverse = reverse;
    impl_->metaOmitted = std::move(omitted);
}

}  // namespace cameracloudsim

namespace cameracloudsim {

// The cookie and the token lifetime keep the defaults of Settings.
Settings ScopedCameraCloud::deploymentSettings() {
    using platform::DeploymentSettings;
    Settings s;
    s.appId = DeploymentSettings::requireString("cameraCloud.appId");
    s.apiKey = DeploymentSettings::requireString("cameraCloud.apiKey");
    s.secretKey = DeploymentSettings::requireString("cameraCloud.secretKey");
    s.redirectUri = DeploymentSettings::requireString("cameraCloud.redirectUri");
    return s;
}

// The simulator must be running first, since its host and CA path become the setting values.
// `settings_` is declared after `sim_`, so the overrides are released before the simulator stops.
ScopedCameraCloud::ScopedCameraCloud(std::vector<Camera> cameras)
    : sim_(std::make_unique<CameraCloudSim>(deploymentSettings(), std::move(cameras))) {
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"cameraCloud.deviceHost", sim_->host()},
                                      {"cameraCloud.accountHost", sim_->host()},
                                      {"cameraCloud.caBundlePath", sim_->caFile()}})
        settings_.push_back(std::make_unique<platform::ScopedSetting>(name, value));
}

// Defined here because the header only declares ScopedSetting, and unique_ptr needs the full type
// to delete it.
ScopedCameraCloud::~ScopedCameraCloud() = default;

}  // namespace cameracloudsim
