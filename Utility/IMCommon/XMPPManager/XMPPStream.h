#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChatService/Base/QKMulticastDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPElement.h"
#include "Utility/IMCommon/XMPPManager/XMPPIDTracker.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPStreamDelegate.h"

class XMPPModule;

// Every wait of the stream is here, with its default.
struct XMPPStreamSettings {
    std::string hostName;
    std::uint16_t hostPort = 443;
    // Name the server's certificate must carry; empty: the JID's domain.
    std::string tlsServerName;
    // PEM file of the trusted certificate authorities; empty: the system's store.
    std::string trustStoreFile;
    // TLS from the first byte (the host list's "tls"), instead of STARTTLS after the stream header.
    bool directTls = false;
    bool enableCompression = true;
    bool sendInitialPresence = true;
    double connectTimeout = 30.0;       // TCP connect up to a bound session
    double keepAliveInterval = 120.0;   // a ping after this long without incoming data (whitespace aside)
    double pingTimeout = 30.0;          // no data for this long after a ping: the peer is dead
    double requestTimeout = 30.0;       // bind and session answers
    std::size_t maxStanzaBytes = 1 << 20;
};

// One XMPP client stream: TCP to the host, STARTTLS with certificate verification, SASL
// (SCRAM-SHA-1; PLAIN only inside TLS), optional zlib compression, resource binding, session,
// initial presence and keep-alive pings. Owns an I/O thread; every public operation is
// thread-safe. Events reach listeners through the multicast delegate on their queues.
class XMPPStream : public std::enable_shared_from_this<XMPPStream> {
public:
    static std::shared_ptr<XMPPStream> create(XMPPStreamSettings settings);
    // A stream released by one of its own handlers cannot join its I/O thread, which ends right
    // after that handler: the next such release joins it, and so does the process's exit. This
    // joins every such thread now; returns how many.
    static std::size_t joinReleasedIOThreads();
    ~XMPPStream();
    XMPPStream(const XMPPStream&) = delete;
    XMPPStream& operator=(const XMPPStream&) = delete;

    // Starts connecting and logging in as `jid` (its resource is asked for at binding).
    // Ignored while a connection is under way or up.
    void connect(const XMPPJID& jid, const std::string& password);
    // Closes the stream politely (the closing tag is sent) and ends with Kind::local.
    void disconnect();

    // Queues one stanza; sent in order once the session is up (dropped when the stream ends).
    void sendElement(XMPPElement::Ptr element);
    // Queues stanzas that go out together, in order, in one write to the socket.
    void sendElements(std::vector<XMPPElement::Ptr> elements);
    // Sends an IQ and calls `answer` with its result/error, or null after `timeoutSeconds`
    // (the request time-out setting when <= 0) or when the stream ends. `answer` runs on the
    // stream's I/O thread (or the clock's thread for a time-out): keep it short, post onwards.
    void sendIQ(XMPPElement::Ptr iq, XMPPIDTracker::Callback answer, double timeoutSeconds = 0);

    static std::string generateUUID();  // thread-safe
    bool isConnected() const { return authenticated_.load(); }
    bool isSecure() const { return secure_.load(); }
    bool isCompressed() const { return compressed_.load(); }
    XMPPJID myJID() const;  // full JID once bound
    const XMPPStreamSettings& settings() const { return settings_; }
    // Requests the client waited for from connect to bound (a measure of login cost).
    int negotiationRoundTrips() const { return roundTrips_.load(); }
    // Bytes of the stream read and handled so far (their events are queued), as the parser sees
    // them (after TLS and compression).
    std::uint64_t receivedBytes() const { return receivedBytes_.load(); }

    void addDelegate(const std::shared_ptr<XMPPStreamDelegate>& listener,
                     std::shared_ptr<platform::DispatchQueue> queue);
    void removeDelegate(const XMPPStreamDelegate* listener);
    QKMulticastDelegate<XMPPStreamDelegate>& multicastDelegate() { return delegates_; }

    // Modules: extensions that live on this stream while registered.
    void registerModule(const std::shared_ptr<XMPPModule>& module);
    void unregisterModule(const XMPPModule* module);
    std::size_t moduleCount() const;

    struct Impl;

private:
    explicit XMPPStream(XMPPStreamSettings settings);

    XMPPStreamSettings settings_;
    QKMulticastDelegate<XMPPStreamDelegate> delegates_;
    std::atomic<bool> authenticated_{false};
    std::atomic<bool> secure_{false};
    std::atomic<bool> compressed_{false};
    std::atomic<int> roundTrips_{0};
    std::atomic<std::uint64_t> receivedBytes_{0};
    std::shared_ptr<Impl> impl_;  // shared with the I/O thread
};

// An extension of the stream (roster, rooms, privacy lists...). It listens to the stream on its
// own queue while activated.
class XMPPModule : public XMPPStreamDelegate, public std::enable_shared_from_this<XMPPModule> {
public:
    explicit XMPPModule(std::shared_ptr<platform::DispatchQueue> queue = nullptr);
    ~XMPPModule() override = default;

    // Attaches to the stream; false when already attached to one.
    bool activate(const std::shared_ptr<XMPPStream>& stream);
    void deactivate();
    std::shared_ptr<XMPPStream> xmppStream() const { return stream_.lock(); }
    const std::shared_ptr<platform::DispatchQueue>& moduleQueue() const { return queue_; }
    // Whether this module answers an incoming IQ request (get/set). Asked on the stream's I/O
    // thread before the IQ is delivered, so it must be quick and thread-safe (a namespace check).
    // A request no module claims is answered with `service-unavailable`.
    virtual bool handlesIQ(const XMPPElement::Ptr& /*iq*/) const { return false; }

private:
    std::shared_ptr<platform::DispatchQueue> queue_;
    std::weak_ptr<XMPPStream> stream_;  // the stream owns its registration, not the module
};
