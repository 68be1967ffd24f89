#include "Testing/AppScreens/AppScreenTest.h"

#include <algorithm>
#include <cstdlib>

#include "App/Backend/BackendAddress.h"
#include "App/Backend/parameter_Dict.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/Window.h"

namespace apptest {

using namespace platform;

void FakeLoginPresenter::presentLoginScreen(std::function<void()> done) {
    ++presented;
    // Runs `done` before returning, as if the user had logged in at once.
    if (done) done();
}

void RecordingChat::login(const std::string& user, const std::string& password, std::function<void(bool)> done) {
    logins.push_back({user, password});
    // `loginSucceeds` is copied when the login is asked for, so changing it afterwards affects
    // only later logins. The caller has returned before `done` runs.
    DispatchQueue::main()->async([done = std::move(done), ok = loginSucceeds] { done(ok); });
}

bool RecordingChat::logoff() {
    ++logoffs;
    return logoffSucceeds;
}

// The members are built before this body runs, in the header's order: the fresh folder, the UI
// environment, then the simulator. So the address already exists here, and the defaults are
// written after the test's own folder is in place.
AppScreenTest::AppScreenTest() {
    UserDefaults::standard()->setString(sim.address(), backend::kServerIpKey);
    parameter_Dict::store(parameter_Dict::getGeneralParameters(1));
    NibRegistry::shared().reset();
    backend::SessionLostRoad::shared().setPresenter(presenter);
    services->chat = chat;
}

AppScreenTest::~AppScreenTest() {
    // Animations and toasts end before the environment goes.
    env.driver().wait(1.5);
    // The road is shared by the whole process and outlives this fixture, so it must not keep this
    // test's presenter.
    backend::SessionLostRoad::shared().setPresenter(nullptr);
    NibRegistry::shared().reset();
}

void AppScreenTest::signIn(const std::string& user, const std::string& password, const std::string& classId,
                           const std::string& power) {
    // The "1" is the school id; accounts of another school need `logInAs`, which overwrites the
    // user defaults with the account's own values.
    parameter_Dict::storeLogin(parameter_Dict::prepareLoginRequest(user, password), "1", classId, power);
    UserDefaults::standard()->setString(user, "user_id");
    UserDefaults::standard()->setString(password, "password");
}

void AppScreenTest::logInAs(const std::string& userId) {
    const auto snapshot = sim.state().snapshot();
    for (const auto& account : snapshot.value("accounts", Json::array())) {
        if (account.value("user_id", "") != userId) continue;
        auto text = [&](const char* key) { return account.value(key, ""); };
        // Signing in comes before the address books are asked for, because their request is built
        // from the login stored here.
        signIn(userId, text("password"), text("class_id"), text("power"));
        for (const char* key : {"power", "school_id", "school_name", "class_id", "class_name", "student_name"})
            UserDefaults::standard()->setString(text(key), key);
        backendsim::Parameters asked;
        const Json stored = parameter_Dict::stored();
        for (const auto& [key, value] : stored.items())
            if (value.is_string()) asked.emplace_back(key, value.get<std::string>());
        const Json books = sim.state().answer("getMailList", asked);
        // A refusal carries an empty `result`, and then the stored address books stay as they
        // were. A success holds one object with the `student` and `teacher` lists.
        if (const auto* result = json::value(books, "result"); result && result->is_array() && !result->empty()) {
            UserDefaults::standard()->setObject(result->front().value("student", Json::array()), "ClassStongxunlu");
            UserDefaults::standard()->setObject(result->front().value("teacher", Json::array()), "ClassTtongxunlu");
        }
        return;
    }
    ADD_FAILURE() << "no account " << userId << " in the seed";
}

Json AppScreenTest::answerAs(const std::string& user, const std::string& action, const Json& keys) {
    // The login stays in force afterwards: a test that writes as a teacher and then opens a
    // parent's screen must log in as the parent in between.
    logInAs(user);
    backendsim::Parameters parameters;
    const auto merged = backend::BackendRequest::mergedParameters(keys);
    for (const auto& [key, value] : merged.items()) parameters.emplace_back(key, json::describe(value));
    return sim.state().answer(action, parameters);
}

std::shared_ptr<NavigationController> AppScreenTest::showInNavigation(std::shared_ptr<ViewController> screen) {
    auto navigation = NavigationController::withRoot(std::move(screen));
    env.show(navigation);
    return navigation;
}

void AppScreenTest::waitForRequests(const std::string& action, std::size_t count) {
    // `count` is the total since the simulator started, not the number of new requests: to wait
    // for a second request of the same action, pass 2. A failed assertion leaves only this helper,
    // and the test itself goes on.
    ASSERT_TRUE(env.driver().waitUntil([&] { return sim.requests(action).size() >= count; })) << action;
    settle();
}

void AppScreenTest::settle() {
    auto client = HttpClient::shared();
    // No active request is not enough, since a handler may start the next one. If a login's
    // handler asks for a list during the 0.05 s wait, the count is no longer 0 and another round
    // begins. The limit of 50 rounds turns an endless chain of requests into a failure.
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(pumpUntil([&] { return client->activeRequestCount() == 0; }));
        env.driver().wait(0.05);
        if (client->activeRequestCount() == 0) return;
    }
    ADD_FAILURE() << "requests keep starting";
}

std::vector<std::string> AppScreenTest::actions() const {
    std::vector<std::string> names;
    for (const auto& r : sim.requests())
        if (!r.action.empty()) names.push_back(r.action);
    return names;
}

std::string AppScreenTest::sentParameter(const std::string& action, std::size_t index, const std::string& key) const {
    const auto requests = sim.requests(action);
    // The two marker texts keep a missing request and a missing parameter apart from a parameter
    // sent empty, which returns "".
    if (index >= requests.size()) return "<no request>";
    for (const auto& [name, value] : requests[index].parameters)
        if (name == key) return value;
    return "<absent>";
}

void AppScreenTest::saveScreenshot(const std::string& name) {
    const char* dir = std::getenv("SCREENSHOT_DIR");
    // Without the variable nothing is written and the test carries on as usual.
    if (!dir) return;
    auto window = driver().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(screenshot(*window, std::string(dir) + "/" + name)) << name;
}

bool AppScreenTest::hudUp(ViewController& screen) const {
    return !ProgressHUD::hudsForView(*screen.view()).empty();
}

std::vector<std::string> AppScreenTest::toastBars() const {
    // The texts come from the recorder, not from the views on screen, so a toast that has already
    // gone still counts.
    std::vector<std::string> texts;
    for (const auto& r : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastBarShown)) texts.push_back(r.text);
    return texts;
}

bool AppScreenTest::toastShown(const std::string& text) const {
    const auto texts = toastBars();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool AppScreenTest::errorToastShown(const std::string& text) const {
    const auto bars = UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastBarShown);
    // Text and style must match in the same record: the same words in a toast of another style
    // don't count.
    return std::any_of(bars.begin(), bars.end(), [&text](const UIEventRecord& r) {
        return r.text == text && r.style == static_cast<int>(Toast::Style::error);
    });
}

}  // namespace apptest
