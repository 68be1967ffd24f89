#pragma once
// The location screen: a full-screen map. Show mode centres on a received place and pins it;
// send mode follows the user's position, names it by reverse geocoding and hands latitude,
// longitude and name to its delegate on "send". Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "App/Kit/AppScreen.h"
#include "Platform/Device/Location.h"
#include "Platform/Device/MapView.h"

class LocationViewDelegate {
public:
    virtual ~LocationViewDelegate() = default;
    virtual void sendLocationLatitude(double latitude, double longitude, const std::string& address) = 0;
};

class LocationViewController : public AppScreen<LocationViewController>,
                               public platform::MapViewDelegate,
                               public platform::LocationManagerDelegate {
public:
    static constexpr const char* kClassName = "LocationViewController";
    // Send mode.
    explicit LocationViewController(AppServicesPtr services = nullptr);
    // Show mode, at that place.
    LocationViewController(AppServicesPtr services, platform::Coordinate location);

    std::weak_ptr<LocationViewDelegate> delegate;
    bool isSendLocation() const { return isSendLocation_; }
    platform::Coordinate currentLocationCoordinate() const { return current_; }
    const std::string& addressString() const { return addressString_; }
    const std::shared_ptr<platform::MapView>& mapView() const { return mapView_; }

    void viewDidLoad() override;
    void sendLocation();

    void didUpdateUserLocation(platform::MapView& mapView, const platform::Location& location) override;
    void didFailToLocateUserWithError(platform::MapView& mapView, int code,
                                      const std::string& recoverySuggestion) override;
    void didChangeAuthorizationStatus(platform::LocationManager& manager,
                                      platform::LocationAuthorization status) override;

private:
    void startLocation();
    void removeToLocation(platform::Coordinate coordinate);
    void createAnnotationWithCoords(platform::Coordinate coordinate);
    void geocoded(std::uint64_t request, platform::Coordinate coordinate,
                  const std::vector<platform::Placemark>& places, const std::string& error);

    const bool isSendLocation_;
    platform::Coordinate current_;
    std::string addressString_;
    std::shared_ptr<platform::MapView> mapView_;
    std::shared_ptr<platform::PointAnnotation> annotation_;
    std::shared_ptr<platform::LocationManager> locationManager_;
    std::shared_ptr<platform::BarButtonItem> sendItem_;
    platform::Geocoder geocoder_;
    // Every position asks for its name; only the answer to the latest request counts, so an
    // older answer arriving late never moves the pin back.
    std::uint64_t latestRequest_ = 0;
};
