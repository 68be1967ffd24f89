/*
 * Sorts incoming room notices into delegate events and answers whether a stanza comes from an
 * attached room. The mutex guards the delegate and the room set, but is released before a listener
 * is called, so a handler may call back into these methods.
 */
#include "Utility/IMCommon/XMPPManager/XMPPMUC.h"

#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"

void XMPPMUC::setDelegate(const std::shared_ptr<XMPPMUCDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void XMPPMUC::addRoom(const std::string& roomBareJID) {
    std::lock_guard lock(mutex_);
    // Stored as given, while the lookup uses the normalised bare address: "Room@host" would not
    // match a stanza from "room@host/nick".
    rooms_.insert(roomBareJID);
}

void XMPPMUC::removeRoom(const std::string& roomBareJID) {
    std::lock_guard lock(mutex_);
    rooms_.erase(roomBareJID);
}

bool XMPPMUC::isMUCRoomElement(const XMPPElement& stanza) const {
    auto from = XMPPJID::parse(stanza.attributeOr("from"));
    if (!from) return false;
    std::lock_guard lock(mutex_);
    return rooms_.count(from->bare()) > 0;
}

void XMPPMUC::didReceiveMessage(StreamPtr, XMPPElement::Ptr message) {
    if (!message) return;
    std::shared_ptr<XMPPMUCDelegate> listener;
    {
        std::lock_guard lock(mutex_);
        // The strong reference keeps the listener alive until its event returns.
        listener = delegate_.lock();
    }
    if (!listener) return;
    auto x = message->child("x", xmppns::kMUCUser);
    // Without a readable sender the event still goes out, with an empty address.
    auto sender = XMPPJID::parse(message->attributeOr("from")).value_or(XMPPJID());
    auto decline = x ? x->child("decline") : nullptr;
    // A decline is settled first and ends the sorting, even when its type is unknown and no event
    // results.
    if (decline) {
        const auto type = decline->attributeOr("type");
        if (type.empty()) listener->roomJIDDidReceiveInvitationDecline(*this, sender, message);
        else if (type == "apply") listener->didReceiveRejectApplyJoinGroup(*this, message);
        else if (type == "beKick") listener->didReceiveBeKickFromGroup(*this, message);
        return;
    }
    if ((x && x->child("invite")) || message->child("x", xmppns::kDirectInvitation)) {
        listener->roomJIDDidReceiveInvitation(*this, sender, message);
        return;
    }
    if (x && x->child("apply")) listener->didReceiveApplyJoinGroup(*this, message);
    else if (x && x->child("accept")) listener->didReceiveAcceptApplyJoinGroup(*this, message);
}
