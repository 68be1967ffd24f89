/*
 * Drives one multi-user chat room: it sends the presences, messages and iqs that join, leave,
 * configure and administer it, and turns what comes back into delegate events. Requests are
 * entered in a tracker by id, and endings added to that id decide later which handler and which
 * callback an answer reaches. Room presences go first to the storage, which keeps the occupants,
 * and then move the joining, joined and leaving state. That state, the cached lists and the
 * tracker pointer are guarded by mutex_; storage calls, tracker callbacks and delegate events are
 * started with the lock free. Name changes and the full member fetch are chains in which each
 * answer sends the next request.
 */
#include "Utility/IMCommon/XMPPManager/XMPPRoom.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>

#include "Utility/IMCommon/XMPPManager/XMPPMUC.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

// These endings follow a UUID and "_" in a request id, as in <uuid>_quorvix_occupants_kick, and
// are searched for in the reply's id. None may be contained in another, or an answer would reach
// the wrong callbacks.
constexpr const char* kKickSuffix = "quorvix_occupants_kick";
constexpr const char* kAffiliationSuffix = "quorvix_occupants_change_affiliation";
constexpr const char* kBlockSuffix = "quorvix_occupants_block";
constexpr const char* kUnblockSuffix = "quorvix_occupants_unblock";
constexpr const char* kRoomNameSuffix = "quorvix_change_roomname";
constexpr const char* kDescriptionSuffix = "quorvix_change_description";
// Must stay in lower case, because handleListReply lowercases the id before it looks for this
// text.
constexpr const char* kListMarker = "fetch_list_by_affiliation";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string lowercase(std::string text) {
    // Taking unsigned char matters: std::tolower is undefined for negative values, which plain
    // char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string suffixed(const std::string& suffix) { return XMPPStream::generateUUID() + "_" + suffix; }

bool isResult(const XMPPElement::Ptr& reply) { return reply && reply->attributeOr("type") == "result"; }

// The status codes of a room presence's x (muc#user).
std::vector<int> statusCodes(const XMPPElement::Ptr& x) {
    std::vector<int> codes;
    if (!x) return codes;
    for (const auto& status : x->childrenNamed("status")) {
        auto text = status->attributeOr("code");
        int code = 0;
        // A code that does not start with a number is left out instead of being counted as 0.
        if (std::from_chars(text.data(), text.data() + text.size(), code).ec == std::errc()) codes.push_back(code);
    }
    return codes;
}

bool has(const std::vector<int>& codes, int code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

}  // namespace

// ---- Storage in memory ----

bool XMPPRoomMemoryStorage::configureWithParent(XMPPRoom&, const std::shared_ptr<platform::DispatchQueue>&) {
    std::lock_guard lock(mutex_);
    if (configured_) return false;  // one room per storage
    configured_ = true;
    return true;
}

void XMPPRoomMemoryStorage::handlePresence(const XMPPElement::Ptr& presence, XMPPRoom&) {
    if (!presence) return;
    const auto from = presence->attributeOr("from");
    std::lock_guard lock(mutex_);
    // The old entry of this full JID goes whatever the type is, and an available presence is then
    // appended again. So there is one entry per occupant, ordered by latest presence: a, b and
    // then a again gives b, a.
    std::erase_if(occupants_, [&](const auto& entry) { return entry.first == from; });
    const auto type = presence->attributeOr("type");
    if (type.empty() || type == "available") occupants_.emplace_back(from, presence);
}

void XMPPRoomMemoryStorage::handleDidLeaveRoom(XMPPRoom&) {
    std::lock_guard lock(mutex_);
    occupants_.clear();
}

std::vector<std::string> XMPPRoomMemoryStorage::occupantJIDs() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> jids;
    for (const auto& entry : occupants_) jids.push_back(entry.first);
    return jids;
}

// ---- Construction and attachment ----

XMPPRoomPtr XMPPRoom::create(std::shared_ptr<XMPPRoomStorage> storage, const XMPPJID& roomJID,
                             std::shared_ptr<platform::DispatchQueue> queue, Options options) {
    assert(storage != nullptr && "storage != nil");
    assert(!roomJID.empty() && "aRoomJID != nil");
    auto room = std::make_shared<XMPPRoom>(std::move(storage), roomJID, std::move(queue), std::move(options));
    // The storage is set up after construction, when the room is complete and can be passed to it
    // by reference.
    if (!room->storage_->configureWithParent(*room, room->moduleQueue())) {
        // The room still works; it keeps no occupants.
    }
    return room;
}

// Without a queue the room makes its own. The JID is cut to its bare form, since nicknames are
// added to it as resources and it is the address for room-wide requests.
XMPPRoom::XMPPRoom(std::shared_ptr<XMPPRoomStorage> storage, const XMPPJID& roomJID,
                   std::shared_ptr<platform::DispatchQueue> queue, Options options)
    : XMPPModule(queue ? std::move(queue) : platform::DispatchQueue::create("XMPPRoom")),
      storage_(std::move(storage)),
      roomJID_(roomJID.bareJID()),
      options_(std::move(options)),
      tracker_(XMPPIDTracker::create()) {}

XMPPRoom::~XMPPRoom() = default;

// Works only while a shared_ptr owns the room, so it must not be called from the constructor or
// destructor, where shared_from_this() throws.
XMPPRoomPtr XMPPRoom::self() { return std::static_pointer_cast<XMPPRoom>(shared_from_this()); }

void XMPPRoom::addDelegate(const std::shared_ptr<XMPPRoomDelegate>& listener,
                           std::shared_ptr<platform::DispatchQueue> queue) {
    delegates_.addDelegate(listener, std::move(queue));
}

void XMPPRoom::removeDelegate(const XMPPRoomDelegate* listener) { delegates_.removeDelegate(listener); }

bool XMPPRoom::activate(const std::shared_ptr<XMPPStream>& stream) {
    if (!XMPPModule::activate(stream)) return false;
    std::lock_guard lock(mutex_);
    // Each activation begins with an empty tracker. Callbacks entered in the one before find that
    // tracker_ has changed and do nothing.
    tracker_ = XMPPIDTracker::create();
    return true;
}

