#pragma once
// The two profile screens, one table of two rows each: the avatar with the user name, then the
// nickname. UserProfileViewController shows another chat user's profile and loads it from the
// store every time it is made; UserProfileEditViewController shows the login user's own and
// lets the user upload a new avatar (camera or library) and change the nickname. Both read the
// profile store (UserProfileManager::sharedInstance). Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "Chat/Kit/BaseViewController.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/TableView.h"

namespace platform {
class ActionSheet;
class AlertView;
class ImageView;
class Label;
}  // namespace platform

// The look and the rows both screens share; `Self` names the user shown and the nickname row.
template <class Self>
class ProfileTableScreen : public BaseViewController<Self>,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate {
public:
    using BaseViewController<Self>::BaseViewController;

    std::shared_ptr<platform::TableView> tableView() const { return table_; }
    // Made on first use.
    std::shared_ptr<platform::ImageView> headImageView();
    std::shared_ptr<platform::Label> usernameLabel();

    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override { return 2; }
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override {
        return indexPath.row == 0 ? 80 : 50;
    }

protected:
    // The common look and the table, titled by `titleKey`.
    void setUpTable(const char* titleKey);

private:
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::ImageView> headImageView_;
    std::shared_ptr<platform::Label> usernameLabel_;
};

class UserProfileViewController : public ProfileTableScreen<UserProfileViewController> {
public:
    static constexpr const char* kClassName = "UserProfileViewController";
    UserProfileViewController(AppServicesPtr services, ChatContext context, std::string username = "");

    const std::string& username() const { return username_; }
    void viewDidLoad() override;
    void loadUserProfile();
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;

    // The rows' contents.
    std::string shownUsername() const { return username_; }
    std::string nicknameDetail() const;
    bool nicknameEditable() const { return false; }

private:
    std::string username_;
    std::uint64_t loads_ = 0;  // the latest load's number
};

class UserProfileEditViewController : public ProfileTableScreen<UserProfileEditViewController> {
public:
    static constexpr const char* kClassName = "UserProfileEditViewController";
    using ProfileTableScreen::ProfileTableScreen;

    void viewDidLoad() override;
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
    void actionSheetClickedButtonAtIndex(int buttonIndex);
    void imagePickerDidFinish(const platform::ImagePicker::Result& result);
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex);

    std::string shownUsername() const;
    std::string nicknameDetail() const;
    bool nicknameEditable() const { return true; }

private:
    void uploaded(const platform::Image& picked, bool succeeded);
    void saveNickname(const std::string& nickname);
};
