/*
 * Keeps chat users' profiles in memory by user name, backed by an object store that also pins them
 * on the device for the next login. Lookups answer from memory alone; the store's answers fill it
 * later, through one gate that drops objects their user could not have written. A change to the
 * login user's own profile goes to the object with the known id, or to one found or made by a
 * query, and reaches memory once the save has succeeded. initProfileStore belongs at login and
 * clearProfileStore at logout, and store callbacks hold the manager weakly, so it may go while a
 * request is open.
 */
#include "Chat/Contacts/Profiles/UserProfileManager.h"

#include <utility>

#include "Chat/Contacts/Profiles/ProfileDisplay.h"
#include "Chat/Contacts/Profiles/ProfileRules.h"
#include "Chat/Kit/ChatKeys.h"
#include "Chat/Kit/MainThread.h"
#include "ChatService/Base/QKBuddy.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Store/SqliteObjectStore.h"

using platform::StoreObject;
using platform::StoreObjectPtr;
using platform::StoreQuery;

namespace {

// A field that is missing or not a string reads as empty, so callers need to test for empty text
// only.
std::string textField(const StoreObject& object, const char* key) {
    return platform::json::asString(object.objectForKey(key)).value_or("");
}

// Returns the slot itself, not a copy, so that sharedInstance and setSharedInstance work on the
// same pointer.
std::shared_ptr<UserProfileManager>& sharedSlot() {
    static std::shared_ptr<UserProfileManager> manager;
    return manager;
}

// Whether the object may stand for `username`'s profile: the store lets only that user write it.
bool isWrittenBy(const StoreObject& object, const std::string& username) {
    // An object without an access list counts as not written by the user, and so does any object
    // when the name is empty.
    return !username.empty() && object.ACL() && object.ACL()->canWrite(username);
}

}  // namespace

// Copies the fields without judging them; saveProfileObjectInMemory decides whether the result may
// be used. Without an avatar file the URL is left unset.
UserProfileEntity UserProfileEntity::initWithProfileObject(const StoreObject& object) {
    UserProfileEntity entity;
    entity.objectId = object.objectId();
    entity.username = textField(object, "username");
    entity.nickname = textField(object, "nickname");
    if (auto avatar = object.fileForKey("avatar")) entity.imageUrl = avatar->url();
    return entity;
}

UserProfileManager::UserProfileManager(std::shared_ptr<platform::ObjectStore> store,
                                       LoginUsername loginUsername)
    : store_(std::move(store)), loginUsername_(std::move(loginUsername)) {}

// Builds the default manager when the slot is empty, so after setSharedInstance(nullptr) the next
// call makes a new one.
std::shared_ptr<UserProfileManager> UserProfileManager::sharedInstance() {
    auto& manager = sharedSlot();
    if (!manager) manager = std::make_shared<UserProfileManager>(platform::SqliteObjectStore::shared(), nullptr);
    return manager;
}

void UserProfileManager::setSharedInstance(std::shared_ptr<UserProfileManager> manager) {
    sharedSlot() = std::move(manager);
}

void UserProfileManager::initProfileStore() {
    requireMainThread("UserProfileManager::initProfileStore");
    // An id saved by an earlier query lets the first change go straight to a save without looking
    // the object up again.
    const auto login = loginUsername();
    if (auto id = platform::UserDefaults::standard()->stringForKey(chatKey::profile(login)); id && !id->empty())
        objectId_ = *id;
    // Noted for clearProfileStore, which can then remove this user's saved id even if the login
    // name has changed by that time.
    curusername_ = login;
    store_->setCurrentUser(login);
    initData();
}

void UserProfileManager::clearProfileStore() {
    requireMainThread("UserProfileManager::clearProfileStore");
    objectId_.clear();
    // Must run before curusername_ is cleared, or the key would be built from an empty name and
    // the user's id would stay in the defaults. Pinned profiles are not removed.
    platform::UserDefaults::standard()->removeObjectForKey(chatKey::profile(curusername_));
    curusername_.clear();
    store_->setCurrentUser("");
    users_.clear();
}

void UserProfileManager::initData() {
    // Memory is emptied at once but refilled when the store answers, so lookups in between find
    // nothing. If the query fails, nothing is added.
    users_.clear();
    store_->findObjects(StoreQuery::all(kClassName).fromPinWithName(loginUsername()),
                        [weak = weak_from_this()](const platform::StoreObjects& objects,
                                                  const platform::StoreFailure& error) {
                            auto me = weak.lock();
                            if (!me || error) return;
                            // These objects come from the pin already, so they go to memory
                            // without being pinned again.
                            for (const auto& object : objects) me->saveProfileObjectInMemory(object);
                        });
}

