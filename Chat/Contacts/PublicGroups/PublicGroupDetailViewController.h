/*
 * Declares a screen that is its own table's data source and delegate, so rows and heights are read
 * straight from the group it holds. viewDidLoad creates the views and starts the fetch; the
 * private on... methods receive the answers to the requests. Until the view has loaded, the
 * accessors for the table, label and button return null pointers.
 */
#pragma once
// One public group: its name, owner and description, and one button that joins an open group
// at once or sends the owner of a group that needs approval an application with a message.
// It fetches the group once, when its view loads.

#include <memory>
#include <optional>
#include <string>

#include "Chat/Kit/BaseViewController.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TableView.h"

class PublicGroupDetailViewController : public BaseViewController<PublicGroupDetailViewController>,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "PublicGroupDetailViewController";
    // rowCount stays last so that it equals the number of rows, here 2. A row added before it also
    // needs its own case in the cell and height methods, which treat whatever is not ownerRow as
    // the description.
    enum Row : std::size_t { ownerRow = 0, descriptionRow, rowCount };

    PublicGroupDetailViewController(AppServicesPtr services, ChatContext context,
                                    std::string groupId = {});

    void viewDidLoad() override;
    void fetchGroupInfo();
    // Needs the views made by viewDidLoad, as it writes to them directly.
    void reloadSubviewsInfo();
    void joinAction();
    void showMessageAlertView();

    const std::optional<ChatServices::PublicGroupInfo>& group() const { return group_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<platform::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<platform::Button>& footerButton() const { return footerButton_; }

    // TableViewDataSource / TableViewDelegate.
    std::size_t numberOfRowsInSection(platform::TableView& table, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& path) override;
    double heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

private:
    void makeHeader();
    void makeFooter();
    void onGroup(const ChatServices::PublicGroupInfo& info, const QKErrorPtr& error);
    void joinGroup();
    void onJoined(const ChatGroupSnapshot& group, const QKErrorPtr& error);
    void applyJoinGroup(const std::string& message);
    void onApplied(const ChatGroupSnapshot& group, const QKErrorPtr& error);

    // Set once by the constructor and used for the fetch, the join and the application alike.
    std::string groupId_;
    // Empty before the first answer and after a failed fetch, so each reader has to handle its
    // absence.
    std::optional<ChatServices::PublicGroupInfo> group_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::Label> nameLabel_;
    std::shared_ptr<platform::Button> footerButton_;
};