void XMPPRoom::deactivate() {
    // The leave presence has to go out before the detach. detachWithoutLeaving() alone drops the
    // room locally and sends the server nothing.
    if (isJoined()) leaveRoom();
    detachWithoutLeaving();
}

void XMPPRoom::detachWithoutLeaving() {
    std::shared_ptr<XMPPIDTracker> dropped;
    {
        std::lock_guard lock(mutex_);
        // The swap comes before removeAll(), and removeAll() runs without the lock, so a callback
        // that it might run can take mutex_ and see the new tracker.
        dropped = std::exchange(tracker_, XMPPIDTracker::create());
    }
    // Pending requests are forgotten: their handlers see that their tracker was replaced.
    if (dropped) dropped->removeAll();
    XMPPModule::deactivate();
}

void XMPPRoom::notify(Invoke event) {
    // The queued blocks hold the room strongly but each delegate weakly: the room lives until its
    // events are delivered, while a delegate that has gone is skipped. Events run later on the
    // delegate's own queue, so the room's state may have moved on by then.
    auto room = self();
    delegates_.enumerate([&](const auto& listener, const auto& queue) {
        std::weak_ptr<XMPPRoomDelegate> weak = listener;
        queue->async([weak, room, event] {
            if (auto alive = weak.lock()) event(*alive, room);
        });
    });
}

void XMPPRoom::send(XMPPElement::Ptr element) {
    // A sender given in the options replaces the shared manager for everything this room sends.
    if (options_.send) options_.send(std::move(element));
    else XMPPManager::sharedInstance()->sendElement(std::move(element));
}

// Enters the request in the tracker before the stanza is sent; the other way round, a quick reply
// could arrive while its id is still unknown. The answer callback has to cope with a null reply,
// which the handlers here treat as a failure.
void XMPPRoom::sendTracked(XMPPElement::Ptr stanza, const std::string& id, XMPPIDTracker::Callback answer) {
    std::shared_ptr<XMPPIDTracker> tracker;
    {
        std::lock_guard lock(mutex_);
        tracker = tracker_;
    }
    if (tracker) {
        std::weak_ptr<XMPPRoom> weak = self();
        std::weak_ptr<XMPPIDTracker> sentWith = tracker;
        tracker->add(
            id,
            [weak, sentWith, answer = std::move(answer)](XMPPElement::Ptr reply) {
                auto room = weak.lock();
                if (!room) return;
                {
                    std::lock_guard lock(room->mutex_);
                    // If the old tracker is already destroyed, lock() gives null, which also
                    // differs from the current tracker_. The inner block releases the mutex before
                    // answer runs, since many answers lock it themselves.
                    if (room->tracker_ != sentWith.lock()) return;  // detached meanwhile
                }
                answer(std::move(reply));
            },
            options_.requestTimeoutSeconds);
    }
    send(std::move(stanza));
}

XMPPElement::Ptr XMPPRoom::iq(const std::string& type, const std::string& id) const {
    auto stanza = XMPPElement::make("iq", xmppns::kClient);
    stanza->setAttribute("type", type);
    stanza->setAttribute("to", roomJID_.full());
    stanza->setAttribute("id", id);
    return stanza;
}

// ---- Accessors ----

XMPPJID XMPPRoom::myRoomJID() {
    // Fetched before the lock is taken, because myNickname() locks mutex_ itself.
    const auto nickname = myNickname();
    std::lock_guard lock(mutex_);
    if (!myRoomJID_.user().empty()) return myRoomJID_;
    auto jid = nickname.empty() ? roomJID_ : roomJID_.withResource(nickname);
    if (jid.empty()) jid = roomJID_;
    myRoomJID_ = jid;
    return jid;
}

std::string XMPPRoom::myNickname() {
    std::lock_guard lock(mutex_);
    // The login account stands in until a join sets a nickname, and is then remembered.
    // loginAccount is called with mutex_ held.
    if (myNickname_.empty() && options_.loginAccount) myNickname_ = options_.loginAccount();
    return myNickname_;
}

// Defines a getter and a setter that both lock mutex_. Getters return copies, so changing a
// returned list does not change the room; a copied roomSetting pointer still leads to the shared
// object.
#define QK_ROOM_FIELD(Type, getter, setter, field)      \
    Type XMPPRoom::getter() const {                     \
        std::lock_guard lock(mutex_);                   \
        return field;                                   \
    }                                                   \
    void XMPPRoom::setter(Type value) {                 \
        std::lock_guard lock(mutex_);                   \
        field = std::move(value);                       \
    }
QK_ROOM_FIELD(QKGroupStyleSettingPtr, roomSetting, setRoomSetting, roomSetting_)
QK_ROOM_FIELD(std::vector<XMPPRoomOccupantQuorvix>, owners, setOwners, owners_)
QK_ROOM_FIELD(std::vector<XMPPRoomOccupantQuorvix>, admins, setAdmins, admins_)
QK_ROOM_FIELD(std::vector<XMPPRoomOccupantQuorvix>, members, setMembers, members_)
QK_ROOM_FIELD(std::vector<XMPPRoomOccupantQuorvix>, bans, setBans, bans_)
QK_ROOM_FIELD(std::int64_t, roomOccupantsCount, setRoomOccupantsCount, roomOccupantsCount_)
QK_ROOM_FIELD(std::int64_t, roomOnlineOccupantsCount, setRoomOnlineOccupantsCount, roomOnlineOccupantsCount_)
QK_ROOM_FIELD(bool, isLeavingRoom, setIsLeavingRoom, isLeavingRoom_)
#undef QK_ROOM_FIELD

