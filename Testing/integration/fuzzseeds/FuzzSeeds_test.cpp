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
#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "LiveVideo/media/RtmpReader.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Net/HttpClient.h"
#include "Testing/BackendSim/BackendSim.h"
#include "Testing/ChatServiceSim/ChatServiceRest.h"
#include "Testing/LivePeers/MediaFixtures.h"
#include "Testing/LivePeers/ScriptedRtmpServer.h"
#include "Utility/database/DXDBManager.h"

namespace {

namespace fs = std::filesystem;
namespace pj = platform::json;

// Keeps a seed: always checked to be there, written into the corpus folder when asked.
void keep(const std::string& corpus, const std::string& name, const std::string& bytes) {
    ASSERT_FALSE(bytes.empty()) << corpus << "/" << name;
    const char* root = std::getenv("FUZZ_SEEDS_OUT");
    if (!root || !*root) return;
    fs::create_directories(fs::path(root) / corpus);
    std::ofstream(fs::path(root) / corpus / name, std::ios::binary) << bytes;
}

TEST(FuzzSeeds, BackendAnswers) {
    platform::ScopedAppRoot root;
    backendsim::BackendSim sim{backendsim::BackendState::fromFile(backendsim::BackendSim::demoSeedPath())};
    platform::ScopedSetting address("backend.defaultServerIp", sim.address());
    parameter_Dict::store(parameter_Dict::getGeneralParameters(1));
    platform::HttpClient client;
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
    for (const char* action : {"getSlides", "getTongZhi", "getKindInfo", "getSchoolIds"}) {
        keep("Platform/Core/fuzz/json_corpus", std::string("backend_") + action,
             answer(backend::BackendRequest::httpRequest(action, backend::BackendRequest::mergedParameters({}))));
    }
}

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
        keep("ChatService/Attachments/fuzz/rest_answers_corpus", name,
             std::to_string(response.status) + " " + response.contentType + "\n" + response.body);
        return response.body;
    };
    const std::string token = record("token", platform::HttpRequest::post(
        api + "token", pj::serialize({{"grant_type", "password"}, {"username", "anna"}, {"password", "pw"}}),
        "application/json"));
    record("hosts", platform::HttpRequest::get(rest.baseUrl() + "/config/hosts?app_key=velto%23kindergarten"));
    record("unauthorized", platform::HttpRequest::get(api + "users/anna"));
    const std::string bearer = "Bearer " + pj::string(pj::parse(token).value_or(nullptr), "access_token").value_or("");
    auto user = platform::HttpRequest::get(api + "users/anna");
    user.header("Authorization", bearer);
    record("user", user);
    auto upload = platform::HttpRequest::postMultipart(
        api + "chatfiles", {platform::MultipartPart::fileBytes("file", "t.txt", "text/plain", "hello")});
    upload.header("Authorization", bearer);
    record("chatfiles", upload);
}

TEST(FuzzSeeds, ServerStanzas) {
    XMPPChatdata chat;
    chat.fromJid = "velto#kindergarten_anna@chat.test/mobile";
    chat.toJid = "velto#kindergarten_bob@chat.test";
    chat.chatId = "1700000000123";
    chat.rawMessage = R"({"from":"anna","to":"bob","bodies":[{"type":"txt","msg":"hi"}],"ext":{"a":[1,{"b":2}]}})";
    const std::string corpus = "ChatService/Stanzas/fuzz/stanza_corpus";
    keep(corpus, "chat", XMPPMessageStanzas::chatStanza(chat)->toXml());
    keep(corpus, "server_ack",
         XMPPMessageStanzas::serverAckStanza("velto#kindergarten_anna@chat.test", "c1", "s1")->toXml());
    keep(corpus, "error", XMPPMessageStanzas::errorStanza("velto#kindergarten_anna@chat.test", "c1", 503, "full")->toXml());
    const auto chatElement = XMPPMessageStanzas::chatStanza(chat);
    if (const auto receipt = XMPPMessageStanzas::receiptAnswer(*chatElement)) keep(corpus, "receipt", receipt->toXml());
}

// Copies bytes both ways between the reader and the scripted server, keeping what the server
// sent.
class RecordingRelay {
public:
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
        thread_ = std::thread([this] { relay(); });
    }
    ~RecordingRelay() {
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // The server's bytes; call after the reader closed.
    std::string serverBytes() {
        thread_.join();
        thread_ = std::thread([] {});
        return fromServer_;
    }

private:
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
            if (::poll(ends, 2, 2000) <= 0) break;
            if (ends[0].revents) {
                const auto got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                ::send(server, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
            }
            if (ends[1].revents) {
                const auto got = ::recv(server, buffer, sizeof buffer, 0);
                if (got <= 0) break;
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
    std::string fromServer_;
};

TEST(FuzzSeeds, LiveServerSessions) {
    using Server = livepeers::ScriptedRtmpServer;
    std::vector<livepeers::FlvTag> tags;
    if (livepeers::ffmpegAvailable()) {
        tags = livepeers::parseFlvTags(livepeers::mediaFixtureBytes(livepeers::MediaFixture::flvVideoFirst));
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
        Server server({.handshake = session.handshake, .chunkSize = 4096, .afterPlay = session.afterPlay,
                       .connectErrorDescription = {}});
        RecordingRelay relay(server.port());
        {
            live::RtmpReaderOptions options;
            options.handshake = session.variant;
            live::RtmpReader reader(options);
            if (reader.open("rtmp://127.0.0.1:" + std::to_string(relay.port()) + "/live/test") == 0) {
                std::uint8_t buffer[4096];
                for (int i = 0; i < 64 && reader.read(buffer, sizeof buffer) > 0; ++i) {
                }
            }
            reader.close();
        }
        const std::string bytes = relay.serverBytes();
        EXPECT_GT(bytes.size(), 1u + 2 * live::kRtmpHandshakeSize);
        keep("LiveVideo/media/fuzz/rtmp_session_corpus", session.name, bytes);
    }
}

TEST(FuzzSeeds, AccountDatabaseFile) {
    platform::ScopedAppRoot root;
    DXDBOpenOptions options;
    options.libraryDirectory = platform::AppFolders::library();
    options.payloadKey = std::string(32, 'k');
    {
        DXDBManager database;
        ASSERT_TRUE(database.openDatabaseForAccount("fuzzer", options));
        std::vector<DXMessageRecord> messages(3);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            messages[i].messageId = "m" + std::to_string(i);
            messages[i].from = i % 2 ? "fuzzer" : "anna";
            messages[i].to = i % 2 ? "anna" : "fuzzer";
            messages[i].timestamp = 1'700'000'000'000 + static_cast<std::int64_t>(i);
            messages[i].messageBodies = R"([{"messageBodyType":1,"text":"hello"}])";
            messages[i].ext = R"({"k":"v"})";
        }
        ASSERT_TRUE(database.insertMessages(messages, "anna", "fuzzer"));
        database.closeDatabase();
    }
    const auto bytes = platform::files::readFile(DXDBManager::databasePathForAccount(options.libraryDirectory, "fuzzer"));
    ASSERT_TRUE(bytes);
    keep("Utility/database/fuzz/account_database_corpus", "three_messages", *bytes);
}

}  // namespace
