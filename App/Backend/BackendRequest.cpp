/*
 * Sends signed calls to the backend and sorts their responses. A call's own parameters are merged
 * over the stored ones, the action name selects the request form, and the response then passes
 * checks for content type, JSON shape and session loss before onAnswer sees it. Session loss goes
 * to one shared SessionLostRoad, whose state lets several calls that fail together bring up a
 * single login screen.
 */
#include "App/Backend/BackendRequest.h"

#include <array>

#include "App/Backend/ARSecurityUtil.h"
#include "App/Backend/achieveJsonData.h"
#include "App/Backend/parameter_Dict.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/NotificationCenter.h"

namespace backend {

namespace {

// Sent as POST, though their parameters travel in the signed URL exactly as for a GET.
constexpr std::array<std::string_view, 5> kPostSignedUrlActions = {"updateUserInfo", "updatePassword",
                                                                  "upHelpAndFeedback", "addJiHuaInfo", "addQiuShi"};
// For these a session-lost message is handed to onAnswer like any other answer.
constexpr std::array<std::string_view, 4> kRoadExemptActions = {"getLogin", "getSchoolIds",
                                                               "getHelpAndFeedback", "updatePassword"};
constexpr std::string_view kFormPostAction = "addTongZhi";

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view action) {
    for (auto item : list) {
        if (item == action) return true;
    }
    return false;
}

// The site's reaction comes first, then the call's own handler. The handler runs even without a
// site, and also for FailureForm::nothing.
void applyFailure(const std::shared_ptr<BackendCallSite>& site, const BackendCall& call) {
    if (site) {
        switch (call.failure) {
            case FailureForm::nothing:
                break;
            case FailureForm::hide:
                site->hideRequestHud();
                break;
            case FailureForm::endRefresh:
                site->endRefreshing();
                break;
            case FailureForm::toast:
                site->showFailureToast(call.failureText);
                break;
        }
    }
    if (call.onFailure) call.onFailure();
}

// The action's request in its form, before the bounds every backend call gets.
platform::HttpRequest requestInForm(std::string_view action, const platform::Json& parameters) {
    switch (formForAction(action)) {
        case RequestForm::formPost: {
            // Signed once, so that "data" and "secret" in the form come from the same signature.
            auto signature = achieveJsonData::sign(parameters, ARSecurityUtil::scrambleKey());
            // Fields in ascending name order; the form encoder turns "+" of the Base64 into %2B.
            return platform::HttpRequest::postForm(achieveJsonData::serviceCenterUrl(),
                                                   {{"action", std::string(action)},
                                                    {"data", signature.base64},
                                                    {"format", "json"},
                                                    {"pv", "1.0"},
                                                    {"secret", signature.secret}});
        }
        case RequestForm::postSignedUrl:
            return platform::HttpRequest::post(achieveJsonData::getUrlStr(action, parameters));
        // Leaves the switch for the GET below, which also serves as the return for any value not
        // listed.
        case RequestForm::get:
            break;
    }
    return platform::HttpRequest::get(achieveJsonData::getUrlStr(action, parameters));
}

}  // namespace

RequestForm formForAction(std::string_view action) {
    if (action == kFormPostAction) return RequestForm::formPost;
    if (contains(kPostSignedUrlActions, action)) return RequestForm::postSignedUrl;
    return RequestForm::get;
}

// Overwrites the repeat safety and deadline of whichever form was built, so all three forms leave
// with the same bounds. The deadline setting is read again for each call.
platform::HttpRequest backendCall(platform::HttpRequest request) {
    request.repeatSafety = platform::RepeatSafety::harmful;
    request.deadline = platform::seconds(platform::DeploymentSettings::requireInteger("backend.callDeadlineSeconds"));
    return request;
}

bool takesSessionLostRoad(std::string_view action) { return !contains(kRoadExemptActions, action); }

const std::set<std::string>& acceptedContentTypes(std::string_view action) {
    // The notice form post's answer may also come as text/html.
    static const std::set<std::string> withHtml = [] {
        auto types = platform::defaultJsonContentTypes();
        types.insert("text/html");
        return types;
    }();
    return action == kFormPostAction ? withHtml : platform::defaultJsonContentTypes();
}