std::string XMPPRoom::roomSubject() const {
    std::lock_guard lock(mutex_);
    return roomSubject_;
}
void XMPPRoom::setRoomSubject(const std::string& subject) {
    std::lock_guard lock(mutex_);
    roomSubject_ = subject;
}
std::string XMPPRoom::roomDescription() const {
    std::lock_guard lock(mutex_);
    return roomDescription_;
}
void XMPPRoom::setRoomDescription(const std::string& description) {
    std::lock_guard lock(mutex_);
    roomDescription_ = description;
}
// state_ is a set of bits, so joining, joined, created and leaving can overlap; the setters below
// change one bit and keep the others.
std::uint16_t XMPPRoom::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}
bool XMPPRoom::isJoined() const { return (state() & kStateJoined) != 0; }
bool XMPPRoom::isJoining() const { return (state() & kStateJoining) != 0; }
void XMPPRoom::setIsJoined(bool joined) {
    std::lock_guard lock(mutex_);
    state_ = joined ? (state_ | kStateJoined) : (state_ & ~kStateJoined);
}
void XMPPRoom::setIsJoining(bool joining) {
    std::lock_guard lock(mutex_);
    state_ = joining ? (state_ | kStateJoining) : (state_ & ~kStateJoining);
}

std::shared_ptr<XMPPRoomDelegate> XMPPRoom::groupInternal() const {
    std::lock_guard lock(mutex_);
    // The driver is held weakly, so this gives null once nobody else owns it.
    return groupInternal_.lock();
}
void XMPPRoom::setGroupInternal(const std::shared_ptr<XMPPRoomDelegate>& driver) {
    std::lock_guard lock(mutex_);
    groupInternal_ = driver;
}

// A null pointer leaves the attribute out, whereas an empty string would still write it.
XMPPElement::Ptr XMPPRoom::itemWithAffiliation(const std::string* affiliation, const XMPPJID* jid) {
    auto item = XMPPElement::make("item");
    if (affiliation) item->setAttribute("affiliation", *affiliation);
    if (jid) item->setAttribute("jid", jid->full());
    return item;
}

XMPPElement::Ptr XMPPRoom::itemWithRole(const std::string* role, const XMPPJID* jid) {
    auto item = XMPPElement::make("item");
    if (role) item->setAttribute("role", *role);
    if (jid) item->setAttribute("jid", jid->full());
    return item;
}

// Names the occupant by nickname instead of JID. The type of the second pointer selects the
// overload, so a literal nullptr there would be ambiguous.
XMPPElement::Ptr XMPPRoom::itemWithRole(const std::string* role, const std::string* nickname) {
    auto item = XMPPElement::make("item");
    if (role) item->setAttribute("role", *role);
    if (nickname) item->setAttribute("nick", *nickname);
    return item;
}

// ---- Joining, leaving, destroying ----

void XMPPRoom::joinRoomUsingNickname(const std::string& nickname, const XMPPElement::Ptr& history) {
    joinRoomUsingNickname(nickname, history, nullptr);
}

void XMPPRoom::joinRoomUsingNickname(const std::string& nickname, const XMPPElement::Ptr& history,
                                     const std::string* password) {
    joinOrCreate(nickname, history, password, "join");
}

void XMPPRoom::createRoomWithNickname(const std::string& nickname) { joinOrCreate(nickname, nullptr, nullptr, "create"); }

// Sends the presence that enters the room. The marker, join or create, is added as an extra child,
// and didReceivePresence looks for it in an error presence to recognise a refused attempt.
void XMPPRoom::joinOrCreate(const std::string& nickname, const XMPPElement::Ptr& history, const std::string* password,
                            const char* marker) {
    XMPPJID target;
    {
        std::lock_guard lock(mutex_);
        // Only from no state, or from leaving alone.
        if ((state_ & ~kStateLeaving) != 0) return;
        // The nickname, the JID and the joining bit are set under the same lock as the check
        // above, so of two callers at once the second finds joining set and sends nothing.
        myNickname_ = nickname;
        target = roomJID_.withResource(nickname);
        if (target.empty()) target = roomJID_;
        myRoomJID_ = target;
        state_ |= kStateJoining;
        roomPassword_ = password ? *password : std::string();
    }
    auto presence = XMPPElement::make("presence", xmppns::kClient);
    presence->setAttribute("to", target.full());
    auto x = presence->addChild("x", xmppns::kMUC);
    if (history) x->addChild(history->clone());
    // A null password sends no element, while an empty one sends an empty element.
    if (password) x->addChild("password", xmppns::kMUC)->setText(*password);
    presence->addChild(marker, xmppns::kMUC);
    send(presence);
}

void XMPPRoom::leaveRoom() {
    // Taken before the lock below, as myRoomJID() locks too.
    auto target = myRoomJID();
    auto presence = XMPPElement::make("presence", xmppns::kClient);
    presence->setAttribute("to", target.full());
    presence->setAttribute("type", "unavailable");
    send(presence);
    std::lock_guard lock(mutex_);
    // The room counts as leaving once the presence is sent; the own unavailable presence or the
    // end of the stream later resets the state. This bit is separate from isLeavingRoom_, which is
    // set through its setter and is what makes didReceivePresence report the reason Left.
    state_ = (state_ & ~(kStateJoining | kStateJoined)) | kStateLeaving;
}

void XMPPRoom::destroyRoom() {
    {
        std::lock_guard lock(mutex_);
        // Set before the request goes out, because the presence that tells of the destruction may
        // arrive ahead of the iq's answer. didReceivePresence uses it to tell an own destruction
        // from somebody else's.
        isDestroyingChatroom_ = true;
    }
    const auto id = XMPPStream::generateUUID();
    auto request = iq("set", id);
    request->addChild("query", xmppns::kMUCOwner)->addChild("destroy");
    std::weak_ptr<XMPPRoom> weak = self();
    sendTracked(request, id, [weak](XMPPElement::Ptr reply) {
        auto room = weak.lock();
        if (!room) return;
        const bool ok = isResult(reply);
        room->notify([ok, reply](XMPPRoomDelegate& d, const XMPPRoomPtr& r) {
            // A missing reply counts as a failure, so the delegate may be handed a null element
            // here.
            ok ? d.didDestroy(r, reply) : d.didNotDestroy(r, reply);
        });
    });
}

// ---- Messages ----

void XMPPRoom::inviteUser(const XMPPJID& invitee, const std::string& message) {
    auto stanza = XMPPElement::make("message", xmppns::kClient);
    stanza->setAttribute("to", roomJID_.full());
    // The message is addressed to the room, which passes the invitation on to the invitee named
    // inside.
    auto invite = stanza->addChild("x", xmppns::kMUCUser)->addChild("invite");
    invite->setAttribute("to", invitee.full());
    if (!message.empty()) invite->addChild("reason")->setText(message);
    send(stanza);
}

