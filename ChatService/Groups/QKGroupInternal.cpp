/*
 * Turns the room's asynchronous answers into blocking group operations and keeps the group's local
 * state in step with them. A blocking operation goes through requestAndWait, which reserves a key,
 * sends through xmppRoom_ and sleeps; a room callback on another thread calls signal with the same
 * action, and the sleeping caller gets null or an error. Name lists and counts are changed under
 * mutex_ once the server has agreed. A driver without a room refuses operations and answers from
 * its own fields. close() detaches the driver from the room and the manager.
 */
#include "ChatService/Groups/QKGroupInternal.h"

#include <algorithm>
#include <charconv>

#include "ChatService/Groups/QKGroup.h"
#include "ChatService/QKPushManager/QKPushManager.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/utils/QKLog.h"

namespace {

constexpr const char* kClass = "QKGroupInternal";

// Process-wide settings read when a driver is made or a wait begins. A new wait length reaches the
// next wait, while new room options reach just the drivers made afterwards, because
// initWithGroupId copies them.
struct DriverDefaults {
    std::mutex mutex;
    XMPPRoom::Options roomOptions;  // guarded by mutex
    std::int64_t waitSeconds = 0;   // 0: the deployment setting; guarded by mutex
    std::shared_ptr<XMPPManager> xmpp;  // null: the shared one; guarded by mutex
};
DriverDefaults& defaults() {
    static auto* instance = new DriverDefaults();
    return *instance;
}

// A positive value from setWaitSeconds wins; otherwise the deployment setting counts, or 40
// seconds without one. The fraction is cut off and the result is held to at least 1: 2.9 gives 2,
// and 0.5 gives 0 and then 1, so a wait cannot end the moment it starts.
std::int64_t waitSeconds() {
    {
        std::lock_guard lock(defaults().mutex);
        if (defaults().waitSeconds > 0) return defaults().waitSeconds;
    }
    auto seconds = platform::DeploymentSettings::number("chat.waits.groupSeconds").value_or(40.0);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(seconds));
}

std::string loginAccount() { return QKConfigManager::shareManager().loginAccount(); }

}  // namespace

// The inner scope releases the lock before sharedInstance() runs, so making the shared manager
// does not hold up other users of the defaults.
std::shared_ptr<XMPPManager> QKGroupInternal::xmppManager() {
    {
        std::lock_guard lock(defaults().mutex);
        if (defaults().xmpp) return defaults().xmpp;
    }
    return XMPPManager::sharedInstance();
}

namespace {

// The error code a standard server's defined condition stands for, for answers without the
// legacy code.
int codeForCondition(const XMPPElement& error) {
    static const std::pair<const char*, int> kConditions[] = {
        {"bad-request", 400},          {"conflict", 409},           {"feature-not-implemented", 501},
        {"forbidden", 403},            {"gone", 302},               {"internal-server-error", 500},
        {"item-not-found", 404},       {"jid-malformed", 400},      {"not-acceptable", 406},
        {"not-allowed", 405},          {"not-authorized", 401},     {"payment-required", 402},
        {"recipient-unavailable", 404}, {"redirect", 302},          {"registration-required", 407},
        {"remote-server-not-found", 404}, {"remote-server-timeout", 504}, {"resource-constraint", 500},
        {"service-unavailable", 503},  {"subscription-required", 407}, {"undefined-condition", 500},
        {"unexpected-request", 400},
    };
    // Children of another namespace are skipped, since an application's own element could carry
    // the same name. A text child has no entry in the table, so the search goes on past it. 0
    // means that no condition was recognised.
    for (const auto& child : error.children()) {
        if (child->xmlns() != xmppns::kStanzaErrors) continue;
        for (const auto& [name, code] : kConditions) {
            if (child->name() == name) return code;
        }
    }
    return 0;
}

int codeOf(const XMPPElement& error) {
    auto text = error.attributeOr("code");
    // A numeric code attribute wins: "404" is used as it is. Unreadable text, a number too large
    // for an int and "0" fall back to the condition, so an error that holds just a forbidden
    // element gives 403.
    int code = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), code).ec != std::errc() || code == 0) {
        code = codeForCondition(error);
    }
    return code;
}

// The library's error for a room's code; other codes pass through with the given description.
QKErrorPtr mapRoomCode(int code, const std::string& description) {
    // A resource-constraint condition arrives here as 500 and becomes the max-count error, while
    // forbidden stays 403 and keeps its text.
    switch (code) {
        case 404: return QKError::errorWithCode(QKErrorNotFound);
        case 407: return QKError::errorWithCode(QKErrorGroupJoinNeedRequired);
        case 500: return QKError::errorWithCode(QKErrorServerMaxCountExceeded);
        default: return std::make_shared<QKError>(code, description);
    }
}

// A refusal that the library reports as missing privilege.
QKErrorPtr privilegeFor(QKErrorPtr error, int code) {
    // Runs on an error that mapRoomCode has already handled, so the code asked for must be one
    // that passes through there, such as 400 or 405. 404, 407 and 500 have been turned into
    // library errors by then.
    if (error && error->errorCode() == code) return QKError::errorWithCode(QKErrorInsufficientPrivilege);
    return error;
}

// The shape is a contract with requestAndWait, which reads error.code and error.description back
// out of the signalled value.
platform::Json errorInfo(const QKErrorPtr& error) {
    return {{"error", {{"code", error->errorCode()}, {"description", error->description()}}}};
}

// A missing list stays missing. In a present one every equal entry goes, so a duplicate cannot
// leave the name behind.
void remove(std::optional<QKGroupInternal::Names>& list, const std::string& name) {
    if (list) std::erase(*list, name);
}
bool contains(const std::optional<QKGroupInternal::Names>& list, const std::string& name) {
    return list && std::find(list->begin(), list->end(), name) != list->end();
}

}  // namespace

