#pragma once

// Namespaces of the stream and its negotiation.
namespace xmppns {
inline constexpr const char* kClient = "jabber:client";
inline constexpr const char* kStreams = "http://etherx.jabber.org/streams";
inline constexpr const char* kStreamErrors = "urn:ietf:params:xml:ns:xmpp-streams";
inline constexpr const char* kTLS = "urn:ietf:params:xml:ns:xmpp-tls";
inline constexpr const char* kSASL = "urn:ietf:params:xml:ns:xmpp-sasl";
inline constexpr const char* kBind = "urn:ietf:params:xml:ns:xmpp-bind";
inline constexpr const char* kSession = "urn:ietf:params:xml:ns:xmpp-session";
inline constexpr const char* kStanzaErrors = "urn:ietf:params:xml:ns:xmpp-stanzas";
inline constexpr const char* kCompressFeature = "http://jabber.org/features/compress";
inline constexpr const char* kCompressProtocol = "http://jabber.org/protocol/compress";
inline constexpr const char* kPing = "urn:xmpp:ping";
inline constexpr const char* kDelay = "urn:xmpp:delay";
inline constexpr const char* kRoster = "jabber:iq:roster";
// Application condition of the stream error that ends the session of a deleted account.
inline constexpr const char* kAccountErrors = "urn:quorvix:xmpp:errors";
inline constexpr const char* kAccountRemoved = "account-removed";
}  // namespace xmppns
