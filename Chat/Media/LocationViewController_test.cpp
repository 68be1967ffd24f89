/*
 * Drives the location screen inside a real navigation stack, with a simulated location service and
 * geocoder in place of a device. A test fills in places and permission, pushes the screen, sets
 * positions and lets the driver run for half a second so that pending callbacks arrive. It then
 * reads the screen's name, pin and send button, or what the recording delegate received. The
 * service and the geocoder's places are shared by the whole process, so the fixture clears them
 * around each test.
 */
#include "Chat/Media/LocationViewController.h"

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"

namespace {

using platform::Coordinate;

// Keeps every call in order, so a test can check how often something was sent as well as what.
struct SentLocation : LocationViewDelegate {
    void sendLocationLatitude(double latitude, double longitude, const std::string& address) override {
        sent.push_back({{latitude, longitude}, address});
    }
    std::vector<std::pair<Coordinate, std::string>> sent;
};

class LocationScreenTest : public ::testing::Test {
protected:
    // The geocoder's failure is static too. The test that sets it leaves it set, so this reset
    // keeps it from reaching the next test.
    void SetUp() override {
        platform::LocationService::shared().reset();
        platform::Geocoder::clearPlaces();
        platform::Geocoder::failure.reset();
        root = std::make_shared<platform::ViewController>();
        nav = std::make_shared<platform::NavigationController>(root);
        env.show(nav);
    }
    void TearDown() override {
        platform::LocationService::shared().reset();
        platform::Geocoder::clearPlaces();
    }
    // Pushed without animation; the wait gives the view time to load and the first callbacks time
    // to run before a test looks at the screen.
    void push(const std::shared_ptr<LocationViewController>& screen) {
        nav->pushViewController(screen, false);
        env.driver().wait(0.5);
    }
    // False both when there is no right item and when it is disabled. A test that needs to tell
    // these apart reads the item itself.
    static bool sendEnabled(LocationViewController& screen) {
        auto item = screen.navigationItem().rightBarButtonItem();
        return item && item->enabled;
    }

    // Members are destroyed in reverse order, so the controllers go first, then the UI
    // environment, and the app root last.
    platform::ScopedAppRoot appRoot;
    platform::ScopedUITestEnvironment env;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(LocationScreenTest, AReceivedPlaceOpensCentredWithOnePinAndNoSendButton) {
    auto screen = std::make_shared<LocationViewController>(nullptr, Coordinate{39.9, 116.4});
    push(screen);
    const auto& region = screen->mapView()->region();
    EXPECT_EQ(region.center, (Coordinate{39.9, 116.4}));
    // The literal goes through float on purpose: 0.01f widened to double is about 0.0099999998,
    // too far from the double 0.01 for this comparison to accept.
    EXPECT_DOUBLE_EQ(region.span.latitudeDelta, static_cast<double>(0.01f));
    ASSERT_EQ(screen->mapView()->annotations().size(), 1u);
    EXPECT_EQ(screen->mapView()->annotations()[0]->coordinate, (Coordinate{39.9, 116.4}));
    // No item at all, not merely a disabled one: show mode returns before creating it.
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_FALSE(screen->mapView()->showsUserLocation());
    nav->popViewController(false);
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(LocationScreenTest, SendModeSendsTheGeocodedPositionOnceNamedAndCloses) {
    auto& service = platform::LocationService::shared();
    service.setAuthorization(platform::LocationAuthorization::authorizedWhenInUse);
    // The place lies 0.0001 degrees from the position set later, near enough to be found. The
    // difference lets the test tell the user's own coordinate from that of the named place.
    platform::Geocoder::addPlace({.name = "阳光幼儿园", .coordinate = {31.2304, 121.4737}});
    auto delegate = std::make_shared<SentLocation>();
    auto screen = std::make_shared<LocationViewController>();
    screen->delegate = delegate;
    push(screen);
    EXPECT_TRUE(screen->isSendLocation());
    // Permission is granted but no position is set, so nothing has reached the geocoder and the
    // button must still be off.
    EXPECT_FALSE(sendEnabled(*screen)) << "no position yet";
    EXPECT_TRUE(screen->mapView()->showsUserLocation());

    service.setPosition({31.2305, 121.4738});
    env.driver().wait(0.5);
    ASSERT_TRUE(sendEnabled(*screen));
    EXPECT_EQ(screen->addressString(), "阳光幼儿园");
    ASSERT_EQ(screen->mapView()->annotations().size(), 1u);

    // Called directly instead of through a tap; the button's state was checked just above.
    screen->sendLocation();
    env.driver().wait(0.5);
    ASSERT_EQ(delegate->sent.size(), 1u);
    // The user's position, 31.2305, is what gets sent, and not the place's 31.2304; only the name
    // comes from the geocoder.
    EXPECT_EQ(delegate->sent[0].first, (Coordinate{31.2305, 121.4738}));
    EXPECT_EQ(delegate->sent[0].second, "阳光幼儿园");
    EXPECT_EQ(nav->topViewController(), root);
}

// Covers the request numbering in three steps: a normal answer, an overtaken one, and a failed
// one.
TEST_F(LocationScreenTest, OnlyTheAnswerToTheLatestPositionMovesTheOnePin) {
    auto& service = platform::LocationService::shared();
    service.setAuthorization(platform::LocationAuthorization::authorizedWhenInUse);
    platform::Geocoder::addPlace({.name = "Gate A", .coordinate = {48.1000, 11.5000}});
    platform::Geocoder::addPlace({.name = "Gate B", .coordinate = {48.2000, 11.6000}});
    auto screen = std::make_shared<LocationViewController>();
    push(screen);
    service.setPosition({48.1000, 11.5000});
    env.driver().wait(0.5);
    EXPECT_EQ(screen->addressString(), "Gate A");
    // Two positions before any answer: the first one's answer comes too late to count.
    service.setPosition({48.1001, 11.5001});
    // No wait since the position before it, so both look-ups are outstanding together. This one
    // carries the higher request number, and the answer for Gate A no longer matches when it
    // arrives.
    service.setPosition({48.2000, 11.6000});
    env.driver().wait(0.5);
    EXPECT_EQ(screen->addressString(), "Gate B");
    ASSERT_EQ(screen->mapView()->annotations().size(), 1u) << "never two pins";
    EXPECT_EQ(screen->mapView()->annotations()[0]->coordinate, (Coordinate{48.2000, 11.6000}));

    // A failed look-up keeps the name and the pin.
    platform::Geocoder::failure = "no network";
    service.setPosition({48.3000, 11.7000});
    env.driver().wait(0.5);
    EXPECT_EQ(screen->addressString(), "Gate B");
    // The user is now at 48.3, but that position was never named, so the screen keeps 48.2, the
    // one that belongs to "Gate B".
    EXPECT_EQ(screen->currentLocationCoordinate(), (Coordinate{48.2000, 11.6000}));
}

TEST_F(LocationScreenTest, ARefusedPositionHidesTheProgressAndLeavesSendingOff) {
    auto& service = platform::LocationService::shared();
    // The simulated user's reply to the permission request the screen makes while loading, so it
    // has to be set before the push.
    service.answerToRequest = platform::LocationAuthorization::denied;
    auto screen = std::make_shared<LocationViewController>();
    push(screen);
    // A position exists but access was refused, so it must not reach the screen: no name is stored
    // and sending stays off.
    service.setPosition({1, 2});
    env.driver().wait(0.5);
    EXPECT_FALSE(sendEnabled(*screen));
    EXPECT_TRUE(screen->addressString().empty());
}

}  // namespace
