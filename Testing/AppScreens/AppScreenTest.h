#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/Backend/BackendRequest.h"
#include "App/Kit/AppServices.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Json.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/BackendSim/BackendSim.h"

namespace platform {
class NavigationController;
class ViewController;
}  // namespace platform

namespace apptest {

// The session-lost road's screens, counted instead of shown.
class FakeLoginPresenter : public backend::LoginPresenter {
public:
    int presented = 0;
    void presentLoginScreen(std::function<void()> done) override;
    bool isLoginScreenUp() const override { return false; }
    void showToastBar(const std::string&) override {}
};

// A chat library that records the logins and log-offs asked of it and answers as told.
class RecordingChat : public ChatLibrary {
public:
    struct Login {
        std::string user, password;
    };
    std::vector<Login> logins;
    int logoffs = 0;
    bool loginSucceeds = true;
    bool logoffSucceeds = true;

    void registerSDK(const std::string&, const std::string&, const platform::Json&) override {}
    void registerPrivateServer(const platform::Json&) override {}
    void setIsAutoFetchBuddyList(bool) override {}
    void setIsUseIp(bool) override {}
    void addListener(std::weak_ptr<ChatGlueListener>) override {}
    void removeListener() override {}
    void didFinishLaunchingWithOptions(const platform::Json&) override {}
    void forward(AppEvent) override {}
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string&) override {}
    void didFailToRegisterForRemoteNotificationsWithError(const std::string&) override {}
    void importDataToNewDatabase() override {}
    void loadDataFromDatabase() override {}
    void asyncFetchMyGroupsList() override {}
    std::string groupSubject(const std::string&) override { return {}; }
    // Answers on the main queue, as the library does.
    void login(const std::string& user, const std::string& password, std::function<void(bool)> done) override;
    bool logoff() override;
};

// The base of a screen test: a fresh app folder, the UI environment with its virtual clock,
// the backend simulator with the demonstration seed as the stored backend address, the
// launch's `GeneralParameters`, a counting login presenter for the session-lost road and
// services with a recording chat library.
class AppScreenTest : public ::testing::Test {
protected:
    AppScreenTest();
    ~AppScreenTest() override;

    // Stores a login of a seed account as the login screen does (`GeneralParameters` with
    // `un` and `up`, the school, class and role; the user defaults `user_id` and `password`),
    // so that the simulator takes the requests that follow as that account's.
    void signIn(const std::string& user, const std::string& password, const std::string& classId = "11",
                const std::string& power = "0");
    // The same for a seed account by its id, with the role, the ids and the names it has there
    // and the class address books a login stores.
    void logInAs(const std::string& userId);

    // Shows `screen` as the root of a navigation controller in the key window.
    std::shared_ptr<platform::NavigationController> showInNavigation(std::shared_ptr<platform::ViewController> screen);

    // Until the simulator has answered `count` requests of `action` and the main queue has
    // handled everything that followed (a handler may start the next request of a chain).
    void waitForRequests(const std::string& action, std::size_t count = 1);
    // Until no request is in flight and every answer has been handled.
    void settle();
    // The actions the simulator received, in order (picture downloads left out).
    std::vector<std::string> actions() const;
    // The parameters of the `index`th request of `action`.
    std::string sentParameter(const std::string& action, std::size_t index, const std::string& key) const;

    // The simulator's answer to `action` asked as the seed's `user` with `keys` over the
    // session's parameters, straight to its state: how a test writes what a screen will read.
    platform::Json answerAs(const std::string& user, const std::string& action, const platform::Json& keys);

    bool hudUp(platform::ViewController& screen) const;
    // With SCREENSHOT_DIR set, writes the key window's picture there as `name`.
    void saveScreenshot(const std::string& name);
    std::vector<std::string> toastBars() const;
    bool toastShown(const std::string& text) const;
    // Whether a toast bar of the error style said `text`.
    bool errorToastShown(const std::string& text) const;
    platform::UIDriver& driver() { return env.driver(); }

    platform::ScopedAppRoot root;
    platform::ScopedUITestEnvironment env;
    backendsim::BackendSim sim{backendsim::BackendState::fromFile(backendsim::BackendSim::demoSeedPath())};
    std::shared_ptr<FakeLoginPresenter> presenter = std::make_shared<FakeLoginPresenter>();
    std::shared_ptr<RecordingChat> chat = std::make_shared<RecordingChat>();
    AppServicesPtr services = std::make_shared<AppServices>();
};

}  // namespace apptest
