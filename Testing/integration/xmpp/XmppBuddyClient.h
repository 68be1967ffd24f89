/*
 * Builds a client wired for observation: loginBuddyClient creates the manager, installs the buddy
 * part on it, gives that part an in-memory version store, registers the recorder and only then
 * logs in. From there each callback becomes one text line in a single shared log. Tests act
 * through `buddies` and wait on `events` for the exact line they expect. The spelling of those
 * lines is therefore a contract: changing a prefix or a separator here breaks tests that compare
 * whole strings.
 */
#pragma once

// A raw buddy client for the roster and block-list tests: a connection manager with its own
// buddy part, every buddy event recorded as a line "event:jid[:detail]", and its stored roster
// version in memory.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/RunLoop.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"

namespace xmppsim {

// Every buddy event of one client, as a line: "event:jid[:detail]".
class BuddyEvents : public XMPPDelegate {
public:
    void didLoginWithInfo(Manager, XMPPLoginInfo, XMPPStreamError error) override {
        log.add(error ? "login-failed" : "login");
    }
    void xmppDidFetchedBuddyList(Manager, const Buddies& buddies) override {
        // An empty roster gives just "roster:", which tests also wait for.
        log.add("roster:" + describe(buddies));
    }
    void xmppBuddyListIsUpToData(Manager) override { log.add("up-to-date"); }
    void xmppDidUpdateBuddyList(Manager, const Buddies&, const Buddies& changed,
                                bool isAdd) override {
        // Only the changed buddies go into the line, not the resulting list, so one removal reads
        // "removed:bob@localhost=0,".
        log.add(std::string(isAdd ? "added:" : "removed:") + describe(changed));
    }
    void xmppDidUpdateBuddy(Manager, const XMPPBuddyData& buddy) override {
        log.add("updated:" + describe({buddy}));
    }
    void xmppDidReceiveBuddyRequest(Manager, const std::string& jid,
                                    const std::optional<std::string>& message) override {
        // "(none)" keeps a request without a message apart from one with an empty message, whose
        // line ends at the second colon.
        log.add("request:" + jid + ":" + message.value_or("(none)"));
    }
    void xmppDidAcceptedByBuddy(Manager, const std::string& jid) override {
        log.add("accepted-by:" + jid);
    }
    void xmppDidRejectedByBuddy(Manager, const std::string& jid) override {
        log.add("rejected-by:" + jid);
    }
    void xmppDidAcceptBuddySucceed(Manager, const std::string& jid) override {
        log.add("accept-succeeded:" + jid);
    }
    void xmppDidRemovedByBuddy(Manager, const std::string& jid) override {
        log.add("removed-by:" + jid);
    }
    void xmppDidFetchBlockedListSucceed(Manager, const std::vector<std::string>& jids) override {
        // Each address is followed by a comma, the last one too, so an empty list is recorded as
        // "blocked:".
        std::string text = "blocked:";
        for (const auto& jid : jids) text += jid + ",";
        log.add(text);
    }
    void xmppDidBlockBuddyFailure(Manager, const std::string& jid) override {
        log.add("block-refused:" + jid);
    }
    void xmppDidUnblockBuddyFailure(Manager, const std::string& jid) override {
        log.add("unblock-refused:" + jid);
    }
    void xmppDidFetchBlockedListFailure(Manager, int code) override {
        log.add("blocked-failed:" + std::to_string(code));
    }

    // Buddies keep the order they arrive in and each ends with a comma. A buddy with subscription
    // state 0 that waits for approval reads "bob@localhost=0p,"; one with state 3 and nothing
    // pending reads "bob@localhost=3,".
    static std::string describe(const Buddies& buddies) {
        std::string text;
        for (const auto& buddy : buddies) {
            text += buddy.jid + "=" + std::to_string(buddy.subscriptionState) +
                    (buddy.isPendingApproval ? "p" : "") + ",";
        }
        return text;
    }
    // Compares the whole line, not a prefix, and gives up after the recorder's default ten
    // seconds. Lines recorded before the call count too, so an earlier identical event satisfies
    // it; use sawNow between steps that repeat an event.
    bool saw(const std::string& line) {
        return log.waitFor([&](const std::string& event) { return event == line; }).has_value();
    }
    // Waits for the line, then forgets everything recorded so far.
    bool sawNow(const std::string& line) {
        // The log is emptied whether or not the line came, and lines that arrived after it are
        // dropped as well.
        bool found = saw(line);
        log.take();
        return found;
    }
    platform::EventRecorder<std::string> log;
};

// `manager` and `buddies` are null until loginBuddyClient fills them, so cleanup code has to check
// before logging off. `events` exists from the start and can be read even if no login was tried.
struct BuddyClient {
    std::shared_ptr<XMPPManager> manager;
    std::shared_ptr<XMPPManagerBuddy> buddies;
    std::shared_ptr<BuddyEvents> events = std::make_shared<BuddyEvents>();
    // Shared so that the store callbacks can hold it themselves and do not depend on where the
    // BuddyClient lives.
    std::shared_ptr<std::optional<std::string>> storedVersion =
        std::make_shared<std::optional<std::string>>();
};

// With `later`, loginBuddyClient returns as soon as the login is recorded and leaves the call to
// fetchBuddyList to the test.
enum class RosterFetch { atLogin, later };

// Logs `client` in as `jid` on the loopback `port` and, unless told otherwise, fetches its
// roster (a server pushes roster changes only to sessions that asked for the roster); true once
// that is done.
inline bool loginBuddyClient(BuddyClient& client, const std::string& jid,
                             const std::string& password, std::uint16_t port,
                             const std::string& trustStore, const std::string& storedVersion = "",
                             RosterFetch fetch = RosterFetch::atLogin) {
    XMPPManagerSettings settings;
    settings.stream.trustStoreFile = trustStore;
    client.manager = XMPPManager::create(settings);
    client.buddies = XMPPManagerBuddy::install(client.manager);
    *client.storedVersion = storedVersion;
    // The callbacks capture this pointer by value, not a reference to `client`. A cleared version
    // is written back as an empty string, so reader and writer treat "no version" and "" alike.
    auto version = client.storedVersion;
    client.buddies->setRosterVersionStore(
        {[version] { return version->value_or(""); },
         [version](const std::optional<std::string>& value) { *version = value.value_or(""); }});
    // Registered before the login starts, so that the "login" line cannot be missed.
    client.manager->addDelegate(client.events, nullptr);
    client.manager->loginWithJID(*XMPPJID::parse(jid), password, {{"127.0.0.1", port}});
    // A refused login is recorded as "login-failed", which does not match, so false comes only
    // once the wait has run out.
    if (!client.events->saw("login")) return false;
    if (fetch == RosterFetch::later) return true;
    if (client.buddies->fetchBuddyList()) return false;
    return client.events->log
        .waitFor([](const std::string& event) {
            // The roster's content is unknown here, so the prefix is enough; "up-to-date" is the
            // other good outcome, where no list is delivered.
            return event.rfind("roster:", 0) == 0 || event == "up-to-date";
        })
        .has_value();
}

}  // namespace xmppsim
