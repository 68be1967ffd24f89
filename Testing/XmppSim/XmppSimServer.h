#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Testing/XmppSim/XmppSimAccounts.h"
#include "Testing/XmppSim/XmppSimCertificates.h"
#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

class XmppSimReceipts;

// An XMPP server on loopback for tests: STARTTLS (certificate from a test authority), SASL
// SCRAM-SHA-1 and PLAIN, zlib compression, binding, session, presence, a minimal roster,
// one-to-one routing with offline storage (urn:xmpp:delay), `conflict` for the older session when
// an account logs in again, an account-removed stream error, and scriptable faults.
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
    };

    XmppSimServer(std::shared_ptr<XmppSimAccountStore> accounts, Options options);
    ~XmppSimServer();

    std::uint16_t port() const;
    const std::string& domain() const;
    // The trust store a client needs (a PEM file, removed with the server).
    const std::string& caFile() const;

    // Faults.
    void dropAll();                  // closes every connection at once, without a word
    void setStalled(bool stalled);   // reads nothing and answers nothing while set
    void sendGarbageToAll();         // bytes that are not XML into every connection
    void setRefusing(bool refusing); // stops listening (connections are refused) or listens again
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

    // Observations.
    int sessionCount() const;            // bound sessions
    int connectionCount() const;         // accepted connections so far
    std::vector<std::string> compressedSessions() const;  // full JIDs of compressed sessions
    std::size_t offlineCount(const std::string& user) const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
