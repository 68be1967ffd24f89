/*
 * Decides which REST and chat servers the library talks to. Public methods lock, call ensureLocked
 * to load or revive the lists, and then read the host at a cursor; marking a host lost moves that
 * cursor on. Lists come from the private server's settings, the cache file, the configuration
 * endpoint or the deployment's defaults, and the parsed ones pass the same host check. A fetch
 * runs with the mutex released, so list_ and the cursors may have changed once ensureLocked
 * returns and must be read after it.
 */
#include "Utility/DNS/QKHostManager.h"

#include <algorithm>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/PercentEncoding.h"
#include "Platform/Core/XmlEscape.h"
#include "Platform/Net/HttpClient.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"
#include "Utility/utils/QKLog.h"

namespace pj = platform::json;

namespace {

// xmlGetProp returns a copy that the caller must free, hence the detour through `text`. A missing
// attribute and an empty one both give "".
std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// The cache file's limit: none when absent; a value that is no moment an int64 holds (a
// corrupted or planted file) makes the list expired, so that it is fetched again.
std::int64_t cachedValidBefore(const std::string& text) {
    constexpr std::int64_t kExpired = 1;  // a moment long past
    if (text.empty()) return 0;
    // "abc" gives 1, which ensureLocked finds to be earlier than now, while 0 would have meant a
    // list without a limit.
    return pj::asInteger(platform::Json(text)).value_or(kExpired);
}

// Host names and addresses go into URLs: only the characters of names and IP addresses.
bool isHostText(const std::string& text) {
    // Empty text passes, since a host may lack either its domain or its address; hostFromJson
    // checks that one of them is there.
    return text.size() <= 253 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':' || c == '_';
    });
}

// The gate for hosts from both the cache file and the endpoint: an entry that fails a check is
// dropped without failing its list.
std::optional<QKHost> hostFromJson(const platform::Json& entry) {
    QKHost host;
    host.protocol = pj::string(entry, "protocol").value_or("");
    host.domain = pj::string(entry, "domain").value_or("");
    host.ip = pj::string(entry, "ip").value_or("");
    host.port = static_cast<int>(pj::integer(entry, "port").value_or(0));
    // A missing port reads as 0 and is refused here, as no default is assumed for a listed host.
    if ((host.domain.empty() && host.ip.empty()) || host.port <= 0 || host.port > 65535) return std::nullopt;
    if (host.protocol != "http" && host.protocol != "https" && host.protocol != "tcp" && host.protocol != "tls") {
        return std::nullopt;
    }
    if (!isHostText(host.domain) || !isHostText(host.ip)) return std::nullopt;
    return host;
}

// "scheme://host[:port]" of a URL in lower case, with the default port filled in.
std::optional<std::string> originOf(const std::string& url) {
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    std::string scheme = url.substr(0, schemeEnd);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto rest = url.substr(schemeEnd + 3);
    // Without a path, query or fragment `end` is npos, and substr then takes the whole rest.
    auto end = rest.find_first_of("/?#");
    auto authority = rest.substr(0, end);
    if (authority.find('@') != std::string::npos) return std::nullopt;
    for (auto& c : authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Without an explicit port, https gets 443 and any other scheme 80.
    if (authority.find(':') == std::string::npos) authority += scheme == "https" ? ":443" : ":80";
    return scheme + "://" + authority;
}

}  // namespace

QKHostManager& QKHostManager::shareManager() {
    static QKHostManager* instance = new QKHostManager();
    return *instance;
}

std::string QKHostManager::cachePath() { return platform::AppFolders::library() + "/quorvixHosts.xml"; }

// Must stay in step with parseHostList, which reads these element and attribute names back; the
// fuzz target traps when a list does not survive the round trip.
std::string QKHostManager::serializeHostList(const QKHostList& list) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hosts validBefore=\"" +
                      std::to_string(list.validBefore) + "\">\n";
    auto section = [&](const char* name, const std::vector<QKHost>& hosts) {
        xml += std::string("  <") + name + ">\n";
        for (const auto& host : hosts) {
            // Values are escaped because a quote or "<" in one of them would break the attribute.
            xml += "    <host protocol=\"" + platform::xml::escaped(host.protocol) + "\" domain=\"" +
                   platform::xml::escaped(host.domain) + "\" ip=\"" + platform::xml::escaped(host.ip) + "\" port=\"" +
                   std::to_string(host.port) + "\"/>\n";
        }
        xml += std::string("  </") + name + ">\n";
    };
    section("rest", list.rest);
    section("im", list.im);
    xml += "</hosts>\n";
    return xml;
}

