#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKGuarded.h"
#include "Utility/IMCommon/XMPPManager/XMPPBuddyData.h"
#include "Utility/IMCommon/XMPPManager/XMPPPrivacy.h"
#include "Utility/IMCommon/XMPPManager/XMPPRoster.h"

class XMPPManager;

// Where the roster version of the login account is kept (the chat library's settings file).
struct XMPPRosterVersionStore {
    std::function<std::string()> load;
    std::function<void(const std::optional<std::string>&)> save;
};

// The connection manager's buddy part: a roster and a privacy module on every stream, the buddy
// mirror of the roster users, the block list kept as the privacy list "special", and the
// XMPPDelegateBuddy events on the manager's listeners. Module work runs on "xmpp_queue"; the
// request operations may be called from any thread.
class XMPPManagerBuddy : public XMPPRosterListener,
                         public XMPPPrivacyListener,
                         public std::enable_shared_from_this<XMPPManagerBuddy> {
public:
    static constexpr const char* kBlockListName = "special";
    static constexpr const char* kDefaultGroupName = "default";

    // A buddy part whose modules attach to every stream `xmpp` sets up from now on.
    static std::shared_ptr<XMPPManagerBuddy> install(std::shared_ptr<XMPPManager> xmpp);
    // The part of XMPPManager::sharedInstance(), installed on first use.
    static std::shared_ptr<XMPPManagerBuddy> sharedInstance();

    const std::shared_ptr<XMPPManager>& xmppManager() const { return xmpp_; }
    void setRosterVersionStore(XMPPRosterVersionStore store);

    // Friend requests: false (nothing sent) while the connection is down.
    bool addBuddy(const std::string& jid, const std::string& message,
                  const std::vector<std::string>& groups, bool isAccept = false);
    bool removeBuddy(const std::string& jid, bool removeFromRemoteParty);
    bool acceptBuddyRequest(const std::string& jid, bool addToRoster);
    // The reason is not put on the wire: the receiving side reads only the sender.
    bool rejectBuddyRequest(const std::string& jid, const std::string& reason);
    // Sends the roster get; 1028 while one is outstanding, 1003 without a stream.
    QKErrorPtr fetchBuddyList();
    void updateRosterVersion();

    // The mirror: a copy, and the login step's seeding from the database.
    std::vector<XMPPBuddyData> buddyList() const;
    void appendToBuddyList(const std::vector<XMPPBuddyData>& buddies);
    std::vector<XMPPBuddyGroupData> buddyGroupList() const;
    // Log-off: the mirror, the roster groups and the block list of the account are dropped.
    void clear();

    // Block list. Edits are built on the server's current list: when it has not arrived yet it
    // is retrieved first.
    QKErrorPtr fetchBlockedJids();
    QKErrorPtr blockBuddy(const std::string& jid, const std::string& relationship);
    QKErrorPtr unblockBuddy(const std::string& jid);
    std::optional<std::vector<std::string>> blockedBuddyJIDs() const;

    // Privacy items of the block list.
    static std::vector<XMPPElement::Ptr> addBlockJid(const std::string& jid,
                                                     const std::vector<XMPPElement::Ptr>& items,
                                                     const std::string& relationship);
    static std::vector<XMPPElement::Ptr> removeBlockJid(const std::string& jid,
                                                        const std::vector<XMPPElement::Ptr>& items);
    // The item with its known attributes and stanza kinds only; null for items without a type
    // or, of type "jid", without a value.
    static XMPPElement::Ptr elementWithBlockItem(const XMPPElement& item);
    static std::vector<std::string> specialBuddiesUsernameWithElementItems(
        const std::vector<XMPPElement::Ptr>& items);
    // The mirror record of a roster user; none for the service's "admin" account.
    static std::optional<XMPPBuddyData> createBuddyFromRosterUser(const XMPPRosterUser& user);

    // The roster module's options on every stream of the connection manager.
    static XMPPRosterOptions rosterOptions();
    // The current stream's modules (tests).
    std::shared_ptr<XMPPRoster> roster() const;
    std::shared_ptr<XMPPPrivacy> privacy() const;

    // XMPPRosterListener and XMPPPrivacyListener (on "xmpp_queue").
    void rosterDidReceiveSubscriptionRequest(const std::string& fromJID,
                                             const std::optional<std::string>& message) override;
    void rosterDidAcceptedByBuddy(const std::string& bareJID) override;
    void rosterDidRemovedByBuddy(const std::string& bareJID) override;
    void rosterIsUpToDate() override;
    void rosterDidPopulate(const std::vector<XMPPRosterUser>& users) override;
    void rosterDidAddUser(const XMPPRosterUser& user) override;
    void rosterDidUpdateUser(const XMPPRosterUser& user) override;
    void rosterDidRemoveUser(const XMPPRosterUser& user) override;
    void rosterDidChangeResource(const XMPPRosterUser& user, bool added) override;
    void privacyDidReceiveList(const std::string& name,
                               const std::vector<XMPPElement::Ptr>& items) override;
    void privacyDidNotReceiveList(const std::string& name,
                                  const XMPPPrivacyFailure& failure) override;
    void privacyDidNotSetList(const std::string& name, const XMPPPrivacyFailure& failure) override;

private:
    explicit XMPPManagerBuddy(std::shared_ptr<XMPPManager> xmpp);
    void setUpStream(const std::shared_ptr<XMPPStream>& stream);
    // Runs `work` on "xmpp_queue" with the current roster; false while the connection is down.
    bool withRoster(const std::function<void(XMPPRoster&)>& work);
    using BlockEdit = std::function<void(const std::vector<XMPPElement::Ptr>& items)>;
    QKErrorPtr editBlockList(const std::string& jid, bool isBlock, BlockEdit edit);
    // The block list as the server holds it; `switched`: the server made it the default and
    // active list (false: it refused, and an edit awaiting its answer failed).
    void listHolds(const std::vector<std::string>& jids, bool switched);
    void lastEditFailed();  // reports the edit whose answer was awaited as failed
    void buddyListUpdated(const std::optional<XMPPBuddyData>& buddy, bool isAdded);
    void groupListUpdated(const std::optional<XMPPBuddyData>& buddy, bool isAdded);
    std::vector<XMPPBuddyGroupData> loadGroupList() const;

    const std::shared_ptr<XMPPManager> xmpp_;
    QKGuarded<std::vector<XMPPBuddyData>> buddyList_;
    QKGuarded<XMPPRosterVersionStore> versionStore_;
    QKGuarded<std::optional<std::vector<std::string>>> blockedJIDs_;
    // Owned by "xmpp_queue".
    std::shared_ptr<XMPPRoster> roster_;
    std::shared_ptr<XMPPPrivacy> privacy_;
    std::vector<XMPPBuddyGroupData> groupList_;
    struct PendingEdit {
        std::string jid;
        bool isBlock = true;
        BlockEdit edit;
    };
    std::optional<PendingEdit> waitingForList_;  // an edit waiting for the current list
    std::optional<PendingEdit> lastEdit_;        // the edit whose answer is awaited
};
