#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

struct Location {
    Coordinate coordinate;
    double horizontalAccuracy = 10;  // metres
    double timestamp = 0;            // seconds of the shared clock
};

enum class LocationAuthorization { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateLocations(LocationManager& manager, const std::vector<Location>& locations);
    virtual void didFailWithError(LocationManager& manager, const std::string& error);
    virtual void didChangeAuthorizationStatus(LocationManager& manager, LocationAuthorization status);
};

// The position source stand-in: a settable device position and authorisation. Updating
// managers hear every new position (asynchronously, on the main queue); with access denied
// they hear the failure instead. Main thread.
class LocationService {
public:
    static LocationService& shared();

    std::optional<Location> position() const { return position_; }
    // Sets the device's position and tells the updating managers.
    void setPosition(Coordinate coordinate, double accuracy = 10);
    void clearPosition() { position_.reset(); }
    LocationAuthorization authorization() const { return authorization_; }
    void setAuthorization(LocationAuthorization status);
    // What a request for access turns a not-determined status into.
    LocationAuthorization answerToRequest = LocationAuthorization::authorizedWhenInUse;
    bool servicesEnabled = true;
    void reset();

private:
    friend class LocationManager;
    void attach(LocationManager* manager);
    void detach(LocationManager* manager);
    std::optional<Location> position_;
    LocationAuthorization authorization_ = LocationAuthorization::notDetermined;
    std::vector<std::weak_ptr<LocationManager>> managers_;
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    static std::shared_ptr<LocationManager> make() { return std::shared_ptr<LocationManager>(new LocationManager()); }
    ~LocationManager();

    std::weak_ptr<LocationManagerDelegate> delegate;
    double desiredAccuracy = 10;
    double distanceFilter = 0;

    static LocationAuthorization authorizationStatus() { return LocationService::shared().authorization(); }
    static bool locationServicesEnabled() { return LocationService::shared().servicesEnabled; }
    void requestWhenInUseAuthorization();
    void requestAlwaysAuthorization();
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return updating_; }
    std::optional<Location> location() const;

private:
    friend class LocationService;
    LocationManager() = default;
    void deliver();
    void requestAuthorization(LocationAuthorization answer);
    bool updating_ = false;
};

// A place from reverse geocoding.
struct Placemark {
    std::string name;
    std::string country;
    std::string administrativeArea;  // province
    std::string locality;            // city
    std::string subLocality;         // district
    std::string thoroughfare;        // street
    Coordinate coordinate;
};

// The geocoder stand-in: answers come from places a test or runner registers; the nearest
// registered place within `matchRadius` metres answers a reverse look-up. The completion runs
// on the main queue with the places or an error text.
class Geocoder {
public:
    Geocoder() = default;
    // Pending completions are tied to this object: it is neither copied nor moved.
    Geocoder(const Geocoder&) = delete;
    Geocoder& operator=(const Geocoder&) = delete;
    static void addPlace(Placemark place);
    static void clearPlaces();
    static double matchRadius;  // metres
    // When set, every look-up fails with this text (no network).
    static std::optional<std::string> failure;

    using Completion = std::function<void(const std::vector<Placemark>& places, const std::string& error)>;
    void reverseGeocodeLocation(const Location& location, Completion completion);
    void geocodeAddressString(const std::string& address, Completion completion);
    void cancelGeocode() { ++generation_; }
    bool isGeocoding() const { return pending_ > 0; }

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int generation_ = 0;
    int pending_ = 0;
};

// Distance along the Earth's surface, in metres.
double distanceBetween(Coordinate a, Coordinate b);

}  // namespace platform
