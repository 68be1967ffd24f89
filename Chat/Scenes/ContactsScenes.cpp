// The contacts, robot and chat settings screens' scenes and routes.
#include "App/Launch/ApplyList.h"
#include "Chat/Contacts/Contacts/AddFriendViewController.h"
#include "Chat/Contacts/Contacts/BlackListViewController.h"
#include "Chat/Contacts/Contacts/ContactsViewController.h"
#include "Chat/Contacts/Robots/RobotListViewController.h"
#include "Chat/Contacts/Settings/DebugViewController.h"
#include "Chat/Contacts/Settings/EditNicknameViewController.h"
#include "Chat/Contacts/Settings/LoginViewController.h"
#include "Chat/Contacts/Settings/PushNotificationViewController.h"
#include "Chat/Contacts/Settings/SettingsViewController.h"
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"

namespace {

// The applications the chat glue keeps; nicknames are the user names until the profile store
// is there.
contacts::ContactsDirectory directory() {
    contacts::ContactsDirectory directory;
    directory.pendingApplications = [] {
        std::vector<contacts::PendingApplication> pending;
        for (const auto& entry : ApplyList::shareController().entries()) {
            const auto username = entry.value("username", platform::Json());
            const auto style = entry.value("applyStyle", platform::Json());
            pending.push_back({username.is_string() ? username.get<std::string>() : std::string(),
                               style.is_number_integer() ? style.get<int>() : -1});
        }
        return pending;
    };
    directory.clearApplications = [] { ApplyList::shareController().clear(); };
    return directory;
}

// A screen of this area that reads the other screens' stores.
template <class Screen>
SceneEntry directoryScene(const Routes& routes) {
    auto entry = chatScreenScene<Screen>(routes);
    entry.make = [routes](const AppServicesPtr& app) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<Screen>(app, routes->context(), directory());
    };
    return entry;
}

}  // namespace

std::vector<SceneEntry> contactsScenes(const Routes& routes) {
    return {
        directoryScene<ContactsViewController>(routes),
        directoryScene<AddFriendViewController>(routes),
        chatScreenScene<BlackListViewController>(routes),
        chatScreenScene<RobotListViewController>(routes),
        directoryScene<SettingsViewController>(routes),
        chatScreenScene<PushNotificationViewController>(routes),
        chatScreenScene<EditNicknameViewController>(routes),
        chatScreenScene<DebugViewController>(routes),
        chatScreenScene<LoginViewController>(routes),
    };
}