void XMPPRoom::sendApplyJoinFrom(const XMPPJID& applicant, const XMPPJID& owner, const std::string& roomName,
                                 const std::string& message) {
    auto stanza = XMPPElement::make("message", xmppns::kClient);
    // Unlike an invitation this goes straight to the owner, so the room it concerns has to be
    // named inside the apply element.
    stanza->setAttribute("to", owner.full());
    stanza->setAttribute("from", applicant.full());
    stanza->setAttribute("id", XMPPStream::generateUUID());
    auto apply = stanza->addChild("x", xmppns::kMUCUser)->addChild("apply");
    apply->setAttribute("to", roomJID_.full());
    apply->setAttribute("from", applicant.bare());
    apply->setAttribute("toNick", roomName);
    if (!message.empty()) apply->addChild("reason")->setText(message);
    send(stanza);
}

void XMPPRoom::changeRoomSubject(const std::string& subject) {
    auto stanza = XMPPElement::make("message", xmppns::kClient);
    stanza->setAttribute("type", "groupchat");
    stanza->setAttribute("to", roomJID_.bare());
    if (options_.ownJID) stanza->setAttribute("from", options_.ownJID());
    stanza->setAttribute("id", XMPPStream::generateUUID());
    // A groupchat message with a subject and no body is how a subject change is asked for. The
    // cached roomSubject_ is not touched here.
    stanza->addChild("subject")->setText(subject);
    send(stanza);
}

// ---- Admin requests ----

void XMPPRoom::sendAdminIQ(const std::string& id, const std::vector<XMPPElement::Ptr>& items) {
    // The id is chosen by the caller and decides which delegate callbacks the answer reaches, so
    // it must carry the ending that fits the action.
    auto request = iq("set", id);
    auto query = request->addChild("query", xmppns::kMUCAdmin);
    // The items are added as they are, not copied, so they become part of this request.
    for (const auto& item : items) query->addChild(item);
    std::weak_ptr<XMPPRoom> weak = self();
    sendTracked(request, id, [weak, id](XMPPElement::Ptr reply) {
        if (auto room = weak.lock()) room->handleAdminReply(id, reply);
    });
}

void XMPPRoom::handleAdminReply(const std::string& requestId, const XMPPElement::Ptr& reply) {
    // Routed by the reply's id; a request that got no reply by its own.
    const std::string id = reply ? reply->attributeOr("id", requestId) : requestId;
    const bool ok = isResult(reply);
    using Pair = std::pair<void (XMPPRoomDelegate::*)(XMPPRoomPtr, XMPPElement::Ptr),
                           void (XMPPRoomDelegate::*)(XMPPRoomPtr, XMPPElement::Ptr)>;
    // For an id without a known ending, success and failure go to the same callback, and the
    // delegate has to read the outcome from the reply.
    Pair callbacks{&XMPPRoomDelegate::didEditPrivileges, &XMPPRoomDelegate::didEditPrivileges};
    // The order of these tests does not matter: quorvix_occupants_block, for example, is not found
    // inside quorvix_occupants_unblock, because the "un" stands between.
    if (contains(id, kKickSuffix)) {
        callbacks = {&XMPPRoomDelegate::didKickOccupants, &XMPPRoomDelegate::didNotKickOccupants};
    } else if (contains(id, kAffiliationSuffix)) {
        callbacks = {&XMPPRoomDelegate::didChangeAffiliations, &XMPPRoomDelegate::didNotChangeAffiliations};
    } else if (contains(id, kBlockSuffix)) {
        callbacks = {&XMPPRoomDelegate::didBlockOccupants, &XMPPRoomDelegate::didNotBlockOccupants};
    } else if (contains(id, kUnblockSuffix)) {
        callbacks = {&XMPPRoomDelegate::didUnblockOccupants, &XMPPRoomDelegate::didNotUnblockOccupants};
    }
    // An error for <uuid>_quorvix_occupants_block thus calls didNotBlockOccupants, and so does a
    // request that got no reply.
    auto method = ok ? callbacks.first : callbacks.second;
    notify([method, reply](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { (d.*method)(r, reply); });
}

void XMPPRoom::changeAffiliation(const std::string& affiliation, const std::vector<XMPPJID>& occupants) {
    static const char* const kKnown[] = {"owner", "admin", "member", "none", "outcast"};
    // An affiliation outside this list ends the call quietly: nothing is sent and no delegate
    // hears of it.
    if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* known) { return affiliation == known; })) {
        return;
    }
    std::vector<XMPPElement::Ptr> items;
    for (const auto& jid : occupants) items.push_back(itemWithAffiliation(&affiliation, &jid));
    sendAdminIQ(suffixed(kAffiliationSuffix), items);
}

// Blocking means the affiliation outcast, the room's ban list. The items equal those of
// changeAffiliation with "outcast"; only the id's ending makes the answer arrive as a block.
void XMPPRoom::blockOccupants(const std::vector<XMPPJID>& occupants) {
    static const std::string kOutcast = "outcast";
    std::vector<XMPPElement::Ptr> items;
    for (const auto& jid : occupants) items.push_back(itemWithAffiliation(&kOutcast, &jid));
    sendAdminIQ(suffixed(kBlockSuffix), items);
}

// Sets the affiliation to none, which takes the user off the ban list but does not make them a
// member.
void XMPPRoom::unblockOccupants(const std::vector<XMPPJID>& occupants) {
    static const std::string kNone = "none";
    std::vector<XMPPElement::Ptr> items;
    for (const auto& jid : occupants) items.push_back(itemWithAffiliation(&kNone, &jid));
    sendAdminIQ(suffixed(kUnblockSuffix), items);
}

void XMPPRoom::kickOccupants(const std::vector<XMPPJID>& occupants) {
    static const std::string kNone = "none";
    std::vector<XMPPElement::Ptr> items;
    for (const auto& jid : occupants) {
        // Two items per person: affiliation none takes away the standing in the room, and role
        // none puts the person out of it now. Two occupants therefore make four items in one
        // request.
        items.push_back(itemWithAffiliation(&kNone, &jid));
        items.push_back(itemWithRole(&kNone, &jid));
    }
    sendAdminIQ(suffixed(kKickSuffix), items);
}

