// Roster and privacy-list stanzas from the server as outside bytes: roster answers, pushes and
// presences go through the roster store into the buddy mirror, and privacy answers and errors
// into the block list and its edits, as on the connection manager's queue.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

namespace {

constexpr const char* kContact = "velto#kindergarten_bob@chat.test";

void readStanza(XMPPManagerBuddy& buddies, XMPPRoster& roster, const XMPPElement::Ptr& stanza) {
    roster.didReceiveIQ(nullptr, stanza);
    roster.didReceivePresence(nullptr, stanza);
    if (auto answer = XMPPRoster::readRosterAnswer(stanza)) {
        buddies.rosterDidPopulate(answer->users);
        for (const auto& user : answer->users) buddies.rosterDidUpdateUser(user);
    }
    (void)XMPPPrivacy::readNamesAnswer(stanza);
    if (auto items = XMPPPrivacy::readListAnswer(stanza)) {
        buddies.privacyDidReceiveList(XMPPManagerBuddy::kBlockListName, *items);
        const auto blocked = XMPPManagerBuddy::addBlockJid(kContact, *items, "from");
        for (const auto& item : XMPPManagerBuddy::removeBlockJid(kContact, blocked)) {
            if (item->attributeOr("value") == kContact) __builtin_trap();  // the unblocked stays blocked
        }
    }
    buddies.privacyDidNotReceiveList(XMPPManagerBuddy::kBlockListName,
                                     {XMPPPrivacyFailure::Kind::errorAnswer, stanza});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto manager = XMPPManager::create();
    static const auto buddies = XMPPManagerBuddy::install(manager);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    manager->queue()->sync([&] {
        auto roster = std::make_shared<XMPPRoster>(manager->queue(), buddies, std::nullopt,
                                                   XMPPManagerBuddy::rosterOptions());
        XMPPParser parser({.streamStart = {},
                           .element = [&](XMPPElement::Ptr stanza) { readStanza(*buddies, *roster, stanza); },
                           .streamEnd = {},
                           .error = {}},
                          XMPPParserLimits{});
        // The stream header the server opens with, then the input as its stanzas.
        if (parser.feed("<stream:stream xmlns='jabber:client' "
                        "xmlns:stream='http://etherx.jabber.org/streams'>"))
            (void)parser.feed(input);
        for (const auto& buddy : buddies->buddyList()) {
            if (!XMPPJID::parse(buddy.jid)) __builtin_trap();  // the mirror holds addresses only
        }
        buddies->clear();
    });
    return 0;
}
