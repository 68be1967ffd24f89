#pragma once
// The login account's robots in the server's order; a row opens the robot's conversation. The
// list loads when the screen loads and on every pull (the HUD shows the load); a failed fetch
// shows the robots the library has stored. A successful fetch also fills the robot cache.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "ChatService/Base/QKRobot.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

class RobotListViewController : public BaseViewController<RobotListViewController>,
                                public ChatListener<RobotListViewController>,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "RobotListViewController";
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;
    void reloadDataSource();

    // The row's text: the nickname, or the user name when it has none.
    static std::string displayName(const QKRobot& robot);

    const std::vector<QKRobot>& dataSource() const { return dataSource_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::RefreshHeader>& slimeView() const { return slimeView_; }

    std::size_t numberOfRowsInSection(platform::TableView& tableView, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView& tableView,
                                   const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView,
                                 const platform::IndexPath& indexPath) override;

private:
    void onRobots(const std::vector<QKRobot>& robots, const QKErrorPtr& error);

    std::vector<QKRobot> dataSource_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::RefreshHeader> slimeView_;
};
