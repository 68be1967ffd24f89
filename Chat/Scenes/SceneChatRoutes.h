#pragma once
// The routes between chat screens over the scene table's screen classes. Each area of screens
// defines its routes and its scenes in its own file (ConversationScenes.cpp, ...); this class
// and AreaScenes.h keep one section per area.

#include <memory>
#include <string>
#include <vector>

#include "App/Scenes/SceneTable.h"
#include "Chat/Kit/ChatContext.h"

class SceneChatRoutes : public ChatRoutes, public std::enable_shared_from_this<SceneChatRoutes> {
public:
    // The routes hold the app's services weakly: the services outlive every screen.
    SceneChatRoutes(std::weak_ptr<AppServices> app, ChatServicesPtr chat)
        : app_(std::move(app)), chat_(std::move(chat)) {}

    // What a screen made by the routes or the table gets.
    ChatContext context() { return {chat_, shared_from_this()}; }
    AppServicesPtr app() const { return app_.lock(); }

    // ---- Conversation ----
    void openConversation(platform::ViewController& from, const std::string& chatter,
                          ConversationKind kind, const ConversationOpening& opening = {}) override;
    void openLocation(platform::ViewController& from, double latitude, double longitude,
                      const std::string& address) override;

    // ---- Group list and member list ----
    void openMemberList(platform::ViewController& from, const std::string& groupId) override;

    // ---- Contacts, robots and settings ----
    void openGroupList(platform::ViewController& from) override;
    void openChatroomList(platform::ViewController& from) override;
    void openOwnProfileEditor(platform::ViewController& from) override;

    // ---- Profiles and applications ----
    void openProfile(platform::ViewController& from, const std::string& chatUsername) override;
    void openApplications(platform::ViewController& from) override;
    // The maker of the one applications screen (held by the scene table; the screen holds the
    // routes, so they hold it weakly).
    std::weak_ptr<class SharedApplyScreen> applications;

    // ---- Groups ----
    void openGroupDetail(platform::ViewController& from, const std::string& groupId) override;

    // ---- Public groups and chatrooms ----
    void openChatroomDetail(platform::ViewController& from,
                            const std::string& chatroomId) override;

    // Pushes `screen` on the navigation `from` is in (nothing when it is in none).
    static void push(platform::ViewController& from,
                     const std::shared_ptr<platform::ViewController>& screen);
    // A stand-in for a screen still to come, titled `title`.
    void pushPlaceholder(platform::ViewController& from, const std::string& className,
                         const std::string& title);

private:
    std::weak_ptr<AppServices> app_;
    ChatServicesPtr chat_;
};

// A chat screen no storyboard holds, registered under its class name so that scripts and the
// routes open it by that name.
template <class Screen>
SceneEntry chatScreenScene(const std::shared_ptr<SceneChatRoutes>& routes) {
    return {"Chat",
            Screen::kClassName,
            Screen::kClassName,
            SceneEntry::Kind::real,
            SceneEntry::Wrapping::none,
            [routes](const AppServicesPtr& app) -> std::shared_ptr<platform::ViewController> {
                return std::make_shared<Screen>(app, routes->context());
            }};
}
