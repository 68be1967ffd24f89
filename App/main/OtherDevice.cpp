/*
 * Logs an account in to the backend as a second client and waits for the answer. The app's general
 * request parameters get a different stamp and the given credentials, and go out through the
 * shared HTTP client. The caller's thread then pumps the run loop until the callback has stored
 * the response or the time is up. A login counts as done when the JSON body holds a "result" array
 * that is not empty.
 */
#include "App/main/OtherDevice.h"

#include <chrono>
#include <memory>

#include "App/Backend/BackendRequest.h"
#include "App/Backend/parameter_Dict.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Net/HttpClient.h"

using platform::Json;

bool loginFromAnotherDevice(const std::string& user, const std::string& password, double timeoutSeconds,
                            std::string* error) {
    // The other phone's own client fields: a fresh device id, and a stamp unlike this app's.
    auto parameters = parameter_Dict::getGeneralParameters(parameter_Dict::ClientFacts{});
    const auto own = parameter_Dict::stored();
    // Anything but a string under "us" counts as no stamp, and the first one drawn below is then
    // compared with an empty text.
    const std::string ownStamp = own.is_object() && own.contains("us") && own["us"].is_string()
                                     ? own["us"].get<std::string>()
                                     : std::string();
    std::string stamp;
    // Draws again while the stamp equals the app's own, since with equal stamps the backend could
    // not tell the two devices apart.
    do stamp = parameter_Dict::makeRequestStamp();
    while (stamp == ownStamp);
    parameters["us"] = stamp;
    parameters["un"] = user;
    parameters["up"] = password;

    // Shared and captured by value: after a timeout this function has returned, and a late answer
    // still needs valid objects to write to.
    auto answered = std::make_shared<bool>(false);
    auto response = std::make_shared<platform::HttpResponse>();
    platform::HttpClient::shared()->send(backend::BackendRequest::httpRequest("getLogin", parameters),
                                         [answered, response](platform::HttpResponse r) {
                                             *response = std::move(r);
                                             *answered = true;
                                         });
    // Converted to whole milliseconds, so 2.5 gives 2500 and anything finer is cut off.
    const auto timeout = std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000));
    if (!platform::pumpUntil([answered] { return *answered; }, timeout)) {
        if (error) *error = "the backend did not answer the other device's login";
        return false;
    }
    if (!platform::isAcceptableJsonResponse(*response)) {
        if (error) *error = "the other device's login failed (status " + std::to_string(response->status) + ")";
        return false;
    }
    const auto body = platform::json::parse(response->body);
    // A body that does not parse gives null here and ends as a refused login, as an empty array
    // does.
    const Json* result = body ? platform::json::array(*body, "result") : nullptr;
    const bool loggedIn = result && !result->empty();
    if (!loggedIn && error) *error = "the backend refused the other device's login of " + user;
    return loggedIn;
}
