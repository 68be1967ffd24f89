/*
 * Checks the bytes of the set-up messages, then runs configure against a simulated camera on a
 * loopback port. The simulator keeps a list of connections, each a list of the messages received
 * on it, so a test can judge both the returned code and what reached the camera. A full exchange
 * is five messages on one connection: hello, login, identity, credentials and network, at indexes
 * 0 to 4. Overriding the simulator's reply to a single step provokes the refusals and retries.
 */
#include "LiveVideo/cloudApiRequest/CameraWifiSetup.h"

#include <gtest/gtest.h>

#include "Testing/CameraCloudSim/CameraSetupSim.h"

using cameracloudsim::CameraSetupSim;
using Bytes = std::vector<std::uint8_t>;

namespace {

camerasetup::Settings settingsFor(int port) {
    camerasetup::Settings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.loginUser = "admin";
    s.loginPassword = "secret";
    s.legacyLoginBytes = {0xa5, 0xf0, 0x0c, 0x3e};
    s.maxReplyBodyBytes = 1024;
    return s;
}

// The device id matches the one a default simulator reports, so the mismatch test changes the
// camera and leaves the request alone.
camerasetup::Request request() {
    camerasetup::Request r;
    r.deviceId = "137893200001";
    r.accessToken = "access";
    r.refreshToken = "refresh";
    r.streamId = "stream-1";
    r.ssid = "home";
    r.password = "12345678";
    r.authType = 1;
    r.timeoutMilliseconds = 500;
    return r;
}

// Reads a fixed-size field and cuts it at its first zero byte. When there is no zero, find gives
// npos and the whole field comes back. The range must lie inside the body, since the iterators are
// not checked.
std::string field(const Bytes& body, std::size_t from, std::size_t size) {
    std::string out(body.begin() + static_cast<std::ptrdiff_t>(from),
                    body.begin() + static_cast<std::ptrdiff_t>(from + size));
    return out.substr(0, out.find('\0'));
}

TEST(CameraSetupMessagesTest, FieldsArePaddedCutAndQuotedAsTheCameraReadsThem) {
    auto r = request();
    r.password = "abcde";
    auto network = camerasetup::networkMessage(r);
    // Four header bytes, then 97 = 1 + 3 * 32: a type byte and three 32-byte fields at 1, 33 and
    // 65. The header carries the body size low byte first, so 97 is 0x61 0x00.
    ASSERT_EQ(network.size(), 4u + 97u);
    EXPECT_EQ(Bytes(network.begin(), network.begin() + 4), (Bytes{0x48, 0x08, 0x61, 0x00}));
    const Bytes body(network.begin() + 4, network.end());
    EXPECT_EQ(body[0], 0x80);
    EXPECT_EQ(field(body, 1, 32), "home");
    EXPECT_EQ(field(body, 33, 32), "******");
    EXPECT_EQ(field(body, 65, 32), "\"abcde\"");
    r.password = "abcdefgh";
    r.authType = 0;
    r.eapUser = "someone";
    const auto plain = camerasetup::networkMessage(r);
    EXPECT_EQ(plain[4], 0x00);
    // The user name was set just above, yet with authType 0 the field still holds the asterisks;
    // the authType 2 case below is the one that sends the name.
    EXPECT_EQ(field(Bytes(plain.begin() + 4, plain.end()), 33, 32), "******");
    EXPECT_EQ(field(Bytes(plain.begin() + 4, plain.end()), 65, 32), "abcdefgh");
    r.authType = 2;
    r.password.reset();
    const auto eap = camerasetup::networkMessage(r);
    EXPECT_EQ(eap[4], 0x02);
    EXPECT_EQ(field(Bytes(eap.begin() + 4, eap.end()), 33, 32), "someone");
    // An absent password leaves a field that starts with a zero byte, which field() reads as empty
    // text.
    EXPECT_EQ(field(Bytes(eap.begin() + 4, eap.end()), 65, 32), "");

    r.accessToken = std::string(85, 'a');
    auto credentials = camerasetup::credentialsMessage(r);
    // 192 = 80 + 80 + 32: access token at 0, refresh token at 80, stream id at 160. The
    // 85-character token is cut to 80, so it cannot run into the refresh token.
    ASSERT_EQ(credentials.size(), 4u + 192u);
    EXPECT_EQ(Bytes(credentials.begin(), credentials.begin() + 4), (Bytes{0x4B, 0x27, 0xC0, 0x00}));
    EXPECT_EQ(credentials[4 + 79], 'a');  // a full field has no terminating zero
    EXPECT_EQ(field(Bytes(credentials.begin() + 4, credentials.end()), 80, 80), "refresh");

    EXPECT_EQ(camerasetup::loginMessage(settingsFor(1), 3106), (Bytes{0x45, 0x01, 0x04, 0x00}));
    EXPECT_EQ(camerasetup::loginMessage(settingsFor(1), 3107).size(), 44u);
    // Taken as one big-endian word, 0x06118000 divided by 32768 is 3107.
    EXPECT_EQ(camerasetup::firmwareVersion({0x06, 0x11, 0x80, 0x00}), 3107);
}

TEST(CameraSetupTest, AMatchingCameraTakesTheSettingsAndOlderFirmwareGetsTheOlderLogIn) {
    // The two versions sit on either side of the switch: 3107 is the first to get the 40-byte
    // log-in body, 3106 still gets the four-byte one.
    for (int firmware : {3107, 3106}) {
        CameraSetupSim camera({.firmware = firmware});
        EXPECT_EQ(camerasetup::configure(settingsFor(camera.port()), request()), camerasetup::kAccepted);
        auto connections = camera.connections();
        // One connection means that an accepted exchange is not repeated.
        ASSERT_EQ(connections.size(), 1u);
        ASSERT_EQ(connections[0].size(), 5u);
        EXPECT_EQ(connections[0][1].sub, firmware >= 3107 ? 0x06 : 0x01);
        EXPECT_EQ(connections[0][1].body.size(), firmware >= 3107 ? 40u : 4u);
        EXPECT_EQ(field(connections[0][3].body, 160, 32), "stream-1");
        EXPECT_EQ(field(connections[0][4].body, 1, 32), "home");
    }
}

TEST(CameraSetupTest, ArgumentsAndOtherCameras) {
    auto noTimeout = request();
    noTimeout.timeoutMilliseconds = 0;
    auto noToken = request();
    noToken.accessToken.clear();
    // The answer is kParameterError and not kNotReached, so bad arguments are told apart from a
    // camera that does not answer.
    EXPECT_EQ(camerasetup::configure(settingsFor(1), noTimeout), camerasetup::kParameterError);
    EXPECT_EQ(camerasetup::configure(settingsFor(1), noToken), camerasetup::kParameterError);

    CameraSetupSim other({.deviceId = 137893200002});
    EXPECT_EQ(camerasetup::configure(settingsFor(other.port()), request()), camerasetup::kOtherCamera);
    // A different identity is final: unlike a refusal, it does not use up the remaining attempts.
    ASSERT_EQ(other.connections().size(), 1u);
    EXPECT_EQ(other.connections()[0].size(), 3u);  // the settings are never sent
}

// Replies the client must not accept: each uses up an attempt, so three in a row end in 10006
// and a good camera afterwards is never reached.
TEST(CameraSetupTest, MalformedShortAndOversizedRepliesAreRefusals) {
    using Step = CameraSetupSim::Step;
    // Replies give the body size high byte first, unlike the requests: 0x04 0x01 is 1025, one more
    // than maxReplyBodyBytes. The body is sent in full, so the size is the only thing wrong with
    // it.
    Bytes oversized = {0x05, 0x12, 0x04, 0x01};  // 1025 bytes announced
    oversized.resize(4 + 1025, 0);
    struct Case {
        const char* name;
        Step step;
        Bytes reply;
    } cases[] = {
        {"hello refused", Step::hello, {0x05, 0x12, 0xFF, 0x00}},
        {"hello too short", Step::hello, {0x05, 0x12, 0x00, 0x02, 0x00, 0x01}},
        {"hello too long", Step::hello, oversized},
        {"hello cut off", Step::hello, {0x05, 0x12, 0x00, 0x08, 0x00}},
        {"login refused", Step::login, {0x45, 0x07, 0xFF, 0x01}},
        {"identity refused", Step::identity, {0x4A, 0x04, 0xFF, 0x00}},
        {"identity too short for the id", Step::identity, {0x4A, 0x04, 0x00, 0x04, 1, 2, 3, 4}},
        {"credentials refused", Step::credentials, {0x4B, 0x28, 0xFF, 0x01}},
        {"network not accepted", Step::network, {0x48, 0x09, 0xFF, 0x01}},
        {"network answer cut", Step::network, {0x48, 0x09}},
    };
    for (const auto& c : cases) {
        // The lambda holds c by reference, which is valid because the simulator lives only within
        // this turn of the loop. It ignores the attempt number, so the bad reply returns on each
        // of the three attempts; an empty optional leaves the simulator's own reply in place.
        CameraSetupSim camera({.reply = [&](int, Step step) -> std::optional<Bytes> {
            if (step == c.step) return c.reply;
            return std::nullopt;
        }});
        EXPECT_EQ(camerasetup::configure(settingsFor(camera.port()), request()), camerasetup::kNotReached) << c.name;
        EXPECT_EQ(camera.connections().size(), 3u) << c.name;
    }
    // A refusal on the first attempt only: the second succeeds from the hello.
    CameraSetupSim once({.reply = [](int attempt, Step step) -> std::optional<Bytes> {
        if (attempt == 0 && step == Step::credentials) return Bytes{0x4B, 0x28, 0xFF, 0x01};
        return std::nullopt;
    }});
    EXPECT_EQ(camerasetup::configure(settingsFor(once.port()), request()), camerasetup::kAccepted);
    EXPECT_EQ(once.connections().size(), 2u);
    EXPECT_EQ(once.connections()[1][0].command, 0x05);
}

TEST(CameraSetupTest, ASilentCameraAndARefusedPortEndInTime) {
    CameraSetupSim silent({.silent = true});
    auto r = request();
    r.timeoutMilliseconds = 100;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(camerasetup::configure(settingsFor(silent.port()), r), camerasetup::kNotReached);
    // With 100 ms for each wait, three silent attempts take about 0.3 s; five seconds leaves room
    // for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(silent.connections().size(), 3u);

    int closedPort;
    {
        CameraSetupSim gone({});
        // The port is kept while its simulator is destroyed at the end of this block, so nobody
        // listens there when configure tries it.
        closedPort = gone.port();
    }
    EXPECT_EQ(camerasetup::configure(settingsFor(closedPort), r), camerasetup::kNotReached);
}

}  // namespace
