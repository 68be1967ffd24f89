/*
 * Tests the parameter-block functions on hand-made blocks, then the client's whole read and write
 * chains against a simulated cloud. The decoding tests need no set-up. The chain tests share a
 * fixture that seeds one camera and a login session; a call's outcome lands in a recording
 * delegate, and the simulator's request log shows which commands were sent and in what order.
 * Replies arrive through the run loop, so a test must pump it before it looks at either.
 */
#include "LiveVideo/cloudApiRequest/CloudDeviceControl.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "LiveVideo/cloudApiRequest/cloudApiRequest.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/CameraCloudSim/CameraCloudSim.h"

using platform::Json;

namespace {

// A block of zeros with the digits written over it at the given offset. They must fit before the
// end, or the block grows beyond the requested length.
std::string blockWith(std::size_t length, std::size_t at, const std::string& digits) {
    std::string block(length, '0');
    block.replace(at, digits.size(), digits);
    return block;
}

std::string hexOf(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // High half first, as the decoder reads it: "S" is 0x53 and gives "53".
    for (unsigned char c : text) out += std::string{digits[c >> 4], digits[c & 15]};
    return out;
}

TEST(DeviceControlDecodeTest, BlocksDecodeByKind) {
    // Device information: version 2002, date 2015-06-09, 192.168.1.20, a MAC and a serial.
    const std::uint32_t date = (31u << 26) | (6u << 22) | (9u << 17);
    // 0x7d2 is 2002, which decodes to "2.2". The length of 212 is the shortest block that device
    // information accepts.
    std::string info = blockWith(212, 64, "000007d2");
    // The date packs to 0x7d920000; the eight-digit format would also keep leading zeros, so the
    // field stays full.
    info.replace(72, 8, fmt::format("{:08x}", date));
    info.replace(128, 8, "c0a80114");
    info.replace(136, 12, "a0b1c2d3e4f5");
    // Five characters make 10 digits and 54 zeros fill the 64-digit field; the zero bytes must not
    // show up in the decoded serial.
    info.replace(148, 64, hexOf("SN123") + std::string(54, '0'));
    struct Case {
        int kind;
        std::string block;
        Json expected;
    } cases[] = {
        {1, info,
         {{"firmware_version", "2.2"}, {"firmware_date", "2015-06-09"}, {"ip", "192.168.1.20"},
          {"mac", "a0:b1:c2:d3:e4:f5"}, {"serial_number", "SN123"}}},
        {2, blockWith(64, 26, "01"), {{"audio_status", "on"}}},
        {2, blockWith(64, 26, "00"), {{"audio_status", "off"}}},
        {3, "ff00ffffffffffff", {{"light_status", "on"}}},
        {3, "ff01ffffffffffff", {{"light_status", "off"}}},
        {4, "ffff01ffffffffff", {{"rotate_status", "on"}}},
        {5, blockWith(16, 8, "05"), {{"scene", "out"}, {"mode", "on"}}},
        {5, blockWith(16, 8, "00"), {{"scene", "in"}, {"mode", "auto"}}},
        {5, blockWith(16, 8, "-1"), {{"scene", "in"}}},
        {6, "0001f400", {{"bandwidth", "128000"}}},
        {7, blockWith(80, 8, "0039") .replace(16, 10, hexOf("home!")), {{"ssid", "home!"}, {"signal_strength", "57%"}}},
    };
    for (const auto& c : cases) {
        auto decoded = devicecontrol::decode(c.kind, c.block);
        // Must stop the test on an empty result, because the next line dereferences it.
        ASSERT_TRUE(decoded) << c.kind << " " << c.block;
        EXPECT_EQ(*decoded, c.expected) << c.kind;
    }
}

// Most lengths here are one character short of what the kind needs: 211 of 212, 27 of 28, 3 of 4,
// 5 of 6, 9 of 10 and 79 of 80. Kind 6 fails on no digits, on nine digits and on a "g"; kind 9
// does not exist.
TEST(DeviceControlDecodeTest, ShortOrMalformedBlocksAreRefused) {
    struct Case {
        int kind;
        std::string block;
    } cases[] = {
        {1, std::string(211, '0')}, {1, blockWith(212, 64, "0000zzzz")}, {2, std::string(27, '0')},
        {3, "ff0"},                 {4, "ffff0"},                        {5, std::string(9, '0')},
        {6, ""},                    {6, "123456789"},                    {6, "12g4"},
        {7, std::string(79, '0')},  {9, std::string(300, '0')},
    };
    for (const auto& c : cases) EXPECT_FALSE(devicecontrol::decode(c.kind, c.block)) << c.kind << " " << c.block;
    // The bad characters lie outside 26 to 28, so these cases show that the whole block is checked
    // and not just the part being replaced.
    for (const std::string& block : {std::string(27, '0'), blockWith(64, 40, "\",\"x"), blockWith(64, 0, "0g")})
        EXPECT_FALSE(devicecontrol::withAudioState(block, true)) << block;
}

TEST(DeviceControlDecodeTest, TheParameterBlockIsFoundOnlyWhereTheReplyHoldsIt) {
    auto reply = [](Json data) { return Json{{"data", std::move(data)}}; };
    // The first element of data is empty on purpose: the block is looked for in the second one
    // only.
    const Json good = reply(Json::array({Json::object(), {{"userData", R"({"params":"ff00"})"}}}));
    EXPECT_EQ(devicecontrol::parameterBlock(good), "ff00");
    // A malformed escape elsewhere in the text does not lose the block.
    EXPECT_EQ(devicecontrol::parameterBlock(
                  reply(Json::array({Json::object(), {{"userData", R"({"name":"\u12","x":"\ud800","params":"ab"})"}}}))),
              "ab");
    // Each entry breaks the path at a different step: no data, no elements, one element, no text
    // in userData, text that is not JSON, no params, and data that is not an array.
    const Json missing[] = {
        Json::object(),
        reply(Json::array()),
        reply(Json::array({Json::object()})),
        reply(Json::array({Json::object(), {{"userData", 5}}})),
        reply(Json::array({Json::object(), {{"userData", "not json"}}})),
        reply(Json::array({Json::object(), {{"userData", R"({"other":"ff"})"}}})),
        reply("text"),
    };
    for (const auto& m : missing) EXPECT_FALSE(devicecontrol::parameterBlock(m)) << m.dump();
}

// Keeps results and failures apart, so a test can tell which one the client reported.
struct Recording : CloudRequestDelegate {
    std::vector<Json> results;
    std::vector<CloudFailure> failures;
    void apiRequestDidFinishLoadWithResult(const Json& r) override { results.push_back(r); }
    void apiRequestDidFailLoadWithError(const CloudFailure& f) override { failures.push_back(f); }
    bool wait(std::size_t n) {
        // The count covers both kinds of outcome since the delegate was made, so a second call on
        // the same delegate must wait for 2.
        return platform::pumpUntil([&] { return results.size() + failures.size() >= n; });
    }
};

class DeviceControlChainTest : public ::testing::Test {
protected:
    DeviceControlChainTest() {
        cameracloudsim::Camera own;
        own.deviceid = "900000000003";
        own.owner = "self";
        // Both states start as off: "00" at offset 26 for the audio and the inverted "01" at
        // offset 2 for the light. A write of on is therefore a visible change.
        own.block = Json{{"5", blockWith(64, 26, "00")}, {"43", "ff01ffffffffffff"}}.dump();
        cloud.sim().setCameras({own});
        auto [access, refresh] = cloud->issueTokens();
        // The tokens are stored as valid for another hour by the shared clock, so the session has
        // not expired when a test starts.
        CloudSession::store({access, refresh, platform::Clock::shared().secondsSince1970() + 3600});
    }
    std::vector<Json> commands() {
        std::vector<Json> out;
        // A request without a command becomes an empty object, so indexes still match the log. A
        // command that is not valid JSON would leave an empty optional to dereference.
        for (const auto& r : cloud->requests()) out.push_back(*platform::json::parse(r.param("command").value_or("{}")));
        return out;
    }
    // Declared first, so it is set up before the cloud and the client and is destroyed after them.
    platform::ScopedAppRoot root;
    cameracloudsim::ScopedCameraCloud cloud;
    std::shared_ptr<cloudApiRequest> client = cloudApiRequest::create();
    std::shared_ptr<Recording> delegate = std::make_shared<Recording>();
};

TEST_F(DeviceControlChainTest, ALightWriteSendsTheBlockThenTheFollowUpAndReadsBackOn) {
    client->paramSetLightStatus("900000000003", true, delegate);
    ASSERT_TRUE(delegate->wait(1));
    ASSERT_EQ(delegate->results.size(), 1u);
    EXPECT_EQ(delegate->results[0], (Json{{"result", "succeed"}}));
    // The caller's result does not wait for the follow-up command, so the log is pumped separately
    // until both requests are in.
    ASSERT_TRUE(platform::pumpUntil([&] { return cloud->requests().size() == 2; }));
    auto sent = commands();
    // param_len counts bytes, not characters: 16 hexadecimal digits give "8".
    EXPECT_EQ(sent[0], (Json{{"main_cmd", "75"}, {"sub_cmd", "43"}, {"param_len", "8"}, {"params", "ff00ffffffffffff"}}));
    EXPECT_EQ(sent[1], (Json{{"main_cmd", "65"}, {"sub_cmd", "3"}, {"param_len", "0"}, {"params", "0"}}));

    client->paramGetLightStatus("900000000003", delegate);
    ASSERT_TRUE(delegate->wait(2));
    // The simulator kept the written block, whose "00" at offset 2 reads back as on.
    EXPECT_EQ(delegate->results.back(), (Json{{"light_status", "on"}}));
}

TEST_F(DeviceControlChainTest, AnAudioWriteChangesOnlyItsTwoCharacters) {
    client->paramSetAudioStatus("900000000003", true, delegate);
    ASSERT_TRUE(delegate->wait(1));
    ASSERT_EQ(delegate->results.size(), 1u);
    // An audio write takes three requests: 74 reads the current block, 75 writes it back changed
    // and 65 follows up.
    ASSERT_TRUE(platform::pumpUntil([&] { return cloud->requests().size() == 3; }));
    auto sent = commands();
    EXPECT_EQ(sent[0]["main_cmd"], "74");
    EXPECT_EQ(sent[1]["main_cmd"], "75");
    EXPECT_EQ(sent[1]["param_len"], "32");
    // The seeded block was zeros throughout, so equality here proves that nothing but offset 26 to
    // 28 changed.
    EXPECT_EQ(sent[1]["params"], blockWith(64, 26, "01"));
    EXPECT_EQ(sent[2]["main_cmd"], "65");
}

TEST_F(DeviceControlChainTest, ShortAndFailedRepliesReachTheCaller) {
    struct Case {
        std::string body;
        int status;
        std::int64_t code;
    } cases[] = {
        {R"({"data":[]})", 200, clouderror::kUnknown},
        {R"({"data":[{},{"userData":"{\"params\":\"ff\"}"}]})", 200, clouderror::kUnknown},
        {R"({"data":[{},{"userData":"{}"}]})", 200, clouderror::kUnknown},
        {R"({"error_code":31353,"error_msg":"device not exist"})", 400, 31353},
    };
    for (const auto& c : cases) {
        auto d = std::make_shared<Recording>();
        // Replaces the simulator's next answer to "control". In the second case a block is found,
        // but two digits are too short for device information.
        cloud->scriptNext("control", c.body, c.status);
        client->paramGetDeviceInfo("900000000003", d);
        ASSERT_TRUE(d->wait(1)) << c.body;
        ASSERT_EQ(d->failures.size(), 1u) << c.body;
        // Replies that cannot be decoded give kUnknown, while an error sent by the cloud keeps its
        // own code, here 31353.
        EXPECT_EQ(d->failures[0].errorCode(), c.code) << c.body;
    }
    // The audio write's read phase too: a short block or one that is not hexadecimal is not
    // written back.
    const std::string unsent[] = {"00", blockWith(64, 40, "zz")};
    for (const auto& block : unsent) {
        auto d = std::make_shared<Recording>();
        // Emptied for each block, so that the count below covers this call alone.
        cloud->clearLog();
        // The block is wrapped twice: params goes into a JSON text, and that text becomes the
        // userData string of the second element.
        cloud->scriptNext("control", Json{{"data", Json::array({Json::object(), {{"userData", Json{{"params", block}}.dump()}}})}}.dump());
        client->paramSetAudioStatus("900000000003", false, d);
        ASSERT_TRUE(d->wait(1)) << block;
        ASSERT_EQ(d->failures.size(), 1u) << block;
        EXPECT_EQ(d->failures[0].userInfo()["error_msg"], "unknow error") << block;
        // The single request is the read; a second one would mean that the refused block had been
        // written.
        EXPECT_EQ(cloud->requests().size(), 1u) << block;
    }
}

}  // namespace
