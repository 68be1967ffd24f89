#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Base/QKError.h"
#include "Platform/Core/Clock.h"

// One server of a host list.
struct QKHost {
    std::string protocol;  // "http"/"https" for REST hosts, "tcp"/"tls" for chat hosts
    std::string domain;
    std::string ip;
    int port = 0;
    bool operator==(const QKHost&) const = default;
};

struct QKHostList {
    std::vector<QKHost> rest;
    std::vector<QKHost> im;
    std::int64_t validBefore = 0;  // milliseconds since 1970; 0 = no limit
    bool operator==(const QKHostList&) const = default;
};

// The server host lists: fetched from the configuration endpoint, cached in
// Library/quorvixHosts.xml, with fail-over (a host marked lost is skipped until the list is
// refreshed or reset) and the IP mode, in which servers are reached by their addresses and the
// domain travels as the "Host" header. A private server replaces the lists with its fixed hosts.
// Once every host of a list is lost, the list comes back after `chat.waits.lostHostRetrySeconds`
// (10 s): the host list is fetched again (kept as it was when that fails), the deployment's
// default hosts are added to it, and the first host is tried again, so a short outage never
// cuts the service off for good. Thread-safe.
class QKHostManager {
public:
    static QKHostManager& shareManager();

    // Hosts in force: the private server's, else the cached list while valid, else a fresh one
    // from the endpoint, else the deployment's default REST host. Fetches at most once until
    // reset().
    QKHostList hosts();
    // Asks the configuration endpoint now and caches the answer.
    bool refreshFromServer(QKErrorPtr* error);

    // The active REST host's base address ("http://127.0.0.1:8080"), "" when none is left.
    std::string restBaseUrl();
    std::optional<QKHost> activeRestHost();
    std::optional<QKHost> activeImHost();
    // Marks the active REST host lost; true when another one is left (until the list comes back).
    bool markRestHostLost();
    bool markImHostLost();
    // Whether a URL points at one of the REST hosts (scheme, host and port), so that the REST
    // token may travel with it.
    bool isRestHostUrl(const std::string& url);

    bool isUseIp() const;
    void setIsUseIp(bool useIp);

    // Forgets the lists in memory and the lost marks (after a new registration or a log-off).
    void reset();

    static std::string cachePath();
    // The cache file's format.
    static std::string serializeHostList(const QKHostList& list);
    static std::optional<QKHostList> parseHostList(const std::string& xml);
    // The configuration endpoint's JSON answer.
    static std::optional<QKHostList> parseConfigurationAnswer(const std::string& json);
    // The address to dial: the IP in the IP mode when there is one, else the domain (the IP when
    // there is no domain).
    static std::string addressOf(const QKHost& host, bool useIp);

private:
    // Position in one of the lists; `exhaustedAt` is set when its last host was marked lost.
    struct Cursor {
        std::size_t index = 0;
        std::optional<platform::Clock::TimePoint> exhaustedAt;
    };

    QKHostManager() = default;
    // Loads the lists on first use and brings back an exhausted list after the back-off. Both
    // may fetch over the network, for which they let go of `mutex_` (held by the caller).
    void ensureLocked();
    void reviveExhaustedLocked();
    bool markLost(Cursor QKHostManager::*cursor, std::vector<QKHost> QKHostList::*hosts);
    static std::string baseUrlOf(const QKHost& host, bool useIp);

    mutable std::mutex mutex_;
    bool loaded_ = false;
    QKHostList list_;
    Cursor rest_;
    Cursor im_;
    bool useIp_ = false;
};
