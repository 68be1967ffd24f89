#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Core/Json.h"
#include "Testing/BackendSim/BackendState.h"
#include "Testing/BackendSim/SignedQuery.h"

// The kindergarten backend simulator: a real HTTP server on a loopback port serving the
// action interface (/api/ServiceCenter.do, signed GET, signed POST without body, the notice
// form post and the unsigned configuration request), the upload endpoint (/api/uploadFile)
// static files (/files/<name>), the maker's web site (/site/) and a control endpoint (/sim/faults:
// POST one fault record, DELETE them all) through which a person trying the program makes an
// action fail. Usable in-process (tests) and as the program backend-sim.
namespace backendsim {

struct UploadedPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string data;
};

// One request as the simulator saw it.
struct SimRequest {
    std::string method;
    std::string path;
    std::string rawQuery;
    std::string action;
    Parameters queryFields;      // the URL's fields, decoded once
    Parameters formFields;       // of a form body
    Parameters parameters;       // the signed parameters, decoded
    std::string signatureError;  // empty when the signature verified (or none was needed)
    std::vector<UploadedPart> parts;
    int status = 0;              // what was answered (0 for a dropped connection)
};

// A scripted fault for the next `count` requests of an action (all of them when negative).
struct Fault {
    enum class Kind {
        message,       // answer {msg: text, result: []}
        sessionLost,   // msg "UserStatusIsSame"
        emptyResult,   // msg "Success" and an empty result
        jsonList,      // a JSON list instead of an object
        nonJson,       // a body that is not JSON (application/json)
        html,          // a valid answer sent as text/html
        status500,
        delay,         // the normal answer after `delay` (real time)
        drop,          // the connection closes before any byte of the body
        body,          // `text` as the whole JSON answer (shapes the state never gives)
    };
    Kind kind = Kind::message;
    std::string text;
    std::chrono::milliseconds delay{0};
    int count = 1;
};

// A fault as the control endpoint takes it: {"action", "kind", "text", "delayMs", "count"}, the
// kind by its name above ("message", "sessionLost", ...). The reason when the record is not one.
struct ScriptedFault {
    std::string action;
    Fault fault;
};
std::variant<ScriptedFault, std::string> faultFromJson(const platform::Json& record);

class BackendSim {
public:
    // Port 0 picks a free one. The scramble key defaults to the deployment setting.
    explicit BackendSim(BackendState state, int port = 0, std::optional<std::uint8_t> scrambleKey = {});
    ~BackendSim();
    BackendSim(const BackendSim&) = delete;
    BackendSim& operator=(const BackendSim&) = delete;

    int port() const;
    std::string address() const;  // "127.0.0.1:<port>", the client's `serverIp`
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"
    BackendState& state();

    void scriptFault(const std::string& action, Fault fault);
    void clearFaults();

    std::vector<SimRequest> requests() const;
    // The requests of one action, in arrival order.
    std::vector<SimRequest> requests(const std::string& action) const;
    std::size_t requestCount() const;
    void clearRequests();
    // Requests whose signature failed; tests expect none.
    std::size_t signatureFailures() const;

    // The seed with a demonstration kindergarten shipped beside the simulator.
    static std::string demoSeedPath();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace backendsim
