#pragma once
// View parts the contacts, friend search, blacklist, robot and settings screens share.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Chat/Contacts/Contacts/Parts/ContactsRules.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

namespace contacts {

inline constexpr double kRowHeight = 50;

// What the contact and settings screens use of the stores of other screens: the applications
// waiting in the applications list (emptied at logout; a notification of that name tells of
// every change), and a chat user's nickname and avatar from the profile store. Each may be
// absent: no applications, the user name as its own nickname, the placeholder avatar.
struct ContactsDirectory {
    std::function<std::vector<PendingApplication>()> pendingApplications;
    std::function<void()> clearApplications;
    std::string applicationsChangedNotification;
    std::function<std::string(const std::string& username)> nickname;
    std::function<void(platform::ImageView& view, const std::string& username)> avatar;
    // Fetches (and keeps) the profiles of those buddies that have none yet; `loaded` after a
    // fetch that succeeded.
    std::function<void(const std::vector<QKBuddy>& buddies, std::function<void()> loaded)> loadProfiles;

    std::vector<PendingApplication> applications() const {
        return pendingApplications ? pendingApplications() : std::vector<PendingApplication>{};
    }
    std::string displayName(const std::string& username) const {
        auto name = nickname ? nickname(username) : std::string();
        return name.empty() ? username : name;
    }
    // A row showing the chat user: the shown name in the text label, the avatar (when the
    // profile store offers one) in the image view.
    void showUser(platform::TableViewCell& cell, const std::string& username) const;
};

// The left bar item of a pushed chat screen: a 44 × 44 button with "back.png" that pops it.
void installBackButton(platform::ViewController& screen);

// A switch at the right of a row, 10 points from the table's edge, centred vertically.
void placeSwitch(platform::TableViewCell& cell, const std::shared_ptr<platform::View>& control,
                 double tableWidth, double rowHeight = kRowHeight);

// A table footer 80 high with a light gray line at (10, 0) and a button with a white title on
// `background` in `buttonFrame`: the settings' logout and the debug screen's log upload.
struct FooterButton {
    std::shared_ptr<platform::View> footer;
    std::shared_ptr<platform::Button> button;
};
FooterButton footerWithButton(double width, platform::Rect buttonFrame, platform::Color background,
                              const std::string& title);

// A checkmark to show as a row's accessory view.
std::shared_ptr<platform::View> checkmarkView();

// The lists' pull-to-refresh header (gray, outline 1, shadow blur 4).
std::shared_ptr<platform::RefreshHeader> attachRefreshHeader(
    const std::shared_ptr<platform::ScrollView>& scrollView, std::function<void()> onRefresh);

}  // namespace contacts
