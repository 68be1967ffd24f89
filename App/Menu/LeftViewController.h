#pragma once
// The side menu and the root of the app's window: it embeds the shared container, lends it the
// menu table and decides which screen each row opens. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/Kit/AppScreen.h"
#include "App/Menu/SidrelController.h"
#include "App/Profile/gerenxinxiViewController.h"
#include "Platform/UI/NavigationController.h"

class LeftViewController : public AppScreen<LeftViewController>,
                           public SidrelDelegate,
                           public tuichuDelegate,
                           public platform::TableViewDataSource,
                           public platform::NavigationControllerDelegate {
public:
    static constexpr const char* storyboardName = "Main_iPhone";
    static constexpr const char* sceneIdentifier = "leftView";

    static constexpr const char* kClassName = "LeftViewController";

    using AppScreen::AppScreen;
    ~LeftViewController() override;

    const std::vector<std::string>& nameArr() const { return nameArr_; }
    const std::vector<std::string>& picArr() const { return picArr_; }
    platform::IndexPath selectedIndexPath() const { return selectedIndexPath_; }
    std::shared_ptr<platform::TableView> listTableView() const { return listTableView_; }
    std::shared_ptr<SidrelController> sidrelController() const { return sidrelController_; }

    // After a logout: back to the home row, the menu on top.
    void tuichu() override;
    // After an avatar upload: reloads the header's avatar from `student_logo`.
    void gengxintouxiang() override;
    void zuocelanchuxian();
    void yididenglu();
    // On "GetLeftData": asks the backend for the menu list (`getLeftMenuList`).
    void GetData();
    void setBtnClick();
    void helpClicked();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // SidrelDelegate.
    std::shared_ptr<platform::TableView> tableViewForSidrel(SidrelController& sidrel) override;
    std::shared_ptr<platform::ViewController> viewControllerAtIndexPath(SidrelController& sidrel,
                                                                       const platform::IndexPath& indexPath) override;
    void tableViewdidselectindexpathzero() override;

    // Table data source.
    std::size_t numberOfSections(platform::TableView& tableView) override;
    std::size_t numberOfRowsInSection(platform::TableView& tableView, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;

    // Navigation delegate.
    void willShowViewController(platform::NavigationController& navigation, platform::ViewController& controller,
                                bool animated) override;

private:
    void pushFullScreen(const std::shared_ptr<platform::ViewController>& controller);
    // The personal information screen with the menu as its delegate.
    std::shared_ptr<platform::ViewController> makeProfile();
    void reloadList();
    void showLeftMenuList(const backend::BackendAnswer& answer);

    std::vector<std::string> nameArr_;
    std::vector<std::string> picArr_;
    platform::IndexPath selectedIndexPath_{0, 1};
    std::shared_ptr<platform::TableView> listTableView_;
    std::shared_ptr<SidrelController> sidrelController_;
};
