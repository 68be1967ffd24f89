#pragma once
// For tests: a configured profile store installed as the shared one, which knows the given chat
// users (nickname, and an avatar file) and nobody else, and the cells showing chat users through
// it as the app has them; both are undone after.
// Needs a ScopedAppRoot (the store's files) and the main thread.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Chat/Cells/ChatUserDisplay.h"
#include "Chat/Contacts/Profiles/ProfileDisplay.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Store/SqliteObjectStore.h"

namespace chatui::test {

class ScopedProfileStore {
public:
    // username -> nickname
    explicit ScopedProfileStore(const std::map<std::string, std::string>& profiles) {
        auto store = std::make_shared<platform::SqliteObjectStore>(platform::AppFolders::library() + "/Profiles");
        ok_ = !store->configure({"app", "key"});
        for (const auto& [username, nickname] : profiles) {
            store->setCurrentUser(username);
            auto object = platform::StoreObject::objectWithClassName(UserProfileManager::kClassName);
            object->setObject("username", username);
            object->setObject("nickname", nickname);
            object->setFile("avatar", platform::StoreFile::fileWithName("image.png", "jpeg of " + username));
            std::optional<bool> saved;
            store->save(object, [&](bool ok, const platform::StoreFailure&) { saved = ok; });
            ok_ = ok_ && platform::pumpUntil([&] { return saved.has_value(); }) && *saved;
        }
        store->setCurrentUser("velto_reader");
        auto manager = std::make_shared<UserProfileManager>(store, [] { return std::string("velto_reader"); });
        UserProfileManager::setSharedInstance(manager);
        installProfileDisplay();
        std::vector<std::string> names;
        for (const auto& entry : profiles) names.push_back(entry.first);
        std::optional<bool> loaded;
        manager->loadUserProfileInBackground(names, false,
                                             [&](bool ok, const platform::StoreFailure&) { loaded = ok; });
        ok_ = ok_ && platform::pumpUntil([&] { return loaded.has_value(); }) && *loaded;
    }
    ~ScopedProfileStore() {
        setChatUserDisplay({});
        UserProfileManager::setSharedInstance(nullptr);
    }
    // What the app installs (Chat/Scenes).
    static void installProfileDisplay() {
        setChatUserDisplay({[](platform::Label& label, const std::string& username) { setTextWithUsername(label, username); },
                            [](platform::ImageView& view, const std::string& username) { imageWithUsername(view, username); }});
    }
    ScopedProfileStore(const ScopedProfileStore&) = delete;
    ScopedProfileStore& operator=(const ScopedProfileStore&) = delete;

    // Whether every profile was stored and loaded.
    bool ready() const { return ok_; }
    static std::string avatarURL(const std::string& username) {
        auto profile = UserProfileManager::sharedInstance()->getUserProfileByUsername(username);
        return profile ? profile->imageUrl : std::string();
    }

private:
    bool ok_ = false;
};

}  // namespace chatui::test
