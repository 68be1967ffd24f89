#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Testing/XmppSim/XmppSimAccounts.h"
#include "Testing/XmppSim/XmppSimCertificates.h"
#include "Testing/XmppSim/XmppSimRooms.h"
#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

class XmppSimReceipts;

// An XMPP server on loopback for tests: STARTTLS (certificate from a test authority), SASL
// SCRAM-SHA-1 (channel-binding field checked) and PLAIN, zlib compression, binding, session,
// presence (echoed to the account's own sessions), a minimal roster, one-to-one routing with
// offline storage (urn:xmpp:delay), iqs only to the resource they name, `conflict` for the older
// session when an account logs in again, an account-removed stream error, and scriptable faults.
// Where the chat service behaves as a standard server this one does too: a stream header for
// another domain is refused (`host-unknown`), a stanza over `maxStanzaBytes` ends the stream with
// `policy-violation`, stanza errors carry a defined condition beside the legacy code, and a
// client that stops reading is disconnected once `maxQueuedBytes` wait for it.
// In messaging mode a chat message stays the server's until the receiving session answers it
// with its delivery receipt, for accounts whose clients answer them (the chat library answers
// every message): a session that ends before answering gives its unanswered messages back to
// offline storage (or to another session of the account), so cutting connections never loses an
// accepted message; the receiver may see it twice and must drop the copy. A client that never
// answers gets each message once. A started session receives messages (and what waited offline)
// without an initial presence.
// Runs its own I/O thread; every operation is thread-safe and returns once done.
class XmppSimServer {
public:
    struct Options {
        std::string domain = "chat.test";
        std::uint16_t port = 0;  // loopback port to listen on; 0 picks a free one
        bool offerCompression = true;
        bool offerPlain = true;
        bool offerScram = true;
        int scramIterations = 4096;
        // Messaging rules of XmppSimReceipts: server ids, server acknowledgements, swallowed
        // delivery-receipt answers and injected message errors.
        bool messaging = false;
        // Nodes with this prefix name the same account as without it ("org#app_" for the chat
        // service, whose clients address users as "<app key>_<user>"); empty: none.
        std::string accountPrefix;
        // Largest stanza read; a bigger one ends the stream with `policy-violation`.
        std::size_t maxStanzaBytes = 1 << 20;
        // Output waiting for a client that does not read; past it the session ends.
        std::size_t maxQueuedBytes = 4 << 20;
        // TLS from the first byte (a host list's "tls" host) instead of STARTTLS.
        bool directTls = false;
        // Whether removing a privacy list is pushed to the account's sessions like a change
        // (some servers push only lists that still exist).
        bool pushPrivacyRemovals = true;
        // The room service (XmppSimRoomService) on this domain over these rooms; none without.
        std::string roomDomain;
        std::shared_ptr<XmppSimRoomStore> rooms;
    };

    XmppSimServer(std::shared_ptr<XmppSimAccountStore> accounts, Options options);
    ~XmppSimServer();

    std::uint16_t port() const;
    const std::string& domain() const;
    // The trust store a client needs (a PEM file, removed with the server).
    const std::string& caFile() const;

    // Faults.
    void dropAll();                  // closes every connection at once, without a word
    int dropUser(const std::string& user);  // closes the user's connections; how many there were
    void setStalled(bool stalled);   // reads nothing and answers nothing while set
    void sendGarbageToAll();         // bytes that are not XML into every connection
    void setRefusing(bool refusing); // stops listening (connections are refused) or listens again
    // Answers default and active privacy-list switches with internal-server-error while set.
    void refusePrivacySwitches(bool refusing);
    // Ends the account's sessions with the account-removed stream error (the store is the
    // caller's business).
    void kickRemovedAccount(const std::string& user);

    // Scripting: writes `xml` as it stands into every bound session of `user`; returns how many
    // sessions got it. The observer sees every stanza a bound session sends (on the server's
    // thread; keep it short), with the sender's user name.
    int sendRawToUser(const std::string& user, const std::string& xml);
    using StanzaObserver = std::function<void(const std::string& user, const XMPPElement::Ptr& stanza)>;
    void setStanzaObserver(StanzaObserver observer);

    // Messaging: server acknowledgements, server ids and injected message errors.
    XmppSimReceipts& receipts();
    // Sends the sender of an accepted message a late error for it; false for an unknown id.
    bool sendLateError(const std::string& serverId, int code);

    // Connection cuts at random moments of the message flow, reproducible from the seed: after
    // every `minGap`..`maxGap` chat messages one of three moments is picked: the sender's
    // connection ends before the server reads the message, after the message went on but before
    // its acknowledgement, or the receiver's connections end right after delivery (a group
    // message: the sender's, before or after the room took it). At most `maxCuts` cuts; a new
    // plan replaces the old one.
    struct RandomCuts {
        std::uint32_t seed = 1;
        int minGap = 5;
        int maxGap = 40;
        int maxCuts = 20;
    };
    void cutConnectionsAtRandom(RandomCuts plan);
    void stopRandomCuts();
    int randomCutsMade() const;

    // Observations.
    int sessionCount() const;            // bound sessions
    int connectionCount() const;         // accepted connections so far
    std::vector<std::string> compressedSessions() const;  // full JIDs of compressed sessions
    std::size_t offlineCount(const std::string& user) const;
    // Chat messages delivered to a session that ended before answering them, given back.
    std::size_t redeliveredCount() const;
    // Sessions ended because their client stopped reading.
    std::size_t overflowedCount() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
