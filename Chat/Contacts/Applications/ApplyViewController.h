#pragma once
// The friend requests and group applications that reached the login chat user, each with an
// accept and a reject button. One screen for the process: the chat scenes make it and hand it
// every application the app's chat glue receives (addNewApply), on view or not; each is shown
// and stored (InvitationManager). The stored list is loaded when the screen is made (and again
// when another user has logged in since), so repeats are found before the view ever loads.
// Accepting and rejecting go through the chat services (on a worker), with the HUD shown
// before the call and hidden first thing in its answer. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Chat/Contacts/Applications/InvitationManager.h"
#include "Chat/Kit/BaseViewController.h"
#include "Platform/Core/Json.h"
#include "Platform/UI/TableView.h"

class ApplyFriendCell;

class ApplyViewController : public BaseViewController<ApplyViewController>,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ApplyViewController";
    // Posted when the user leaves the screen.
    static constexpr const char* kUntreatedApplyCountNotification = "setupUntreatedApplyCount";
    // Posted (the screen as object) whenever its list changes: an application added, answered,
    // the stored list loaded or cleared.
    static constexpr const char* kApplicationsChangedNotification = "applicationsDidChange";

    ApplyViewController(AppServicesPtr services, ChatContext context);

    const std::vector<ApplyEntity>& dataSource() const { return dataSource_; }
    // The list of the user logged in now: the stored list is loaded first when it was loaded
    // for someone else, or cleared since (what the contact screens read).
    const std::vector<ApplyEntity>& loginUserApplications();

    void viewDidLoad() override;
    void addNewApply(const platform::Json& apply);
    void loadDataSourceFromLocalDB();
    // At logout: the rows go, the stored list stays, to be loaded again for the next login.
    void clear();
    void back();
    std::string loginUsername() const;

    void applyCellAddFriendAtIndexPath(const platform::IndexPath& indexPath);
    void applyCellRefuseFriendAtIndexPath(const platform::IndexPath& indexPath);

    std::shared_ptr<platform::TableView> tableView() const { return table_; }

    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override { return dataSource_.size(); }
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;

private:
    enum class Answer { accept, reject };
    // The HUD, the call of the record's style, then the HUD hidden and the row removed, or the
    // hint of the failure with the row kept. Acts on the record, not on a row index.
    void answerApplication(const platform::IndexPath& indexPath, Answer answer);
    void answered(const ApplyEntity& apply, Answer answer, bool succeeded);
    // Loads the stored list when the login user is not the one it was loaded for.
    void loadIfAnotherUser();
    void reloadTable();

    std::vector<ApplyEntity> dataSource_;
    std::string loadedFor_;
    bool loaded_ = false;
    std::shared_ptr<platform::TableView> table_;
};

// The row height of a reason: its height in the system font 14 wrapped at characters within
// 140 points (ApplyFriendCell.heightWithContent).
double applyRowHeightWithContent(const std::string& reason);
