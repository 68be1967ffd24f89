/*
 * Answers HTTP requests on a loopback port from a BackendState and keeps a log of them for the
 * caller to inspect. Impl binds the port in its constructor and serves from a thread of its own. A
 * handler builds a SimRequest, fills it in while it works out the answer, and moves it into the
 * log as its last step. Faults are scripted per action and reshape or replace an answer just
 * before it is handed to httplib. Handlers and the public methods run on different threads, so
 * faults, log and uploaded files share one mutex.
 */
#include "Testing/BackendSim/BackendSim.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "Platform/Core/Base64.h"
#include "Platform/Core/Bundle.h"
#include "Testing/BackendSim/Actions.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

namespace {
// The markup names no charset; the /site/ route declares UTF-8 in its Content-Type, without which
// a browser could misread the Chinese text.
constexpr const char* kMakerSitePage =
    "<html><head><title>禾萌官网</title></head><body><h1>禾萌家园</h1>"
    "<p>让幼儿园与家庭一起陪伴孩子成长。</p><p>通知、作业、食谱、考勤与班级相册，尽在禾萌。</p></body></html>";
}  // namespace

namespace {

const char* const kJson = "application/json";
// Larger bodies are refused (status 413) before they are read.
constexpr std::size_t maximumUploadBytes = 16 * 1024 * 1024;

// Used when the constructor is given no key. The range is checked before the cast, because the
// cast alone would wrap: 256 would become 0 without any error.
std::uint8_t settingKey() {
    auto key = platform::DeploymentSettings::requireInteger("backend.scrambleKey");
    if (key < 0 || key > 255) throw std::runtime_error("backend.scrambleKey must be one byte");
    return static_cast<std::uint8_t>(key);
}

// Goes by the text after the last dot, compared case-sensitively; a name without a dot gets the
// general binary type. Serves seeded files and pages, while uploads keep the type they were sent
// with.
std::string mimeOf(const std::string& name) {
    auto dot = name.rfind('.');
    auto extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (extension == "png") return "image/png";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "html") return "text/html; charset=utf-8";
    return "application/octet-stream";
}

// The extension a stored upload keeps: the sent file's own when it is a short plain one
// (".mp3", ".png"), else ".jpg".
std::string storedExtension(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    // The difference counts the dot, so one to four characters may follow it. "song.mp3" has size
    // 8 and its dot at 4, giving 4, which passes; "a." gives 1 and falls back to ".jpg".
    if (dot == std::string::npos || fileName.size() - dot > 5 || fileName.size() - dot < 2) return ".jpg";
    const auto extension = fileName.substr(dot);
    // The unsigned char parameter matters: isalnum is undefined for negative values, which the
    // bytes of a UTF-8 name can have as plain char. Allowing letters and digits alone also keeps a
    // slash out of the stored name, which the /files/ route could not match.
    const bool plain = std::all_of(extension.begin() + 1, extension.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    return plain ? extension : ".jpg";
}

}  // namespace

