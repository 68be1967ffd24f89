#include "Testing/AppScreens/AppScreenTest.h"

#include <algorithm>

#include "App/Backend/BackendAddress.h"
#include "App/Backend/parameter_Dict.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"

namespace apptest {

using namespace platform;

void FakeLoginPresenter::presentLoginScreen(std::function<void()> done) {
    ++presented;
    if (done) done();
}

void RecordingChat::login(const std::string& user, const std::string& password, std::function<void(bool)> done) {
    logins.push_back({user, password});
    DispatchQueue::main()->async([done = std::move(done), ok = loginSucceeds] { done(ok); });
}

bool RecordingChat::logoff() {
    ++logoffs;
    return logoffSucceeds;
}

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
    backend::SessionLostRoad::shared().setPresenter(nullptr);
    NibRegistry::shared().reset();
}

void AppScreenTest::signIn(const std::string& user, const std::string& password, const std::string& classId,
                           const std::string& power) {
    parameter_Dict::storeLogin(parameter_Dict::prepareLoginRequest(user, password), "1", classId, power);
    UserDefaults::standard()->setString(user, "user_id");
    UserDefaults::standard()->setString(password, "password");
}

std::shared_ptr<NavigationController> AppScreenTest::showInNavigation(std::shared_ptr<ViewController> screen) {
    auto navigation = NavigationController::withRoot(std::move(screen));
    env.show(navigation);
    return navigation;
}

void AppScreenTest::signInAs(const std::string& userId) {
    const Json state = sim.state().snapshot();
    for (const auto& account : state["accounts"]) {
        if (account.value("user_id", "") != userId) continue;
        auto request = parameter_Dict::prepareLoginRequest(userId, account.value("password", ""));
        parameter_Dict::storeLogin(request, account.value("school_id", ""), account.value("class_id", ""),
                                   account.value("power", ""));
        UserDefaults::standard()->setString(userId, "user_id");
        UserDefaults::standard()->setString(account.value("power", ""), "power");
        return;
    }
    ADD_FAILURE() << "no account " << userId << " in the seed";
}

void AppScreenTest::waitForRequests(const std::string& action, std::size_t count) {
    ASSERT_TRUE(env.driver().waitUntil([&] { return sim.requests(action).size() >= count; })) << action;
    settle();
}

void AppScreenTest::settle() {
    auto client = HttpClient::shared();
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
    if (index >= requests.size()) return "<no request>";
    for (const auto& [name, value] : requests[index].parameters)
        if (name == key) return value;
    return "<absent>";
}

bool AppScreenTest::hudUp(ViewController& screen) const {
    return !ProgressHUD::hudsForView(*screen.view()).empty();
}

std::vector<std::string> AppScreenTest::toastBars() const {
    std::vector<std::string> texts;
    for (const auto& r : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastBarShown)) texts.push_back(r.text);
    return texts;
}

bool AppScreenTest::toastShown(const std::string& text) const {
    const auto texts = toastBars();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace apptest