SessionLostRoad& SessionLostRoad::shared() {
    static SessionLostRoad road;
    return road;
}

void SessionLostRoad::setPresenter(std::shared_ptr<LoginPresenter> presenter) {
    presenter_ = std::move(presenter);
    // Forgets a presentation the old presenter had not finished; otherwise isRunning could stay
    // true and the new presenter would not be asked.
    presenting_ = false;
}

bool SessionLostRoad::isRunning() const {
    // The flag covers the time from asking for the login screen until its completion runs; the
    // presenter's own answer covers the time the screen stays up after that.
    return presenting_ || (presenter_ && presenter_->isLoginScreenUp());
}

void SessionLostRoad::take(const std::shared_ptr<BackendCallSite>& site) {
    // Without a presenter the road ends here too: no login screen, no toast and no notification.
    if (isRunning() || !presenter_) {
        // Already handled for this session loss: only this screen's HUD goes.
        if (site) site->hideRequestHud();
        return;
    }
    // Set before the presenter is called, so that a completion run at once can clear it and a
    // second call arriving meanwhile is turned away.
    presenting_ = true;
    // The completion holds this copy, which keeps the presenter alive even if setPresenter
    // replaces it in the meantime.
    auto presenter = presenter_;
    presenter->presentLoginScreen([this, site, presenter] {
        // Cleared first, so the flag is already down when the observers of the notification run.
        presenting_ = false;
        presenter->showToastBar(std::string(kSessionLostToast));
        if (site) site->popToRootScreen();
        platform::NotificationCenter::defaultCenter().post(kSessionLostNotification);
    });
    if (site) site->hideRequestHud();
}

platform::Json BackendRequest::mergedParameters(const platform::Json& own) {
    auto parameters = parameter_Dict::stored();
    if (own.is_object()) {
        // The call's own value wins over a stored one: stored {"a":1} with own {"a":2,"b":3} gives
        // {"a":2,"b":3}. An `own` that is no object adds nothing.
        for (const auto& [key, value] : own.items()) parameters[key] = value;
    }
    return parameters;
}

platform::HttpRequest BackendRequest::httpRequest(std::string_view action, const platform::Json& parameters) {
    return backendCall(requestInForm(action, parameters));
}

void BackendRequest::handleResponse(const std::shared_ptr<BackendCallSite>& site, const BackendCall& call,
                                    const platform::HttpResponse& response) {
    // The response is judged before its body is parsed; one that is not acceptable takes the
    // failure path and never reaches onAnswer.
    if (!platform::isAcceptableJsonResponse(response, acceptedContentTypes(call.action))) {
        applyFailure(site, call);
        return;
    }
    auto body = platform::json::parse(response.body);
    if (!body) return;
    if (!body->is_object()) {  // a list or a bare value
        if (call.onNonObject) call.onNonObject();
        return;
    }
    BackendAnswer answer;
    answer.msg = platform::json::string(*body, "msg").value_or("");
    // Copied out before the body is moved on the next line; after the move the lookup would search
    // an emptied value.
    if (const auto* result = platform::json::value(*body, "result")) answer.result = *result;
    answer.body = std::move(*body);
    // Both conditions are needed: an exempt action such as getLogin gets this message through
    // onAnswer and so can show it itself.
    if (answer.msg == kSessionLostMessage && takesSessionLostRoad(call.action)) {
        SessionLostRoad::shared().take(site);
        return;
    }
    if (call.onAnswer) call.onAnswer(answer);
}

platform::HttpRequestHandle BackendRequest::send(std::shared_ptr<BackendCallSite> site, BackendCall call,
                                                 std::shared_ptr<platform::HttpClient> client) {
    if (call.showHud && site) site->showRequestHud();
    // Built while `call` is still intact, since the completion below takes it over by move.
    auto request = httpRequest(call.action, mergedParameters(call.parameters));
    if (!client) client = platform::HttpClient::shared();
    // The completion owns the call and a share of the site, so both last until the response has
    // been handled.
    return client->send(std::move(request),
                        [site = std::move(site), call = std::move(call)](platform::HttpResponse response) {
                            handleResponse(site, call, response);
                        });
}

}  // namespace backend
