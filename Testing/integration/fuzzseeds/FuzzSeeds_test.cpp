// The fuzz targets' seeds, recorded from what the simulators really send: backend and chat REST
// answers, the server's stanzas, a live server's side of an RTMP session, and an account
// database as the chat library writes it. Each test checks that its traffic was recorded;
// with FUZZ_SEEDS_OUT set to the repository's root it also writes the seeds into the corpus
// folders (FUZZ_SEEDS_OUT=$PWD build/asan/Testing/integration/fuzzseeds/fuzz_seeds_tests).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "App/Backend/BackendAddress.h"
#include "App/Backend/BackendRequest.h"
#include "App/Backend/parameter_Dict.h"
#include "ChatService/Backup/QKBackupArchive.h"
#include "ChatService/Base/QKPushNotificationOptions.h"
#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "LiveVideo/cloudApiRequest/CameraWifiSetup.h"
#include "LiveVideo/media/RtmpReader.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Net/HttpClient.h"
#include "Testing/BackendSim/BackendSim.h"
#include "Testing/CameraCloudSim/CameraSetupSim.h"
#include "Testing/ChatServiceSim/ChatServiceRest.h"
#include "Testing/LivePeers/MediaFixtures.h"
#include "Testing/LivePeers/ScriptedRtmpServer.h"
#include "Testing/XmppSim/XmppSimErrors.h"
#include "Testing/XmppSim/XmppSimRoster.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/database/DXDBManager.h"

