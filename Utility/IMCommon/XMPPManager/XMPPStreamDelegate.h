#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

class XMPPStream;

// Why a stream ended (or none while it lives).
struct XMPPStreamError {
    enum class Kind {
        none,
        connectFailed,   // resolve or TCP connect failed (condition: "refused" when refused)
        timeout,         // connect or negotiation took longer than its setting
        tls,             // STARTTLS missing, refused, or the certificate did not verify
        authentication,  // SASL failed (condition: the SASL failure condition)
        streamError,     // the peer sent <stream:error> (condition: its defined condition)
        malformed,       // the peer's bytes are not a well-formed stream
        closed,          // the peer closed the stream or the connection
        deadPeer,        // no answer to a keep-alive ping in time
        local,           // disconnect() was called
    };
    Kind kind = Kind::none;
    std::string condition;    // e.g. "conflict", "not-authorized"
    std::string application;  // application-specific stream error condition, if any
    std::string text;

    explicit operator bool() const { return kind != Kind::none; }
    std::string describe() const;
};

// Listener of a stream. Every operation is optional; events arrive on the queue the listener
// registered with.
class XMPPStreamDelegate {
public:
    virtual ~XMPPStreamDelegate() = default;
    using StreamPtr = std::shared_ptr<XMPPStream>;

    virtual void xmppStreamWillConnect(StreamPtr) {}
    // TCP is up and the server opened its stream.
    virtual void xmppStreamDidConnect(StreamPtr) {}
    virtual void xmppStreamDidSecure(StreamPtr) {}
    // Authenticated, resource bound and session started: stanzas may flow.
    virtual void xmppStreamDidAuthenticate(StreamPtr) {}
    virtual void didNotAuthenticate(StreamPtr, XMPPElement::Ptr /*failure*/) {}
    virtual void didReceiveIQ(StreamPtr, XMPPElement::Ptr) {}
    virtual void didReceiveMessage(StreamPtr, XMPPElement::Ptr) {}
    // Message stanzas that came one after another (nothing else between them), in order: what
    // the stream read while the listener's queue was busy comes as one hand-over. By default
    // one didReceiveMessage each.
    virtual void didReceiveMessages(StreamPtr stream, const std::vector<XMPPElement::Ptr>& messages) {
        for (const auto& message : messages) didReceiveMessage(stream, message);
    }
    virtual void didReceivePresence(StreamPtr, XMPPElement::Ptr) {}
    virtual void didReceiveError(StreamPtr, XMPPElement::Ptr /*stream error*/) {}
    virtual void didSendElement(StreamPtr, XMPPElement::Ptr) {}
    // Elements that went out together in one write, in order; by default one didSendElement each.
    virtual void didSendElements(StreamPtr stream, const std::vector<XMPPElement::Ptr>& elements) {
        for (const auto& element : elements) didSendElement(stream, element);
    }
    virtual void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) {}
};