// The handlers capture `this`, so the object must stay at one address; the unique_ptr in
// BackendSim sees to that. The server thread starts in the constructor's body, when the members
// declared after it are built as well.
struct BackendSim::Impl {
    // Registers the routes, binds, and only then starts the thread. Returns once the server is
    // running or its loop has ended, so a caller can send requests straight away. Throws when no
    // port can be bound, at which point there is no thread to join yet.
    Impl(BackendState initial, int wantedPort, std::uint8_t scrambleKey)
        : state(std::move(initial)), key(scrambleKey) {
        // Also how long a new connection may take to send its request: a zero wait drops
        // requests from a busy client.
        server.set_keep_alive_timeout(1);
        // One request per connection, as the chat service's simulator: stopping then never
        // waits out the keep-alive time of a client's idle connection (a second for each test).
        server.set_keep_alive_max_count(1);
        server.set_payload_max_length(maximumUploadBytes);
        server.Get("/api/ServiceCenter.do", [this](const httplib::Request& request, httplib::Response& response) {
            serviceCenter(request, response);
        });
        server.Post("/api/ServiceCenter.do", [this](const httplib::Request& request, httplib::Response& response) {
            serviceCenter(request, response);
        });
        // The handler form with a ContentReader leaves the body unread, so that readParts can
        // collect the multipart pieces itself.
        server.Post("/api/uploadFile", [this](const httplib::Request& request, httplib::Response& response,
                                              const httplib::ContentReader& reader) {
            upload(request, response, reader);
        });
        server.Post("/api/UploadClassAlbum.do", [this](const httplib::Request& request, httplib::Response& response,
                                                       const httplib::ContentReader& reader) {
            albumUpload(request, response, reader);
        });
        // The maker's web site, which the about page opens.
        server.Get("/site/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kMakerSitePage, "text/html; charset=utf-8");
        });
        // Matches a single path segment; the captured text is the name staticFile looks up.
        server.Get(R"(/files/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
            staticFile(request, response);
        });
        server.Get("/api/static/yuerba.jsp", [this](const httplib::Request& request, httplib::Response& response) {
            forumPage(request, response);
        });
        server.Post("/sim/faults", [this](const httplib::Request& request, httplib::Response& response) {
            controlFault(request, response);
        });
        server.Delete("/sim/faults", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex);
            faults.clear();
            response.set_content(R"({"faults":"cleared"})", "application/json");
        });
        // bind_to_any_port returns the chosen port or -1. The fixed port is brought to the same
        // form, so one check covers both ways.
        port = wantedPort == 0 ? server.bind_to_any_port("127.0.0.1")
                               : (server.bind_to_port("127.0.0.1", wantedPort) ? wantedPort : -1);
        if (port <= 0) throw std::runtime_error("the backend simulator cannot listen on its port");
        // With a wanted port of 0 the real one is known only after binding. Setting the address
        // before the thread starts means that even the first answer can use it.
        state.setBaseUrl("http://127.0.0.1:" + std::to_string(port));
        // Only the accept loop runs here; binding came earlier, so that a port in use throws to
        // the constructor's caller. loopEnded releases the wait below if listening ends without
        // the server ever being seen running.
        thread = std::thread([this] {
            server.listen_after_bind();
            loopEnded = true;
        });
        while (!server.is_running() && !loopEnded) std::this_thread::yield();
    }

    // The order matters. Waking the delayed answers first keeps a handler in pause from holding up
    // the shutdown for the rest of its delay; stop() then ends the accept loop, and only after
    // that can join return.
    ~Impl() {
        {
            // The flag changes under the mutex pause waits with. Otherwise the change could fall
            // between its check of the flag and its going to sleep, and the wake-up would be lost.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        server.stop();
        thread.join();
    }

    // A body that does not parse and a record that faultFromJson rejects both end up as the
    // variant's string, so one branch answers 400 with the reason.
    void controlFault(const httplib::Request& request, httplib::Response& response) {
        auto parsed = pj::parse(request.body);
        auto read = parsed ? faultFromJson(*parsed) : std::variant<ScriptedFault, std::string>("the body is not JSON");
        if (auto* reason = std::get_if<std::string>(&read)) {
            response.status = 400;
            response.set_content(Json{{"error", *reason}}.dump(), "application/json");
            return;
        }
        auto& scripted = std::get<ScriptedFault>(read);
        {
            std::lock_guard lock(mutex);
            // Replaces a fault still waiting for the same action; faults do not queue up.
            faults[scripted.action] = scripted.fault;
        }
        response.set_content(Json{{"scripted", scripted.action}}.dump(), "application/json");
    }

    // The fault due for this request of the action, if any.
    std::optional<Fault> takeFault(const std::string& action) {
        std::lock_guard lock(mutex);
        auto found = faults.find(action);
        if (found == faults.end()) return std::nullopt;
        // Copied, since the next line may erase the entry.
        Fault fault = found->second;
        // Only positive counts run down. A count of 2 becomes 1 on the first request and 0 on the
        // second, which erases it; -1 is left alone and lasts until it is replaced or cleared.
        if (found->second.count > 0 && --found->second.count == 0) faults.erase(found);
        return fault;
    }

    // Runs before the handler returns, and httplib writes the response after that, so a client
    // that has its answer finds the request already in the log.
    void record(SimRequest entry) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    }

    // True when the whole duration passed, false as soon as the simulator is being destroyed.
    // wait_for releases the mutex while it sleeps, so other requests carry on meanwhile.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, duration, [this] { return stopping; });
    }

    // Sets the status in the response and in the log entry together, so that the two cannot
    // differ.
    void send(httplib::Response& response, SimRequest& entry, int status, const std::string& body,
              const std::string& type) {
        response.status = status;
        response.set_content(body, type.c_str());
        entry.status = status;
    }

    // The caller has worked out `body` already, so the action has taken effect in the state even
    // when the fault shows the client a failure. Cases that break alter the body or type and go on
    // to the common 200 at the end; cases that return replace the answer altogether.
    void answer(httplib::Response& response, SimRequest& entry, Json body, const std::optional<Fault>& fault) {
        std::string type = kJson;
        if (fault) {
            switch (fault->kind) {
                case Fault::Kind::message:
                    body = {{"msg", fault->text}, {"result", Json::array()}};
                    break;
                case Fault::Kind::sessionLost:
                    body = {{"msg", "UserStatusIsSame"}, {"result", Json::array()}};
                    break;
                case Fault::Kind::emptyResult:
                    body = {{"msg", "Success"}, {"result", Json::array()}};
                    break;
                case Fault::Kind::jsonList:
                    // Wraps the normal answer as the only element: {"msg":"Success"} becomes
                    // [{"msg":"Success"}].
                    body = Json::array({body});
                    break;
                case Fault::Kind::nonJson:
                    return send(response, entry, 200, "<<not json>>", kJson);
                case Fault::Kind::html:
                    type = "text/html";
                    break;
                case Fault::Kind::status500:
                    return send(response, entry, 500, pj::serialize(Json{{"msg", "ServerError"}}), kJson);
                case Fault::Kind::delay:
                    // The wait was cut short by shutdown; answering at once lets the handler
                    // return so that the server can stop.
                    if (!pause(fault->delay)) return send(response, entry, 503, "", "text/plain");
                    break;
                case Fault::Kind::body:
                    return send(response, entry, 200, fault->text, kJson);
                case Fault::Kind::drop:
                    // Announces 16 bytes and then fails before giving the first, which makes
                    // httplib close the connection instead of finishing the response.
                    response.set_content_provider(
                        16, kJson, [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                    entry.status = 0;
                    return;
            }
        }
        send(response, entry, 200, pj::serialize(body), type);
    }

    // Gathers the request as it came and leaves the judging to finishServiceCenter. That method
    // has many early returns, and they all lead back here, so refused requests are logged too.
    void serviceCenter(const httplib::Request& request, httplib::Response& response) {
        SimRequest entry;
        entry.method = request.method;
        entry.path = request.path;
        // request.target is the URL before decoding, so the log keeps the query as it was sent and
        // parseFormText does the only decoding.
        if (auto mark = request.target.find('?'); mark != std::string::npos) {
            entry.rawQuery = request.target.substr(mark + 1);
        }
        // Text that does not parse counts as having no fields, so the request is refused later for
        // lack of an action.
        entry.queryFields = parseFormText(entry.rawQuery).value_or(Parameters{});
        const auto type = request.get_header_value("Content-Type");
        // A prefix test, so that a header with "; charset=UTF-8" after the type still counts as a
        // form.
        const bool form = type.rfind("application/x-www-form-urlencoded", 0) == 0;
        if (form) entry.formFields = parseFormText(request.body).value_or(Parameters{});
        // A form post is judged by its body alone; its URL fields are only logged. The reference
        // points into `entry`, so it must not be used once the entry is moved into the log.
        const Parameters& fields = form ? entry.formFields : entry.queryFields;
        entry.action = find(fields, "action").value_or("");
        finishServiceCenter(request, response, entry, fields, form);
        record(std::move(entry));
    }

    // Checks from the general to the particular: action and format, then version, form or not,
    // method, and last the signature. The first failure ends the request with status 400 and its
    // reason.
    void finishServiceCenter(const httplib::Request& request, httplib::Response& response, SimRequest& entry,
                             const Parameters& fields, bool form) {
        auto refuse = [&](const std::string& why) {
            entry.signatureError = why;
            send(response, entry, 400, pj::serialize(Json{{"msg", "BadRequest"}, {"error", why}}), kJson);
        };
        if (entry.action.empty()) return refuse("no action");
        if (find(fields, "format") != std::optional<std::string>("json")) return refuse("format is not json");
        // Answered before the version and signature checks, as the configuration request needs
        // neither.
        if (entry.action == "getLoadConfig") {
            if (request.method != "GET") return refuse("getLoadConfig is a GET");
            return answer(response, entry, state.loadConfigAnswer(), takeFault(entry.action));
        }
        if (find(fields, "pv") != std::optional<std::string>("1.0")) return refuse("pv is not 1.0");
        if (form && entry.action != "addTongZhi") return refuse("only addTongZhi is sent as a form");
        if (!form && entry.action == "addTongZhi") return refuse("addTongZhi is sent as a form");
        // Actions sent as POST although their fields travel in the URL; the other signed ones must
        // be GET.
        const bool postWithoutBody = entry.action == "updateUserInfo" || entry.action == "updatePassword" ||
                                     entry.action == "upHelpAndFeedback" || entry.action == "addJiHuaInfo" ||
                                     entry.action == "addQiuShi";
        if (!form && request.method == "POST" && !request.body.empty()) return refuse("a signed POST has no body");
        // Compares two booleans, so a mismatch is refused either way: updatePassword sent as GET,
        // or an action outside the list sent as POST. A form is exempt, the addTongZhi checks
        // having settled it.
        if (!form && (request.method == "POST") != postWithoutBody) {
            return refuse(entry.action + (postWithoutBody ? " is a POST" : " is a GET"));
        }
        auto data = find(fields, "data");
        auto secret = find(fields, "secret");
        if (!data || !secret) return refuse("data or secret missing");
        auto decoded = decodeSignedQuery(*data, *secret, key);
        if (!decoded.query) return refuse(decoded.error);
        // The state gets these decoded parameters, while the action still comes from the plain
        // field.
        entry.parameters = decoded.query->parameters;
        // Taken only after the checks, so a refused request does not use up a scripted count.
        auto fault = takeFault(entry.action);
        answer(response, entry, state.answer(entry.action, entry.parameters), fault);
    }

    // The parts of a multipart body, into the request log's entry.
    static void readParts(const httplib::Request& request, const httplib::ContentReader& reader, SimRequest& entry) {
        // Any other body leaves the parts empty, which upload answers with its refusal.
        if (!request.is_multipart_form_data()) return;
        // httplib calls the first function at the start of a part and the second for its bytes,
        // possibly several times, so data is appended to the newest part.
        reader(
            [&](const httplib::MultipartFormData& part) {
                entry.parts.push_back({part.name, part.filename, part.content_type, std::string()});
                return true;
            },
            [&](const char* data, std::size_t length) {
                if (!entry.parts.empty()) entry.parts.back().data.append(data, length);
                return true;
            });
    }

    // Keeps a file part's bytes; the address it is served at.
    std::string storeFile(const UploadedPart& part) {
        std::string name;
        {
            std::lock_guard lock(mutex);
            // The counter keeps names apart when two uploads carry the same file name, of which
            // only the extension survives: a first upload of "song.mp3" becomes "upload1.mp3".
            name = "upload" + std::to_string(++uploadCounter) + storedExtension(part.fileName);
            files[name] = {part.data, part.contentType.empty() ? "image/jpeg" : part.contentType};
        }
        return "http://127.0.0.1:" + std::to_string(port) + "/files/" + name;
    }

    void upload(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
        SimRequest entry;
        entry.method = request.method;
        entry.path = request.path;
        entry.action = "uploadFile";
        readParts(request, reader, entry);
        Json answerBody = Json::array();
        std::optional<std::string> length;
        // A pass of its own, because the length field may come after the files. If it is sent more
        // than once, the last one counts.
        for (const auto& part : entry.parts) {
            if (part.fileName.empty() && part.name == "filelength") length = part.data;
        }
        for (const auto& part : entry.parts) {
            if (part.fileName.empty()) continue;
            Json stored = {{"fileurl", storeFile(part)}};
            // The one length goes to each stored file, as the text that was sent.
            if (length) stored["filelength"] = *length;
            answerBody.push_back(std::move(stored));
        }
        // Nothing to store: the backend's refusal instead of the list of addresses.
        if (answerBody.empty()) answerBody = refused("Failure");
        answer(response, entry, answerBody, takeFault(entry.action));
        record(std::move(entry));
    }

    // Photos into an album: the form's fields, then the pictures ("uploadimg"). A refusal
    // answers 403, so that it never passes for a stored upload.
    void albumUpload(const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader) {
        SimRequest entry;
        entry.method = request.method;
        entry.path = request.path;
        entry.action = "UploadClassAlbum";
        readParts(request, reader, entry);
        Parameters fields;
        std::vector<std::string> pictures;
        // A part without a file name is a form field. A file under a name other than "uploadimg"
        // is not stored, though it stays visible in the logged parts.
        for (const auto& part : entry.parts) {
            if (part.fileName.empty()) {
                fields.emplace_back(part.name, part.data);
            } else if (part.name == "uploadimg") {
                pictures.push_back(storeFile(part));
            }
        }
        entry.formFields = fields;
        // The pictures are stored first because the state takes their addresses, not their bytes.
        const Json stored = state.storeAlbumUpload(fields, pictures);
        // An answer without "msg" compares unequal and counts as a refusal too. A refusal never
        // reaches takeFault, so a fault scripted for this action waits for the next accepted
        // upload.
        if (pj::string(stored, "msg") != std::optional<std::string>("Success")) {
            send(response, entry, 403, pj::serialize(stored), kJson);
        } else {
            answer(response, entry, stored, takeFault(entry.action));
        }
        record(std::move(entry));
    }

    // Looks among the uploads first, then in the state's "files", held as base64, and last in its
    // "pages", held as plain text. An upload therefore hides a seeded file of the same name.
    void staticFile(const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        std::pair<std::string, std::string> file;
        bool found = false;
        {
            std::lock_guard lock(mutex);
            if (auto it = files.find(name); it != files.end()) {
                // Copied out, so that the lock is released before the answer is put together.
                file = it->second;
                found = true;
            }
        }
        if (!found) {
            auto snapshot = state.snapshot();
            // The branch is chosen by the name being present: an entry whose base64 does not
            // decode ends in 404 and is not looked up among the pages.
            if (auto seeded = pj::string(snapshot["files"], name)) {
                if (auto bytes = platform::base64DecodeToString(*seeded)) {
                    file = {*bytes, mimeOf(name)};
                    found = true;
                }
            } else if (auto page = pj::string(snapshot["pages"], name)) {
                file = {*page, mimeOf(name)};
                found = true;
            }
        }
        // No action is set and takeFault is not asked, so files are served whatever faults are
        // scripted.
        SimRequest entry;
        entry.method = request.method;
        entry.path = request.path;
        if (!found) {
            send(response, entry, 404, "no such file", "text/plain");
        } else {
            send(response, entry, 200, file.first, file.second);
        }
        record(std::move(entry));
    }

    // The parenting forum's article pages, by `id`.
    void forumPage(const httplib::Request& request, httplib::Response& response) {
        SimRequest entry;
        entry.method = request.method;
        entry.path = request.path;
        // A label for the log only, so that requests("yuerba.jsp") finds the page views; faults
        // are not applied here.
        entry.action = "yuerba.jsp";
        // httplib gives an empty string for a missing parameter, so a request without `id` is
        // looked up under that.
        if (auto page = state.forumArticlePage(request.get_param_value("id"))) {
            send(response, entry, 200, *page, "text/html; charset=utf-8");
        } else {
            send(response, entry, 404, "no such article", "text/plain");
        }
        record(std::move(entry));
    }

    BackendState state;
    std::uint8_t key;
    httplib::Server server;
    std::thread thread;
    // Written by the server thread and read by the constructor without the mutex, hence atomic.
    std::atomic<bool> loopEnded{false};
    // Settled before the server thread starts and not changed afterwards, so it is read without
    // the lock.
    int port = 0;

    mutable std::mutex mutex;  // guards the members below
    // Signalled by the destructor alone, to end the waits in pause.
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::string, Fault> faults;
    std::vector<SimRequest> log;
    std::map<std::string, std::pair<std::string, std::string>> files;  // uploads: bytes, type
    int uploadCounter = 0;
};

// The deployment setting is read only when no key is passed, so a caller with its own key does not
// depend on it.
BackendSim::BackendSim(BackendState state, int port, std::optional<std::uint8_t> scrambleKey)
    : impl_(std::make_unique<Impl>(std::move(state), port, scrambleKey ? *scrambleKey : settingKey())) {}
// Defaulted here, where Impl is complete; unique_ptr cannot delete a type that is only declared,
// as in the header.
BackendSim::~BackendSim() = default;

int BackendSim::port() const { return impl_->port; }
std::string BackendSim::address() const { return "127.0.0.1:" + std::to_string(impl_->port); }
std::string BackendSim::baseUrl() const { return "http://" + address(); }
// The live state the handlers answer from, not a copy: changes show in later answers, and the
// reference is valid only as long as this object.
BackendState& BackendSim::state() { return impl_->state; }

// Returns the first problem found as a sentence, else the fault with defaults filled in.
// {"action":"getAttendance"} alone gives one answer with the message "Failure" and no delay.
std::variant<ScriptedFault, std::string> faultFromJson(const Json& record) {
    static const std::map<std::string, Fault::Kind, std::less<>> kinds = {
        {"message", Fault::Kind::message},     {"sessionLost", Fault::Kind::sessionLost},
        {"emptyResult", Fault::Kind::emptyResult}, {"jsonList", Fault::Kind::jsonList},
        {"nonJson", Fault::Kind::nonJson},     {"html", Fault::Kind::html},
        {"status500", Fault::Kind::status500}, {"delay", Fault::Kind::delay},
        {"drop", Fault::Kind::drop},           {"body", Fault::Kind::body},
    };
    if (!record.is_object()) return std::string("a fault is a JSON object");
    const auto action = pj::string(record, "action");
    if (!action || action->empty()) return std::string("\"action\" names the action to fail");
    const auto kindName = pj::string(record, "kind").value_or("message");
    const auto kind = kinds.find(kindName);
    if (kind == kinds.end()) return "unknown kind \"" + kindName + "\"";
    ScriptedFault scripted{*action, {.kind = kind->second}};
    // Only the message kind has a default text; for the others a missing text stays empty.
    scripted.fault.text = pj::string(record, "text").value_or(kind->second == Fault::Kind::message ? "Failure" : "");
    // Asking for the key first separates an absent delay, which keeps the default of 0, from one
    // that is present but not an integer, which is refused.
    if (record.contains("delayMs")) {
        const auto ms = pj::integer(record, "delayMs");
        if (!ms || *ms < 0 || *ms > 600'000) return std::string("\"delayMs\" is 0 to 600000");
        scripted.fault.delay = std::chrono::milliseconds(*ms);
    }
    if (record.contains("count")) {
        const auto count = pj::integer(record, "count");
        // Zero is refused because takeFault runs down only positive counts, so a count of 0 would
        // stay in force like -1. The upper limit also makes the cast to int below exact.
        if (!count || *count == 0 || *count > 1'000'000 || *count < -1) return std::string("\"count\" is -1 (always) or 1 to 1000000");
        scripted.fault.count = int(*count);
    }
    return scripted;
}

// Applies from the next request of the action that gets as far as takeFault, and replaces whatever
// was scripted for it.
void BackendSim::scriptFault(const std::string& action, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[action] = std::move(fault);
}

void BackendSim::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

// Returns a copy made under the lock, so the caller can walk through it while the server goes on
// logging.
std::vector<SimRequest> BackendSim::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

// Filters the copy from requests(), so moving entries out leaves the log intact. That call takes
// the mutex, which is not recursive, so it must not be held here.
std::vector<SimRequest> BackendSim::requests(const std::string& action) const {
    std::vector<SimRequest> matching;
    for (auto& entry : requests()) {
        if (entry.action == action) matching.push_back(std::move(entry));
    }
    return matching;
}

std::size_t BackendSim::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log.size();
}

// A request still being handled is logged when it finishes, so it can turn up after the clearing.
void BackendSim::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

// Counts entries with a reason in signatureError. finishServiceCenter sets one for each refusal,
// so a wrong method or a missing "pv" counts as well as a bad signature.
std::size_t BackendSim::signatureFailures() const {
    std::size_t count = 0;
    for (const auto& entry : requests()) count += entry.signatureError.empty() ? 0 : 1;
    return count;
}

// BACKEND_SIM_SEED_DIR must be defined by the build as a string literal; the compiler joins the
// two literals, so the path is fixed at build time.
std::string BackendSim::demoSeedPath() { return BACKEND_SIM_SEED_DIR "/demo.json"; }

}  // namespace backendsim