namespace {

namespace fs = std::filesystem;
namespace pj = platform::json;

// Keeps a seed: always checked to be there, written into the corpus folder when asked.
void keep(const std::string& corpus, const std::string& name, const std::string& bytes) {
    // ASSERT returns from keep alone, so an empty seed fails the test while the caller goes on to
    // its remaining seeds.
    ASSERT_FALSE(bytes.empty()) << corpus << "/" << name;
    const char* root = std::getenv("FUZZ_SEEDS_OUT");
    // An unset and an empty variable mean the same: check, write nothing.
    if (!root || !*root) return;
    fs::create_directories(fs::path(root) / corpus);
    // Binary mode keeps every byte as it was recorded, and a seed already there under this name is
    // replaced.
    std::ofstream(fs::path(root) / corpus / name, std::ios::binary) << bytes;
}

TEST(FuzzSeeds, BackendAnswers) {
    platform::ScopedAppRoot root;
    backendsim::BackendSim sim{backendsim::BackendState::fromFile(backendsim::BackendSim::demoSeedPath())};
    // The simulator's address and the general parameters are put in place before the first request
    // is built, so that building URLs and merging parameters can pick them up.
    platform::ScopedSetting address("backend.defaultServerIp", sim.address());
    parameter_Dict::store(parameter_Dict::getGeneralParameters(1));
    platform::HttpClient client;
    // EXPECT is used because ASSERT can't return from a lambda that yields a value. A body that
    // fails the check is reported and still handed on to keep.
    const auto answer = [&](platform::HttpRequest request) {
        const auto response = client.sendAndWait(std::move(request));
        EXPECT_TRUE(platform::isAcceptableJsonResponse(response)) << response.body;
        return response.body;
    };
    keep("Platform/Core/fuzz/json_corpus", "backend_getLoadConfig",
         answer(platform::HttpRequest::get(backend::loadConfigUrl())));
    const platform::Json login{{"un", "13900000001"}, {"up", "123456"}};
    keep("Platform/Core/fuzz/json_corpus", "backend_getLogin",
         answer(backend::BackendRequest::httpRequest("getLogin", backend::BackendRequest::mergedParameters(login))));
    // These actions are asked with no parameters of their own, only what mergedParameters adds to
    // an empty set.
    for (const char* action : {"getSlides", "getTongZhi", "getKindInfo", "getSchoolIds"}) {
        keep("Platform/Core/fuzz/json_corpus", std::string("backend_") + action,
             answer(backend::BackendRequest::httpRequest(action, backend::BackendRequest::mergedParameters({}))));
    }
}

// The token request comes first because the requests that carry an Authorization header take their
// bearer from its answer. Every answer goes through record, whatever its status, so refusals
// become seeds as well.
TEST(FuzzSeeds, ChatServiceRestAnswers) {
    auto state = std::make_shared<chatsim::ChatServiceState>();
    state->addUser("anna", "pw");
    chatsim::ChatServiceRest rest{state};
    platform::HttpClient client;
    const std::string api = rest.baseUrl() + "/velto/kindergarten/";
    // The body for the JSON reader; status, content type and body for the REST answer readers.
    const auto record = [&](const std::string& name, platform::HttpRequest request) {
        const auto response = client.sendAndWait(std::move(request));
        keep("Platform/Core/fuzz/json_corpus", "rest_" + name, response.body);
        // The status and content type share the first line and the body follows unchanged: status
        // 200, type text/plain and body "hi" are kept as "200 text/plain", a newline, then "hi".
        keep("ChatService/Attachments/fuzz/rest_answers_corpus", name,
             std::to_string(response.status) + " " + response.contentType + "\n" + response.body);
        return response.body;
    };
    const std::string token = record("token", platform::HttpRequest::post(
        api + "token", pj::serialize({{"grant_type", "password"}, {"username", "anna"}, {"password", "pw"}}),
        "application/json"));
    // %23 is the escaped '#' of the app key; a bare '#' would start the URL's fragment and cut the
    // key short.
    record("hosts", platform::HttpRequest::get(rest.baseUrl() + "/config/hosts?app_key=velto%23kindergarten"));
    // Sent without an Authorization header on purpose, to record how the service answers a caller
    // who has not logged in.
    record("unauthorized", platform::HttpRequest::get(api + "users/anna"));
    // An answer that isn't JSON parses to null and a missing access_token to no text, so the
    // header is then just "Bearer " and the later requests are still sent and recorded.
    const std::string bearer = "Bearer " + pj::string(pj::parse(token).value_or(nullptr), "access_token").value_or("");
    auto user = platform::HttpRequest::get(api + "users/anna");
    user.header("Authorization", bearer);
    record("user", user);
    auto upload = platform::HttpRequest::postMultipart(
        api + "chatfiles", {platform::MultipartPart::fileBytes("file", "t.txt", "text/plain", "hello")});
    upload.header("Authorization", bearer);
    record("chatfiles", upload);

    // The record a restore reads, as the last backup left it.
    QKPushNotificationOptions backup;
    backup.nickname = "Anna";
    // Two archive parts in one text, separated by a comma, so the seed shows a reader more than
    // one path.
    backup.backupPaths = rest.baseUrl() + "/velto/kindergarten/chatfiles/p0," + rest.baseUrl() +
                         "/velto/kindergarten/chatfiles/p1";
    // 18 MiB exactly: 18 * 1,048,576 bytes.
    backup.backupDataSize = 18'874'368;
    // The quarter second makes the time a fraction, and .25 is exact in a double, so no rounding
    // creeps into the number.
    backup.backupTimeInterval = 1'700'000'000.25;
    auto saved = platform::HttpRequest::post(api + "users/anna", pj::serialize(backup.updateBody()), "application/json");
    // The post helper supplies body and content type; only the method has to change for an update.
    saved.method = "PUT";
    saved.header("Authorization", bearer);
    // This answer lands in three corpora: the two that record writes, and the one for the backup
    // record's reader.
    keep("ChatService/Backup/fuzz/backup_record_corpus", "user_with_backup", record("user_with_backup", saved));

    // One robot has activated as the number 1, the other as the text "0", so the two JSON types
    // are both in play.
    state->setRobots({{{"username", "helper"}, {"name", "Helper"}, {"activated", 1}},
                      {{"username", "quiet"}, {"name", "Quiet"}, {"activated", "0"}}});
    auto robots = platform::HttpRequest::get(api + "robots");
    robots.header("Authorization", bearer);
    keep("ChatService/Robots/fuzz/robots_answer_corpus", "robots", record("robots", robots));
}

TEST(FuzzSeeds, ServerStanzas) {
    XMPPChatdata chat;
    chat.fromJid = "velto#kindergarten_anna@chat.test/mobile";
    chat.toJid = "velto#kindergarten_bob@chat.test";
    chat.chatId = "1700000000123";
    // The nested array and object in ext give the stanza a payload deeper than a plain text
    // message has.
    chat.rawMessage = R"({"from":"anna","to":"bob","bodies":[{"type":"txt","msg":"hi"}],"ext":{"a":[1,{"b":2}]}})";
    const std::string corpus = "ChatService/Stanzas/fuzz/stanza_corpus";
    keep(corpus, "chat", XMPPMessageStanzas::chatStanza(chat)->toXml());
    keep(corpus, "server_ack",
         XMPPMessageStanzas::serverAckStanza("velto#kindergarten_anna@chat.test", "c1", "s1")->toXml());
    keep(corpus, "error", XMPPMessageStanzas::errorStanza("velto#kindergarten_anna@chat.test", "c1", 503, "full")->toXml());
    const auto chatElement = XMPPMessageStanzas::chatStanza(chat);
    // The receipt is derived from the chat stanza itself. When receiptAnswer yields nothing, no
    // receipt seed is kept and the test still passes.
    if (const auto receipt = XMPPMessageStanzas::receiptAnswer(*chatElement)) keep(corpus, "receipt", receipt->toXml());
}

// What the server's roster and privacy stores send one session, in order: the roster answer,
// the pushes and presences of a friend request and its acceptance, and the block list's names,
// list, push and the error for a missing list.
TEST(FuzzSeeds, RosterAndPrivacyStanzas) {
    const std::string corpus = "Utility/IMCommon/fuzz/roster_privacy_corpus";
    const std::string anna = "velto#kindergarten_anna@chat.test", session = anna + "/mobile";
    const std::string bob = "velto#kindergarten_bob@chat.test", carol = "velto#kindergarten_carol@chat.test";
    // Wraps a query as the server would address it to anna's session. The query is cloned, so the
    // caller's element stays out of the stanza; a null query gives an iq without a child.
    const auto iq = [&](const char* type, const std::string& id, const XMPPElement::Ptr& query) {
        auto stanza = XMPPElement::make("iq", xmppns::kClient);
        stanza->setAttribute("type", type);
        stanza->setAttribute("id", id);
        stanza->setAttribute("to", session);
        if (query) stanza->addChild(query->clone());
        return stanza->toXml();
    };
    // Counts across all calls of effectsOf, so the pushes of one flow get different ids: push-1,
    // push-2 and so on.
    int pushes = 0;
    // Turns the effects of one roster change into the XML anna's session would receive. What is
    // meant for carol or bob is dropped, and pushes come before presences whatever order they
    // arose in.
    const auto effectsOf = [&](const XmppSimRosters::Effects& effects) {
        std::string xml;
        for (const auto& [owner, query] : effects.pushes) {
            if (owner == anna) xml += iq("set", "push-" + std::to_string(++pushes), query);
        }
        for (const auto& [to, presence] : effects.presences) {
            if (to != anna) continue;
            // Works on a copy, because the presence in the effects is addressed to the bare
            // address while a session receives it under its full one.
            auto copy = presence->clone();
            copy->setAttribute("to", session);
            xml += copy->toXml();
        }
        return xml;
    };

    XmppSimRosters rosters{[](const std::string& bare) { return bare; }};
    rosters.seed(anna, {bob});
    rosters.seed(carol, {});
    // The version passed is the roster's current one, so this is the answer to a client whose copy
    // is up to date.
    keep(corpus, "roster_unchanged", iq("result", "r2", rosters.rosterQuery(anna, rosters.version(anna))));
    // From here the stanzas are appended in the order a session would see them. The roster calls
    // must keep this order, as each one works on the state the previous one left.
    std::string flow = iq("result", "r1", rosters.rosterQuery(anna, std::string()));
    // A presence without a type means available, so this is bob coming online on another device
    // with priority 5.
    auto online = XMPPElement::make("presence", xmppns::kClient);
    online->setAttribute("from", bob + "/pad");
    online->setAttribute("to", session);
    online->addChild("priority")->setText("5");
    flow += online->toXml();
    flow += effectsOf(rosters.subscription(carol, anna, "subscribe", "hello anna"));
    // Anna puts carol on her roster before answering. The item carries only the address, with no
    // subscription attribute yet.
    auto item = XMPPElement::make("item", xmppns::kRoster);
    item->setAttribute("jid", carol);
    flow += effectsOf(rosters.set(anna, *item));
    // Anna accepts carol's request, asks carol in return with the acceptance status, and carol
    // accepts, after which each has agreed to the other.
    flow += effectsOf(rosters.subscription(anna, carol, "subscribed", ""));
    flow += effectsOf(rosters.subscription(anna, carol, "subscribe", XMPPRoster::kAcceptanceStatus));
    flow += effectsOf(rosters.subscription(carol, anna, "subscribed", ""));
    // The same item is used again, and the attribute turns the roster set into a removal of carol.
    item->setAttribute("subscription", "remove");
    flow += effectsOf(rosters.set(anna, *item));
    keep(corpus, "roster_session", flow);

    XmppSimPrivacy privacy;
    int requests = 0;
    // Plays one client request against the privacy store and returns the reply as XML. Ids count
    // up from p1 and the reply repeats the id of its request, so the four requests below are
    // answered under p1 to p4.
    const auto request = [&](const char* type, XMPPElement::Ptr query) {
        auto stanza = XMPPElement::make("iq", xmppns::kClient);
        stanza->setAttribute("type", type);
        stanza->setAttribute("id", "p" + std::to_string(++requests));
        stanza->setAttribute("from", session);
        stanza->addChild(std::move(query));
        const auto answer = privacy.handle(anna, session, *stanza);
        // A non-zero code means refusal, and the error reply is then built from the request;
        // otherwise the query, if there is one, goes into a result.
        if (answer.errorCode) return xmppSimErrorReply(*stanza, answer.errorCode)->toXml();
        return iq("result", stanza->attributeOr("id"), answer.query);
    };
    // Without items this names the list and so serves a get; with items it is the body of a set.
    // Entries are cloned, so the vector passed in keeps its own.
    const auto listQuery = [](const std::vector<XMPPElement::Ptr>& items) {
        auto query = XMPPElement::make("query", "jabber:iq:privacy");
        auto list = query->addChild("list");
        list->setAttribute("name", XMPPManagerBuddy::kBlockListName);
        for (const auto& entry : items) list->addChild(entry->clone());
        return query;
    };
    std::string lists = request("get", listQuery({}));  // no list yet: item-not-found
    // The inner call runs first and blocks bob in both directions; its result is the list to which
    // the outer call adds carol with "from".
    const auto blocked = XMPPManagerBuddy::addBlockJid(
        carol, XMPPManagerBuddy::addBlockJid(bob, {}, "both"), "from");
    lists += request("set", listQuery(blocked));
    // A push names the changed list but not its items, so a client has to fetch the list to learn
    // what changed.
    auto push = XMPPElement::make("query", "jabber:iq:privacy");
    push->addChild("list")->setAttribute("name", XMPPManagerBuddy::kBlockListName);
    lists += iq("set", "push-privacy", push);
    // A query without a list element asks for the names of the lists; the request after it asks
    // for the items of one.
    lists += request("get", XMPPElement::make("query", "jabber:iq:privacy"));
    lists += request("get", listQuery({}));
    keep(corpus, "privacy_session", lists);
}

// Copies bytes both ways between the reader and the scripted server, keeping what the server
// sent.
class RecordingRelay {
public:
    // The address leaves the port at 0, so the system picks a free one and getsockname reads it
    // back. Binding and listening are finished before the constructor returns, so a client may
    // connect to port() at once and waits in the queue until the thread accepts it.
    explicit RecordingRelay(int upstreamPort) : upstream_(upstreamPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, since the thread uses listener_ straight away.
        thread_ = std::thread([this] { relay(); });
    }
    // Joins before closing the listener, so the thread never polls a closed descriptor. If no
    // client ever came, this waits out the five seconds that relay allows.
    ~RecordingRelay() {
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // The server's bytes; call after the reader closed.
    std::string serverBytes() {
        // Waits for relay to end by itself, which happens soon after either side closes and
        // otherwise after two seconds of silence.
        thread_.join();
        // The destructor joins again, and joining a thread that was already joined throws; an idle
        // thread gives it something to join.
        thread_ = std::thread([] {});
        return fromServer_;
    }

private:
    // Serves exactly one connection, then ends. With no client within five seconds nothing is
    // recorded, and keep then fails on the empty seed.
    void relay() {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0) return;
        const int client = ::accept(listener_, nullptr, nullptr);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(upstream_));
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[65536];
        for (;;) {
            // Two seconds with nothing from either end, or a poll error, end the recording.
            if (::poll(ends, 2, 2000) <= 0) break;
            // Hang-up and error are reported here without being asked for; recv then returns zero
            // or less and the loop ends. The client is looked at first, so its closing stops the
            // recording, and server bytes that come later are not kept.
            if (ends[0].revents) {
                const auto got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                ::send(server, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
            }
            if (ends[1].revents) {
                const auto got = ::recv(server, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                // Recorded before being passed on, so the bytes count even if the client has gone.
                // MSG_NOSIGNAL makes a send to a closed end fail instead of stopping the process
                // with SIGPIPE.
                fromServer_.append(buffer, static_cast<std::size_t>(got));
                ::send(client, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
            }
        }
        ::close(client);
        ::close(server);
    }

    int upstream_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Filled by the relay thread without a lock, so it may be read only after that thread is
    // joined, as serverBytes does.
    std::string fromServer_;
};

// Each scripted session runs a real reader against a server through the relay, and the seed is the
// server's half of the traffic. The handshake of server and reader is set to the same variant in
// every row.
TEST(FuzzSeeds, LiveServerSessions) {
    using Server = livepeers::ScriptedRtmpServer;
    std::vector<livepeers::FlvTag> tags;
    // Without ffmpeg the tags stay empty and the media session runs with no media in it, while the
    // other two are recorded as usual. The tags have to be ready before the table below, which
    // puts them into its script.
    if (livepeers::ffmpegAvailable()) {
        tags = livepeers::parseFlvTags(livepeers::mediaFixtureBytes(livepeers::MediaFixture::flvVideoFirst));
        // A longer fixture is cut to its first twelve tags, which limits the size of the seed.
        if (tags.size() > 12) tags.resize(12);
    }
    struct Session {
        const char* name;
        Server::Handshake handshake;
        live::RtmpHandshake::Variant variant;
        std::vector<Server::Step> afterPlay;
    } sessions[] = {
        {"plain_status_close", Server::Handshake::plain, live::RtmpHandshake::Variant::plain,
         {Server::status("status", "NetStream.Play.Start"), Server::ping(7), Server::close()}},
        {"digest_media", Server::Handshake::digest, live::RtmpHandshake::Variant::digest,
         {Server::status("status", "NetStream.Play.Start"), Server::chunkSize(128), Server::media(tags),
          Server::close()}},
        {"stream_not_found", Server::Handshake::plain, live::RtmpHandshake::Variant::plain,
         {Server::status("error", "NetStream.Play.StreamNotFound"), Server::close()}},
    };
    for (auto& session : sessions) {
        SCOPED_TRACE(session.name);
        // The server begins with chunks of 4096 bytes. The digest session's script switches to 128
        // before the media, so that recording has a change of chunk size in mid-stream.
        Server server({.handshake = session.handshake, .chunkSize = 4096, .afterPlay = session.afterPlay,
                       .connectErrorDescription = {}});
        RecordingRelay relay(server.port());
        {
            live::RtmpReaderOptions options;
            options.handshake = session.variant;
            live::RtmpReader reader(options);
            // A failed open is no test failure: a refused stream is one of the sessions wanted,
            // and its bytes are already in the relay.
            if (reader.open("rtmp://127.0.0.1:" + std::to_string(relay.port()) + "/live/test") == 0) {
                std::uint8_t buffer[4096];
                // Reads at most 64 * 4096 = 262,144 bytes and stops at the first result of zero or
                // less, so a session can't keep the test running.
                for (int i = 0; i < 64 && reader.read(buffer, sizeof buffer) > 0; ++i) {
                }
            }
            // Must come before serverBytes: closing the reader is what lets the relay finish
            // without waiting for its timeout.
            reader.close();
        }
        const std::string bytes = relay.serverBytes();
        // A server's handshake is one version byte and two blocks, 1 + 2 * 1536 = 3073 bytes in
        // RTMP. Asking for more proves that something after the handshake was recorded too.
        EXPECT_GT(bytes.size(), 1u + 2 * live::kRtmpHandshakeSize);
        keep("LiveVideo/media/fuzz/rtmp_session_corpus", session.name, bytes);
    }
}

// The camera's side of its Wi-Fi set-up exchange, newer and older firmware and another camera.
TEST(FuzzSeeds, CameraSetupReplies) {
    using cameracloudsim::CameraSetupSim;
    struct Exchange {
        const char* name;
        CameraSetupSim::Options camera;
        // The result configure must return for this camera, so a seed's name can be relied on to
        // match its contents.
        int expected;
    } exchanges[] = {
        {"accepted_firmware_3107", {.firmware = 3107}, camerasetup::kAccepted},
        {"accepted_older_firmware", {.firmware = 3000}, camerasetup::kAccepted},
        {"other_camera", {.deviceId = 137893200002}, camerasetup::kOtherCamera},
    };
    for (auto& exchange : exchanges) {
        SCOPED_TRACE(exchange.name);
        CameraSetupSim camera(exchange.camera);
        // The relay only moves bytes and knows no protocol, so it records the camera's replies
        // just as it does an RTMP server's.
        RecordingRelay relay(camera.port());
        camerasetup::Settings settings;
        settings.host = "127.0.0.1";
        settings.port = relay.port();
        settings.loginUser = "admin";
        settings.loginPassword = "camera";
        settings.legacyLoginBytes = {1, 2, 3, 4};
        // All three exchanges ask for the camera ending in 001. The first two leave the
        // simulator's device id at its default and must be accepted; the third sets one ending in
        // 002 and must be told apart.
        camerasetup::Request request{.deviceId = "137893200001", .accessToken = "access",
                                     .refreshToken = "refresh", .streamId = "stream", .ssid = "home",
                                     .password = "secret", .authType = 0, .eapUser = {},
                                     .timeoutMilliseconds = 5000};
        EXPECT_EQ(camerasetup::configure(settings, request), exchange.expected);
        keep("LiveVideo/cloudApiRequest/fuzz/camera_setup_corpus", exchange.name, relay.serverBytes());
    }
}

// Media files as ffmpeg writes them, for the player's non-RTMP inputs: the first byte picks the
// kind (a playlist, MPEG-TS, MP4), and a playlist carries its segment after a "#SEGMENT" line.
TEST(FuzzSeeds, PlayerInputs) {
    using livepeers::MediaFixture;
    // Every seed here needs ffmpeg's output, so the whole test is skipped without it, unlike the
    // live sessions, which go on with less.
    if (!livepeers::ffmpegAvailable()) GTEST_SKIP() << "/usr/bin/ffmpeg is missing (package ffmpeg)";
    auto bytes = [](MediaFixture fixture) {
        const auto file = livepeers::mediaFixtureBytes(fixture);
        return std::string(file.begin(), file.end());
    };
    // Used twice: inside the playlist seed, and by itself as a transport stream.
    const std::string segment = bytes(MediaFixture::mpegtsRateChange);
    // The zero byte is built with a count because a literal "\0" would be read as an empty C
    // string and the kind byte lost. After it come the playlist text, the "#SEGMENT" line and the
    // raw segment up to the end.
    keep("LiveVideo/player/fuzz/player_input_corpus", "hls_playlist",
         std::string(1, '\0') +
             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
             "#EXTINF:1.000000,\nsegment.ts\n#EXT-X-ENDLIST\n#SEGMENT\n" +
             segment);
    // A leading byte of 1 marks a transport stream and 2 an MP4; neither is zero, so a plain
    // literal can hold them.
    keep("LiveVideo/player/fuzz/player_input_corpus", "mpegts_rate_change", "\1" + segment);
    keep("LiveVideo/player/fuzz/player_input_corpus", "mpegts", "\1" + bytes(MediaFixture::mpegts));
    keep("LiveVideo/player/fuzz/player_input_corpus", "mp4", "\2" + bytes(MediaFixture::mp4));
    keep("LiveVideo/player/fuzz/player_input_corpus", "mp4_odd_width", "\2" + bytes(MediaFixture::mp4OddWidth));
}

// A backup archive as a backup writes it: the account's attachment folder and its database.
TEST(FuzzSeeds, BackupArchive) {
    platform::ScopedAppRoot root;
    const std::string folder = platform::AppFolders::library() + "/appdata/fuzzer";
    // Creating the inner folder makes its parents too, so voice.mp3 can be written beside it. The
    // archive thus has a file in a subfolder as well as one at the folder's top.
    ASSERT_FALSE(platform::files::createDirectories(folder + "/images"));
    ASSERT_FALSE(platform::files::writeFileAtomically(folder + "/images/a.jpg", std::string(300, 'j')));
    ASSERT_FALSE(platform::files::writeFileAtomically(folder + "/voice.mp3", "ID3 voice"));
    const std::string database = platform::AppFolders::library() + "/fuzzer.db";
    // These fifteen bytes are not a database that could be opened; the seed is about the archive's
    // structure, not about what is in its files.
    ASSERT_FALSE(platform::files::writeFileAtomically(database, "SQLite format 3"));
    // The archive is written outside the folder being packed, so it can't end up containing
    // itself.
    const std::string archive = platform::AppFolders::caches() + "/fuzzer.zip";
    ASSERT_TRUE(qkbackup::writeArchive(archive, qkbackup::backupEntries(database, folder)));
    const auto bytes = platform::files::readFile(archive);
    ASSERT_TRUE(bytes);
    keep("ChatService/Backup/fuzz/backup_archive_corpus", "attachments_and_database", *bytes);
}

TEST(FuzzSeeds, AccountDatabaseFile) {
    platform::ScopedAppRoot root;
    DXDBOpenOptions options;
    options.libraryDirectory = platform::AppFolders::library();
    options.payloadKey = std::string(32, 'k');
    {
        // The inner scope closes and destroys the database before its file is read below, so that
        // no change is still waiting in a journal beside it.
        DXDBManager database;
        ASSERT_TRUE(database.openDatabaseForAccount("fuzzer", options));
        std::vector<DXMessageRecord> messages(3);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            messages[i].messageId = "m" + std::to_string(i);
            // Even messages go from anna to fuzzer and odd ones back: m0 in, m1 out, m2 in. Their
            // times rise by one millisecond each, so the order is unambiguous.
            messages[i].from = i % 2 ? "fuzzer" : "anna";
            messages[i].to = i % 2 ? "anna" : "fuzzer";
            messages[i].timestamp = 1'700'000'000'000 + static_cast<std::int64_t>(i);
            messages[i].messageBodies = R"([{"messageBodyType":1,"text":"hello"}])";
            messages[i].ext = R"({"k":"v"})";
        }
        // One call stores all three under the same pair of names, whichever way each message went.
        ASSERT_TRUE(database.insertMessages(messages, "anna", "fuzzer"));
        database.closeDatabase();
    }
    // The path comes from the manager, with the directory and account used for opening, so it is
    // the file just written.
    const auto bytes = platform::files::readFile(DXDBManager::databasePathForAccount(options.libraryDirectory, "fuzzer"));
    ASSERT_TRUE(bytes);
    keep("Utility/database/fuzz/account_database_corpus", "three_messages", *bytes);
}

}  // namespace