void XMPPRoom::kickOccupantsWithUsername(const std::vector<std::pair<std::string, XMPPJID>>& usernames) {
    auto setting = roomSetting();
    // Applies only to groups of the open-join style. Until a setting has been stored, by a summary
    // or by the setter, nothing is sent.
    if (!setting || setting->groupStyle() != QKGroupStyleOpenJoin) return;
    static const std::string kNone = "none";
    std::vector<XMPPElement::Ptr> affiliations, roles;
    for (const auto& [username, jid] : usernames) {
        affiliations.push_back(itemWithAffiliation(&kNone, &jid));
        // Roles are addressed by nickname, affiliations by JID, hence the pairs.
        roles.push_back(itemWithRole(&kNone, &username));
    }
    const auto uuid = XMPPStream::generateUUID();
    // The two requests share a UUID but not an id: the first answer arrives as didEditPrivileges,
    // the second, with the kick ending, as didKickOccupants or didNotKickOccupants.
    sendAdminIQ(uuid, affiliations);
    sendAdminIQ(uuid + "_" + kKickSuffix, roles);
}

std::string XMPPRoom::editRoomPrivileges(const std::vector<XMPPElement::Ptr>& items) {
    const auto id = XMPPStream::generateUUID();
    sendAdminIQ(id, items);
    // The id is returned so that the caller can match it with the reply passed to
    // didEditPrivileges.
    return id;
}

// ---- Configuration form, name and description ----

void XMPPRoom::fetchConfigurationForm() {
    // A plain UUID without an ending: this makes handleFormReply give the form to the delegates
    // instead of filling it in.
    const auto id = XMPPStream::generateUUID();
    auto request = iq("get", id);
    request->addChild("query", xmppns::kMUCOwner);
    std::weak_ptr<XMPPRoom> weak = self();
    sendTracked(request, id, [weak, id](XMPPElement::Ptr reply) {
        if (auto room = weak.lock()) room->handleFormReply(id, reply);
    });
}

// Receives the forms asked for by fetchConfigurationForm and by the name and description changes;
// the ending of the id tells them apart. Without a result there is no form to work on, and nothing
// further is sent.
void XMPPRoom::handleFormReply(const std::string& requestId, const XMPPElement::Ptr& reply) {
    if (!isResult(reply)) return;
    const std::string id = reply->attributeOr("id", requestId);
    if (contains(id, kDescriptionSuffix)) {
        submitChange(ChangeKind::description, reply);
    } else if (contains(id, kRoomNameSuffix)) {
        submitChange(ChangeKind::roomName, reply);
    } else {
        auto query = reply->child("query", xmppns::kMUCOwner);
        auto form = query ? query->child("x", xmppns::kDataForm) : nullptr;
        // form is null when the result holds no data form, so delegates must check it.
        notify([form](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.didFetchConfigurationForm(r, form); });
    }
}

void XMPPRoom::configureRoomUsingOptions(const XMPPElement::Ptr& form) {
    // The caller's form is copied because its type is changed below. Without a form an empty
    // submission is sent, which in multi-user chat accepts the default configuration.
    auto filled = form ? form->clone() : XMPPElement::make("x", xmppns::kDataForm);
    filled->setAttribute("type", "submit");
    const auto id = XMPPStream::generateUUID();
    auto request = iq("set", id);
    request->addChild("query", xmppns::kMUCOwner)->addChild(filled);
    std::weak_ptr<XMPPRoom> weak = self();
    sendTracked(request, id, [weak, id](XMPPElement::Ptr reply) {
        if (auto room = weak.lock()) room->handleSubmitReply(id, reply);
    });
}

void XMPPRoom::handleSubmitReply(const std::string& requestId, const XMPPElement::Ptr& reply) {
    const std::string id = reply ? reply->attributeOr("id", requestId) : requestId;
    // Answers to name and description changes end in finishChange, which also handles the
    // rollback; other submissions are reported as a plain configuration.
    if (contains(id, kDescriptionSuffix)) {
        finishChange(ChangeKind::description, reply);
    } else if (contains(id, kRoomNameSuffix)) {
        finishChange(ChangeKind::roomName, reply);
    } else {
        const bool ok = isResult(reply);
        notify([ok, reply](XMPPRoomDelegate& d, const XMPPRoomPtr& r) {
            ok ? d.didConfigure(r, reply) : d.didNotConfigure(r, reply);
        });
    }
}

void XMPPRoom::changeRoomName(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        // The new name is stored at once and the old one kept for a rollback. The change then runs
        // through requestFormForChange, handleFormReply, submitChange, handleSubmitReply and
        // finishChange. Going from Old to New, a refusal at the end puts Old back.
        prevRoomName_ = roomName_;
        roomName_ = name;
    }
    requestFormForChange(ChangeKind::roomName);
}

void XMPPRoom::changeDescription(const std::string& description) {
    {
        std::lock_guard lock(mutex_);
        // Follows the same steps as a name change, with its own pair of fields.
        prevRoomDescription_ = roomDescription_;
        roomDescription_ = description;
    }
    requestFormForChange(ChangeKind::description);
}

void XMPPRoom::requestFormForChange(ChangeKind kind) {
    // The ending is all that tells handleFormReply what the form is for; the new text itself waits
    // in the room's fields.
    const auto id = suffixed(kind == ChangeKind::roomName ? kRoomNameSuffix : kDescriptionSuffix);
    auto request = iq("get", id);
    request->addChild("query", xmppns::kMUCOwner);
    std::weak_ptr<XMPPRoom> weak = self();
    sendTracked(request, id, [weak, id](XMPPElement::Ptr reply) {
        if (auto room = weak.lock()) room->handleFormReply(id, reply);
    });
}

