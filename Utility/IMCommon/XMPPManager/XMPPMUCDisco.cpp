// The multi-user-chat module's directory queries: room lists (disco#items), the existence of a
// room (disco#info) and the services of the chat domain.
#include "Utility/IMCommon/XMPPManager/XMPPMUC.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

// Sends disco queries as IQ requests and turns their replies into delegate events. Public calls
// choose the address, the node and the event, query() sends the request and brings the reply back
// to the module's queue, and a small handler parses it there and calls the listener. Nothing is
// returned to the caller: without a stream no request goes out, and without a listener at reply
// time the answer is dropped.
constexpr double kQuerySeconds = 60.0;

}  // namespace

// Locking the weak reference gives the caller a strong one, so the listener cannot vanish during
// the call; null once it is gone.
std::shared_ptr<XMPPMUCDelegate> XMPPMUC::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void XMPPMUC::query(const std::string& to, XMPPElement::Ptr query,
                    std::function<void(XMPPMUCDelegate&, const XMPPElement::Ptr&)> handle) {
    auto stream = xmppStream();
    if (!stream) return;
    auto iq = XMPPElement::make("iq", xmppns::kClient);
    iq->setAttribute("type", "get");
    iq->setAttribute("to", to);
    iq->setAttribute("id", XMPPStream::generateUUID());
    iq->addChild(std::move(query));
    // Only weak references go into the reply callback, so a request still waiting keeps neither
    // the module nor the stream alive.
    std::weak_ptr<XMPPModule> weak = shared_from_this();
    std::weak_ptr<XMPPStream> sentOn = stream;
    stream->sendIQ(iq, [weak, sentOn, handle = std::move(handle)](XMPPElement::Ptr reply) {
        auto self = std::static_pointer_cast<XMPPMUC>(weak.lock());
        // Detached (or moved to a new stream) meanwhile: the request is dropped.
        if (!self || self->xmppStream() != sentOn.lock()) return;
        // The strong self held by this block keeps the module alive while handle runs, which is
        // why the handlers below may capture a bare this.
        self->moduleQueue()->async([self, handle, reply] {
            if (auto listener = self->delegate()) handle(*listener, reply);
        });
    }, kQuerySeconds);
}

// Nullopt means the reply had no disco#items query, while an empty vector is a valid answer
// listing no rooms.
std::optional<std::vector<XMPPRoomRoughInfoPtr>> XMPPMUC::roomListFromItems(const XMPPElement::Ptr& reply) {
    auto items = reply ? reply->child("query", xmppns::kDiscoItems) : nullptr;
    if (!items) return std::nullopt;
    std::vector<XMPPRoomRoughInfoPtr> rooms;
    for (const auto& item : items->childrenNamed("item")) {
        auto room = std::make_shared<XMPPRoomRoughInfo>();
        // An address that does not parse becomes an empty JID and the room stays in the list, so
        // receivers must expect empty addresses.
        room->roomJid = XMPPJID::parse(item->attributeOr("jid")).value_or(XMPPJID());
        room->roomSubject = item->attributeOr("name");
        rooms.push_back(std::move(room));
    }
    return rooms;
}

// A reply without a room list raises no event, so callers must not wait for one.
void XMPPMUC::fetchRoomList(const std::string& groupDomain, const std::optional<std::string>& node, ListEvent event) {
    auto items = XMPPElement::make("query", xmppns::kDiscoItems);
    if (node) items->setAttribute("node", *node);
    query(groupDomain, items, [this, event](XMPPMUCDelegate& listener, const XMPPElement::Ptr& reply) {
        if (auto rooms = roomListFromItems(reply)) (listener.*event)(*this, *rooms);
    });
}

void XMPPMUC::fetchMyRoomsList(const XMPPMUCDirectory& directory) {
    fetchRoomList(directory.groupDomain, std::nullopt, &XMPPMUCDelegate::didFetchMyRoomsList);
}

void XMPPMUC::fetchAllPublicRoomList(const XMPPMUCDirectory& directory) {
    fetchRoomList(directory.groupDomain, directory.appKey, &XMPPMUCDelegate::didFetchAllPublicRoomList);
}

// The suffix selects the node: an appKey of "demo" asks for "demo:chatroom" here and for plain
// "demo" in the public list.
void XMPPMUC::fetchAllChatroomsList(const XMPPMUCDirectory& directory) {
    fetchRoomList(directory.groupDomain, directory.appKey + ":chatroom", &XMPPMUCDelegate::didFetchAllChatroomList);
}

// Only a "result" reply confirms the room. An error reply or none at all raises the negative
// event, and without a reply its JID is empty.
void XMPPMUC::checkRoomExistency(const XMPPJID& room) {
    query(room.full(), XMPPElement::make("query", xmppns::kDiscoInfo),
          [this](XMPPMUCDelegate& listener, const XMPPElement::Ptr& reply) {
              const auto from = reply ? XMPPJID::parse(reply->attributeOr("from")).value_or(XMPPJID()) : XMPPJID();
              if (reply && reply->attributeOr("type") == "result") listener.roomJIDDidCheckRoomExistency(*this, from);
              else listener.roomJIDDidNotCheckRoomExistency(*this, from);
          });
}

void XMPPMUC::discoverServices(const XMPPMUCDirectory& directory) {
    query(directory.chatDomain, XMPPElement::make("query", xmppns::kDiscoItems),
          [this](XMPPMUCDelegate& listener, const XMPPElement::Ptr& reply) {
              auto items = reply ? reply->child("query", xmppns::kDiscoItems) : nullptr;
              if (!items) return;
              std::vector<XMPPJID> services;
              for (const auto& item : items->childrenNamed("item")) {
                  // Unlike the room lists, entries whose address does not parse are left out.
                  if (auto jid = XMPPJID::parse(item->attributeOr("jid"))) services.push_back(*jid);
              }
              listener.didFetchServices(*this, services);
          });
}
