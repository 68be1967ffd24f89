// The connection manager's group part: the registry of room modules, the multi-user-chat module
// that sorts room notices, and the library's own notices.
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"

#include "Platform/Core/Clock.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUC.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPRoom.h"

namespace {

// A room detached this long ago leaves the notice module's set (a late notice of it is still
// recognised meanwhile).
constexpr double kRoomForgetSeconds = 30.0;

// Turns "a@x/phone" into "a@x". An address that cannot be parsed gives an empty string, not an
// error, so a caller that cares has to test for empty.
std::string bareOf(const std::string& jid) {
    auto parsed = XMPPJID::parse(jid);
    return parsed ? parsed->bare() : std::string();
}

// Keeps a missing child apart from an empty one: without a reason element the result is nullopt,
// with an empty one it is "". A null element is accepted and counts as missing.
std::optional<std::string> childTextIfPresent(const XMPPElement::Ptr& element, const char* name) {
    auto child = element ? element->child(name) : nullptr;
    if (!child) return std::nullopt;
    return child->text();
}

}  // namespace

// Registers the room under its full address. The activation lock is taken before the dictionary
// lock, and deactivateRoom uses the same order; reversing it in one place could deadlock. Calls
// into room objects are made without holding the dictionary lock.
void XMPPManager::activateRoom(const std::shared_ptr<XMPPRoom>& room) {
    if (!room) return;
    std::lock_guard activation(roomActivationLock_);
    // Without a stream the room is only registered; attachRooms activates it when a stream is
    // there.
    if (auto stream = xmppStream()) room->activate(stream);
    std::shared_ptr<XMPPRoom> replaced;
    {
        std::lock_guard lock(chatroomDictLock_);
        auto& slot = chatroomDict_[room->roomJID().full()];
        // A new slot holds null, so nothing is replaced then, and activating the same object twice
        // replaces nothing either.
        if (slot != room) replaced = std::exchange(slot, room);
        if (muc_) muc_->addRoom(room->roomJID().bare());
    }
    // The older object must not leave the room, because the new one now stands for the same
    // address.
    if (replaced) replaced->detachWithoutLeaving();
}

void XMPPManager::deactivateRoom(const std::shared_ptr<XMPPRoom>& room) {
    if (!room) return;
    std::lock_guard activation(roomActivationLock_);
    std::shared_ptr<XMPPMUC> muc;
    bool current = false;
    {
        std::lock_guard lock(chatroomDictLock_);
        auto it = chatroomDict_.find(room->roomJID().full());
        // Another object may have taken over this address in the meantime. Only the registered
        // object may clear the entry and go through the full deactivation; an outdated one is
        // merely detached.
        current = it != chatroomDict_.end() && it->second == room;
        if (current) chatroomDict_.erase(it);
        muc = muc_;
    }
    if (!current) {
        room->detachWithoutLeaving();
        return;
    }
    room->deactivate();
    if (!muc) return;
    const std::string jid = room->roomJID().full();
    const std::string bare = room->roomJID().bare();
    // The delayed task holds the manager weakly, so a pending task does not prolong its life.
    std::weak_ptr<XMPPManager> weak = weak_from_this();
    // The task keeps the notice module that was in use at this moment. If attachRooms has
    // installed another by then, only the old module is changed.
    queue_->after(platform::seconds(kRoomForgetSeconds), [weak, muc, jid, bare] {
        auto self = weak.lock();
        if (!self) return;
        // activateRoom adds to the module under this same lock, so a room cannot be attached again
        // between the check and the removal.
        std::lock_guard lock(self->chatroomDictLock_);
        // Attached again meanwhile: it stays.
        if (self->chatroomDict_.count(jid) == 0) muc->removeRoom(bare);
    });
}

