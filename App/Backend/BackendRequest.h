#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "Platform/Core/Json.h"
#include "Platform/Net/HttpClient.h"

// The one way screens talk to the backend: merge the screen's keys over `GeneralParameters`
// read now, sign, send in the action's form, accept by status and content type, ignore answers
// that are not JSON objects (unless the call takes them), take the session-lost road on
// "UserStatusIsSame", and hand `msg` and `result` to the screen. All of it runs on the main
// thread; the handlers run on the main queue. A request in flight keeps its call site alive and
// releases it there, never on the HTTP worker.
namespace backend {

inline constexpr std::string_view kSessionLostMessage = "UserStatusIsSame";
inline constexpr std::string_view kSessionLostNotification = "yididenglu";
inline constexpr std::string_view kSessionLostToast = "您的账号在异地登录";

enum class RequestForm {
    get,            // GET of the signed URL
    postSignedUrl,  // POST of the signed URL, no body
    formPost,       // form POST of action, data, format, pv and secret
};

// What a screen does when the transfer fails (transport error, status outside 200-299, or a
// body that is not JSON of an accepted content type).
enum class FailureForm {
    nothing,     // the HUD, when shown, stays
    hide,        // the HUD is hidden
    endRefresh,  // the list's pull-to-refresh view ends refreshing
    toast,       // toast bar with the screen's text, action button enabled, HUD hidden
};

RequestForm formForAction(std::string_view action);
// Every backend call goes out in this form: never sent twice by the transport behind the
// screen's back (an action may write), and ended after the call deadline
// (`backend.callDeadlineSeconds`) even while bytes still trickle in.
platform::HttpRequest backendCall(platform::HttpRequest request);
// False for the four actions that never look for "UserStatusIsSame".
bool takesSessionLostRoad(std::string_view action);
// The content types an action's answer may come with.
const std::set<std::string>& acceptedContentTypes(std::string_view action);

// The screen side of a request. Every operation has an empty default.
class BackendCallSite {
public:
    virtual ~BackendCallSite() = default;
    virtual void showRequestHud() {}
    virtual void hideRequestHud() {}
    virtual void endRefreshing() {}
    // The toast bar with the text; the action button enabled again; the HUD hidden.
    virtual void showFailureToast(const std::string& /*text*/) {}
    // Pops the screen's navigation controller to its root, animated.
    virtual void popToRootScreen() {}
};

// The UI side of the session-lost road.
class LoginPresenter {
public:
    virtual ~LoginPresenter() = default;
    // Presents a new login screen in a new navigation controller, modally and animated, from
    // the window's top-most screen; `presented` runs once the presentation has completed.
    virtual void presentLoginScreen(std::function<void()> presented) = 0;
    // True while the login screen presented last is on screen and not leaving.
    virtual bool isLoginScreenUp() const = 0;
    virtual void showToastBar(const std::string& text) = 0;
};

// The process-wide road for "UserStatusIsSame". It runs once per session loss: while the
// login screen it presented is up, a further such answer only hides that screen's HUD.
class SessionLostRoad {
public:
    static SessionLostRoad& shared();

    void setPresenter(std::shared_ptr<LoginPresenter> presenter);
    std::shared_ptr<LoginPresenter> presenter() const { return presenter_; }

    void take(const std::shared_ptr<BackendCallSite>& site);
    // True from a road's start until its login screen has gone.
    bool isRunning() const;

private:
    std::shared_ptr<LoginPresenter> presenter_;
    bool presenting_ = false;
};

struct BackendAnswer {
    std::string msg;         // empty when absent or not a text
    platform::Json result;   // null when absent
    platform::Json body;     // the whole answer object
};

struct BackendCall {
    std::string action;
    platform::Json parameters = platform::Json::object();  // the screen's keys; they win
    FailureForm failure = FailureForm::nothing;
    std::string failureText;  // for FailureForm::toast
    bool showHud = true;      // further pages and chained requests pass false
    // Every accepted JSON object whose `msg` does not take the road.
    std::function<void(const BackendAnswer&)> onAnswer;
    // After the failure form's own effect (optional).
    std::function<void()> onFailure;
    // An accepted JSON answer that is not an object, for the few screens that act on one
    // (optional; without it such an answer is ignored).
    std::function<void()> onNonObject;
};

class BackendRequest {
public:
    // Runs the call pattern; the client defaults to the shared one.
    static platform::HttpRequestHandle send(std::shared_ptr<BackendCallSite> site, BackendCall call,
                                            std::shared_ptr<platform::HttpClient> client = nullptr);

    // `GeneralParameters` as stored now with the screen's keys set over it.
    static platform::Json mergedParameters(const platform::Json& own);
    // The HTTP request of an action with its full parameter dictionary.
    static platform::HttpRequest httpRequest(std::string_view action, const platform::Json& parameters);

    // What the response handler does, for one answer; exposed so that tests can drive it.
    static void handleResponse(const std::shared_ptr<BackendCallSite>& site, const BackendCall& call,
                               const platform::HttpResponse& response);
};

}  // namespace backend