std::optional<QKHostList> QKHostManager::parseHostList(const std::string& xml) {
    // XML_PARSE_NONET keeps libxml from loading anything over the network for a document; the
    // other two flags silence its own messages.
    xmlDoc* document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "hosts.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr) return std::nullopt;
    std::optional<QKHostList> result;
    xmlNode* root = xmlDocGetRootElement(document);
    if (root != nullptr && xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("hosts")) == 0) {
        QKHostList list;
        list.validBefore = cachedValidBefore(attribute(root, "validBefore"));
        for (xmlNode* section = root->children; section != nullptr; section = section->next) {
            // The line breaks and indentation written by serializeHostList show up as text nodes
            // between the elements.
            if (section->type != XML_ELEMENT_NODE) continue;
            std::string name(reinterpret_cast<const char*>(section->name));
            auto* target = name == "rest" ? &list.rest : name == "im" ? &list.im : nullptr;
            // Unknown sections are passed over, so an added one does not make the file unreadable.
            if (target == nullptr) continue;
            for (xmlNode* node = section->children; node != nullptr; node = node->next) {
                if (node->type != XML_ELEMENT_NODE) continue;
                // Packed as JSON so that hostFromJson applies the same checks as for the
                // endpoint's answer. An unreadable port becomes 0 and is refused there.
                platform::Json entry = {{"protocol", attribute(node, "protocol")},
                                        {"domain", attribute(node, "domain")},
                                        {"ip", attribute(node, "ip")},
                                        {"port", pj::asInteger(attribute(node, "port")).value_or(0)}};
                if (auto host = hostFromJson(entry)) target->push_back(*host);
            }
        }
        result = std::move(list);
    }
    // The strings have been copied by now, so the tree can go; both the matching and the wrong
    // root element reach this line.
    xmlFreeDoc(document);
    return result;
}

std::optional<QKHostList> QKHostManager::parseConfigurationAnswer(const std::string& json) {
    auto answer = pj::parse(json);
    if (!answer || !answer->is_object()) return std::nullopt;
    QKHostList list;
    // Each key is paired with the vector it fills; a key that is missing or holds no array leaves
    // its vector empty.
    for (auto [key, target] : {std::pair{"rest", &list.rest}, std::pair{"im", &list.im}}) {
        if (const auto* hosts = pj::array(*answer, key)) {
            for (const auto& entry : *hosts) {
                if (auto host = hostFromJson(entry)) target->push_back(*host);
            }
        }
    }
    list.validBefore = pj::integer(*answer, "validBefore").value_or(0);
    // One usable host in either list is enough. With none the answer counts as a failure, so it
    // replaces neither the cache nor the list in memory.
    if (list.rest.empty() && list.im.empty()) return std::nullopt;
    return list;
}

// Call it without holding mutex_: the request blocks, and the lock is taken here only to store the
// result.
bool QKHostManager::refreshFromServer(QKErrorPtr* error) {
    auto config = QKConfigManager::shareManager().sdkConfig();
    if (config.dnsUrl.empty() || config.appKey.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorIllegalURI));
        return false;
    }
    auto url = config.dnsUrl + (config.dnsUrl.find('?') == std::string::npos ? "?" : "&") +
               "app_key=" + platform::percentEncode(config.appKey);
    auto request = platform::HttpRequest::get(url);
    request.header("Accept", "application/json");
    platform::HttpTimeouts timeouts;
    timeouts.connect = platform::seconds(10);
    timeouts.inactivity = platform::seconds(10);
    request.timeouts = timeouts;
    // The chat service's client: an https endpoint is trusted by the authority its requests
    // trust ("chat.rest.caBundlePath"), and the REST calls after it may use the same connection.
    auto response = XDHttpManager::shareManager().client()->sendAndWait(std::move(request));
    std::optional<QKHostList> list;
    if (response.succeeded()) list = parseConfigurationAnswer(response.body);
    if (!list) {
        QKLOG_WARN("QKHostManager", "refreshFromServer",
                   "no host list from " + platform::log::redactedUrl(config.dnsUrl) + " (status " +
                       std::to_string(response.status) + ")");
        // A transport error is told apart from an answer that came but held no usable list.
        QKSetError(error, QKError::errorWithCode(response.error ? QKErrorServerNotReachable : QKErrorFailure));
        return false;
    }
    // The result is not checked: when the write fails, the list still serves from memory.
    platform::files::writeFileAtomically(cachePath(), serializeHostList(*list));
    std::lock_guard lock(mutex_);
    list_ = std::move(*list);
    // Marks the list as loaded, so the next ensureLocked does not read the cache or fetch again.
    loaded_ = true;
    // The old positions and lost marks belong to the replaced list, so both cursors start over.
    rest_ = im_ = {};
    QKSetError(error, nullptr);
    return true;
}

