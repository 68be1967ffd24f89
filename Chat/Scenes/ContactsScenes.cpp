// The contacts, robot and chat settings screens' scenes and routes.
#include "Chat/Contacts/Contacts/AddFriendViewController.h"
#include "Chat/Contacts/Contacts/BlackListViewController.h"
#include "Chat/Contacts/Contacts/ContactsViewController.h"
#include "Chat/Contacts/Profiles/ProfileDisplay.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Chat/Contacts/Robots/RobotListViewController.h"
#include "Chat/Contacts/Settings/DebugViewController.h"
#include "Chat/Contacts/Settings/EditNicknameViewController.h"
#include "Chat/Contacts/Settings/LoginViewController.h"
#include "Chat/Contacts/Settings/PushNotificationViewController.h"
#include "Chat/Contacts/Settings/SettingsViewController.h"
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Chat/Scenes/SharedApplyScreen.h"
#include "Platform/UI/Controls.h"

namespace {

// The applications of the one applications screen; nicknames and avatars from the profile store.
contacts::ContactsDirectory directory(const std::weak_ptr<SceneChatRoutes>& routes) {
    // Looks the applications screen up anew at each call. Both links are weak, so a screen that
    // keeps this directory keeps neither the routes nor the applications alive, and null comes
    // back once either is gone.
    auto applications = [routes]() -> std::shared_ptr<ApplyViewController> {
        auto held = routes.lock();
        auto shared = held ? held->applications.lock() : nullptr;
        return shared ? shared->get() : nullptr;
    };
    contacts::ContactsDirectory directory;
    // Without an applications screen the list is empty, not an error. The style goes over as a
    // plain int, so the contacts code needn't know the applications' enum.
    directory.pendingApplications = [applications] {
        std::vector<contacts::PendingApplication> pending;
        if (auto screen = applications())
            for (const auto& apply : screen->loginUserApplications())
                pending.push_back({apply.applicantUsername, static_cast<int>(apply.style)});
        return pending;
    };
    directory.clearApplications = [applications] {
        if (auto screen = applications()) screen->clear();
    };
    directory.applicationsChangedNotification = ApplyViewController::kApplicationsChangedNotification;
    // The manager is fetched at call time, here and below, so a shared instance replaced after the
    // screen was made is the one used.
    directory.nickname = [](const std::string& username) {
        return UserProfileManager::sharedInstance()->getNickNameWithUsername(username);
    };
    directory.avatar = [](platform::ImageView& view, const std::string& username) {
        imageWithUsername(view, username);
    };
    directory.loadProfiles = [](const std::vector<QKBuddy>& buddies, std::function<void()> loaded) {
        // `loaded` runs only on success; after a failure the screen gets no call and goes on with
        // what it has.
        UserProfileManager::sharedInstance()->loadUserProfileInBackgroundWithBuddy(
            buddies, true, [loaded = std::move(loaded)](bool succeeded, const platform::StoreFailure&) {
                if (succeeded) loaded();
            });
    };
    return directory;
}

// A screen of this area that reads the other screens' stores.
template <class Screen>
SceneEntry directoryScene(const Routes& routes) {
    // Keeps the names and wrapping of the ordinary entry and replaces only its maker, because
    // these screens take the directory as a third constructor argument.
    auto entry = chatScreenScene<Screen>(routes);
    // The strong capture matters: the entry keeps the routes alive, while the directory it hands
    // out holds them only weakly.
    entry.make = [routes](const AppServicesPtr& app) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<Screen>(app, routes->context(), directory(routes));
    };
    return entry;
}

}  // namespace

// A screen whose constructor takes a ContactsDirectory goes through directoryScene; the others
// take just the app and the context, which chatScreenScene supplies.
std::vector<SceneEntry> contactsScenes(const Routes& routes) {
    return {
        directoryScene<ContactsViewController>(routes),
        directoryScene<AddFriendViewController>(routes),
        directoryScene<BlackListViewController>(routes),
        chatScreenScene<RobotListViewController>(routes),
        directoryScene<SettingsViewController>(routes),
        chatScreenScene<PushNotificationViewController>(routes),
        chatScreenScene<EditNicknameViewController>(routes),
        chatScreenScene<DebugViewController>(routes),
        chatScreenScene<LoginViewController>(routes),
    };
}
