/*
 * Keeps one stream's privacy lists in step with the server. Authentication asks for the list
 * names; their answer starts one retrieval per list, and a pushed or removed list is retrieved the
 * same way. Each question goes through request(), which brings the answer back to the module
 * queue, where the cache, the set of pending names and the default name are read and written. A
 * disconnect empties that state and raises generation_, so late answers of the ended connection
 * cannot fill the cache again.
 */
#include "Utility/IMCommon/XMPPManager/XMPPPrivacy.h"

#include <algorithm>
#include <charconv>

#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

constexpr const char* kPrivacy = "jabber:iq:privacy";

// The order is compared as a number: as text "10" would come before "9". from_chars leaves value
// alone when it finds no digits or the number is too large, so such an item counts as 0 and sorts
// first.
unsigned long long orderOf(const XMPPElement::Ptr& item) {
    auto text = item->attributeOr("order");
    unsigned long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

XMPPPrivacy::XMPPPrivacy(std::shared_ptr<platform::DispatchQueue> queue,
                         std::weak_ptr<XMPPPrivacyListener> listener)
    : XMPPModule(std::move(queue)), listener_(std::move(listener)) {}

void XMPPPrivacy::request(const std::string& type, XMPPElement::Ptr query, Answer answer) {
    auto stream = xmppStream();
    if (!stream) return;
    auto iq = XMPPElement::make("iq", xmppns::kClient);
    iq->setAttribute("type", type);
    iq->addChild(std::move(query));
    std::weak_ptr<XMPPPrivacy> weak = std::static_pointer_cast<XMPPPrivacy>(shared_from_this());
    std::weak_ptr<XMPPStream> weakStream = stream;
    auto queue = moduleQueue();
    // Remembered at the time of sending, so the answer can tell whether a disconnect came in
    // between.
    int generation = generation_;
    stream->sendIQ(
        iq,
        [weak, weakStream, queue, generation, answer = std::move(answer)](XMPPElement::Ptr reply) {
            // No answer: the time ran out while the stream lived, or the stream ended.
            auto live = weakStream.lock();
            XMPPPrivacyFailure failure;
            if (!reply)
                failure.kind = live && live->isConnected() ? XMPPPrivacyFailure::Kind::timeout
                                                           : XMPPPrivacyFailure::Kind::disconnected;
            else
                failure.answer = reply;
            // The reply is handled on the module queue, which owns the state the answers change.
            // self keeps the module alive while answer runs; the answers passed in therefore
            // capture a bare this.
            queue->async([weak, generation, reply, failure, answer] {
                auto self = weak.lock();
                if (!self) return;
                // After a disconnect, answers and timeouts of the old connection are dropped, but
                // a disconnected failure still passes, so the one who asked hears how the request
                // ended.
                if (generation != self->generation_ &&
                    failure.kind != XMPPPrivacyFailure::Kind::disconnected)
                    return;
                // An error iq reaches answer as null, with the iq itself in failure.answer and the
                // kind left at errorAnswer.
                answer(reply && reply->attributeOr("type") == "result" ? reply : nullptr, failure);
            });
        },
        kRequestSeconds);
}

std::optional<XMPPPrivacyNames> XMPPPrivacy::readNamesAnswer(const XMPPElement::Ptr& answer) {
    auto query = answer ? answer->child("query", kPrivacy) : nullptr;
    if (!query) return std::nullopt;
    auto chosen = query->child("default");
    // A missing default element and one without a name both mean that no default list is set.
    XMPPPrivacyNames names{chosen ? chosen->attribute("name") : std::nullopt, {}};
    for (const auto& list : query->childrenNamed("list")) {
        if (auto name = list->attribute("name")) names.names.push_back(*name);
    }
    return names;
}

std::optional<std::vector<XMPPElement::Ptr>> XMPPPrivacy::readListAnswer(const XMPPElement::Ptr& answer) {
    auto query = answer ? answer->child("query", kPrivacy) : nullptr;
    auto list = query ? query->child("list") : nullptr;
    if (!list) return std::nullopt;
    auto items = list->childrenNamed("item");
    // The sort is stable, so items of equal order stay as the server sent them.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return orderOf(a) < orderOf(b); });
    return items;
}

void XMPPPrivacy::retrieveListNames() {
    auto run = [this] {
        request("get", XMPPElement::make("query", kPrivacy),
                [this](const XMPPElement::Ptr& answer, const XMPPPrivacyFailure&) {
                    auto names = readNamesAnswer(answer);
                    if (!names) return;
                    // Overwritten even when the answer names no default, so an older default does
                    // not linger.
                    defaultName_ = names->defaultName;
                    for (const auto& name : names->names) retrieveListWithName(name);
                });
    };
    // On the module queue the work runs directly, because a sync onto the queue one is already on
    // would wait for itself. From another thread the caller is held until the request has been
    // handed over, not until it is answered.
    if (moduleQueue()->isCurrent())
        run();
    else
        moduleQueue()->sync(run);
}

void XMPPPrivacy::retrieveListWithName(const std::string& name) {
    auto run = [this, name] {
        // One request per list at a time: the stream is ordered, so an answer still due when
        // another need arises (a push, an edit) already tells the list as it is now.
        if (!retrieving_.insert(name).second) return;
        auto query = XMPPElement::make("query", kPrivacy);
        query->addChild("list")->setAttribute("name", name);
        request("get", query,
                [this, name](const XMPPElement::Ptr& answer, const XMPPPrivacyFailure& failure) {
                    // Freed before the listener is called, so a listener that asks for the same
                    // list again gets a new request.
                    retrieving_.erase(name);
                    auto listener = listener_.lock();
                    auto items = readListAnswer(answer);
                    if (!items) {
                        if (listener) listener->privacyDidNotReceiveList(name, failure);
                        return;
                    }
                    // Stored before the listener hears of it, so listWithName() already gives the
                    // new items inside the callback. A failed retrieval leaves the older cached
                    // items in place.
                    lists_[name] = *items;
                    if (listener) listener->privacyDidReceiveList(name, *items);
                });
    };
    if (moduleQueue()->isCurrent())
        run();
    else
        moduleQueue()->sync(run);
}

void XMPPPrivacy::setListWithName(const std::string& name,
                                  const std::vector<XMPPElement::Ptr>& items) {
    auto run = [this, name, items] {
        auto query = XMPPElement::make("query", kPrivacy);
        auto list = query->addChild("list");
        list->setAttribute("name", name);
        // Copies go into the query, so the caller's elements do not become part of this request.
        for (const auto& item : items) list->addChild(item->clone());
        const bool removes = items.empty();
        request("set", query,
                [this, name, removes](const XMPPElement::Ptr& answer, const XMPPPrivacyFailure& failure) {
                    if (answer && removes) {
                        // Servers need not push a removal (some push only changed lists): ask,
                        // so the listener hears that the list is gone.
                        lists_.erase(name);
                        retrieveListWithName(name);
                    }
                    // An accepted change with items is not written to lists_ here; the cache
                    // follows when the server pushes the list's name and it is retrieved.
                    if (answer) return;
                    if (auto listener = listener_.lock())
                        listener->privacyDidNotSetList(name, failure);
                });
    };
    if (moduleQueue()->isCurrent())
        run();
    else
        moduleQueue()->sync(run);
}

// Common path of the default and active setters. element becomes the tag name, and without a name
// it is sent bare, which declines the list. Only the default is remembered, and only once the
// server has accepted it.
void XMPPPrivacy::setNamed(const char* element, const std::optional<std::string>& name,
                           Applied applied) {
    auto run = [this, element, name, applied = std::move(applied)] {
        auto query = XMPPElement::make("query", kPrivacy);
        auto child = query->addChild(element);
        if (name) child->setAttribute("name", *name);
        const bool isDefault = std::string(element) == "default";
        request("set", query,
                [this, isDefault, name, applied](const XMPPElement::Ptr& answer,
                                                 const XMPPPrivacyFailure&) {
                    if (answer && isDefault) defaultName_ = name;
                    if (applied) applied(answer != nullptr);
                });
    };
    if (moduleQueue()->isCurrent())
        run();
    else
        moduleQueue()->sync(run);
}

void XMPPPrivacy::setDefaultListName(const std::optional<std::string>& name, Applied applied) {
    setNamed("default", name, std::move(applied));
}
void XMPPPrivacy::setActiveListName(const std::optional<std::string>& name, Applied applied) {
    setNamed("active", name, std::move(applied));
}

std::optional<std::vector<XMPPElement::Ptr>> XMPPPrivacy::listWithName(
    const std::string& name) const {
    std::optional<std::vector<XMPPElement::Ptr>> result;
    auto read = [&] {
        auto it = lists_.find(name);
        // The vector is copied out, but its pointers lead to the same elements the cache holds, so
        // callers should only read them.
        if (it != lists_.end()) result = it->second;
    };
    if (moduleQueue()->isCurrent())
        read();
    else
        moduleQueue()->sync(read);
    return result;
}

std::optional<std::string> XMPPPrivacy::defaultListName() const {
    std::optional<std::string> result;
    auto read = [&] { result = defaultName_; };
    if (moduleQueue()->isCurrent())
        read();
    else
        moduleQueue()->sync(read);
    return result;
}

bool XMPPPrivacy::handlesIQ(const XMPPElement::Ptr& iq) const {
    auto query = iq->child("query", kPrivacy);
    // A push is a set that names a list. The results of this module's own requests have another
    // type and are not taken here.
    return iq->attributeOr("type") == "set" && query && query->child("list");
}

void XMPPPrivacy::didReceiveIQ(StreamPtr stream, XMPPElement::Ptr iq) {
    if (!iq || !handlesIQ(iq)) return;
    auto answer = XMPPElement::make("iq", xmppns::kClient);
    answer->setAttribute("type", "result");
    answer->setAttribute("id", iq->attributeOr("id"));
    if (auto from = iq->attribute("from")) answer->setAttribute("to", *from);
    // The push is acknowledged under its own id before anything is fetched, since XMPP wants an
    // answer to each set.
    stream->sendElement(answer);
    auto name = iq->child("query", kPrivacy)->child("list")->attribute("name");
    // A push carries the list's name and not its items, so they are asked for.
    if (name) retrieveListWithName(*name);
}

void XMPPPrivacy::xmppStreamDidAuthenticate(StreamPtr) {
    retrieveListNames();
}

void XMPPPrivacy::xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) {
    lists_.clear();
    // Names left here would block their retrieval after the next login, as their old answers may
    // be dropped by the generation check.
    retrieving_.clear();
    defaultName_.reset();
    ++generation_;
}