namespace {

std::optional<QKHostList> defaultHosts() {
    auto fallback = platform::DeploymentSettings::value("chat.defaultHosts");
    if (!fallback.is_object()) return std::nullopt;
    // Sent through the endpoint's parser, so configured defaults need the same shape and pass the
    // same checks as fetched hosts.
    return QKHostManager::parseConfigurationAnswer(platform::json::serialize(fallback));
}

platform::Clock::Duration lostHostRetryDelay() {
    auto seconds = platform::DeploymentSettings::number("chat.waits.lostHostRetrySeconds").value_or(10.0);
    // Fractions count (2.5 gives two and a half seconds), and a negative setting is taken as 0,
    // which makes an exhausted list due at the next call.
    return std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

void appendMissing(std::vector<QKHost>& hosts, const std::vector<QKHost>& more) {
    for (const auto& host : more) {
        // Hosts are equal only when protocol, domain, address and port all match. New ones go to
        // the end, so the hosts already listed are tried first.
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    }
}

}  // namespace

// Expects mutex_ held and holds it again on return. One due list restarts both cursors, which also
// clears `exhaustedAt`, so callers that come in during the fetch do not start a second one.
void QKHostManager::reviveExhaustedLocked() {
    const auto now = platform::Clock::shared().now();
    const auto delay = lostHostRetryDelay();
    // With a delay of 10 s, a list exhausted at second 100 is due from second 110. A cursor that
    // still has a host has no `exhaustedAt` and is not due.
    auto due = [&](const Cursor& cursor) { return cursor.exhaustedAt && now - *cursor.exhaustedAt >= delay; };
    if (!due(rest_) && !due(im_)) return;
    // From the first host again; while the list is fetched, other callers try the known hosts.
    rest_ = im_ = {};
    if (QKConfigManager::shareManager().sdkConfig().isPrivateServer) return;  // its hosts are fixed
    // Without the lock: the fetch blocks, and refreshFromServer takes it itself.
    mutex_.unlock();
    const bool fetched = refreshFromServer(nullptr);
    mutex_.lock();
    // Done whether or not the fetch worked, and only after relocking, because list_ may have been
    // replaced in between.
    if (auto defaults = defaultHosts()) {
        appendMissing(list_.rest, defaults->rest);
        appendMissing(list_.im, defaults->im);
    }
    QKLOG_INFO("QKHostManager", "reviveExhausted", fetched ? "host list fetched again" : "trying the known hosts again");
}

// Expects mutex_ held through the caller's lock_guard. It must be locked again on return, since
// the guard unlocks it at the end of its scope.
void QKHostManager::ensureLocked() {
    if (loaded_) {
        reviveExhaustedLocked();
        return;
    }
    // Set before the lock is released for the fetch below, so that a second caller does not start
    // a load of its own.
    loaded_ = true;
    rest_ = im_ = {};
    auto config = QKConfigManager::shareManager().sdkConfig();
    list_ = {};
    if (config.isPrivateServer) {
        // An address without a scheme is taken as http: "box:8080" becomes the host {"http",
        // "box", "box", 8080}.
        auto origin = originOf(config.privateRestAddress.find("://") == std::string::npos
                                   ? "http://" + config.privateRestAddress
                                   : config.privateRestAddress);
        if (origin) {
            auto schemeEnd = origin->find("://");
            auto authority = origin->substr(schemeEnd + 3);
            // originOf puts a port into an authority that has no colon, so there is one to find
            // here.
            auto colon = authority.rfind(':');
            auto port = pj::parseDecimal(authority.substr(colon + 1)).value_or(0);
            QKHost host{origin->substr(0, schemeEnd), authority.substr(0, colon), authority.substr(0, colon),
                        port > 0 && port <= 65535 ? static_cast<int>(port) : 0};
            // A port that is unreadable or out of range was turned into 0 above, and the REST list
            // then stays empty.
            if (host.port > 0) list_.rest.push_back(host);
        }
        if (!config.privateImAddress.empty()) {
            // The address fills both domain and ip, so the IP mode makes no difference here. A
            // port of 0 or less means 443.
            list_.im.push_back({"tcp", config.privateImAddress, config.privateImAddress,
                                config.privateImPort > 0 ? config.privateImPort : 443});
        }
        return;
    }
    auto now = platform::Clock::shared().millisecondsSince1970();
    if (auto cached = platform::files::readFile(cachePath())) {
        // A limit must lie after now; 0 means none. An expired or unreadable file falls through to
        // the fetch and is not used even when that fails.
        if (auto list = parseHostList(*cached); list && (list->validBefore == 0 || list->validBefore > now)) {
            list_ = std::move(*list);
            return;
        }
    }
    // Without the lock: the fetch blocks, and refreshFromServer takes it itself.
    mutex_.unlock();
    bool fetched = refreshFromServer(nullptr);
    mutex_.lock();
    // refreshFromServer has already stored the list and reset the cursors.
    if (fetched) return;
    if (auto list = defaultHosts()) list_ = std::move(*list);
}

QKHostList QKHostManager::hosts() {
    std::lock_guard lock(mutex_);
    ensureLocked();
    return list_;
}

std::string QKHostManager::addressOf(const QKHost& host, bool useIp) {
    return useIp && !host.ip.empty() ? host.ip : (host.domain.empty() ? host.ip : host.domain);
}

std::string QKHostManager::baseUrlOf(const QKHost& host, bool useIp) {
    return host.protocol + "://" + addressOf(host, useIp) + ":" + std::to_string(host.port);
}

std::string QKHostManager::restBaseUrl() {
    std::lock_guard lock(mutex_);
    ensureLocked();
    // The index equals the size once the last host is lost, and an empty list starts out that way,
    // so both cases give "".
    if (rest_.index >= list_.rest.size()) return {};
    return baseUrlOf(list_.rest[rest_.index], useIp_);
}

std::optional<QKHost> QKHostManager::activeRestHost() {
    std::lock_guard lock(mutex_);
    ensureLocked();
    if (rest_.index >= list_.rest.size()) return std::nullopt;
    return list_.rest[rest_.index];
}

std::optional<QKHost> QKHostManager::activeImHost() {
    std::lock_guard lock(mutex_);
    ensureLocked();
    if (im_.index >= list_.im.size()) return std::nullopt;
    return list_.im[im_.index];
}

// The member pointers select the REST or the chat pair, so both lists follow the same fail-over
// rule.
bool QKHostManager::markLost(Cursor QKHostManager::*which, std::vector<QKHost> QKHostList::*hosts) {
    std::lock_guard lock(mutex_);
    ensureLocked();
    auto& cursor = this->*which;
    // Counted after ensureLocked, which may have loaded or replaced the list.
    const auto hostCount = (list_.*hosts).size();
    // With two hosts the first call moves to index 1 and answers true; the second moves to 2,
    // notes the time and answers false. Further calls before the retry change nothing, so repeated
    // reports do not push the retry back.
    if (cursor.index < hostCount) {
        ++cursor.index;
        if (cursor.index == hostCount) cursor.exhaustedAt = platform::Clock::shared().now();
    }
    return cursor.index < hostCount;
}

bool QKHostManager::markRestHostLost() { return markLost(&QKHostManager::rest_, &QKHostList::rest); }

bool QKHostManager::markImHostLost() { return markLost(&QKHostManager::im_, &QKHostList::im); }

bool QKHostManager::isRestHostUrl(const std::string& url) {
    auto origin = originOf(url);
    if (!origin) return false;
    std::lock_guard lock(mutex_);
    ensureLocked();
    // Checks the whole list, lost hosts included, in both the domain and the address form, so a
    // URL built before a fail-over or a switch of the IP mode still matches.
    for (const auto& host : list_.rest) {
        for (bool ip : {false, true}) {
            // The base URL goes through originOf too, so that letter case and default ports are
            // treated alike on both sides.
            if (originOf(baseUrlOf(host, ip)) == origin) return true;
        }
    }
    return false;
}

bool QKHostManager::isUseIp() const {
    std::lock_guard lock(mutex_);
    return useIp_;
}

void QKHostManager::setIsUseIp(bool useIp) {
    std::lock_guard lock(mutex_);
    useIp_ = useIp;
}

// The IP mode and the cache file stay, so the next call may load the cached list again while it is
// valid.
void QKHostManager::reset() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
    list_ = {};
    rest_ = im_ = {};
}