// Sends the server's own form back with a single field changed, so the other settings return with
// the values they had.
void XMPPRoom::submitChange(ChangeKind kind, const XMPPElement::Ptr& formReply) {
    auto query = formReply->child("query", xmppns::kMUCOwner);
    auto form = query ? query->child("x", xmppns::kDataForm) : nullptr;
    if (!form) return;
    // Edited as a copy, so the reply stays as it was received.
    form = form->clone();
    const char* var = kind == ChangeKind::roomName ? "muc#roomconfig_roomname" : "muc#roomconfig_roomdesc";
    XMPPElement::Ptr field;
    for (const auto& candidate : form->childrenNamed("field")) {
        if (candidate->attributeOr("var") == var) {
            field = candidate;
            break;
        }
    }
    if (!field) return;  // the server's form has no such field: nothing to change
    std::string wanted;
    {
        std::lock_guard lock(mutex_);
        // The text is read now and not when the form was asked for, so after two quick changes
        // both submissions carry the later one.
        wanted = kind == ChangeKind::roomName ? roomName_ : roomDescription_;
    }
    auto value = field->child("value");
    // A field that was empty so far may come without a value element, so one is added.
    if (!value) value = field->addChild("value");
    value->setText(wanted);
    form->setAttribute("type", "submit");
    // A new UUID with the same ending: the submission is a request of its own, and its answer has
    // to find finishChange.
    const auto id = suffixed(kind == ChangeKind::roomName ? kRoomNameSuffix : kDescriptionSuffix);
    auto request = iq("set", id);
    request->addChild("query", xmppns::kMUCOwner)->addChild(form);
    std::weak_ptr<XMPPRoom> weak = self();
    sendTracked(request, id, [weak, id](XMPPElement::Ptr reply) {
        if (auto room = weak.lock()) room->handleSubmitReply(id, reply);
    });
}

void XMPPRoom::finishChange(ChangeKind kind, const XMPPElement::Ptr& reply) {
    const bool ok = isResult(reply);
    // Delegates get a copy of the reply with a result child added. When no reply came, a bare iq
    // carries it, so the element is not null.
    auto answer = reply ? reply->clone() : XMPPElement::make("iq", xmppns::kClient);
    {
        std::lock_guard lock(mutex_);
        if (kind == ChangeKind::roomName) {
            // The wanted name is written into the answer before the rollback. If a change from Old
            // to New is refused, the delegates read New as the name that failed while roomName_ is
            // Old again.
            answer->addChild("result")->setText(roomName_);
            if (!ok) roomName_ = prevRoomName_;
            roomSubject_ = roomName_;
        } else {
            answer->addChild("result")->setText(roomDescription_);
            if (!ok) roomDescription_ = prevRoomDescription_;
        }
    }
    if (kind == ChangeKind::roomName) {
        notify([ok, answer](XMPPRoomDelegate& d, const XMPPRoomPtr& r) {
            ok ? d.didChangeRoomName(r, answer) : d.didNotChangeRoomName(r, answer);
        });
    } else {
        notify([ok, answer](XMPPRoomDelegate& d, const XMPPRoomPtr& r) {
            ok ? d.didChangeDescription(r, answer) : d.didNotChangeDescription(r, answer);
        });
    }
}

// ---- Room summary and affiliation lists ----

void XMPPRoom::storeSummary(const XMPPRoomRoughInfo& summary) {
    // A new object replaces the setting instead of the old one being edited, so whoever fetched
    // the earlier pointer keeps unchanged values. It starts with the style alone; the member limit
    // is added by fetchRoomInfoWithOccupants.
    auto setting = std::make_shared<QKGroupStyleSetting>();
    setting->setGroupStyle(summary.groupStyle());
    std::lock_guard lock(mutex_);
    roomSubject_ = summary.roomSubject;
    roomDescription_ = summary.roomDescription;
    roomSetting_ = setting;
}

void XMPPRoom::searchRoom() {
    const auto id = XMPPStream::generateUUID();
    auto request = iq("get", id);
    request->addChild("query", xmppns::kDiscoInfo);
    std::weak_ptr<XMPPRoom> weak = self();
    sendTracked(request, id, [weak](XMPPElement::Ptr reply) {
        auto room = weak.lock();
        if (!room) return;
        const bool ok = isResult(reply);
        // Stored before the event is sent, so delegates that ask the room find the new subject,
        // description and style.
        if (ok) room->storeSummary(*XMPPMUC::generateRoughInfoFromIQ(reply));
        room->notify([ok, reply](XMPPRoomDelegate& d, const XMPPRoomPtr& r) {
            ok ? d.didSearchRoomInfo(r, reply) : d.didNotSearchRoomInfo(r, reply);
        });
    });
}

void XMPPRoom::fetchRoomInfoWithOccupants(bool withOccupants) {
    // What happens after the answer depends on the captured withOccupants, not on this ending of
    // the id.
    const auto id = XMPPStream::generateUUID() + (withOccupants ? ".1" : ".0");
    auto request = iq("get", id);
    request->addChild("query", xmppns::kDiscoInfo);
    std::weak_ptr<XMPPRoom> weak = self();
    sendTracked(request, id, [weak, withOccupants](XMPPElement::Ptr reply) {
        auto room = weak.lock();
        if (!room) return;
        if (!isResult(reply)) {
            room->notify([reply](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.didNotUpdateRoomInfo(r, reply); });
            return;
        }
        auto summary = XMPPMUC::generateRoughInfoFromIQ(reply);
        // Must come before the block below: it replaces roomSetting_, and the member limit has to
        // land on the new object.
        room->storeSummary(*summary);
        {
            std::lock_guard lock(room->mutex_);
            if (!summary->roomOwner.empty()) {
                // The owner named in the summary replaces the whole list; a summary without one
                // leaves the list as it was. With an owner known, fetchAllMembersList can skip the
                // owner request.
                room->owners_.clear();
                XMPPRoomOccupantQuorvix owner;
                if (auto jid = XMPPJID::parse(summary->roomOwner)) owner.jid = *jid;
                owner.affiliation = "owner";
                room->owners_.push_back(owner);
            }
            // A limit of 0 is not stored, whereas for the two counts 0 is a real value and only a
            // negative one leaves the old count standing.
            if (summary->maxUsers > 0 && room->roomSetting_) room->roomSetting_->setGroupMaxUsersCount(summary->maxUsers);
            if (summary->onlineOccupantsCount >= 0) room->roomOnlineOccupantsCount_ = summary->onlineOccupantsCount;
            if (summary->occupantsCount >= 0) room->roomOccupantsCount_ = summary->occupantsCount;
        }
        if (withOccupants) {
            // No event yet: didUpdateRoomInfo with true follows when the last list of the chain
            // has arrived.
            room->fetchAllMembersList();
        } else {
            room->notify([reply](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.didUpdateRoomInfo(r, reply, false); });
        }
    });
}

