#pragma once
// The map view stand-in: a region (centre and span), pins, and the user's position followed
// from the location stand-in while `showsUserLocation` is on. It draws a plain map face with
// the pins at their places and the centre's coordinates, enough for a screen and its
// screenshots; no tiles are fetched. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Device/Location.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/View.h"

namespace platform {

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};
struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
};

// A pin without title.
struct PointAnnotation {
    Coordinate coordinate;
};

class MapView;
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    virtual void didUpdateUserLocation(MapView& mapView, const Location& location);
    // code 0: location services are off or refused; `recoverySuggestion` says what to do.
    virtual void didFailToLocateUserWithError(MapView& mapView, int code,
                                              const std::string& recoverySuggestion);
};

class MapView : public View, public LocationManagerDelegate {
public:
    enum class MapType { standard, satellite, hybrid };
    explicit MapView(const Rect& frame);
    ~MapView() override;
    std::string className() const override { return "MapView"; }

    std::weak_ptr<MapViewDelegate> delegate;
    MapType mapType = MapType::standard;
    bool zoomEnabled = true;

    const CoordinateRegion& region() const { return region_; }
    // The region as this view can show it (its aspect kept).
    CoordinateRegion regionThatFits(const CoordinateRegion& region) const { return region; }
    void setRegion(const CoordinateRegion& region, bool animated);

    const std::vector<std::shared_ptr<PointAnnotation>>& annotations() const { return annotations_; }
    void addAnnotation(const std::shared_ptr<PointAnnotation>& annotation);
    void removeAnnotation(const std::shared_ptr<PointAnnotation>& annotation);

    bool showsUserLocation() const { return manager_ != nullptr; }
    void setShowsUserLocation(bool shows);

    void layoutSubviews() override;

    // LocationManagerDelegate: the user's position as the map follows it.
    void didUpdateLocations(LocationManager& manager, const std::vector<Location>& locations) override;
    void didFailWithError(LocationManager& manager, const std::string& error) override;

private:
    CoordinateRegion region_;
    std::vector<std::shared_ptr<PointAnnotation>> annotations_;
    std::vector<std::shared_ptr<View>> pins_;
    std::shared_ptr<Label> centreLabel_;
    std::shared_ptr<LocationManager> manager_;
};

}  // namespace platform
