/*
 * Simulates a device's location service and geocoder. A manager that is updating is attached to
 * the shared LocationService; a new position or permission reaches its delegate through a block on
 * the main queue, not from inside the call that made the change. The blocks hold managers weakly
 * and look up the delegate when they run. Geocoder searches one program-wide list of places at
 * once but likewise answers later on the main queue.
 */
#include "Platform/Device/Location.h"

#include <algorithm>
#include <cmath>

#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"

namespace platform {

void LocationManagerDelegate::didUpdateLocations(LocationManager&, const std::vector<Location>&) {}
void LocationManagerDelegate::didFailWithError(LocationManager&, const std::string&) {}
void LocationManagerDelegate::didChangeAuthorizationStatus(LocationManager&, LocationAuthorization) {}

namespace {
bool allowed(LocationAuthorization s) {
    return s == LocationAuthorization::authorizedAlways || s == LocationAuthorization::authorizedWhenInUse;
}
constexpr const char* deniedError = "denied";
constexpr const char* unknownError = "location unknown";
}  // namespace

LocationService& LocationService::shared() {
    static LocationService service;
    return service;
}

void LocationService::setPosition(Coordinate coordinate, double accuracy) {
    double now = std::chrono::duration<double>(Clock::shared().now().time_since_epoch()).count();
    position_ = Location{coordinate, accuracy, now};
    for (auto& weak : managers_)
        if (auto m = weak.lock()) m->deliver();
}

// Setting the same status again notifies nobody. The block carries status by value, so two quick
// changes are reported as two separate values, even though authorization_ holds the last one by
// then.
void LocationService::setAuthorization(LocationAuthorization status) {
    if (status == authorization_) return;
    authorization_ = status;
    for (auto& weak : managers_) {
        auto m = weak.lock();
        if (!m) continue;
        std::weak_ptr<LocationManager> w = m;
        DispatchQueue::main()->async([w, status] {
            auto m = w.lock();
            if (!m) return;
            if (auto d = m->delegate.lock()) d->didChangeAuthorizationStatus(*m, status);
        });
    }
}

void LocationService::reset() {
    position_.reset();
    authorization_ = LocationAuthorization::notDetermined;
    answerToRequest = LocationAuthorization::authorizedWhenInUse;
    servicesEnabled = true;
    managers_.clear();
}

void LocationService::attach(LocationManager* manager) {
    // Attaching twice must not list a manager twice, or it would report each new position twice.
    detach(manager);
    managers_.push_back(manager->weak_from_this());
}

void LocationService::detach(LocationManager* manager) {
    // Entries whose manager is gone are swept out along with the one asked for.
    managers_.erase(std::remove_if(managers_.begin(), managers_.end(),
                                   [manager](const std::weak_ptr<LocationManager>& w) {
                                       auto m = w.lock();
                                       return !m || m.get() == manager;
                                   }),
                    managers_.end());
}

LocationManager::~LocationManager() = default;

// Once the status is determined, further requests do nothing.
void LocationManager::requestAuthorization(LocationAuthorization answer) {
    auto& service = LocationService::shared();
    if (service.authorization() != LocationAuthorization::notDetermined) return;
    // Only managers attached hear the change; make sure this one does.
    bool wasUpdating = updating_;
    service.attach(this);
    service.setAuthorization(answer);
    // Detaching at once loses nothing, because setAuthorization has already queued the notice with
    // its own weak reference to this manager.
    if (!wasUpdating) service.detach(this);
}

void LocationManager::requestWhenInUseAuthorization() {
    requestAuthorization(LocationService::shared().answerToRequest);
}

void LocationManager::requestAlwaysAuthorization() {
    auto answer = LocationService::shared().answerToRequest;
    // Only the when-in-use answer is raised to always; a denial or another status passes
    // unchanged.
    requestAuthorization(answer == LocationAuthorization::authorizedWhenInUse ? LocationAuthorization::authorizedAlways : answer);
}

void LocationManager::startUpdatingLocation() {
    if (updating_) return;
    updating_ = true;
    LocationService::shared().attach(this);
    // Reports a position that is already known without waiting for the next setPosition; if there
    // is none yet, an allowed manager's delegate hears "location unknown".
    deliver();
}

void LocationManager::stopUpdatingLocation() {
    updating_ = false;
    LocationService::shared().detach(this);
}

std::optional<Location> LocationManager::location() const {
    auto& service = LocationService::shared();
    if (!allowed(service.authorization()) || !service.servicesEnabled) return std::nullopt;
    return service.position();
}

// updating_ is tested when the block is queued and again when it runs, so a stop in between
// silences the report. Access and position are read only when the block runs: after two quick
// setPosition calls both reports carry the second position.
void LocationManager::deliver() {
    if (!updating_) return;
    std::weak_ptr<LocationManager> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self || !self->updating_) return;
        auto d = self->delegate.lock();
        if (!d) return;
        auto& service = LocationService::shared();
        if (!allowed(service.authorization()) || !service.servicesEnabled) {
            // Not determined yet: the answer to the request comes first; nothing to report.
            if (service.authorization() != LocationAuthorization::notDetermined || !service.servicesEnabled)
                d->didFailWithError(*self, deniedError);
            return;
        }
        if (auto p = service.position()) d->didUpdateLocations(*self, {*p});
        else d->didFailWithError(*self, unknownError);
    });
}

