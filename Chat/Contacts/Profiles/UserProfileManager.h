#pragma once
// Chat users' profiles (a nickname and an avatar, objects of the class "qvuser" in the object
// store): the one door every screen reads them through. The getters answer at once from the
// copy in memory, so rows may call them while drawing; loads, changes and uploads run in the
// store's background and complete on the main queue. A store that is not set up fails at once,
// the copy stays as it was and the getters keep their fallbacks (the user name, no picture).
//
// Only a profile written by the user it names counts (the store lets only an object's owner
// write it, so another user cannot pass off an object as someone's profile).
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Json.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Store/ObjectStore.h"

struct QKBuddy;

struct UserProfileEntity {
    std::string objectId;
    std::string username;
    std::string nickname;  // empty: none
    std::string imageUrl;  // empty: no avatar

    // The profile an object of the store holds.
    static UserProfileEntity initWithProfileObject(const platform::StoreObject& object);
};

class UserProfileManager : public std::enable_shared_from_this<UserProfileManager> {
public:
    using Completion = std::function<void(bool succeeded, const platform::StoreFailure& error)>;
    using ObjectCompletion =
        std::function<void(const platform::StoreObjectPtr& object, const platform::StoreFailure& error)>;
    // The logged-in chat user name, read at each call; empty: nobody.
    using LoginUsername = std::function<std::string()>;

    static constexpr const char* kClassName = "qvuser";
    // The avatar's side in pixels and its file's name (the data is JPEG all the same).
    static constexpr double kAvatarSide = 120;
    static constexpr const char* kAvatarFileName = "image.png";

    // Made with make_shared: background completions hold the manager weakly.
    UserProfileManager(std::shared_ptr<platform::ObjectStore> store, LoginUsername loginUsername);

    // The process's one: made on first use over the app's store with nobody logged in, until
    // the chat scenes (with the chat login) or a test install another.
    static std::shared_ptr<UserProfileManager> sharedInstance();
    static void setSharedInstance(std::shared_ptr<UserProfileManager> manager);

    // After a chat login: the own object's id from the user defaults, the store's user, the
    // pinned profiles back into memory.
    void initProfileStore();
    // At logout.
    void clearProfileStore();
    void initData();

    std::optional<UserProfileEntity> getUserProfileByUsername(const std::string& username) const;
    std::optional<UserProfileEntity> getCurUserProfile() const;
    // The profile's nickname when it has one, else the user name itself.
    std::string getNickNameWithUsername(const std::string& username) const;

    void loadUserProfileInBackground(const std::vector<std::string>& usernames, bool saveToLocal,
                                     Completion completion);
    // The buddies without a profile in memory yet; none: completion(true) before returning.
    void loadUserProfileInBackgroundWithBuddy(const std::vector<QKBuddy>& buddies, bool saveToLocal,
                                              Completion completion);
    // Sets the fields ("nickname": text, ...) on the login user's object and saves it.
    void updateUserProfileInBackground(const platform::Json& fields, Completion completion);
    // Scales and crops the picture to 120 x 120 and saves it as the login user's avatar.
    void uploadUserHeadImageProfileInBackground(const platform::Image& picture, Completion completion);
    // The login user's own object (a new one when the store has none yet).
    void queryProfileObjectWithCompletion(ObjectCompletion completion);

    void saveProfileObjectInDisk(const platform::StoreObjectPtr& object);
    void saveProfileObjectInMemory(const platform::StoreObjectPtr& object);

    std::string loginUsername() const { return loginUsername_ ? loginUsername_() : std::string(); }
    const std::string& curusername() const { return curusername_; }
    const std::string& objectId() const { return objectId_; }

private:
    // Sets `apply`'s fields on the login user's object (addressed by its id when known, else
    // found first) and saves it; on success the object goes to memory and the pin.
    void changeOwnProfile(std::function<void(platform::StoreObject&)> apply, Completion completion);
    void saveChanged(const platform::StoreObjectPtr& object,
                     const std::function<void(platform::StoreObject&)>& apply, Completion completion);

    std::shared_ptr<platform::ObjectStore> store_;
    LoginUsername loginUsername_;
    std::string curusername_;
    std::map<std::string, UserProfileEntity> users_;
    std::string objectId_;
};
