#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A standard XMPP client written out by hand over a blocking socket, with nothing of the chat
// library's stream: the header, STARTTLS with the server's certificate and name verified, SASL
// SCRAM-SHA-1, binding, session and presence as RFC 6120 and 6121 have them, no compression. The
// simulator's tests use it for what the library never sends (a header of its own, chosen SASL
// fields, a pause in reading); the benchmarks measure the library against it on the same server.
// Not thread-safe.
class XmppProbeClient {
public:
    static constexpr auto kDeadline = std::chrono::seconds(10);

    // Trusts only the given authority. A receive buffer of `receiveBufferBytes` (0: the
    // system's) lets a client that stops reading push back on the server soon.
    XmppProbeClient(std::uint16_t port, const std::string& caFile, int receiveBufferBytes = 0);
    ~XmppProbeClient();
    XmppProbeClient(const XmppProbeClient&) = delete;
    XmppProbeClient& operator=(const XmppProbeClient&) = delete;

    void openStream(const std::string& to);
    // Header, STARTTLS and the TLS handshake, then the header inside TLS (its features read).
    bool secure(const std::string& domain);
    // SCRAM-SHA-1 with a valid proof over the given channel-binding field. True on success.
    bool scram(const std::string& user, const std::string& password, const std::string& channelBinding);
    // The standard channel-binding field of a client without channel binding ("n,," in base64).
    static std::string plainChannelBinding();
    // The header after authentication, then the resource binding.
    bool bind(const std::string& domain, const std::string& resource);
    // All of the above with the standard channel binding, the session where the server requires
    // one, then the initial presence.
    bool login(const std::string& domain, const std::string& user, const std::string& password,
               const std::string& resource);

    void write(const std::string& data);
    // Reads until one of the texts arrived since the last match; false at the deadline or the end.
    bool readUntil(const std::string& text, const std::string& alternative = {});
    // Reads chat messages until `count` arrived, answering each one's delivery-receipt request;
    // the answers to what one read brought are written together. How many arrived.
    std::size_t receiveMessages(std::size_t count, std::chrono::milliseconds deadline);
    const std::string& received() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