void XMPPRoom::fetchList(const std::string& affiliation, bool single) {
    // The id carries all that handleListReply needs. Owners fetched alone give
    // <uuid>_fetch_list_by_affiliation_owner_end; without _end the answer goes on to fetch the
    // next list.
    const auto id = XMPPStream::generateUUID() + "_" + kListMarker + "_" + affiliation + (single ? "_end" : "");
    auto request = iq("get", id);
    request->addChild("query", xmppns::kMUCAdmin)->addChild("item")->setAttribute("affiliation", affiliation);
    std::weak_ptr<XMPPRoom> weak = self();
    sendTracked(request, id, [weak, id](XMPPElement::Ptr reply) {
        if (auto room = weak.lock()) room->handleListReply(id, reply);
    });
}

void XMPPRoom::fetchOwnersList() { fetchList("owner", false); }
void XMPPRoom::fetchAdminsList() { fetchList("admin", false); }
void XMPPRoom::fetchMembersList() { fetchList("member", false); }
void XMPPRoom::fetchBanList() { fetchList("outcast", false); }
void XMPPRoom::fetchOwnerListOnly() { fetchList("owner", true); }
void XMPPRoom::fetchBanListOnly() { fetchList("outcast", true); }

void XMPPRoom::fetchAllMembersList() {
    // Starts the chain owner, admin, member, outcast, going straight to the admins when owners are
    // already known.
    if (owners().empty()) fetchOwnersList();
    else fetchAdminsList();
}

// The pointer leads into fields guarded by mutex_, so it may be used only while the lock is held.
// An unknown affiliation gives null.
std::vector<XMPPRoomOccupantQuorvix>* XMPPRoom::listFor(const std::string& affiliation) {
    if (affiliation == "owner") return &owners_;
    if (affiliation == "admin") return &admins_;
    if (affiliation == "member") return &members_;
    if (affiliation == "outcast") return &bans_;
    return nullptr;
}

void XMPPRoom::handleListReply(const std::string& requestId, const XMPPElement::Ptr& reply) {
    // Compared in lower case, so an id that comes back with other capitals is still recognised.
    const std::string id = lowercase(reply ? reply->attributeOr("id", requestId) : requestId);
    std::string affiliation;
    for (const char* known : {"admin", "member", "owner", "outcast"}) {
        // The marker is part of the search, so the affiliation is read from its fixed place behind
        // it and not from some other part of the id.
        if (contains(id, std::string(kListMarker) + "_" + known)) {
            affiliation = known;
            break;
        }
    }
    const bool single = contains(id, "_end");
    // A single fetch reports which list failed. In the chain a failure ends the whole update, and
    // lists stored by earlier steps stay.
    if (!isResult(reply)) {
        if (single) {
            notify([reply, affiliation](XMPPRoomDelegate& d, const XMPPRoomPtr& r) {
                d.didNotFetchOccupants(r, reply, affiliation);
            });
        } else {
            notify([reply](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.didNotUpdateRoomInfo(r, reply); });
        }
        return;
    }
    std::vector<XMPPJID> jids;
    std::vector<XMPPRoomOccupantQuorvix> occupants;
    if (auto query = reply->child("query", xmppns::kMUCAdmin)) {
        for (const auto& item : query->childrenNamed("item")) {
            XMPPRoomOccupantQuorvix occupant;
            // An item whose JID cannot be parsed is kept with an empty one.
            if (auto jid = XMPPJID::parse(item->attributeOr("jid"))) occupant.jid = *jid;
            occupant.affiliation = item->attributeOr("affiliation");
            occupant.groupNick = item->attributeOr("nick");
            // Copied before occupant is moved away below. jids takes every item of the answer,
            // while the stored list takes those with one of the four known affiliations.
            jids.push_back(occupant.jid);
            if (occupant.affiliation == "owner" || occupant.affiliation == "admin" ||
                occupant.affiliation == "member" || occupant.affiliation == "outcast") {
                occupants.push_back(std::move(occupant));
            }
        }
    }
    {
        std::lock_guard lock(mutex_);
        // The list is replaced as a whole, so an answer without items empties it.
        if (auto* list = listFor(affiliation)) *list = std::move(occupants);
    }
    if (single) {
        notify([jids, affiliation](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.didFetchOccupants(r, jids, affiliation); });
        return;
    }
    // Each stored list asks for the next, so the chain has one request under way at a time. The
    // ban list is the last and reports the finished update.
    if (affiliation == "owner") fetchAdminsList();
    else if (affiliation == "admin") fetchMembersList();
    else if (affiliation == "member") fetchBanList();
    else if (affiliation == "outcast") {
        notify([reply](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.didUpdateRoomInfo(r, reply, true); });
    }
}

// ---- Stream callbacks ----

bool XMPPRoom::handleIQ(const XMPPElement::Ptr& stanza) {
    if (!stanza) return false;
    const auto type = stanza->attributeOr("type");
    // Only these two types answer a request; a get or set that happens to use a pending id must
    // not use up its callback.
    if (type != "result" && type != "error") return false;
    std::shared_ptr<XMPPIDTracker> tracker;
    {
        std::lock_guard lock(mutex_);
        tracker = tracker_;
    }
    // Called without the lock, because the callbacks entered by sendTracked take mutex_. The
    // return value tells whether the tracker accepted the stanza.
    return tracker && tracker->invokeForElement(stanza);
}

void XMPPRoom::didReceiveIQ(StreamPtr, XMPPElement::Ptr stanza) { handleIQ(stanza); }

void XMPPRoom::xmppStreamDidAuthenticate(StreamPtr) {
    std::lock_guard lock(mutex_);
    // A new session is in no room yet, so what the old one left is cleared and joinOrCreate can
    // start again.
    state_ = kStateNone;
}

