#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Utility/IMCommon/XMPPManager/XMPPBuddyData.h"

class XMPPManager;

// Roster, friend-request and block-list events of the connection manager's buddy part
// (XMPPManagerBuddy). Every operation is optional.
class XMPPDelegateBuddy {
public:
    using Manager = std::shared_ptr<XMPPManager>;
    using Buddies = std::vector<XMPPBuddyData>;
    virtual ~XMPPDelegateBuddy() = default;

    // A full roster was stored (the whole mirror).
    virtual void xmppDidFetchedBuddyList(Manager, const Buddies& /*buddyList*/) {}
    // The roster get was answered without a roster, or not at all within its time.
    virtual void xmppBuddyListIsUpToData(Manager) {}
    // The store added (isAdd) or removed a user: the mirror and the changed record (none when the
    // user is never mirrored).
    virtual void xmppDidUpdateBuddyList(Manager, const Buddies& /*buddyList*/,
                                        const Buddies& /*changed*/, bool /*isAdd*/) {}
    virtual void xmppDidUpdateBuddy(Manager, const XMPPBuddyData& /*buddy*/) {}
    virtual void xmppDidReceiveBuddyRequest(Manager, const std::string& /*jid*/,
                                            const std::optional<std::string>& /*message*/) {}
    virtual void xmppDidAcceptedByBuddy(Manager, const std::string& /*bareJID*/) {}
    virtual void xmppDidRejectedByBuddy(Manager, const std::string& /*bareJID*/) {}
    virtual void xmppDidAcceptBuddySucceed(Manager, const std::string& /*bareJID*/) {}
    virtual void xmppDidRemovedByBuddy(Manager, const std::string& /*bareJID*/) {}
    virtual void xmppDidUpdateGroupList(Manager,
                                        const std::vector<XMPPBuddyGroupData>& /*groups*/) {}
    virtual void xmppDidChangedOnlineStatus(Manager, bool /*isOnline*/,
                                            const std::optional<XMPPBuddyData>& /*buddy*/) {}

    // The block list "special" arrived (its JIDs in order), or could not be had: error code 404
    // (no such list), 1004 (no answer in time), 1036 (the connection was lost), 0 otherwise.
    virtual void xmppDidFetchBlockedListSucceed(Manager, const std::vector<std::string>& /*jids*/) {
    }
    virtual void xmppDidFetchBlockedListFailure(Manager, int /*errorCode*/) {}
    // The server refused a changed block list (the change did not happen).
    virtual void xmppDidBlockBuddyFailure(Manager, const std::string& /*jid*/) {}
    virtual void xmppDidUnblockBuddyFailure(Manager, const std::string& /*jid*/) {}
};
