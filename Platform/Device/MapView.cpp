/*
 * Shows a region as a plain face with one round pin for each annotation and a label with the
 * centre's coordinates. Changing the region or adding a pin only marks the layout as stale;
 * layoutSubviews then projects the coordinates into the view. Following the user is separate: a
 * location manager exists only while that is switched on, and what it reports is passed on to the
 * map's own delegate.
 */
#include "Platform/Device/MapView.h"

#include <algorithm>
#include <cstdio>

namespace platform {

void MapViewDelegate::didUpdateUserLocation(MapView&, const Location&) {}
void MapViewDelegate::didFailToLocateUserWithError(MapView&, int, const std::string&) {}

namespace {

constexpr double kPinSize = 24;

// Four decimals, so 39.9 and 116.4 give "39.9000, 116.4000".
std::string coordinateText(Coordinate c) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f, %.4f", c.latitude, c.longitude);
    return text;
}

}  // namespace

MapView::MapView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color(0.91, 0.94, 0.88));
    setClipsToBounds(true);
    centreLabel_ = std::make_shared<Label>();
    centreLabel_->setFont(Font::systemFont(11));
    centreLabel_->setTextColor(Color(0.35, 0.4, 0.35));
    addSubview(centreLabel_);
}

MapView::~MapView() {
    if (manager_) manager_->stopUpdatingLocation();
}

void MapView::setRegion(const CoordinateRegion& region, bool) {
    region_ = region;
    centreLabel_->setText(coordinateText(region.center));
    setNeedsLayout();
}

void MapView::addAnnotation(const std::shared_ptr<PointAnnotation>& annotation) {
    // Null and an annotation already present are ignored; a second entry would put two pins on the
    // map for one object.
    if (!annotation || std::find(annotations_.begin(), annotations_.end(), annotation) != annotations_.end())
        return;
    annotations_.push_back(annotation);
    auto pin = std::make_shared<View>(Rect{0, 0, kPinSize, kPinSize});
    pin->setBackgroundColor(Color(0.94, 0.31, 0.31));
    pin->layer().cornerRadius = kPinSize / 2;
    pin->setAccessibilityLabel("pin");
    pins_.push_back(pin);
    addSubview(pin);
    setNeedsLayout();
}

void MapView::removeAnnotation(const std::shared_ptr<PointAnnotation>& annotation) {
    auto it = std::find(annotations_.begin(), annotations_.end(), annotation);
    if (it == annotations_.end()) return;
    // annotations_ and pins_ run in parallel, the same index meaning the same pin, so both must
    // lose their entry together.
    const auto index = static_cast<std::size_t>(it - annotations_.begin());
    pins_[index]->removeFromSuperview();
    pins_.erase(pins_.begin() + static_cast<std::ptrdiff_t>(index));
    annotations_.erase(it);
}

void MapView::setShowsUserLocation(bool shows) {
    if (shows == showsUserLocation()) return;
    if (!shows) {
        // manager_ is set here, since being asked to switch off got past the check above.
        manager_->stopUpdatingLocation();
        manager_.reset();
        return;
    }
    manager_ = LocationManager::make();
    // The view must already be owned by a shared_ptr, so this cannot run from the constructor. The
    // manager's link back is weak, so the two do not keep each other alive.
    manager_->delegate = std::static_pointer_cast<LocationManagerDelegate>(
        std::static_pointer_cast<MapView>(sharedView()));
    manager_->startUpdatingLocation();
}

void MapView::layoutSubviews() {
    View::layoutSubviews();
    const auto size = bounds().size;
    centreLabel_->setFrame({8, size.height - 24, size.width - 16, 18});
    // A pin stands where its coordinate falls in the region shown.
    for (std::size_t i = 0; i < pins_.size(); ++i) {
        const auto& c = annotations_[i]->coordinate;
        // The floor avoids dividing by zero for a region without a span; a pin at the centre then
        // still lands mid-view.
        const double spanX = std::max(region_.span.longitudeDelta, 1e-9);
        const double spanY = std::max(region_.span.latitudeDelta, 1e-9);
        // With a width of 320 and a span of 0.2 degrees, a pin 0.05 east of the centre lands at
        // 160 + 80 = 240. Latitude is subtracted because y grows downwards.
        const double x = size.width / 2 + (c.longitude - region_.center.longitude) / spanX * size.width;
        const double y = size.height / 2 - (c.latitude - region_.center.latitude) / spanY * size.height;
        pins_[i]->setCenter({x, y});
    }
}

void MapView::didUpdateLocations(LocationManager&, const std::vector<Location>& locations) {
    if (locations.empty()) return;
    if (auto listener = delegate.lock()) listener->didUpdateUserLocation(*this, locations.back());
}

void MapView::didFailWithError(LocationManager&, const std::string& error) {
    if (auto listener = delegate.lock()) listener->didFailToLocateUserWithError(*this, 0, error);
}

}  // namespace platform
