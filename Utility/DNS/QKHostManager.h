#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/QKChatManager/types/QKError.h"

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
// Thread-safe.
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
    // Marks the active REST host lost; true when another one is left.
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
    QKHostManager() = default;
    void ensureLocked();
    static std::string baseUrlOf(const QKHost& host, bool useIp);

    mutable std::mutex mutex_;
    bool loaded_ = false;
    QKHostList list_;
    std::size_t restIndex_ = 0;
    std::size_t imIndex_ = 0;
    bool useIp_ = false;
};