namespace {
std::vector<Placemark>& places() {
    static std::vector<Placemark> list;
    return list;
}
}  // namespace

double Geocoder::matchRadius = 2000;
std::optional<std::string> Geocoder::failure;

void Geocoder::addPlace(Placemark place) { places().push_back(std::move(place)); }
void Geocoder::clearPlaces() {
    places().clear();
    failure.reset();
    matchRadius = 2000;
}

// Haversine distance in metres on a sphere. One degree of latitude gives 6371000 * pi / 180, about
// 111195 metres. The cap at 1 keeps rounding from pushing asin out of its domain for nearly
// opposite points.
double distanceBetween(Coordinate a, Coordinate b) {
    constexpr double earthRadius = 6371000.0;
    constexpr double rad = M_PI / 180.0;
    double dLat = (b.latitude - a.latitude) * rad;
    double dLon = (b.longitude - a.longitude) * rad;
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(a.latitude * rad) * std::cos(b.latitude * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * earthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// Answers with the nearest place within matchRadius, the limit included; of two equally near
// places the later added wins, because the comparison is <=. The search runs now, so places added
// before the block runs are not seen.
void Geocoder::reverseGeocodeLocation(const Location& location, Completion completion) {
    std::vector<Placemark> found;
    std::string error;
    if (failure) {
        error = *failure;
    } else {
        const Placemark* best = nullptr;
        double bestDistance = matchRadius;
        for (auto& p : places()) {
            double d = distanceBetween(p.coordinate, location.coordinate);
            if (d <= bestDistance) {
                bestDistance = d;
                best = &p;
            }
        }
        if (best) found.push_back(*best);
        else error = "no result";
    }
    ++pending_;
    std::weak_ptr<int> alive = alive_;
    int generation = generation_;
    // The block holds this as a bare pointer, so it must test alive before it touches a member.
    // The generation copied at the request is compared with the current one to drop cancelled
    // answers.
    DispatchQueue::main()->async([this, alive, generation, found, error, completion] {
        if (alive.expired()) return;  // the geocoder is gone: its completion is not called
        --pending_;
        if (generation != generation_) return;  // cancelled
        if (completion) completion(found, error);
    });
}

void Geocoder::geocodeAddressString(const std::string& address, Completion completion) {
    std::vector<Placemark> found;
    std::string error;
    if (failure) {
        error = *failure;
    } else {
        for (auto& p : places()) {
            // A place matches by its exact name, or when the address contains its locality and, if
            // it has one, its thoroughfare: a place with only the locality "Springfield" matches
            // "5 Oak Road, Springfield". All matches are returned in the order added, and an empty
            // address matches none.
            bool match = !address.empty() && (p.name == address || (!p.locality.empty() && address.find(p.locality) != std::string::npos &&
                                                                    (p.thoroughfare.empty() || address.find(p.thoroughfare) != std::string::npos)));
            if (match) found.push_back(p);
        }
        if (found.empty()) error = "no result";
    }
    ++pending_;
    std::weak_ptr<int> alive = alive_;
    int generation = generation_;
    DispatchQueue::main()->async([this, alive, generation, found, error, completion] {
        if (alive.expired()) return;
        --pending_;
        if (generation != generation_) return;
        if (completion) completion(found, error);
    });
}

}  // namespace platform