std::optional<UserProfileEntity> UserProfileManager::getUserProfileByUsername(const std::string& username) const {
    auto found = users_.find(username);
    if (found == users_.end()) return std::nullopt;
    return found->second;
}

std::optional<UserProfileEntity> UserProfileManager::getCurUserProfile() const {
    return getUserProfileByUsername(loginUsername());
}

std::string UserProfileManager::getNickNameWithUsername(const std::string& username) const {
    return profileNickname(getUserProfileByUsername(username), username);
}

// Names without a profile are not an error: the completion then gets true although nothing was
// added. It also runs when the manager has gone, in which case the objects are dropped.
void UserProfileManager::loadUserProfileInBackground(const std::vector<std::string>& usernames, bool saveToLocal,
                                                     Completion completion) {
    requireMainThread("UserProfileManager::loadUserProfileInBackground");
    std::vector<platform::Json> names(usernames.begin(), usernames.end());
    store_->findObjects(StoreQuery::whereKeyContainedIn(kClassName, "username", std::move(names)),
                        [weak = weak_from_this(), saveToLocal, completion = std::move(completion)](
                            const platform::StoreObjects& objects, const platform::StoreFailure& error) {
                            auto me = weak.lock();
                            if (me && !error) {
                                for (const auto& object : objects) {
                                    if (saveToLocal) me->saveProfileObjectInDisk(object);
                                    else me->saveProfileObjectInMemory(object);
                                }
                            }
                            if (completion) completion(!error, error);
                        });
}

void UserProfileManager::loadUserProfileInBackgroundWithBuddy(const std::vector<QKBuddy>& buddies,
                                                              bool saveToLocal, Completion completion) {
    std::vector<std::string> unknown;
    // Profiles already in memory are not asked for again, so this does not refresh them. With
    // velto_b known, the buddies velto_b, an empty name and velto_c lead to a query for velto_c
    // alone.
    for (const auto& buddy : buddies)
        if (!buddy.username.empty() && !users_.count(buddy.username)) unknown.push_back(buddy.username);
    if (unknown.empty()) {
        // Runs before this method returns, unlike an answer that has to come from the store, so
        // callers must be ready for both.
        if (completion) completion(true, std::nullopt);
        return;
    }
    loadUserProfileInBackground(unknown, saveToLocal, std::move(completion));
}

void UserProfileManager::queryProfileObjectWithCompletion(ObjectCompletion completion) {
    requireMainThread("UserProfileManager::queryProfileObjectWithCompletion");
    // Taken once, so the answer is judged and the id saved under the name that was asked for, even
    // if the login changes meanwhile.
    const auto login = loginUsername();
    store_->findObjects(
        StoreQuery::whereKeyEqualTo(kClassName, "username", login),
        [weak = weak_from_this(), login, completion = std::move(completion)](
            const platform::StoreObjects& objects, const platform::StoreFailure& error) {
            if (error) return completion(nullptr, error);
            // The first object the login user wrote; one another user made under this name is
            // not the user's and could not be changed by the user anyway.
            for (const auto& object : objects) {
                if (!isWrittenBy(*object, login)) continue;
                object->setACL(platform::AccessList::publicReadOwnerWrite(login));
                if (auto me = weak.lock()) {
                    // Kept in memory for the next change and in the defaults for the next login,
                    // where initProfileStore reads it.
                    me->objectId_ = object->objectId();
                    auto defaults = platform::UserDefaults::standard();
                    defaults->setString(object->objectId(), chatKey::profile(login));
                    defaults->synchronize();
                }
                return completion(object, std::nullopt);
            }
            // Nothing is stored yet; the caller has to save this object. Its id is not noted after
            // that save, so the next change runs this query again and picks the id up then.
            auto fresh = StoreObject::objectWithClassName(kClassName);
            fresh->setObject("username", login);
            completion(fresh, std::nullopt);
        });
}

void UserProfileManager::updateUserProfileInBackground(const platform::Json& fields, Completion completion) {
    // The fields are copied into the closure because it may run after this call has returned, and
    // a second time if the known id turns out to be gone.
    changeOwnProfile(
        [fields](StoreObject& object) {
            // Anything but a JSON object sets no field, but the save still goes ahead.
            // {"nickname": "Teacher Li"} sets that one key.
            if (!fields.is_object()) return;
            for (const auto& [key, value] : fields.items()) object.setObject(key, value);
        },
        std::move(completion));
}

