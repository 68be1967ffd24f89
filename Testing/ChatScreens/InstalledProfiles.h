#pragma once
// Chat users' profiles in the profile store's memory, as a load from a configured store leaves
// them, for a test's lifetime; the process's profile store comes back after. The test links
// chatui_profiles. Main thread only.

#include <memory>
#include <string>

#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Platform/Store/StoreObject.h"

namespace chatscreens {

class InstalledProfiles {
public:
    InstalledProfiles() : previous_(UserProfileManager::sharedInstance()) {
        UserProfileManager::setSharedInstance(manager_);
    }
    ~InstalledProfiles() { UserProfileManager::setSharedInstance(previous_); }
    InstalledProfiles(const InstalledProfiles&) = delete;
    InstalledProfiles& operator=(const InstalledProfiles&) = delete;

    // The profile `username` wrote for themselves; an empty avatar address: no avatar.
    void add(const std::string& username, const std::string& nickname,
             const std::string& avatarURL = "") {
        auto object = platform::StoreObject::objectWithClassName(UserProfileManager::kClassName);
        object->setObject("username", username);
        object->setObject("nickname", nickname);
        if (!avatarURL.empty())
            object->setFile("avatar",
                            platform::StoreFile::storedFile(UserProfileManager::kAvatarFileName,
                                                            "stored-" + username, avatarURL));
        object->setACL(platform::AccessList::publicReadOwnerWrite(username));
        manager_->saveProfileObjectInMemory(object);
    }

private:
    std::shared_ptr<UserProfileManager> previous_;
    // No store behind it: only the copy in memory answers.
    std::shared_ptr<UserProfileManager> manager_ =
        std::make_shared<UserProfileManager>(nullptr, nullptr);
};

}  // namespace chatscreens
