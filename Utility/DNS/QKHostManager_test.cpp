/*
 * Checks the host list end to end: fetching it from a simulated chat service, caching it on disk,
 * expiring it, parsing it and moving to the next host when one is lost. The host manager is shared
 * by the whole process, so the tests steer it through settings, the cache file and reset() instead
 * of building a new one. Requests recorded by the test servers tell a cached answer from a fetched
 * one, and a virtual clock replaces real waiting. The parsing tests call static functions and need
 * no server.
 */
#include "Utility/DNS/QKHostManager.h"

#include <gtest/gtest.h>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Testing/testkit/HttpTestServer.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"

namespace {

namespace files = platform::files;

// Counts by exact path, so other traffic to the simulated service does not disturb the number.
std::size_t hostListRequests(const chatsim::ChatServiceRest& rest) {
    std::size_t n = 0;
    for (const auto& record : rest.requests()) n += record.path == "/config/hosts" ? 1 : 0;
    return n;
}

TEST(QKHostManagerTest, FetchesCachesAndReusesTheHostList) {
    chatsim::ChatCoreFixture sim;
    sim.rest->setImHost("127.0.0.1", 5222);
    auto& hosts = QKHostManager::shareManager();
    // The first question for a host triggers the fetch; the IM host below comes from the same
    // list, which is why one request is expected for both.
    EXPECT_EQ(hosts.restBaseUrl(), sim.rest->baseUrl());
    EXPECT_EQ(hosts.activeImHost()->port, 5222);
    EXPECT_EQ(hostListRequests(*sim.rest), 1u);
    ASSERT_TRUE(files::exists(QKHostManager::cachePath()));

    // After a restart the cached list serves without asking again.
    hosts.reset();
    EXPECT_EQ(hosts.restBaseUrl(), sim.rest->baseUrl());
    EXPECT_EQ(hostListRequests(*sim.rest), 1u);

    // An expired cache is refreshed.
    auto list = hosts.hosts();
    // 0 would mean no limit, so 1 is the smallest value that counts as a limit, and it is long
    // past.
    list.validBefore = 1;
    // The write returns an error object, so false means the file was written.
    ASSERT_FALSE(files::writeFileAtomically(QKHostManager::cachePath(), QKHostManager::serializeHostList(list)));
    hosts.reset();
    // The result is not needed: the call makes the manager load the expired file and ask the
    // server, which raises the count from 1 to 2.
    hosts.hosts();
    EXPECT_EQ(hostListRequests(*sim.rest), 2u);
}

// An https host-list endpoint under a private authority is trusted through the chat service's
// trust setting ("chat.rest.caBundlePath"), and without it refused.
TEST(QKHostManagerTest, AnHttpsEndpointIsTrustedThroughTheChatServicesTrustStore) {
    chatsim::ChatCoreFixture sim;
    platform::HttpTestServer endpoint(platform::HttpTestServer::Options{.tls = true});
    endpoint.answer("GET", "/config/hosts",
                    platform::TestAnswer::json(R"({"rest": [{"protocol": "https", "domain": "rest.test", "port": 443}],)"
                                               R"( "im": [{"protocol": "tls", "domain": "im.test", "port": 5223}]})"));
    auto config = QKConfigManager::shareManager().sdkConfig();
    config.dnsUrl = endpoint.url("/config/hosts");
    QKConfigManager::shareManager().setSdkConfig(config);
    // The HTTP manager is shared by the whole process, so its settings are kept here and put back
    // at the end for later tests.
    const auto before = XDHttpManager::shareManager().settings();
    for (const bool trusted : {true, false}) {
        auto settings = before;
        settings.caBundlePath = trusted ? endpoint.caCertificatePath() : std::string();
        // setSettings also drops the current HTTP client, so the next request is made by one built
        // with this certificate path.
        XDHttpManager::shareManager().setSettings(settings);
        auto& hosts = QKHostManager::shareManager();
        hosts.reset();
        QKErrorPtr error;
        EXPECT_EQ(hosts.refreshFromServer(&error), trusted) << "trusted " << trusted;
        if (trusted) {
            EXPECT_EQ(hosts.restBaseUrl(), "https://rest.test:443");
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->errorCode(), QKErrorServerNotReachable);
        }
    }
    XDHttpManager::shareManager().setSettings(before);
    EXPECT_EQ(endpoint.requestCount("GET", "/config/hosts"), 1u);  // the refused one never got through
}