void UserProfileManager::uploadUserHeadImageProfileInBackground(const platform::Image& picture,
                                                                 Completion completion) {
    const auto scaled = imageByScalingAndCroppingForSize(picture, {kAvatarSide, kAvatarSide});
    const auto jpeg = scaled.jpegData(0.5);
    // No picture, no avatar: an empty file would stand for the user's picture.
    if (jpeg.empty())
        return platform::DispatchQueue::main()->async([completion = std::move(completion)] {
            // Posted to the main queue, so the completion runs after this call has returned, as a
            // caller waiting for the store would expect.
            completion(false, platform::StoreError{platform::StoreError::Code::invalid, "No picture to upload"});
        });
    changeOwnProfile(
        [data = std::string(jpeg.begin(), jpeg.end())](StoreObject& object) {
            object.setFile("avatar", platform::StoreFile::fileWithName(kAvatarFileName, data));
        },
        std::move(completion));
}

void UserProfileManager::changeOwnProfile(std::function<void(StoreObject&)> apply, Completion completion) {
    requireMainThread("UserProfileManager::changeOwnProfile");
    // With a known id the change is put on an object that carries just that id, which saves a
    // query.
    if (!objectId_.empty()) {
        // An id the store no longer holds (another store, a removed object) is forgotten and
        // the object found again, instead of failing every change from now on.
        return saveChanged(StoreObject::objectWithoutDataWithClassName(kClassName, objectId_), apply,
                           [weak = weak_from_this(), apply, completion](bool succeeded,
                                                                         const platform::StoreFailure& error) {
                               auto me = weak.lock();
                               // The order of the tests matters: the error is looked into only
                               // after a failed save, since a success brings none. Failures other
                               // than notFound go to the caller as they are.
                               if (!me || succeeded || error->code != platform::StoreError::Code::notFound)
                                   return completion(succeeded, error);
                               platform::UserDefaults::standard()->removeObjectForKey(
                                   chatKey::profile(me->loginUsername()));
                               // Without this the call below would take the same branch with the
                               // same dead id. With it, the retry goes through the query, whose
                               // save has no retry of its own, so the change cannot loop.
                               me->objectId_.clear();
                               me->changeOwnProfile(apply, completion);
                           });
    }
    queryProfileObjectWithCompletion(
        [weak = weak_from_this(), apply, completion](const StoreObjectPtr& object,
                                                     const platform::StoreFailure& error) {
            auto me = weak.lock();
            // A null object means the query failed. Either way the caller still hears that the
            // change was not made.
            if (!me || !object) return completion(false, error);
            me->saveChanged(object, apply, completion);
        });
}

void UserProfileManager::saveChanged(const StoreObjectPtr& object, const std::function<void(StoreObject&)>& apply,
                                     Completion completion) {
    apply(*object);
    // The closure holds the object, so it lives until the store answers and can then be pinned.
    store_->save(object, [weak = weak_from_this(), object, completion = std::move(completion)](
                             bool succeeded, const platform::StoreFailure& error) {
        // Memory changes after a successful save, so a refused one leaves the shown profile as it
        // was. It is updated before the completion runs, so the completion already reads the new
        // profile.
        if (auto me = weak.lock(); me && succeeded) me->saveProfileObjectInDisk(object);
        completion(succeeded, error);
    });
}

void UserProfileManager::saveProfileObjectInDisk(const StoreObjectPtr& object) {
    if (!object) return;
    // Pinned under the login user's name, whoever the profile belongs to, because initData asks
    // for that name. A failed pin is ignored: memory still serves this session, and the profile
    // can be loaded again later.
    store_->pin({object}, loginUsername(), [](bool, const platform::StoreFailure&) {});
    saveProfileObjectInMemory(object);
}

void UserProfileManager::saveProfileObjectInMemory(const StoreObjectPtr& object) {
    if (!object) return;
    auto entity = UserProfileEntity::initWithProfileObject(*object);
    // Keeps out an object that carries velto_b as its user name but can be written only by
    // velto_c. All paths into memory pass here, including objects read back from the pin. Of
    // several accepted objects for one user, the last replaces the others.
    if (entity.username.empty() || !isWrittenBy(*object, entity.username)) return;
    users_[entity.username] = std::move(entity);
}
