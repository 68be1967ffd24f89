#pragma once

// The buddy manager's inner adapter: the connection manager's buddy part it sends through, and
// the roster and block-list events it takes from the XMPP manager, turned into the library's
// buddies. Library-internal: the buddy manager's public header names nothing of the XMPP layer.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Buddies/QKChatManagerBuddy.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"

class QKChatManagerBuddy::XmppEvents : public XMPPDelegate {
public:
    XmppEvents(QKChatManagerBuddy& part, std::shared_ptr<XMPPManagerBuddy> buddies)
        : buddies(std::move(buddies)), part_(part) {}

    // Wires a buddy manager to the chat manager (login and log-off steps, listeners) and to the
    // connection manager's buddy part, whose events it takes on "chat_queue".
    static std::shared_ptr<QKChatManagerBuddy> install(std::shared_ptr<QKChatManager> chatManager,
                                                       std::shared_ptr<XMPPManagerBuddy> buddies);

    QKBuddy buddyOf(const XMPPBuddyData& record) const;
    // The records as buddies; records without a user name are left out.
    QKChatManagerBuddy::Buddies buddiesOf(const std::vector<XMPPBuddyData>& records) const;
    XMPPBuddyData recordOf(const QKBuddy& buddy) const;

    void xmppDidFetchedBuddyList(Manager, const std::vector<XMPPBuddyData>& buddyList) override {
        part_.didFetchedBuddyList(buddiesOf(buddyList));
    }
    void xmppBuddyListIsUpToData(Manager) override { part_.buddyListIsUpToData(); }
    void xmppDidUpdateBuddyList(Manager, const std::vector<XMPPBuddyData>& /*buddyList*/,
                                const std::vector<XMPPBuddyData>& changed, bool isAdd) override {
        part_.didUpdateBuddyList(buddiesOf(changed), isAdd);
    }
    void xmppDidUpdateBuddy(Manager, const XMPPBuddyData& buddy) override { part_.didUpdateBuddy(buddyOf(buddy)); }
    void xmppDidReceiveBuddyRequest(Manager, const std::string& jid,
                                    const std::optional<std::string>& message) override {
        part_.didReceiveBuddyRequest(jid, message);
    }
    void xmppDidAcceptedByBuddy(Manager, const std::string& bareJID) override { part_.didAcceptedByBuddy(bareJID); }
    void xmppDidRejectedByBuddy(Manager, const std::string& bareJID) override { part_.didRejectedByBuddy(bareJID); }
    void xmppDidAcceptBuddySucceed(Manager, const std::string& bareJID) override {
        part_.didAcceptBuddySucceed(bareJID);
    }
    void xmppDidRemovedByBuddy(Manager, const std::string& bareJID) override { part_.didRemovedByBuddy(bareJID); }
    void xmppDidFetchBlockedListSucceed(Manager, const std::vector<std::string>& jids) override {
        part_.didFetchBlockedListSucceed(jids);
    }
    void xmppDidFetchBlockedListFailure(Manager, int errorCode) override {
        part_.didFetchBlockedListFailure(errorCode);
    }
    void xmppDidBlockBuddyFailure(Manager, const std::string&) override { part_.didBlockBuddyFailure(); }
    void xmppDidUnblockBuddyFailure(Manager, const std::string&) override { part_.didUnblockBuddyFailure(); }

    const std::shared_ptr<XMPPManagerBuddy> buddies;

private:
    QKChatManagerBuddy& part_;
};