void XMPPRoom::xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) {
    {
        std::lock_guard lock(mutex_);
        // No unavailable presence comes when the stream ends, so the state and the stored
        // occupants are reset here. Delegates get no leave event from this.
        state_ = kStateNone;
    }
    storage_->handleDidLeaveRoom(*this);
}

void XMPPRoom::didReceivePresence(StreamPtr, XMPPElement::Ptr presence) {
    if (!presence) return;
    auto from = XMPPJID::parse(presence->attributeOr("from"));
    // Occupants share the room's bare JID and differ in the resource, so this lets through all of
    // this room's presences and no others.
    if (!from || !from->isBareEqual(roomJID_)) return;
    // The storage comes first, so the occupant list is up to date before any delegate is told.
    storage_->handlePresence(presence, *this);

    const auto type = presence->attributeOr("type");
    if (type == "error") {
        // A refused join or create: the server echoes the marker it was sent.
        if (presence->child("join") || presence->child("create")) {
            {
                std::lock_guard lock(mutex_);
                // Clears the joining bit so that another attempt can be made; joinOrCreate would
                // otherwise return at its first check.
                state_ = kStateNone;
            }
            auto error = presence->child("error");
            notify([error](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.didFailToJoinWithElement(r, error); });
        }
        return;
    }

    auto x = presence->child("x", xmppns::kMUCUser);
    auto item = x ? x->child("item") : nullptr;
    const auto codes = statusCodes(x);
    const bool unavailable = type == "unavailable";
    const bool available = type.empty() || type == "available";

    // An own exit with role none and 110 as its sole code is reported as a role change and ends
    // here. With the codes 110 and 307 the size is 2, so a kick goes on to the leave reasons
    // below.
    if (unavailable && item && item->attributeOr("role") == "none" && codes.size() == 1 && codes[0] == 110 &&
        !(x && x->child("destroy"))) {
        {
            std::lock_guard lock(mutex_);
            state_ = kStateNone;
        }
        notify([presence](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.didChangeRole(r, presence); });
        return;
    }

    // Destruction is told by the <destroy/> element: servers differ in the item and status
    // codes they send with it.
    const bool destroy = unavailable && x && x->child("destroy");
    // 303 marks a changed nickname and 210 one that the server assigned or altered.
    const bool nicknameChange = has(codes, 210) || has(codes, 303);
    // 110 marks the user's own presence, and 201 tells the one who entered that the room was newly
    // created.
    bool own = has(codes, 110) || has(codes, 201) || nicknameChange;
    bool removed = false;
    {
        std::lock_guard lock(mutex_);
        // 307 means kicked and 321 removed through a change of affiliation. Neither counts as a
        // removal while the user is leaving on purpose.
        if (!isLeavingRoom_ && (has(codes, 307) || has(codes, 321))) removed = true;
        if (!own) {
            // Without a telling code, the presence is the user's own if its resource equals the
            // nickname. An empty nickname matches nobody, and the login account is only used here,
            // not stored as in myNickname().
            auto nickname = myNickname_.empty() && options_.loginAccount ? options_.loginAccount() : myNickname_;
            own = !nickname.empty() && from->resource() == nickname;
        }
    }

    // Runs before the join handling below, so for a new room xmppRoomDidCreate is queued ahead of
    // the join event.
    if (has(codes, 201)) {
        {
            std::lock_guard lock(mutex_);
            state_ |= kStateCreated;
        }
        notify([](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.xmppRoomDidCreate(r); });
    }

    if (own && available) {
        bool joined = false;
        {
            std::lock_guard lock(mutex_);
            // Nickname and JID are taken from the presence, since the server may have given
            // another name than the one asked for.
            myRoomJID_ = *from;
            myNickname_ = from->resource();
            // Only the first own presence after a join request counts as joining. Joining and
            // created become joined and created; later own presences just refresh the name.
            if (state_ & kStateJoining) {
                state_ = (state_ & ~(kStateJoining | kStateJoined)) | kStateJoined;
                joined = true;
            }
        }
        if (joined) {
            // The storage learns of the join before the delegates are told.
            storage_->handleDidJoinRoom(*this, from->resource());
            notify([](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.didSucceedToJoinWithElement(r, nullptr); });
        }
        return;
    }

    if (own && unavailable) {
        // With a nickname change the old name goes unavailable though the user stays in the room,
        // so the state is kept.
        if (nicknameChange) return;
        int reason = 0;
        {
            std::lock_guard lock(mutex_);
            state_ = kStateNone;
            // The first match wins. Codes 110 and 307 without destroy give Removed; a destroy
            // element gives DestroyedByMe or DestroyedByAnother even when such codes come with it.
            // The two flags are cleared once used, so they do not colour a later exit.
            if (removed && !destroy) {
                reason = XMPPRoomLeaveReasonRemoved;
            } else if (destroy && isDestroyingChatroom_) {
                isDestroyingChatroom_ = false;
                reason = XMPPRoomLeaveReasonDestroyedByMe;
            } else if (destroy) {
                reason = XMPPRoomLeaveReasonDestroyedByAnother;
            } else if (isLeavingRoom_) {
                isLeavingRoom_ = false;
                reason = XMPPRoomLeaveReasonLeft;
            }
        }
        storage_->handleDidLeaveRoom(*this);
        // With no reason found, the state and the storage are still reset, but no leave event is
        // sent.
        if (reason != 0) {
            auto why = static_cast<XMPPRoomLeaveReason>(reason);
            notify([why](XMPPRoomDelegate& d, const XMPPRoomPtr& r) { d.xmppRoomDidLeave(r, why); });
        }
        return;
    }

    if (!own) {
        auto occupant = *from;
        // Each available presence of another occupant is reported as a join, also when it only
        // updates somebody already present, so delegates must expect repeats. Types other than
        // available and unavailable are not passed on.
        if (available) {
            notify([occupant, presence](XMPPRoomDelegate& d, const XMPPRoomPtr& r) {
                d.occupantDidJoin(r, occupant, presence);
            });
        } else if (unavailable) {
            notify([occupant, presence](XMPPRoomDelegate& d, const XMPPRoomPtr& r) {
                d.occupantDidLeave(r, occupant, presence);
            });
        }
    }
}