// ---- Creation and plumbing ----

void QKGroupInternal::setRoomOptions(XMPPRoom::Options options) {
    std::lock_guard lock(defaults().mutex);
    defaults().roomOptions = std::move(options);
}

void QKGroupInternal::setXMPPManager(std::shared_ptr<XMPPManager> manager) {
    std::lock_guard lock(defaults().mutex);
    defaults().xmpp = std::move(manager);
}

// Zero or a negative number goes back to the deployment setting. A wait that is already running
// keeps the length it started with.
void QKGroupInternal::setWaitSeconds(std::int64_t seconds) {
    std::lock_guard lock(defaults().mutex);
    defaults().waitSeconds = seconds;
}

QKGroupInternal::QKGroupInternal(std::string groupId, const std::shared_ptr<QKGroup>& group)
    : groupId_(std::move(groupId)), group_(group) {}

std::shared_ptr<QKGroupInternal> QKGroupInternal::initWithGroupId(const std::string& groupId,
                                                                 const std::shared_ptr<QKGroup>& group) {
    auto driver = std::make_shared<QKGroupInternal>(groupId, group);
    // For an empty id, or one that gives no room address, the driver comes back without a room
    // rather than as null. Its operations then answer QKErrorGroupInvalidIDNULL.
    if (groupId.empty()) return driver;
    auto jid = XMPPJID::parse(driver->usernameConverter_.groupId2Key(groupId));
    if (!jid || jid->empty()) return driver;
    XMPPRoom::Options options;
    {
        std::lock_guard lock(defaults().mutex);
        options = defaults().roomOptions;
    }
    // Passed as a function rather than a value, so a login that happens after the driver is made
    // is seen too. It replaces a preset one, while a preset send or ownJID is kept.
    options.loginAccount = loginAccount;
    // The callbacks hold the manager weakly, so a room does not keep it alive: once it has gone,
    // stanzas are dropped and the own address is empty. They stay with the manager found here,
    // even if setXMPPManager is called later.
    std::weak_ptr<XMPPManager> manager = xmppManager();
    if (!options.send) {
        options.send = [manager](XMPPElement::Ptr stanza) {
            if (auto xmpp = manager.lock()) xmpp->sendElement(std::move(stanza));
        };
    }
    if (!options.ownJID) {
        options.ownJID = [manager] {
            auto xmpp = manager.lock();
            return xmpp ? xmpp->myJID().full() : std::string();
        };
    }
    driver->xmppRoom_ = XMPPRoom::create(std::make_shared<XMPPRoomMemoryStorage>(), *jid,
                                         platform::DispatchQueue::global(), std::move(options));
    // The room gets its driver and the queue is made before registerNotifications activates the
    // room, so an event that follows at once meets a complete driver. Registration cannot move
    // into the constructor, because shared_from_this() works only when a shared_ptr already owns
    // the object.
    driver->xmppRoom_->setGroupInternal(driver);
    driver->updateInfoQueue_ = platform::DispatchQueue::create("com.quorvix.updateGroupInfo");
    driver->registerNotifications();
    return driver;
}

QKGroupInternal::~QKGroupInternal() {
    // No leave from here: this may run on a worker after another driver joined the room.
    semaphoreTracker_.removeAll();
    // The plain pointer is used because shared_from_this() no longer works in a destructor.
    // Deactivating the room belongs to close().
    if (xmppRoom_) xmppRoom_->removeDelegate(this);
}

void QKGroupInternal::close() {
    // A second call does nothing, so closing on replacement and again on destruction is harmless.
    // The flag is set before detaching, so a registerNotifications that starts later does not
    // attach the driver again.
    if (closed_.exchange(true)) return;
    semaphoreTracker_.removeAll();
    unregisterNotifications();
}

void QKGroupInternal::registerNotifications() {
    // Detaching first keeps a repeated call from adding the driver twice. The delegate is added
    // before the room is activated, so the first events of the active room have a listener.
    unregisterNotifications();
    if (!xmppRoom_ || closed_) return;
    xmppRoom_->addDelegate(shared_from_this(), platform::DispatchQueue::global());
    xmppManager()->activateRoom(xmppRoom_);
}

void QKGroupInternal::unregisterNotifications() {
    if (!xmppRoom_) return;
    xmppManager()->deactivateRoom(xmppRoom_);
    xmppRoom_->removeDelegate(this);
}

// Unlike close(), this ends the waits but leaves the driver attached to its room, so it goes on
// receiving events.
void QKGroupInternal::cancelPendingOperations() { semaphoreTracker_.removeAll(); }

// ---- State ----

std::string QKGroupInternal::groupId() const {
    // With a room, the id is read back from its bare address through the converter; groupId_
    // serves a driver that has none.
    if (xmppRoom_) return usernameConverter_.key2GroupId(xmppRoom_->roomJID().bare());
    return groupId_;
}

std::string QKGroupInternal::groupSubject() const {
    // When there is a room its value wins and the field is not read; the setter writes both. The
    // description and the occupant count work the same way.
    if (xmppRoom_) return xmppRoom_->roomSubject();
    std::lock_guard lock(mutex_);
    return groupSubject_;
}

void QKGroupInternal::setGroupSubject(const std::string& subject) {
    {
        // The lock ends before the room is called, so room code that reacts to the change can read
        // the driver without meeting a held mutex_.
        std::lock_guard lock(mutex_);
        groupSubject_ = subject;
    }
    if (xmppRoom_) xmppRoom_->setRoomSubject(subject);
}