// A limit that is out of range or not a number must read as expired, not as unlimited; otherwise a
// damaged cache would be used for good.
TEST(QKHostManagerTest, ACachedLimitNoMomentHoldsMakesTheListExpired) {
    constexpr std::int64_t kNoLimit = 0;
    constexpr std::int64_t kLongPast = 1;
    // A missing attribute and 0 both mean no limit, and 12.9 loses its fraction to give 12. The
    // values 9.5e23 and 99999999999999999999 exceed the largest 64-bit integer, about 9.2e18, and
    // read as 1, as does plain text.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"", kNoLimit},
        {" validBefore=\"0\"", kNoLimit},
        {" validBefore=\"1798761600000\"", 1798761600000},
        {" validBefore=\"12.9\"", 12},
        {" validBefore=\"9.5e23\"", kLongPast},
        {" validBefore=\"-9.5e23\"", kLongPast},
        {" validBefore=\"99999999999999999999\"", kLongPast},
        {" validBefore=\"soon\"", kLongPast},
    };
    for (const auto& [attribute, validBefore] : cases) {
        const auto list = QKHostManager::parseHostList(
            std::string("<hosts") + attribute +
            "><rest><host protocol=\"https\" domain=\"a.test\" ip=\"::1\" port=\"443\"/></rest></hosts>");
        ASSERT_TRUE(list) << attribute;
        EXPECT_EQ(list->validBefore, validBefore) << attribute;
    }
}

TEST(QKHostManagerTest, IpModeAndFailOver) {
    chatsim::ChatCoreFixture sim;
    // The order matters: the first host serves until it is marked lost, then the second takes
    // over.
    sim.rest->setHostListAnswer({{"rest", platform::Json::array({
        {{"protocol", "https"}, {"domain", "rest.chat.local"}, {"ip", "127.0.0.2"}, {"port", 8443}},
        {{"protocol", "http"}, {"domain", "rest2.chat.local"}, {"ip", "127.0.0.3"}, {"port", 80}}})}});
    auto& hosts = QKHostManager::shareManager();
    EXPECT_EQ(hosts.restBaseUrl(), "https://rest.chat.local:8443");
    // Only the host part of the URL changes to the address; scheme and port stay as they were.
    hosts.setIsUseIp(true);
    EXPECT_EQ(hosts.restBaseUrl(), "https://127.0.0.2:8443");
    // The path plays no part in the match, and a host is recognised by its address as well as by
    // its domain.
    EXPECT_TRUE(hosts.isRestHostUrl("https://127.0.0.2:8443/velto/kindergarten/chatfiles/x"));
    EXPECT_TRUE(hosts.isRestHostUrl("HTTPS://REST.chat.local:8443/x"));
    EXPECT_TRUE(hosts.isRestHostUrl("http://rest2.chat.local/x"));  // default port
    EXPECT_FALSE(hosts.isRestHostUrl("https://evil.example:8443/x"));
    // User information before the host makes the URL foreign, although address and port match a
    // listed host.
    EXPECT_FALSE(hosts.isRestHostUrl("https://user@127.0.0.2:8443/x"));
    EXPECT_FALSE(hosts.isRestHostUrl("not a url"));
    // True means another host is left to try. The second one is then given by its address, since
    // the IP mode is still on.
    EXPECT_TRUE(hosts.markRestHostLost());
    EXPECT_EQ(hosts.restBaseUrl(), "http://127.0.0.3:80");
    // With the last host gone the answer is false and the base URL is empty, which the HTTP
    // manager reports as a server that cannot be reached.
    EXPECT_FALSE(hosts.markRestHostLost());
    EXPECT_EQ(hosts.restBaseUrl(), "");
}