// Moves the registered rooms to a new stream. The new notice module gets its stream and delegate
// before it is published in muc_, so other threads never find it half set up.
void XMPPManager::attachRooms(const std::shared_ptr<XMPPStream>& stream) {
    auto muc = std::make_shared<XMPPMUC>(queue_);
    muc->activate(stream);
    muc->setDelegate(std::static_pointer_cast<XMPPMUCDelegate>(shared_from_this()));
    std::vector<std::shared_ptr<XMPPRoom>> rooms;
    std::shared_ptr<XMPPMUC> old;
    {
        std::lock_guard lock(chatroomDictLock_);
        // The exchange and the copying of the rooms share one lock. A room activated at the same
        // time is therefore either found by this loop or added to the new module by activateRoom.
        old = std::exchange(muc_, muc);
        for (const auto& [jid, room] : chatroomDict_) {
            rooms.push_back(room);
            muc->addRoom(room->roomJID().bare());
        }
    }
    if (old) old->deactivate();
    for (const auto& room : rooms) {
        // Each room is released from its earlier stream before it is tied to the new one. The loop
        // runs over a copy, so the dictionary lock is not held during these calls.
        room->deactivate();
        room->activate(stream);
    }
}

// The module is copied under the lock and asked outside it, so it stays alive even if attachRooms
// replaces it meanwhile. Before the first stream there is no module and the answer is false.
bool XMPPManager::comesFromAttachedRoom(const XMPPElement& stanza) const {
    std::shared_ptr<XMPPMUC> muc;
    {
        std::lock_guard lock(chatroomDictLock_);
        muc = muc_;
    }
    return muc && muc->isMUCRoomElement(stanza);
}

bool XMPPManager::roomJidIsEqualToUserJidStr(const std::string& jid) const {
    if (jid.empty()) return false;
    // Only the bare address is compared, so the resource plays no part.
    return isSentFromMyself(bareOf(jid));
}

namespace {

// An empty sender is left out instead of being written as an empty attribute. Each notice gets a
// fresh id.
XMPPElement::Ptr notice(const std::string& to, const std::string& from) {
    auto message = XMPPElement::make("message", xmppns::kClient);
    message->setAttribute("to", to);
    if (!from.empty()) message->setAttribute("from", from);
    message->setAttribute("id", XMPPStream::generateUUID());
    return message;
}

}  // namespace

void XMPPManager::acceptApplyJoinGroup(const std::string& roomJid, const std::string& groupname,
                                       const std::string& applicantJid, const std::string& reason) {
    auto own = myJID();
    auto message = notice(applicantJid, own.full());
    // The notice goes straight to the applicant, so the room has to be named inside it.
    // didReceiveAcceptApplyJoinGroup reads these attributes back, with the group's name travelling
    // in fromNick.
    auto accept = message->addChild("x", xmppns::kMUCUser)->addChild("accept");
    accept->setAttribute("to", roomJid);
    accept->setAttribute("from", own.bare());
    accept->setAttribute("fromNick", groupname);
    accept->addChild("reason")->setText(reason);
    sendElement(message);
}

void XMPPManager::rejectApplyJoinGroup(const std::string& roomJid, const std::string& groupname,
                                       const std::string& applicantJid, const std::string& reason) {
    auto own = myJID();
    auto message = notice(applicantJid, own.full());
    auto decline = message->addChild("x", xmppns::kMUCUser)->addChild("decline");
    decline->setAttribute("to", roomJid);
    decline->setAttribute("from", own.bare());
    decline->setAttribute("fromNick", groupname);
    // Several notices share the decline element; the type "apply" marks this one as the answer to
    // a request to join, as "beKick" marks a removal.
    decline->setAttribute("type", "apply");
    decline->addChild("reason")->setText(reason);
    sendElement(message);
}

void XMPPManager::rejectInvitationForGroup(const std::string& roomJid, const std::string& inviterJid,
                                           const std::string& reason) {
    auto message = XMPPElement::make("message", xmppns::kClient);
    // Addressed to the room, which forwards the refusal to the inviter named in the decline
    // element.
    message->setAttribute("to", roomJid);
    auto decline = message->addChild("x", xmppns::kMUCUser)->addChild("decline");
    decline->setAttribute("to", inviterJid);
    decline->addChild("reason")->setText(reason);
    sendElement(message);
}

void XMPPManager::sendMessageForKickOccupant(const std::string& occupantJid, const std::string& roomJid,
                                             const std::string& groupname) {
    auto message = notice(occupantJid, myJID().full());
    auto decline = message->addChild("x", xmppns::kMUCUser)->addChild("decline");
    decline->setAttribute("to", occupantJid);
    // Here from holds the room, whereas the refusal of an applicant puts the user's own address
    // there. The receiver learns who sent the notice from the message itself.
    decline->setAttribute("from", roomJid);
    decline->setAttribute("fromNick", groupname);
    decline->setAttribute("type", "beKick");
    sendElement(message);
}