std::string QKGroupInternal::groupDescription() const {
    if (xmppRoom_) return xmppRoom_->roomDescription();
    std::lock_guard lock(mutex_);
    return groupDescription_;
}

void QKGroupInternal::setGroupDescription(const std::string& description) {
    {
        std::lock_guard lock(mutex_);
        groupDescription_ = description;
    }
    if (xmppRoom_) xmppRoom_->setRoomDescription(description);
}

QKGroupStyleSettingPtr QKGroupInternal::groupSetting() const {
    if (xmppRoom_) {
        // Unlike the subject, a room that has no setting falls through to the field, so the result
        // is null when neither has one.
        if (auto setting = xmppRoom_->roomSetting()) return setting;
    }
    std::lock_guard lock(mutex_);
    return groupSetting_;
}

void QKGroupInternal::setGroupSetting(QKGroupStyleSettingPtr setting) {
    {
        std::lock_guard lock(mutex_);
        groupSetting_ = setting;
    }
    if (xmppRoom_) xmppRoom_->setRoomSetting(std::move(setting));
}

std::int64_t QKGroupInternal::groupOccupantsCount() const {
    if (xmppRoom_) return xmppRoom_->roomOccupantsCount();
    std::lock_guard lock(mutex_);
    return groupOccupantsCount_;
}

void QKGroupInternal::setGroupOccupantsCount(std::int64_t count) {
    {
        std::lock_guard lock(mutex_);
        groupOccupantsCount_ = count;
    }
    if (xmppRoom_) xmppRoom_->setRoomOccupantsCount(count);
}

std::int64_t QKGroupInternal::groupOnlineOccupantsCount() const {
    if (xmppRoom_) return xmppRoom_->roomOnlineOccupantsCount();
    std::lock_guard lock(mutex_);
    return groupOnlineOccupantsCount_;
}

void QKGroupInternal::setGroupOnlineOccupantsCount(std::int64_t count) {
    std::lock_guard lock(mutex_);
    groupOnlineOccupantsCount_ = count;
}

bool QKGroupInternal::isPushNotificationEnabled() const {
    auto ignored = QKPushManager::sharedInstance().ignoredGroupIds();
    // The ignored ids are compared with the id the driver was made with, not the one read back
    // from the room, so they must be kept in that form.
    return std::find(ignored.begin(), ignored.end(), groupId_) == ignored.end();
}

// Makes a getter that copies the field out and a setter that moves a value in, both under mutex_.
// Changing a returned list does not touch the driver. A get followed by a set is not one step, so
// code that edits a list, such as invite or removeOccupants, works on the field itself under the
// lock.
#define QK_DRIVER_FIELD(Type, getter, setter, field) \
    Type QKGroupInternal::getter() const {           \
        std::lock_guard lock(mutex_);                \
        return field;                                \
    }                                                \
    void QKGroupInternal::setter(Type value) {       \
        std::lock_guard lock(mutex_);                \
        field = std::move(value);                    \
    }
QK_DRIVER_FIELD(bool, isChatroom, setIsChatroom, isChatroom_)
QK_DRIVER_FIELD(std::string, owner, setOwner, owner_)
QK_DRIVER_FIELD(std::optional<QKGroupInternal::Names>, admins, setAdmins, admins_)
QK_DRIVER_FIELD(std::optional<QKGroupInternal::Names>, members, setMembers, members_)
QK_DRIVER_FIELD(std::optional<QKGroupInternal::Names>, bans, setBans, bans_)
QK_DRIVER_FIELD(QKGroupOccupantMap, occupantMap, setOccupantMap, occupantMap_)
#undef QK_DRIVER_FIELD

bool QKGroupInternal::isShieldGroup() const {
    std::lock_guard lock(mutex_);
    return isShieldGroup_;
}

bool QKGroupInternal::isDestroyingOrLeavingGroup() const {
    std::lock_guard lock(mutex_);
    return isDestroyingOrLeavingGroup_;
}

void QKGroupInternal::addOccupantToMap(const QKGroupOccupantPtr& occupant) {
    std::lock_guard lock(mutex_);
    occupantMap_.addOccupantToMap(occupant);
}

QKGroupOccupantPtr QKGroupInternal::occupantWithUsername(const std::string& username) const {
    std::lock_guard lock(mutex_);
    return occupantMap_.occupantWithUsername(username);
}

std::shared_ptr<QKGroupDelegate> QKGroupInternal::delegate() const {
    std::lock_guard lock(mutex_);
    // The listener is held weakly, so this is null once it has gone. Callers test the result and
    // keep it in a local while they call, so it cannot vanish in the middle.
    return delegate_.lock();
}

