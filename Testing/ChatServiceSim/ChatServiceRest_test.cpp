/*
 * Exercises the simulated service over real HTTP with the platform's own client, and looks into
 * the shared state where an answer alone would not prove enough. Each test starts its own server
 * with the accounts "anna" and "bob" and logs in through the token route. Covered are file access
 * and thumbnails, the limits between accounts and apps, and the robot seed, which must be taken
 * whole or not at all.
 */
#include "Testing/ChatServiceSim/ChatServiceRest.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Net/HttpClient.h"

namespace {

namespace pj = platform::json;

class ChatServiceRestTest : public ::testing::Test {
protected:
    ChatServiceRestTest() { state->addUser("anna", "pw"); state->addUser("bob", "pw2"); }

    platform::HttpResponse send(platform::HttpRequest request) { return client.sendAndWait(std::move(request)); }
    std::string api(const std::string& path) const { return rest.baseUrl() + "/velto/kindergarten/" + path; }
    // Logs in over HTTP and returns the access token, or "" when the login is refused, since an
    // error body has no access_token. A body that is not JSON is treated as null and should give
    // "" as well.
    std::string token(const std::string& user, const std::string& password) {
        auto response = send(platform::HttpRequest::post(
            api("token"), pj::serialize({{"grant_type", "password"}, {"username", user}, {"password", password}}),
            "application/json"));
        return pj::string(pj::parse(response.body).value_or(nullptr), "access_token").value_or("");
    }

    // The order of these members matters: the server is built from the state, so the state comes
    // first. The client comes last and is therefore destroyed first, before the server stops.
    std::shared_ptr<chatsim::ChatServiceState> state = std::make_shared<chatsim::ChatServiceState>();
    chatsim::ChatServiceRest rest{state};
    platform::HttpClient client;
};

TEST_F(ChatServiceRestTest, StoresFilesWithShareSecretsAndThumbnails) {
    auto bearer = "Bearer " + token("anna", "pw");
    // A wide picture: its thumbnail keeps the shape with the longer side cut to 170 pixels.
    const auto png = platform::Image::filled({340, 100}, platform::Color{0.9, 0.1, 0.1, 1}).pngData();
    auto upload = platform::HttpRequest::postMultipart(
        api("chatfiles"), {platform::MultipartPart::fileBytes("file", "p.png", "image/png",
                                                               std::string(png.begin(), png.end()))});
    // With restrict-access the upload's answer carries the share secret that the cases below use.
    upload.header("Authorization", bearer).header("restrict-access", "true");
    auto answer = send(upload);
    ASSERT_EQ(answer.status, 200) << answer.body;
    auto json = *pj::parse(answer.body);
    auto uuid = *pj::string(json["entities"][0], "uuid");
    auto secret = *pj::string(json["entities"][0], "share-secret");
    auto url = *pj::string(json, "uri") + "/" + uuid;

    struct Case { std::string header, value; int status; };
    // A restricted file opens with either key. A wrong secret falls through to the token check and
    // gives 401 because no token is sent; a bearer token alone is enough.
    for (const auto& c : {Case{"", "", 401}, Case{"share-secret", "wrong", 401}, Case{"share-secret", secret, 200},
                          Case{"Authorization", bearer, 200}}) {
        auto get = platform::HttpRequest::get(url);
        if (!c.header.empty()) get.header(c.header, c.value);
        EXPECT_EQ(send(get).status, c.status) << c.header << " " << c.value;
    }
    auto thumbnail = platform::HttpRequest::get(url);
    thumbnail.header("share-secret", secret).header("thumbnail", "true");
    auto picture = send(thumbnail);
    ASSERT_EQ(picture.status, 200);
    // Must be an ASSERT, because the next lines index the first two bytes.
    ASSERT_GE(picture.body.size(), 2u);
    // Every JPEG starts with the bytes FF D8, so this shows that the PNG was converted and not
    // passed through.
    EXPECT_EQ(static_cast<unsigned char>(picture.body[0]), 0xFF);  // JPEG
    EXPECT_EQ(static_cast<unsigned char>(picture.body[1]), 0xD8);
    const auto small = platform::Image::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(picture.body.data()), picture.body.size()));
    // 340 is cut to 170, a factor of one half, so the height goes from 100 to 50.
    EXPECT_EQ(small.pixelWidth(), 170);
    EXPECT_EQ(small.pixelHeight(), 50);

    // Without the upload: no such file; without an image: no thumbnail.
    auto missing = platform::HttpRequest::get(api("chatfiles/none"));
    EXPECT_EQ(send(missing).status, 404);
    // Uploaded without restrict-access, so it has no secret and the request for its thumbnail
    // needs no token. It gets as far as the decoder, which finds no image in "hello", hence 415.
    auto text = platform::HttpRequest::postMultipart(api("chatfiles"), {platform::MultipartPart::fileBytes("file", "t.txt", "text/plain", "hello")});
    text.header("Authorization", bearer);
    auto textAnswer = *pj::parse(send(text).body);
    auto textThumb = platform::HttpRequest::get(*pj::string(textAnswer, "uri") + "/" + *pj::string(textAnswer["entities"][0], "uuid"));
    textThumb.header("thumbnail", "true");
    EXPECT_EQ(send(textThumb).status, 415);
}

