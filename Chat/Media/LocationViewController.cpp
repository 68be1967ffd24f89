/*
 * Runs one map screen in two modes, chosen by the constructor. Show mode goes straight from
 * viewDidLoad to removeToLocation. In send mode each position from the map view goes through
 * didUpdateUserLocation to the geocoder, and geocoded accepts the answer, stores the name and
 * calls removeToLocation, which moves the pin and enables the send button. sendLocation then hands
 * the stored position and name to the delegate and closes the screen. The send item exists only in
 * send mode, so code shared by both modes tests it for null.
 */
#include "Chat/Media/LocationViewController.h"

#include <utility>

#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"

namespace {

// A span of 0.01 degrees, as the map's single-precision span holds it.
constexpr double kSpan = static_cast<double>(0.01f);

}  // namespace

LocationViewController::LocationViewController(AppServicesPtr services)
    : AppScreen(std::move(services)), isSendLocation_(true) {}

LocationViewController::LocationViewController(AppServicesPtr services, platform::Coordinate location)
    : AppScreen(std::move(services)), isSendLocation_(false), current_(location) {}

void LocationViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    setTitle(platform::localizedString("location.messageType"));
    mapView_ = std::make_shared<platform::MapView>(view()->bounds());
    mapView_->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth |
                                  platform::AutoresizingMask::flexibleHeight);
    // The delegates are set here and not in the constructor, since a shared pointer to this object
    // cannot be had until construction is over.
    mapView_->delegate = std::static_pointer_cast<platform::MapViewDelegate>(self());
    mapView_->mapType = platform::MapView::MapType::standard;
    mapView_->zoomEnabled = true;
    view()->addSubview(mapView_);
    // Show mode ends here: no send item, user tracking or permission request is set up, and the
    // pin goes to the place given to the constructor.
    if (!isSendLocation_) return removeToLocation(current_);
    mapView_->setShowsUserLocation(true);
    auto send = std::make_shared<platform::Button>(platform::Rect{0, 0, 60, 44});
    send->setTitle(platform::localizedString("send"));
    send->setTitleColor(platform::Color(32 / 255.0, 134 / 255.0, 158 / 255.0));
    send->setTitleColor(platform::Color(1, 1, 1), platform::ControlState::highlighted);
    onTap(*send, &LocationViewController::sendLocation);
    sendItem_ = platform::BarButtonItem::withCustomView(send);
    // Sending stays off until a position has been named, otherwise a tap could send a default
    // coordinate with an empty name. The bar item and the button inside it hold separate enabled
    // states, so both are cleared here and both are set again in removeToLocation.
    sendItem_->enabled = false;
    send->setEnabled(false);
    navigationItem().setRightBarButtonItem(sendItem_);
    startLocation();
}

// Asks for permission and shows the progress HUD. Positions do not come back through this
// manager's delegate methods here but through the map view, which was told to show the user's
// location.
void LocationViewController::startLocation() {
    if (platform::LocationManager::locationServicesEnabled()) {
        locationManager_ = platform::LocationManager::make();
        // Set before the request below, so that a change of authorization caused by it finds its
        // receiver.
        locationManager_->delegate = std::static_pointer_cast<platform::LocationManagerDelegate>(self());
        locationManager_->distanceFilter = 5;
        locationManager_->desiredAccuracy = 0;
        locationManager_->requestWhenInUseAuthorization();
    }
    if (sendItem_) {
        sendItem_->enabled = false;
        sendItem_->customView->setUserInteractionEnabled(false);
    }
    showHudInView(view(), platform::localizedString("location.ongoning"));
}

// Asks again only while the user has not decided. A grant or a refusal needs no step here.
void LocationViewController::didChangeAuthorizationStatus(platform::LocationManager& manager,
                                                          platform::LocationAuthorization status) {
    if (status == platform::LocationAuthorization::notDetermined) manager.requestWhenInUseAuthorization();
}

// Numbers each look-up and carries the position along with it, so the answer is paired with the
// coordinate it was asked for and not with whatever is newest. The weak pointer lets the screen
// close while a look-up is under way; its answer is then dropped.
void LocationViewController::didUpdateUserLocation(platform::MapView&, const platform::Location& location) {
    const auto request = ++latestRequest_;
    std::weak_ptr<LocationViewController> weak = weakSelf();
    geocoder_.reverseGeocodeLocation(
        location, [weak, request, coordinate = location.coordinate](
                      const std::vector<platform::Placemark>& places, const std::string& error) {
            if (auto me = weak.lock()) me->geocoded(request, coordinate, places, error);
        });
}

void LocationViewController::geocoded(std::uint64_t request, platform::Coordinate coordinate,
                                      const std::vector<platform::Placemark>& places,
                                      const std::string& error) {
    // A stale, failed or empty answer changes nothing: the last accepted name, coordinate and pin
    // stay together. The empty check also guards front() below.
    if (request != latestRequest_ || !error.empty() || places.empty()) return;
    // Name and coordinate are replaced in the same call, so sendLocation never pairs a new
    // position with an older name.
    addressString_ = places.front().name;
    removeToLocation(coordinate);
}

// Every failure hides the HUD, but only code 0 also shows an alert, with the recovery suggestion
// as its text.
void LocationViewController::didFailToLocateUserWithError(platform::MapView&, int code,
                                                          const std::string& recoverySuggestion) {
    hideHud();
    if (code != 0) return;
    auto alert = std::make_shared<platform::AlertView>("", recoverySuggestion,
                                                       platform::localizedString("ok"),
                                                       std::vector<std::string>{});
    alert->show();
}

// The one place where current_ changes after construction. Besides moving the map and the pin it
// ends the waiting state, so call it only with a position that may be sent.
void LocationViewController::removeToLocation(platform::Coordinate coordinate) {
    hideHud();
    current_ = coordinate;
    // regionThatFits adapts the requested span to the shape of the view, so the visible region may
    // differ from kSpan in one direction.
    mapView_->setRegion(mapView_->regionThatFits({coordinate, {kSpan, kSpan}}), true);
    if (sendItem_) {
        sendItem_->enabled = true;
        sendItem_->customView->setUserInteractionEnabled(true);
        if (auto button = std::dynamic_pointer_cast<platform::Button>(sendItem_->customView))
            button->setEnabled(true);
    }
    createAnnotationWithCoords(current_);
}

// One annotation object is reused. It is taken off the map before its coordinate changes and then
// added again, so repeated calls leave a single pin.
void LocationViewController::createAnnotationWithCoords(platform::Coordinate coordinate) {
    if (annotation_)
        mapView_->removeAnnotation(annotation_);
    else
        annotation_ = std::make_shared<platform::PointAnnotation>();
    annotation_->coordinate = coordinate;
    mapView_->addAnnotation(annotation_);
}

// Sends what the last accepted answer stored. The delegate is held weakly: if it is gone nothing
// is sent, yet the screen still closes.
void LocationViewController::sendLocation() {
    if (auto listener = delegate.lock())
        listener->sendLocationLatitude(current_.latitude, current_.longitude, addressString_);
    if (auto navigation = navigationController()) navigation->popViewController(true);
}