void QKGroupInternal::setDelegate(const std::shared_ptr<QKGroupDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

XMPPChatroomConfigInfo QKGroupInternal::configuration() const {
    // Returns a copy, so the form can be filled on a callback thread without holding mutex_.
    std::lock_guard lock(mutex_);
    return configuration_;
}

// ---- Waits and errors ----

std::string QKGroupInternal::keyFor(const char* action) const {
    // For "join_group_action" and a room whose user part is 12345 the key is
    // "join_group_action_12345". With the action in the key, different kinds of operation on one
    // group can wait side by side, while two of the same kind cannot.
    const std::string user = xmppRoom_ ? xmppRoom_->roomJID().user() : groupId_;
    return std::string(action) + "_" + user;
}

QKErrorPtr QKGroupInternal::requestAndWait(const char* action, const std::function<void()>& send) {
    // The key is held before the request goes out: an answer quicker than this thread is kept.
    // A request whose key is taken still goes out, and is refused without waiting.
    const bool held = semaphoreTracker_.expect(keyFor(action));
    // The request runs right here on the calling thread, which is why the callers' lambdas may
    // capture locals by reference.
    send();
    if (!held) return QKError::errorWithCode(QKErrorTooManyOperations, "QKErrorTooManyOperations_Cancelled");
    auto outcome = semaphoreTracker_.wait(keyFor(action), waitSeconds());
    switch (outcome.result) {
        case QKSemaphoreWaitResultTimedOut: return QKError::errorWithCode(QKErrorServerTimeout);
        case QKSemaphoreWaitResultRefused: return QKError::errorWithCode(QKErrorTooManyOperations, "QKErrorTooManyOperations_Cancelled");
        case QKSemaphoreWaitResultSignalled: break;
    }
    // A success is signalled with a null value, so no error object is found and null goes back. An
    // error of code 0 does have the object and is still a failure.
    const auto* error = platform::json::object(outcome.info, "error");
    if (!error) return nullptr;
    return std::make_shared<QKError>(static_cast<int>(platform::json::integer(*error, "code").value_or(0)),
                                     platform::json::string(*error, "description").value_or(""));
}

bool QKGroupInternal::isOwnRoom(const Room& room) const {
    // The comparison leaves out the resource, so the occupant part of an address does not matter.
    // A null room, or a driver without one, gives false.
    return room && xmppRoom_ && room->roomJID().isBareEqual(xmppRoom_->roomJID());
}

void QKGroupInternal::signal(const char* action, const Room& room, const QKErrorPtr& error) {
    // The key is built from this driver's own room, not from the one passed in, so another room's
    // event would end this group's wait if it were let through.
    if (!isOwnRoom(room)) return;
    semaphoreTracker_.signal(keyFor(action), error ? errorInfo(error) : platform::Json(nullptr));
}

QKErrorPtr QKGroupInternal::errorFromAnswer(const XMPPElement::Ptr& answer) {
    auto error = answer ? answer->child("error") : nullptr;
    // An answer without an error element must still count as a refusal: null would make signal
    // report success. The description used below is the text element as XML, in contrast to
    // errorFromJoinFailure.
    if (!error) return std::make_shared<QKError>(0, std::string());
    auto text = error->child("text");
    return mapRoomCode(codeOf(*error), text ? text->toXml(error->xmlns()) : std::string());
}

// Takes the error element itself, not the answer around it, and gives its plain text as the
// description. Null in means null out, which didFailToJoinWithElement has to catch.
QKErrorPtr QKGroupInternal::errorFromJoinFailure(const XMPPElement::Ptr& errorElement) {
    if (!errorElement) return nullptr;
    return mapRoomCode(codeOf(*errorElement), errorElement->childText("text"));
}

std::optional<XMPPJID> QKGroupInternal::jidOf(const std::string& username) const {
    // Gives nothing for an empty name, for one that does not parse, and for an address without a
    // user part, so a request is not aimed at a bare domain.
    if (username.empty()) return std::nullopt;
    auto jid = XMPPJID::parse(usernameConverter_.username2Key(username));
    if (!jid || jid->empty() || jid->user().empty()) return std::nullopt;
    return jid;
}

std::vector<XMPPJID> QKGroupInternal::jidsOf(const Names& usernames) const {
    std::vector<XMPPJID> jids;
    for (const auto& name : usernames) {
        // Names without an address are dropped silently: an empty name next to "bob" gives one
        // address. The result can therefore be shorter than the input, or empty.
        if (auto jid = jidOf(name)) jids.push_back(*jid);
    }
    return jids;
}

// Releases the claim made in checkBeforeExitOrDestroy. It takes mutex_ itself, so callers must not
// hold it.
void QKGroupInternal::clearMark() {
    std::lock_guard lock(mutex_);
    isDestroyingOrLeavingGroup_ = false;
}

// ---- Creation of the room ----

QKErrorPtr QKGroupInternal::createGroupWithSubject(const std::string& subject, const std::string& description,
                                                   const Names& initialInvitees, const std::string& initialWelcomeMessage,
                                                   QKGroupStyleSettingPtr styleSetting) {
    // The nickname stays empty because createGroup enters a named group under the login account
    // and reads the nickname for anonymous ones.
    return createGroup(subject, description, initialInvitees, {}, false, initialWelcomeMessage, std::move(styleSetting));
}

QKErrorPtr QKGroupInternal::createAnonymousGroupWithSubject(const std::string& subject, const std::string& description,
                                                            const std::string& nickname,
                                                            const std::string& initialWelcomeMessage,
                                                            QKGroupStyleSettingPtr styleSetting) {
    return createGroup(subject, description, {}, nickname, true, initialWelcomeMessage, std::move(styleSetting));
}

// One wait spans the whole creation. After the room is made, xmppRoomDidCreate asks for the
// configuration form, didFetchConfigurationForm sends it back filled, and didConfigure or
// didNotConfigure ends the wait. If an answer is lost along the way, the caller sees a single
// server time-out.
QKErrorPtr QKGroupInternal::createGroup(const std::string& subject, const std::string& description,
                                        const Names& invitees, const std::string& nickname, bool isAnonymous,
                                        const std::string& welcome, QKGroupStyleSettingPtr setting) {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    xmppRoom_->setRoomSubject(subject);
    xmppRoom_->setRoomDescription(description);
    // A missing setting is replaced by a default one, because its user limit and style are read
    // below without a null test.
    if (!setting) setting = std::make_shared<QKGroupStyleSetting>();
    xmppRoom_->setRoomSetting(setting);
    {
        // The configuration has to be complete before the request goes out, since
        // didFetchConfigurationForm reads it on another thread.
        std::lock_guard lock(mutex_);
        auto& config = configuration_;
        config.muc_roomconfig_roomname = subject;
        config.muc_roomconfig_roomdesc = description;
        config.is_muc_roomconfig_persistentroom = true;
        config.muc_roomconfig_maxusers = setting->groupMaxUsersCount();
        // Members by default, members only, moderated, invitations, public.
        struct Values {
            bool membersOnly, moderated, allowInvites, isPublic, privateMessages;
        };
        static const Values kStyles[] = {
            {true, true, false, false, false},  // owner invites
            {true, true, true, false, false},   // members invite
            {true, true, false, true, false},   // approval join
            {false, false, false, true, false}, // open join
            {false, false, false, true, true},  // anonymous
        };
        const auto style = setting->groupStyle();
        // The style's number is the row index, so the rows must keep the order of the enum. Style
        // 1 picks the second row: members only, moderated, invitations allowed, not public. A
        // number outside 0 to 4 would read beyond the table, so it leaves these flags as they
        // were.
        if (style >= 0 && style <= 4) {
            const auto& values = kStyles[style];
            config.is_members_by_default = true;
            config.is_muc_roomconfig_membersonly = values.membersOnly;
            config.is_muc_roomconfig_moderatedroom = values.moderated;
            config.is_muc_roomconfig_allowinvites = values.allowInvites;
            config.is_muc_roomconfig_publicroom = values.isPublic;
            if (values.privateMessages) config.is_allow_private_message = true;
        }
    }
    auto error = requestAndWait("create_group_action",
                                [&] { xmppRoom_->createRoomWithNickname(isAnonymous ? nickname : loginAccount()); });
    if (!error) {
        // invite adds the users it could bring in to the count, and the extra 1 is the creator:
        // from 0, two accepted invitees give 2 and then 3. Its own error is not passed on, so the
        // result speaks of the room and not of the invitations.
        if (!invitees.empty()) invite(invitees, welcome);
        setGroupOccupantsCount(groupOccupantsCount() + 1);
    }
    return error;
}

void QKGroupInternal::xmppRoomDidCreate(Room room) {
    if (isOwnRoom(room)) room->fetchConfigurationForm();
}

void QKGroupInternal::didFetchConfigurationForm(Room room, Stanza form) {
    if (!isOwnRoom(room) || !form) return;
    // The received form is left untouched; a filled copy goes back to the room.
    auto filled = form->clone();
    configuration().fillForm(*filled);
    room->configureRoomUsingOptions(filled);
}

void QKGroupInternal::didConfigure(Room room, Stanza) { signal("create_group_action", room); }
void QKGroupInternal::didNotConfigure(Room room, Stanza answer) {
    signal("create_group_action", room, errorFromAnswer(answer));
}

// ---- Joining and leaving ----

QKErrorPtr QKGroupInternal::joinWithNick(const std::string& nickname) {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    // A room that needs no join counts as a success, and nothing is sent.
    if (!xmppRoom_->isNeedJoin()) return nullptr;
    const std::string nick = nickname.empty() ? loginAccount() : nickname;
    auto error = requestAndWait("join_group_action", [&] { xmppRoom_->joinRoomUsingNickname(nick, nullptr); });
    if (error) {
        // After a time-out no callback has run, so the joined flag is put back here, on the
        // waiting side, for failures of every kind.
        xmppRoom_->setIsJoined(false);
        QKLOG_ERROR(kClass, "joinWithNick", std::string(kClass) + "::joinWithNick error:" + error->description());
    } else {
        const auto account = loginAccount();
        std::lock_guard lock(mutex_);
        // An entry that is already there gets the new nickname instead of a second entry for the
        // same account. The nickname is stored after the join has succeeded, so a refused one
        // leaves no trace.
        if (auto existing = occupantMap_.occupantWithUsername(account)) existing->setNickname(nick);
        else occupantMap_.addOccupantToMap(QKGroupOccupant::occupantWithUsername(account, nick));
    }
    xmppRoom_->setIsJoining(false);
    return error;
}

void QKGroupInternal::didSucceedToJoinWithElement(Room room, Stanza) { signal("join_group_action", room); }
void QKGroupInternal::didFailToJoinWithElement(Room room, Stanza element) {
    auto error = errorFromJoinFailure(element);
    // Without an element errorFromJoinFailure gives null, which signal would report as a
    // successful join, so an error of code 0 takes its place.
    signal("join_group_action", room, error ? error : std::make_shared<QKError>(0, std::string()));
}

QKErrorPtr QKGroupInternal::leaveGroup() {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    // This leaves the room but requests no change of affiliation; exitGroup is the operation that
    // gives up the membership. didChangeRole ends the wait.
    return requestAndWait("change_role_action", [&] { xmppRoom_->leaveRoom(); });
}

void QKGroupInternal::didChangeRole(Room room, Stanza) { signal("change_role_action", room); }

// The gate that exitGroup (false) and destroyGroup (true) pass through before they send. It claims
// the group, makes sure the owner is known, checks the user's right and undoes a blocking. When it
// fails it has released the claim itself; when it succeeds the caller releases it after its own
// request.
QKErrorPtr QKGroupInternal::checkBeforeExitOrDestroy(bool isDestroy) {
    {
        // Tested and set at once: two exits or destroys of one group cannot both pass.
        std::lock_guard lock(mutex_);
        if (isDestroyingOrLeavingGroup_) return QKError::errorWithCode(QKErrorTooManyOperations, "QKErrorTooManyOperations_Cancelled");
        isDestroyingOrLeavingGroup_ = true;
    }
    if (owner().empty()) {
        if (auto error = fetchGroupOwner()) {
            clearMark();
            return error;
        }
    }
    const auto account = loginAccount();
    const bool isOwner = owner() == account;
    // The owner may destroy but not exit, and others may exit but not destroy. An owner who exits
    // gives true against false and a member who destroys gives false against true; both are
    // refused.
    if (isOwner != isDestroy) {
        clearMark();
        return QKError::errorWithCode(QKErrorInsufficientPrivilege);
    }
    // A user who has blocked the group is among its admins, and is made a plain member again
    // before the exit. If the server refuses that, the exit stops here.
    if (!isDestroy && contains(admins(), account)) {
        if (auto error = changeAffiliation(QKGroupMemberRoleMember, account)) {
            clearMark();
            return error;
        }
    }
    return nullptr;
}

QKErrorPtr QKGroupInternal::exitGroup() {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    if (auto error = checkBeforeExitOrDestroy(false)) return error;
    xmppRoom_->setIsLeavingRoom(true);
    auto own = jidOf(loginAccount());
    // The affiliation is given up first and the room is left after the server has agreed, so a
    // refused exit does not put the user out of the room. The leaving itself is not waited for.
    auto error = requestAndWait("change_affiliation_action", [&] {
        xmppRoom_->changeAffiliation("none", own ? std::vector<XMPPJID>{*own} : std::vector<XMPPJID>{});
    });
    clearMark();
    if (!error) xmppRoom_->leaveRoom();
    return error;
}

QKErrorPtr QKGroupInternal::destroyGroup() {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    if (auto error = checkBeforeExitOrDestroy(true)) return error;
    // Decided before the request goes out, because the answer can arrive before this thread starts
    // to wait. It is reset afterwards so that a late answer does not signal.
    destroyEndsWithAnswer_ = !xmppRoom_->isJoined();
    auto error = requestAndWait("leave_group_action", [&] { xmppRoom_->destroyRoom(); });
    destroyEndsWithAnswer_ = false;
    clearMark();
    return error;
}

// Turns the room's reason into a call on the listener: a chatroom reports being kicked out or
// destroyed, a group reports didLeaveWithReason. When this user's own destroyGroup is running, the
// event ends that wait instead.
void QKGroupInternal::xmppRoomDidLeave(Room room, XMPPRoomLeaveReason reason) {
    auto group = group_.lock();
    auto listener = delegate();
    if (isChatroom()) {
        if (!group || !listener) return;
        if (reason <= XMPPRoomLeaveReasonLeft) listener->beKickedOutFromGroup(group);
        else listener->groupDidDestroy(group);
        return;
    }
    if (!isOwnRoom(room)) return;
    std::optional<QKGroupLeaveReason> why;
    switch (reason) {
        case XMPPRoomLeaveReasonRemoved: why = QKGroupLeaveReasonRemoved; break;
        case XMPPRoomLeaveReasonLeft: why = QKGroupLeaveReasonLeft; break;
        case XMPPRoomLeaveReasonDestroyedByMe:
            // While the mark is set the result goes to the waiting call and the listener hears
            // nothing. If that wait has already timed out, the mark is gone and the same event is
            // reported as a destroyed group.
            if (isDestroyingOrLeavingGroup()) {
                clearMark();
                signal("leave_group_action", room);
                return;
            }
            why = QKGroupLeaveReasonDestroyed;
            break;
        case XMPPRoomLeaveReasonDestroyedByAnother: why = QKGroupLeaveReasonDestroyed; break;
    }
    if (why && group && listener) listener->didLeaveWithReason(group, *why);
}

// An owner outside the room gets no destroy presence, only the answer: the answer ends the wait
// then. Inside, the own destroy presence does, whichever of the two is handed over first.
void QKGroupInternal::didDestroy(Room room, Stanza) {
    if (isOwnRoom(room) && destroyEndsWithAnswer_.exchange(false)) signal("leave_group_action", room);
}

void QKGroupInternal::occupantDidJoin(Room, const XMPPJID& occupant, Stanza) {
    auto group = group_.lock();
    auto listener = delegate();
    // In a chatroom the nickname is the resource of the occupant's address: one that ends in /anna
    // gives "anna". An address without a resource names no occupant and is passed over.
    if (isChatroom() && group && listener && !occupant.resource().empty()) {
        listener->occupantDidJoin(group, occupant.resource());
    }
}

void QKGroupInternal::occupantDidLeave(Room, const XMPPJID& occupant, Stanza) {
    auto group = group_.lock();
    auto listener = delegate();
    if (isChatroom() && group && listener && !occupant.resource().empty()) {
        listener->occupantDidLeave(group, occupant.resource());
    }
}

// ---- Members ----

QKErrorPtr QKGroupInternal::invite(const Names& usernames, const std::string& message) {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    Names added;
    // Names are handled one at a time, so one refusal does not stop the rest; the price is a wait
    // for each, and three names on a silent server can take three full waits. If one of three
    // fails, two are added, the count grows by 2 and QKErrorGroupAddOccupantFailure is returned.
    for (const auto& name : usernames) {
        if (auto jid = jidOf(name)) xmppRoom_->inviteUser(*jid, message);
        if (!changeAffiliation(QKGroupMemberRoleMember, name)) added.push_back(name);
    }
    {
        std::lock_guard lock(mutex_);
        // The list may not have been fetched yet, so it is made before names are appended. An
        // accepted user cannot still be banned and leaves bans_ in the same locked step.
        if (!members_) members_.emplace();
        members_->insert(members_->end(), added.begin(), added.end());
        for (const auto& name : added) remove(bans_, name);
    }
    // Runs after the locked scope, because the setter takes mutex_ itself.
    setGroupOccupantsCount(groupOccupantsCount() + static_cast<std::int64_t>(added.size()));
    if (added.size() < usernames.size()) return QKError::errorWithCode(QKErrorGroupAddOccupantFailure);
    return nullptr;
}

QKErrorPtr QKGroupInternal::changeAffiliation(QKGroupMemberRole role, const std::string& username) {
    auto error = changeAffiliation(role, Names{username});
    if (!error) {
        std::lock_guard lock(mutex_);
        isShieldGroup_ = role == QKGroupMemberRoleAdmin;
    }
    return error;
}

QKErrorPtr QKGroupInternal::changeAffiliation(QKGroupMemberRole role, const Names& usernames) {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    const char* affiliation = role == QKGroupMemberRoleAdmin ? "admin" : role == QKGroupMemberRoleOwner ? "owner" : "member";
    // The key is shared with exitGroup, so one group has a single affiliation change in flight and
    // a second is refused. This is also why invite sends its changes one after another.
    return requestAndWait("change_affiliation_action",
                          [&] { xmppRoom_->changeAffiliation(affiliation, jidsOf(usernames)); });
}

void QKGroupInternal::didChangeAffiliations(Room room, Stanza) {
    if (isOwnRoom(room)) clearMark();
    signal("change_affiliation_action", room);
}
void QKGroupInternal::didNotChangeAffiliations(Room room, Stanza answer) {
    if (isOwnRoom(room)) clearMark();
    signal("change_affiliation_action", room, errorFromAnswer(answer));
}

QKErrorPtr QKGroupInternal::removeOccupants(const Names& usernames) {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    auto setting = groupSetting();
    auto error = requestAndWait("remove_occupant_action", [&] {
        // For an open-join group the room gets each name paired with its address; for other styles
        // it gets the addresses alone. Names without an address are left out either way.
        if (setting && setting->groupStyle() == QKGroupStyleOpenJoin) {
            std::vector<std::pair<std::string, XMPPJID>> byName;
            for (const auto& name : usernames) {
                if (auto jid = jidOf(name)) byName.emplace_back(name, *jid);
            }
            xmppRoom_->kickOccupantsWithUsername(byName);
        } else {
            xmppRoom_->kickOccupants(jidsOf(usernames));
        }
    });
    // The local lists are touched after the server has agreed, so a refusal or a time-out leaves
    // them as they were.
    if (error) return error;
    std::lock_guard lock(mutex_);
    for (auto* list : {&admins_, &members_, &bans_}) {
        // Missing lists are made here because their sizes are read below.
        if (!*list) list->emplace();
        for (const auto& name : usernames) remove(*list, name);
    }
    // The 1 is the owner, who is counted apart from the two lists: one admin and three members
    // left give 5.
    const auto count = static_cast<std::int64_t>(admins_->size() + members_->size() + 1);
    groupOccupantsCount_ = count;
    // The field and the room are written directly, because setGroupOccupantsCount would take
    // mutex_, which is held here.
    if (xmppRoom_) xmppRoom_->setRoomOccupantsCount(count);
    return nullptr;
}

void QKGroupInternal::didKickOccupants(Room room, Stanza) { signal("remove_occupant_action", room); }
void QKGroupInternal::didNotKickOccupants(Room room, Stanza answer) {
    // The service's legacy code 406 means "not inside any more", which counts as done; a standard
    // server's not-acceptable condition is a refusal.
    auto error = answer ? answer->child("error") : nullptr;
    // Reads the raw attribute and not codeOf, which would turn the not-acceptable condition into
    // 406 as well. When this is true the wait ends as a success and removeOccupants goes on to
    // drop the names locally.
    const bool done = error && error->attributeOr("code") == "406";
    signal("remove_occupant_action", room, done ? nullptr : errorFromAnswer(answer));
}

QKErrorPtr QKGroupInternal::blockOccupant(const std::string& username) { return changeBlocking({username}, true); }
QKErrorPtr QKGroupInternal::blockOccupants(const Names& usernames) { return changeBlocking(usernames, true); }
QKErrorPtr QKGroupInternal::unblockOccupant(const std::string& username) { return changeBlocking({username}, false); }
QKErrorPtr QKGroupInternal::unblockOccupants(const Names& usernames) { return changeBlocking(usernames, false); }

QKErrorPtr QKGroupInternal::changeBlocking(const Names& usernames, bool block) {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    auto jids = jidsOf(usernames);
    // An empty list, or one where no name gives an address, ends here before a request is sent.
    if (jids.empty()) return QKError::errorWithCode(QKErrorInvalidUsernameNULL);
    auto error = requestAndWait(block ? "block_occupant_action" : "unblock_occupant_action", [&] {
        if (block) xmppRoom_->blockOccupants(jids);
        else xmppRoom_->unblockOccupants(jids);
    });
    if (error) return error;
    std::lock_guard lock(mutex_);
    for (const auto& name : usernames) {
        // Unblocking lifts the ban and does not put the name back into members_. Blocking enters a
        // name in bans_ once, even when repeated, and takes it out of members_ or, failing that,
        // out of admins_.
        if (!block) {
            remove(bans_, name);
            continue;
        }
        if (!contains(bans_, name)) {
            if (!bans_) bans_.emplace();
            bans_->push_back(name);
        }
        if (contains(members_, name)) remove(members_, name);
        else if (contains(admins_, name)) remove(admins_, name);
    }
    return nullptr;
}

void QKGroupInternal::didBlockOccupants(Room room, Stanza) { signal("block_occupant_action", room); }
void QKGroupInternal::didNotBlockOccupants(Room room, Stanza answer) {
    // For blocking and unblocking, 405 is the refusal that means a missing right, whether it came
    // as a number or as the not-allowed condition. Other errors reach the caller as mapRoomCode
    // left them.
    signal("block_occupant_action", room, privilegeFor(errorFromAnswer(answer), 405));
}
void QKGroupInternal::didUnblockOccupants(Room room, Stanza) { signal("unblock_occupant_action", room); }
void QKGroupInternal::didNotUnblockOccupants(Room room, Stanza answer) {
    signal("unblock_occupant_action", room, privilegeFor(errorFromAnswer(answer), 405));
}

// ---- Subject and description ----

QKErrorPtr QKGroupInternal::changeSubject(const std::string& subject) {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    // An unchanged subject sends nothing and counts as a success. changeDescription does the same.
    if (subject == groupSubject()) return nullptr;
    return requestAndWait("change_subject_action", [&] { xmppRoom_->changeRoomName(subject); });
}

QKErrorPtr QKGroupInternal::changeDescription(const std::string& description) {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    if (description == groupDescription()) return nullptr;
    return requestAndWait("change_description_action", [&] { xmppRoom_->changeDescription(description); });
}

void QKGroupInternal::didChangeRoomName(Room room, Stanza) { signal("change_subject_action", room); }
void QKGroupInternal::didNotChangeRoomName(Room room, Stanza answer) {
    // For a new name it is 400 that is reported as missing privilege, not 405 as for blocking. The
    // bad-request condition gives the same number and so the same error.
    signal("change_subject_action", room, privilegeFor(errorFromAnswer(answer), 400));
}
void QKGroupInternal::didChangeDescription(Room room, Stanza) { signal("change_description_action", room); }
void QKGroupInternal::didNotChangeDescription(Room room, Stanza answer) {
    signal("change_description_action", room, errorFromAnswer(answer));
}

// ---- Applications, lists and search ----

QKErrorPtr QKGroupInternal::applyJoinGroupWithGroupSubject(const std::string& groupName, const std::string& message) {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    const auto applicant = XMPPJID::parse(platform::json::string(QKConfigManager::shareManager().loginInfo(), "jid").value_or(""));
    // The application is addressed to the owner, so an unknown one is fetched first, and this call
    // may then block for one wait.
    if (owner().empty()) {
        if (auto error = fetchGroupOwner()) return error;
    }
    const auto ownerName = owner();
    auto ownerJID = jidOf(ownerName);
    // The fetch can succeed and still bring no owner, so the name is tested again. An owner cannot
    // apply to the own group either.
    if (ownerName.empty() || ownerName == loginAccount() || !ownerJID) {
        return QKError::errorWithCode(QKErrorGroupInvalidRequired);
    }
    // Nothing is waited for: null means that the application was handed to the room, not that the
    // owner has answered.
    xmppRoom_->sendApplyJoinFrom(applicant.value_or(XMPPJID()), *ownerJID, groupName, message);
    return nullptr;
}

QKErrorPtr QKGroupInternal::fetchGroupOwner() {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    // didFetchOccupants stores the name and then wakes this thread, so owner() is up to date when
    // null is returned. The key is shared with fetchGroupBans: while one of the two waits, the
    // other is refused for the same group.
    auto error = requestAndWait("fetch_group_occupant_action", [&] { xmppRoom_->fetchOwnerListOnly(); });
    if (error) QKLOG_ERROR(kClass, "fetchGroupOwner", std::string(kClass) + "::fetchGroupOwner -- failed with error:" + error->description() + ".");
    return error;
}

QKErrorPtr QKGroupInternal::fetchGroupBans() {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    auto error = requestAndWait("fetch_group_occupant_action", [&] { xmppRoom_->fetchBanListOnly(); });
    if (error) QKLOG_ERROR(kClass, "fetchGroupBans", std::string(kClass) + "::fetchGroupBans -- failed with error:" + error->description() + ".");
    return error;
}

void QKGroupInternal::didFetchOccupants(Room room, const std::vector<XMPPJID>& jids, const std::string& affiliation) {
    if (!isOwnRoom(room)) return;
    // An empty answer leaves this missing, so the stored list becomes missing too and not an empty
    // vector. contains and remove treat both alike.
    std::optional<Names> names;
    for (const auto& jid : jids) {
        if (!names) names.emplace();
        names->push_back(usernameConverter_.key2Username(jid.bare()));
    }
    {
        std::lock_guard lock(mutex_);
        // The first name is taken as the owner. Without one the field becomes empty, which other
        // methods read as unknown and so fetch again. An affiliation that is not listed here
        // changes nothing but still ends the wait.
        if (affiliation == "owner") owner_ = names && !names->empty() ? names->front() : std::string();
        else if (affiliation == "admin") admins_ = names;
        else if (affiliation == "member") members_ = names;
        else if (affiliation == "outcast") bans_ = names;
    }
    // Must follow the store above: the woken thread reads the new value at once and would
    // otherwise find the old one.
    signal("fetch_group_occupant_action", room);
}

void QKGroupInternal::didNotFetchOccupants(Room room, Stanza answer, const std::string&) {
    // A failed fetch leaves the stored owner and lists as they were.
    signal("fetch_group_occupant_action", room, errorFromAnswer(answer));
}

QKErrorPtr QKGroupInternal::searchGroup() {
    if (!xmppRoom_) return QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    auto error = requestAndWait("search_public_group_action", [&] { xmppRoom_->searchRoom(); });
    if (error) QKLOG_ERROR(kClass, "searchGroup", std::string(kClass) + "::searchGroup -- failed with error:" + error->description() + ".");
    return error;
}

// The driver copies nothing out of the answer; once the wait is over, its getters read the
// subject, description and count from the room.
void QKGroupInternal::didSearchRoomInfo(Room room, Stanza) { signal("search_public_group_action", room); }
void QKGroupInternal::didNotSearchRoomInfo(Room room, Stanza answer) {
    signal("search_public_group_action", room, errorFromAnswer(answer));
}
