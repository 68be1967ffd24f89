/*
 * Exercises location updates, geocoding and push registration through shared, process-wide state.
 * The tests clear that state before they start, make their calls and then drain the main run loop,
 * because answers are queued and not given inside the call. Small delegates record what they hear
 * in order, so comparing lists also shows an extra or a missing answer.
 */
#include "Platform/Device/Location.h"

#include <gtest/gtest.h>

#include "Platform/Core/RunLoop.h"
#include "Platform/Device/PushRegistration.h"
#include "Platform/UI/Application.h"

namespace platform {
namespace {

// Keeps only the last location of each batch, so the size of positions counts deliveries and not
// locations. back() needs a batch that is not empty.
struct Recorder : LocationManagerDelegate {
    std::vector<Coordinate> positions;
    std::vector<std::string> errors;
    std::vector<LocationAuthorization> changes;
    void didUpdateLocations(LocationManager&, const std::vector<Location>& l) override { positions.push_back(l.back().coordinate); }
    void didFailWithError(LocationManager&, const std::string& e) override { errors.push_back(e); }
    void didChangeAuthorizationStatus(LocationManager&, LocationAuthorization s) override { changes.push_back(s); }
};

TEST(Location, UpdatingManagersHearPositionsOnlyWithAccess) {
    auto& service = LocationService::shared();
    service.reset();
    auto recorder = std::make_shared<Recorder>();
    auto manager = LocationManager::make();
    // The manager holds its delegate weakly, so the local recorder is what keeps it alive through
    // the test.
    manager->delegate = recorder;

    manager->requestWhenInUseAuthorization();
    RunLoop::main().drain();
    EXPECT_EQ(recorder->changes, std::vector<LocationAuthorization>{LocationAuthorization::authorizedWhenInUse});

    // Access is granted but no position has been set yet, so starting yields an error and not
    // silence.
    manager->startUpdatingLocation();
    RunLoop::main().drain();
    EXPECT_EQ(recorder->errors, std::vector<std::string>{"location unknown"});
    service.setPosition({39.9, 116.4});
    RunLoop::main().drain();
    ASSERT_EQ(recorder->positions.size(), 1u);
    EXPECT_EQ(recorder->positions[0], (Coordinate{39.9, 116.4}));

    service.setAuthorization(LocationAuthorization::denied);
    service.setPosition({31.2, 121.5});
    RunLoop::main().drain();
    EXPECT_EQ(recorder->positions.size(), 1u);
    // Only the last error is compared, so the number of denials heard does not matter.
    EXPECT_EQ(recorder->errors.back(), "denied");
    EXPECT_FALSE(manager->location().has_value());

    manager->stopUpdatingLocation();
    // Access is given back first, so the silence that follows can only come from stopping.
    service.setAuthorization(LocationAuthorization::authorizedAlways);
    service.setPosition({1, 1});
    RunLoop::main().drain();
    EXPECT_EQ(recorder->positions.size(), 1u) << "stopped managers hear nothing";
    service.reset();
}

TEST(Geocoder, ReverseLookUpFindsTheNearestPlaceWithinTheRadius) {
    Geocoder::clearPlaces();
    Geocoder::addPlace({"A", "China", "Beijing", "Beijing", "Dongcheng", "", {39.90, 116.40}});
    Geocoder::addPlace({"B", "China", "Beijing", "Beijing", "Xicheng", "", {39.91, 116.36}});
    Geocoder geocoder;
    std::vector<std::string> answers;
    auto record = [&](const std::vector<Placemark>& p, const std::string& e) { answers.push_back(p.empty() ? "error:" + e : p[0].name); };
    // Both places are near: B lies about 1.0 km away and A about 2.6 km, so B wins. The second
    // point, at 10, 10, is thousands of kilometres from either and gets the error.
    geocoder.reverseGeocodeLocation({{39.905, 116.37}}, record);
    geocoder.reverseGeocodeLocation({{10, 10}}, record);
    EXPECT_TRUE(answers.empty());
    RunLoop::main().drain();
    EXPECT_EQ(answers, (std::vector<std::string>{"B", "error:no result"}));

    geocoder.reverseGeocodeLocation({{39.90, 116.40}}, record);
    // Cancelling drops the look-up already queued, while the one started afterwards still answers,
    // so only one more entry arrives.
    geocoder.cancelGeocode();
    Geocoder::failure = "offline";
    geocoder.reverseGeocodeLocation({{39.90, 116.40}}, record);
    RunLoop::main().drain();
    EXPECT_EQ(answers.back(), "error:offline");
    EXPECT_EQ(answers.size(), 3u) << "the cancelled look-up is not answered";
    // One degree of longitude on the equator: 6,371,000 m times pi / 180 is about 111,195 m.
    EXPECT_NEAR(distanceBetween({0, 0}, {0, 1}), 111195, 10);
    Geocoder::clearPlaces();
}

struct PushDelegate : ApplicationDelegate {
    std::vector<std::string> events;
    void didRegisterForRemoteNotifications(Application&, const std::string& token) override { events.push_back("token " + token); }
    void didFailToRegisterForRemoteNotifications(Application&, const std::string& e) override { events.push_back("fail " + e); }
};

TEST(PushRegistration, DeliversTheFakeTokenOrTheFailureLater) {
    auto& app = Application::shared();
    app.reset();
    auto delegate = std::make_shared<PushDelegate>();
    app.launch(delegate);
    auto& push = PushRegistration::shared();
    push.reset();
    push.deviceToken = "abc123";
    push.registerForRemoteNotifications();
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
    // Set before the first answer is delivered, yet that answer is still the token: the outcome is
    // settled when registering, not on delivery.
    push.failure = "no network";
    push.registerForRemoteNotifications();
    RunLoop::main().drain();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"token abc123", "fail no network"}));
    EXPECT_FALSE(push.isRegistered());
    EXPECT_EQ(push.registrationCount(), 2);
    push.reset();
    app.reset();
}

}  // namespace
}  // namespace platform
