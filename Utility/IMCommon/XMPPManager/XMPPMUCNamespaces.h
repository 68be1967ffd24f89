#pragma once

// Namespaces of multi-user chat, service discovery and data forms, and the library's room type.
namespace xmppns {
inline constexpr const char* kMUC = "http://jabber.org/protocol/muc";
inline constexpr const char* kMUCUser = "http://jabber.org/protocol/muc#user";
inline constexpr const char* kMUCAdmin = "http://jabber.org/protocol/muc#admin";
inline constexpr const char* kMUCOwner = "http://jabber.org/protocol/muc#owner";
inline constexpr const char* kDiscoInfo = "http://jabber.org/protocol/disco#info";
inline constexpr const char* kDiscoItems = "http://jabber.org/protocol/disco#items";
inline constexpr const char* kDataForm = "jabber:x:data";
inline constexpr const char* kDirectInvitation = "jabber:x:conference";
inline constexpr const char* kRoomType = "quorvix:x:roomtype";
}  // namespace xmppns
