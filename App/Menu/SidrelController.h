#pragma once
// The one container of the app that shows a main screen over the side menu and slides it
// aside to reveal the menu. Main thread only.

#include <memory>
#include <optional>

#include "App/Kit/AppScreen.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

class SidrelController;

// What the side menu answers the container. The optional sizes answer nothing to keep the
// container's defaults.
class SidrelDelegate {
public:
    virtual ~SidrelDelegate() = default;
    virtual std::shared_ptr<platform::TableView> tableViewForSidrel(SidrelController& sidrel) = 0;
    virtual std::shared_ptr<platform::ViewController> viewControllerAtIndexPath(SidrelController& sidrel,
                                                                               const platform::IndexPath& indexPath) = 0;
    virtual void tableViewdidselectindexpathzero() = 0;
    virtual std::optional<double> widthControllerForSidrel(SidrelController&) { return std::nullopt; }
    virtual std::optional<double> minScaleControllerForSidrel(SidrelController&) { return std::nullopt; }
    virtual std::optional<double> minScaleTableViewForSidrel(SidrelController&) { return std::nullopt; }
    virtual std::optional<double> minAlphaTableViewForSidrel(SidrelController&) { return std::nullopt; }
};

// The sizes the poses are computed from.
struct SidrelSizes {
    double widthOpened = 77;
    double minScaleController = 0.77;
    double minScaleTableView = 0.8;
    double minAlphaTableView = 0.01;
};

// Where the container, the shown screen and the menu table stand.
struct SidrelPose {
    double containerX = 0;
    double screenScale = 1;
    double tableScale = 1;
    double tableAlpha = 1;
};

// Pure geometry of the container, for a container `width` wide.
namespace sidrel {
SidrelPose openPose(double width, const SidrelSizes& sizes, bool onRight);
SidrelPose closedPose(const SidrelSizes& sizes);
// One drag step from the container's current x and the pan's start and latest x.
SidrelPose dragPose(double width, double currentX, double startX, double lastX, const SidrelSizes& sizes,
                    bool onRight);
enum class PanEnd { none, open, close };
// The end of a pan: whether it moves the menu open or closed, or leaves it.
PanEnd panEndDecision(bool isOpen, double startX, double lastX, double containerX, double width,
                      double screenWidth, bool onRight);
// Whether a pan starting at `startX` may drag a closed menu.
bool startsAtEdge(double startX, double screenWidth, bool onRight);
double rowHeight(std::size_t row, double containerHeight);
constexpr double edgeWidth = 65;
constexpr double animationDuration = 0.3;
}  // namespace sidrel

class SidrelController : public AppScreen<SidrelController>,
                         public platform::TableViewDelegate,
                         public platform::GestureRecognizerDelegate {
public:
    static constexpr const char* kClassName = "SidrelController";
    SidrelController();
    ~SidrelController() override;

    // The single container of the process, made on first use.
    static std::shared_ptr<SidrelController> sharedMenu();
    // Drops the shared container (tests start each case with a fresh one).
    static void resetSharedMenu();

    void openMenuAnimated();
    void closeMenuAnimated();
    // Opens the menu when closed, closes it when open: the menu button of the root screens.
    void toggleMenuAnimated();
    bool isMenuOpened() const { return menuOpened_; }
    bool isMenuOnRight() const { return onRight_; }
    // Ignored while the container's view is inside a hierarchy.
    void setIsMenuOnRight(bool onRight);
    std::shared_ptr<platform::ViewController> currentViewController() const { return current_; }

    std::weak_ptr<SidrelDelegate> airDelegate;
    std::shared_ptr<platform::TableView> tableView() const { return tableView_.lock(); }
    const SidrelSizes& sizes() const { return sizes_; }
    std::int64_t idx() const { return idx_; }
    std::shared_ptr<platform::View> maskLayer() const { return maskLayer_; }
    platform::Point startLocation() const { return startLocation_; }
    platform::Point lastLocation() const { return lastLocation_; }

    // The pan the container puts on the key window, and its handler.
    void panGesture(platform::PanGestureRecognizer& pan);
    // Shows the row's screen as the shown screen.
    void openViewControllerAtIndexPath(const platform::IndexPath& indexPath);
    // The device is about to rotate.
    void willRotate();
    void willRotateToInterfaceOrientation(unsigned orientation, double duration) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Table delegate.
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView& tableView,
                                                                const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    // Gesture delegate.
    bool shouldReceiveTouch(platform::GestureRecognizer& recognizer, const platform::Touch& touch) override;

private:
    void applyOpenPose();
    void menuDragging(platform::PanGestureRecognizer& pan);
    void setTablePose(double scale, double alpha);

    std::shared_ptr<platform::View> maskLayer_;
    bool menuOpened_ = false;
    bool onRight_ = false;
    std::shared_ptr<platform::ViewController> current_;
    std::weak_ptr<platform::TableView> tableView_;
    SidrelSizes sizes_;
    std::int64_t idx_ = 0;
    platform::Point startLocation_;
    platform::Point lastLocation_;
    std::shared_ptr<platform::PanGestureRecognizer> windowPan_;
};