// ---- Notices received ----

void XMPPManager::roomJIDDidReceiveInvitation(XMPPMUC&, const XMPPJID& room, const Message& message) {
    // Both lookups may come back empty; the invitation is then still reported, with an empty
    // inviter and no reason.
    auto x = message->child("x", xmppns::kMUCUser);
    auto invite = x ? x->child("invite") : nullptr;
    std::string inviter = invite ? bareOf(invite->attributeOr("from")) : std::string();
    // A server may name the inviter by room nickname only: the occupant address is passed on.
    if (!inviter.empty() && inviter == room.bare()) inviter = invite->attributeOr("from");
    const auto text = childTextIfPresent(invite, "reason");
    const auto error = errorWithXMPPMessage(message);
    auto type = message->child("roomtype", xmppns::kRoomType);
    // Only a roomtype of "chatroom" goes to the chatroom delegates. An invitation with no type, or
    // with another one, is treated as a group invitation.
    if (type && type->attributeOr("type") == "chatroom") {
        delegates_.invoke(&XMPPDelegateChatroom::didReceiveChatroomInvitationFrom, room.bare(), inviter, text, error);
    } else {
        delegates_.invoke(&XMPPDelegateGroup::didReceiveGroupInvitationFrom, room.bare(), inviter, text, error);
    }
}

void XMPPManager::roomJIDDidReceiveInvitationDecline(XMPPMUC&, const XMPPJID& room, const Message& message) {
    // This handler and those below use the nested child directly, so the notice module must pass
    // on only messages that contain it.
    auto decline = message->child("x", xmppns::kMUCUser)->child("decline");
    delegates_.invoke(&XMPPDelegateGroup::didReceiveGroupRejectFrom, room.bare(), bareOf(decline->attributeOr("from")),
                      childTextIfPresent(decline, "reason"), errorWithXMPPMessage(message));
}

void XMPPManager::didReceiveApplyJoinGroup(XMPPMUC&, const Message& message) {
    auto apply = message->child("x", xmppns::kMUCUser)->child("apply");
    // The room comes from the to attribute of the apply element and the applicant from the sender
    // of the message. A missing reason is passed on as "", while the invitation handlers keep it
    // as nullopt.
    delegates_.invoke(&XMPPDelegateGroup::didReceiveApplyJoinGroup, apply->attributeOr("to"),
                      bareOf(message->attributeOr("from")), apply->attributeOr("toNick"),
                      childTextIfPresent(apply, "reason").value_or(""), errorWithXMPPMessage(message));
}

void XMPPManager::didReceiveRejectApplyJoinGroup(XMPPMUC&, const Message& message) {
    auto decline = message->child("x", xmppns::kMUCUser)->child("decline");
    // The rejecting user is taken from the decline element as written, which rejectApplyJoinGroup
    // fills with a bare address.
    delegates_.invoke(&XMPPDelegateGroup::didReceiveRejectApplyJoinGroupFrom, decline->attributeOr("from"),
                      decline->attributeOr("fromNick"), childTextIfPresent(decline, "reason").value_or(""),
                      errorWithXMPPMessage(message));
}

void XMPPManager::didReceiveAcceptApplyJoinGroup(XMPPMUC&, const Message& message) {
    auto accept = message->child("x", xmppns::kMUCUser)->child("accept");
    // The arguments are the room, the accepting user, the group's name and the bare sender of the
    // message.
    delegates_.invoke(&XMPPDelegateGroup::didReceiveAcceptApplyJoinGroup, accept->attributeOr("to"),
                      accept->attributeOr("from"), accept->attributeOr("fromNick"),
                      bareOf(message->attributeOr("from")), errorWithXMPPMessage(message));
}

void XMPPManager::didReceiveBeKickFromGroup(XMPPMUC&, const Message& message) {
    auto decline = message->child("x", xmppns::kMUCUser)->child("decline");
    // The first argument is the room, as sendMessageForKickOccupant puts it into from; the user
    // who removed the occupant is the sender of the message.
    delegates_.invoke(&XMPPDelegateGroup::didReceiveBeKickFromGroup, decline->attributeOr("from"),
                      bareOf(message->attributeOr("from")), decline->attributeOr("fromNick"),
                      errorWithXMPPMessage(message));
}
