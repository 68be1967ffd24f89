#pragma once
// Chat users' profiles in a configured profile store of the test's own (an embedded store in
// the app folder), loaded into the profile store's memory as the app loads them, for a test's
// lifetime; the process's profile store comes back after. The test runs in an app folder
// (ChatScreenTest's) and links chatui_profiles. Main thread only.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Store/SqliteObjectStore.h"

namespace chatscreens {

class InstalledProfiles {
public:
    InstalledProfiles() : previous_(UserProfileManager::sharedInstance()) {
        EXPECT_FALSE(store_->configure({"app", "key"}));
        UserProfileManager::setSharedInstance(manager_);
    }
    ~InstalledProfiles() { UserProfileManager::setSharedInstance(previous_); }
    InstalledProfiles(const InstalledProfiles&) = delete;
    InstalledProfiles& operator=(const InstalledProfiles&) = delete;

    // Saves the profile `username` wrote for themselves, with a picture as avatar or without.
    void add(const std::string& username, const std::string& nickname, bool withAvatar) {
        store_->setCurrentUser(username);
        auto object = platform::StoreObject::objectWithClassName(UserProfileManager::kClassName);
        object->setObject("username", username);
        object->setObject("nickname", nickname);
        if (withAvatar) {
            const auto jpeg =
                platform::Image::filled({4, 4}, platform::Color(0, 0.5, 1)).jpegData(0.5);
            object->setFile(
                "avatar", platform::StoreFile::fileWithName(UserProfileManager::kAvatarFileName,
                                                            std::string(jpeg.begin(), jpeg.end())));
        }
        std::optional<bool> saved;
        store_->save(object, [&](bool ok, const platform::StoreFailure&) { saved = ok; });
        ASSERT_TRUE(platform::pumpUntil([&] { return saved.has_value(); }));
        ASSERT_TRUE(*saved);
        store_->setCurrentUser("");
    }
    // Loads their profiles from the store into memory, where the getters answer from.
    void load(const std::vector<std::string>& usernames) {
        std::optional<bool> loaded;
        manager_->loadUserProfileInBackground(
            usernames, false, [&](bool ok, const platform::StoreFailure&) { loaded = ok; });
        ASSERT_TRUE(platform::pumpUntil([&] { return loaded.has_value(); }));
        ASSERT_TRUE(*loaded);
    }
    // The avatar's address the store gave; empty without one.
    std::string avatarOf(const std::string& username) const {
        const auto profile = manager_->getUserProfileByUsername(username);
        return profile ? profile->imageUrl : "";
    }

private:
    std::shared_ptr<UserProfileManager> previous_;
    std::shared_ptr<platform::SqliteObjectStore> store_ =
        std::make_shared<platform::SqliteObjectStore>(platform::AppFolders::library() +
                                                      "/ProfileStore");
    std::shared_ptr<UserProfileManager> manager_ =
        std::make_shared<UserProfileManager>(store_, nullptr);
};

}  // namespace chatscreens