TEST(QKHostManagerTest, ALostListComesBackAfterTheBackOff) {
    using namespace std::chrono_literals;
    chatsim::ChatCoreFixture sim;
    platform::ScopedSetting defaults("chat.defaultHosts",
                                     {{"rest", platform::Json::array({{{"protocol", "http"}, {"domain", "fallback.chat.local"},
                                                                       {"ip", "127.0.0.9"}, {"port", 8480}}})}});
    platform::ScopedVirtualClock clock;
    auto& hosts = QKHostManager::shareManager();
    ASSERT_EQ(hosts.restBaseUrl(), sim.rest->baseUrl());
    EXPECT_EQ(hostListRequests(*sim.rest), 1u);

    // The fetched list holds one REST host, so a single loss uses it up; the configured fallback
    // has not joined yet.
    EXPECT_FALSE(hosts.markRestHostLost());
    EXPECT_EQ(hosts.restBaseUrl(), "");
    // The back-off lasts ten seconds: after nine there is still no host, and one more second
    // brings the list back.
    clock->advance(9s);
    EXPECT_EQ(hosts.restBaseUrl(), "");

    // After the back-off the list is fetched again, the configured host joins it, the first host serves.
    clock->advance(1s);
    EXPECT_EQ(hosts.restBaseUrl(), sim.rest->baseUrl());
    EXPECT_EQ(hostListRequests(*sim.rest), 2u);
    EXPECT_TRUE(hosts.markRestHostLost());
    EXPECT_EQ(hosts.restBaseUrl(), "http://fallback.chat.local:8480");

    // While the list cannot be fetched, the hosts it had are tried again.
    EXPECT_FALSE(hosts.markRestHostLost());
    // The port has to be read before the server is destroyed in the next line.
    const int port = sim.rest->port();
    sim.rest.reset();
    clock->advance(10s);
    // The refetch fails, yet the first host of the old list is offered again, even though nothing
    // listens there now.
    EXPECT_EQ(hosts.restBaseUrl(), "http://127.0.0.1:" + std::to_string(port));
}

// Separates two outcomes: a document that is not a host list gives no value, while an unusable
// host entry is dropped and the list itself still parses.
TEST(QKHostManagerTest, MalformedListsAreAbsentNotFatal) {
    struct Case { std::string xml; bool parses; std::size_t restHosts; };
    // Unusable here are the port "x", the port 70000 (above 65535) and the domain that decodes to
    // "a&b". Only the last case keeps its host.
    for (const auto& c : {Case{"", false, 0}, Case{"<hosts", false, 0}, Case{"<other/>", false, 0},
                          Case{"<hosts><rest><host protocol=\"http\" domain=\"a\" ip=\"\" port=\"x\"/></rest></hosts>", true, 0},
                          Case{"<hosts><rest><host protocol=\"http\" domain=\"a\" port=\"70000\"/></rest></hosts>", true, 0},
                          Case{"<hosts><rest><host protocol=\"http\" domain=\"a&amp;b\" port=\"80\"/></rest></hosts>", true, 0},
                          Case{"<hosts><rest><host protocol=\"http\" domain=\"a.b\" port=\"80\"/></rest></hosts>", true, 1}}) {
        auto list = QKHostManager::parseHostList(c.xml);
        EXPECT_EQ(list.has_value(), c.parses) << c.xml;
        if (list) {
            EXPECT_EQ(list->rest.size(), c.restHosts) << c.xml;
        }
    }
    // Both host kinds and the limit must survive writing and reading, since the cache file depends
    // on that round trip.
    QKHostList list{{{"http", "rest.chat.local", "1.2.3.4", 81}}, {{"tcp", "im", "::1", 443}}, 99};
    EXPECT_EQ(QKHostManager::parseHostList(QKHostManager::serializeHostList(list)), list);
    // The server's answer is held to a stricter rule than the cache: a sole entry with a missing
    // domain, a domain containing a path, or the scheme "file" leaves no value at all, not an
    // empty list.
    for (const char* json : {"", "[]", "{\"rest\": 3}", "{\"rest\": [{\"protocol\": \"http\"}]}",
                             "{\"rest\": [{\"protocol\": \"http\", \"domain\": \"evil.example/x?\", \"port\": 80}]}",
                             "{\"rest\": [{\"protocol\": \"file\", \"domain\": \"a\", \"port\": 80}]}"}) {
        EXPECT_FALSE(QKHostManager::parseConfigurationAnswer(json).has_value()) << json;
    }
}

}  // namespace