TEST_F(ChatServiceRestTest, AccountsOnlyReachTheirOwnRecordAndTheRightApp) {
    auto bearer = "Bearer " + token("anna", "pw");
    auto own = platform::HttpRequest::get(api("users/anna"));
    own.header("Authorization", bearer);
    EXPECT_EQ(send(own).status, 200);
    auto other = platform::HttpRequest::get(api("users/bob"));
    other.header("Authorization", bearer);
    EXPECT_EQ(send(other).status, 403);
    auto put = platform::HttpRequest::post(api("users/bob"), "{\"nickname\":\"x\"}", "application/json");
    // Built as a POST to get a body and a content type, then turned into a PUT.
    put.method = "PUT";
    put.header("Authorization", bearer);
    EXPECT_EQ(send(put).status, 403);
    // Read from the state directly: the 403 alone would not show that bob's record stayed
    // unchanged.
    EXPECT_FALSE(state->user("bob")->record.contains("nickname"));
    auto wrongApp = platform::HttpRequest::get(rest.baseUrl() + "/other/app/users/anna");
    wrongApp.header("Authorization", bearer);
    // The token is valid, so the 404 comes from the app key, which is checked before the token.
    EXPECT_EQ(send(wrongApp).status, 404);
    EXPECT_TRUE(token("anna", "wrong").empty());
    // %23 is an encoded "#"; sent bare, it would start the address's fragment and not reach the
    // server. The app key here has the "#" form, while API paths use a slash.
    EXPECT_EQ(send(platform::HttpRequest::get(rest.baseUrl() + "/config/hosts?app_key=x%23y")).status, 404);
    auto hosts = send(platform::HttpRequest::get(rest.baseUrl() + "/config/hosts?app_key=velto%23kindergarten"));
    ASSERT_EQ(hosts.status, 200);
    // No answer was set, so this is the default host list, which must name the port the server
    // really bound.
    EXPECT_EQ(pj::integer((*pj::parse(hosts.body))["rest"][0], "port"), rest.port());
}

TEST_F(ChatServiceRestTest, SeededRobotsAreListedAndHaveAccounts) {
    // The local peers' seed.
    const char* root = std::getenv("PROJECT_SOURCE_DIR");
    // PROJECT_SOURCE_DIR must be set in the environment. The ASSERT also keeps a null pointer from
    // reaching std::string below.
    ASSERT_TRUE(root);
    const auto text = platform::files::readFile(std::string(root) + "/Testing/ChatServiceSim/seed/robots.json");
    ASSERT_TRUE(text);
    const auto seed = pj::parse(*text);
    ASSERT_TRUE(seed && seed->is_array() && !seed->empty());
    ASSERT_TRUE(state->addRobots(*seed));
    auto listing = platform::HttpRequest::get(api("robots"));
    listing.header("Authorization", "Bearer " + token("anna", "pw"));
    const auto answer = send(listing);
    ASSERT_EQ(answer.status, 200);
    const auto entities = (*pj::parse(answer.body))["entities"];
    // The sizes must agree before the loop uses one index for both lists; the listing is expected
    // in the order of the seed.
    ASSERT_EQ(entities.size(), seed->size());
    for (std::size_t i = 0; i < seed->size(); ++i) {
        const auto username = pj::string((*seed)[i], "username").value_or("");
        EXPECT_EQ(pj::string(entities[i], "username"), username);
        EXPECT_EQ(pj::string(entities[i], "name"), pj::string((*seed)[i], "name"));
        EXPECT_TRUE(entities[i]["activated"].is_boolean());
        EXPECT_TRUE(state->user(username));
    }
}

// Most seeds put the valid robot_a before the bad entry, so an implementation that added entries
// as it went would leave robot_a behind and be caught.
TEST_F(ChatServiceRestTest, ABadRobotSeedChangesNothing) {
    const platform::Json fine = {{"username", "robot_a"}, {"name", "A"}};
    const struct {
        const char* what;
        platform::Json seed;
    } cases[] = {
        {"not an array", {{"username", "robot_a"}}},
        {"no name", platform::Json::array({fine, {{"username", "robot_b"}}})},
        {"invalid user name", platform::Json::array({fine, {{"username", "Robot B"}, {"name", "B"}}})},
        {"an account already", platform::Json::array({fine, {{"username", "bob"}, {"name", "B"}}})},
        {"twice", platform::Json::array({fine, fine})},
        {"activated not a truth value", platform::Json::array({{{"username", "robot_b"}, {"name", "B"}, {"activated", "yes"}}})},
    };
    // The cases share one state, so a seed that left something behind would also upset the cases
    // after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(state->addRobots(c.seed));
        EXPECT_TRUE(state->robots().empty());
        EXPECT_FALSE(state->user("robot_a"));
    }
    // Activated unless it says otherwise.
    ASSERT_TRUE(state->addRobots(platform::Json::array({fine})));
    EXPECT_EQ(state->robots()[0]["activated"], true);
}

}  // namespace
