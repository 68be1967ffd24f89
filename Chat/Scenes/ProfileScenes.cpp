// The profile and applications screens' scenes and routes. The scenes also set up what the
// screens share for the whole program: the profile store, answering for these services' chat
// login, and the one applications screen, to which the app's chat glue hands every application.
#include "Chat/Contacts/Profiles/ProfileScreens.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Chat/Scenes/SharedApplyScreen.h"
#include "Platform/Store/SqliteObjectStore.h"

std::vector<SceneEntry> profileScenes(const Routes& routes) {
    std::weak_ptr<ChatServices> chat = routes->context().chat;
    UserProfileManager::setSharedInstance(std::make_shared<UserProfileManager>(
        platform::SqliteObjectStore::shared(), [chat] {
            auto services = chat.lock();
            return services ? services->loginUsername() : std::string();
        }));

    // The screen holds the app's services and the routes, which hold the hand-over and the
    // route: both hold the screen's maker weakly, the scene table strongly.
    auto applications = std::make_shared<SharedApplyScreen>(routes);
    routes->applications = applications;
    if (auto app = routes->app())
        app->addNewApply = [weak = std::weak_ptr<SharedApplyScreen>(applications)](const platform::Json& apply) {
            if (auto shared = weak.lock()) shared->get()->addNewApply(apply);
        };
    return {chatScreenScene<UserProfileViewController>(routes),
            chatScreenScene<UserProfileEditViewController>(routes),
            {"Chat", ApplyViewController::kClassName, ApplyViewController::kClassName, SceneEntry::Kind::real,
             SceneEntry::Wrapping::none,
             [applications](const AppServicesPtr&) -> std::shared_ptr<platform::ViewController> {
                 return applications->get();
             }}};
}

void SceneChatRoutes::openProfile(platform::ViewController& from, const std::string& chatUsername) {
    push(from, std::make_shared<UserProfileViewController>(app(), context(), chatUsername));
}

void SceneChatRoutes::openOwnProfileEditor(platform::ViewController& from) {
    push(from, std::make_shared<UserProfileEditViewController>(app(), context()));
}

void SceneChatRoutes::openApplications(platform::ViewController& from) {
    if (auto shared = applications.lock()) push(from, shared->get());
}
