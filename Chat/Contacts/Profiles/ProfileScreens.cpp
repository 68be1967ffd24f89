/*
 * Runs two profile screens on one table template: row 0 shows the avatar and user name, the other
 * row the nickname. The template asks the concrete screen, through Self, whose name to show and
 * whether the nickname can be edited. One screen loads another user's profile when it opens; the
 * other edits the own profile, sending a picked picture or a typed nickname to UserProfileManager.
 * Answers come back through weak pointers, so a closed screen is simply skipped, and successful
 * ones reload the table from the store.
 */
#include "Chat/Contacts/Profiles/ProfileScreens.h"

#include "App/Kit/ViewSpecs.h"
#include "Chat/Contacts/Profiles/ProfileDisplay.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Device/ImagePickerController.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextInput.h"

using namespace platform;

namespace {

constexpr const char* kCellIdentifier = "Cell";

std::shared_ptr<UserProfileManager> profiles() { return UserProfileManager::sharedInstance(); }

}  // namespace

// ---- The shared look ----

template <class Self>
void ProfileTableScreen<Self>::setUpTable(const char* titleKey) {
    // Must run before anything that uses tableView(), since the table is created here. Both
    // screens call it from viewDidLoad, right after the base class's own set-up.
    this->setTitle(localizedString(titleKey));
    auto root = this->view();
    root->setBackgroundColor(Color::fromWhite(0.88));
    table_ = std::make_shared<TableView>(root->bounds(), TableView::Style::plain);
    table_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    table_->setBackgroundColor(Color::white());
    table_->setTableFooterView(std::make_shared<View>());
    table_->dataSource = std::static_pointer_cast<TableViewDataSource>(this->self());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(this->self()));
    root->addSubview(table_);
    this->navigationItem().setLeftBarButtonItem(
        BarButtonItem::withImage(Image::named("nav_back"), [weak = this->weakSelf()](BarButtonItem&) {
            // The screen may be gone, or may no longer be in a navigation controller; in both
            // cases the tap does nothing.
            auto me = weak.lock();
            if (auto navigation = me ? me->navigationController() : nullptr) navigation->popViewController(true);
        }));
}

template <class Self>
std::shared_ptr<ImageView> ProfileTableScreen<Self>::headImageView() {
    // The view is made once and then moved between cells, so the picture survives a reload of the
    // table.
    if (!headImageView_) {
        headImageView_ = std::make_shared<ImageView>(Rect{20, 10, 60, 60});
        headImageView_->setContentMode(ContentMode::scaleToFill);
    }
    // Every time it is asked for, it shows its user's avatar.
    imageWithUsername(*headImageView_, static_cast<Self&>(*this).shownUsername());
    return headImageView_;
}

template <class Self>
std::shared_ptr<Label> ProfileTableScreen<Self>::usernameLabel() {
    // Made on first use, but the text is set on each call, because the own user name can be empty
    // at first and arrive later with the profile.
    if (!usernameLabel_) usernameLabel_ = makeLabel({.frame = {90, 10, 200, 20}, .color = "#aaaaaa"});
    usernameLabel_->setText(static_cast<Self&>(*this).shownUsername());
    return usernameLabel_;
}

template <class Self>
TableViewCellPtr ProfileTableScreen<Self>::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::value1, kCellIdentifier);
    auto& self = static_cast<Self&>(*this);
    // One cell class for both rows: a reused cell drops what the other row put in it.
    const bool avatarRow = indexPath.row == 0;
    // Detaches a view only when it sits in this very cell; if the avatar has already moved to
    // another cell, it must stay there.
    auto detach = [&](const std::shared_ptr<View>& shown) {
        if (shown && shown->superview() == cell->contentView()) shown->removeFromSuperview();
    };
    if (!avatarRow) {
        detach(headImageView_);
        detach(usernameLabel_);
    }
    // Both texts are written for either row, since a reused cell would otherwise keep the nickname
    // texts under the avatar. The accessory is reset for the same reason.
    cell->textLabel()->setText(avatarRow ? "" : localizedString("setting.profileNickname"));
    cell->detailTextLabel()->setText(avatarRow ? "" : self.nicknameDetail());
    cell->accessoryType = !avatarRow && self.nicknameEditable() ? TableViewCell::AccessoryType::disclosureIndicator
                                                                : TableViewCell::AccessoryType::none;
    if (avatarRow) {
        cell->contentView()->addSubview(headImageView());
        cell->contentView()->addSubview(usernameLabel());
    }
    return cell;
}

// The template's bodies are in this source file, so other sources can link only to the
// instantiations named here. A further screen built on the template needs its own line.
template class ProfileTableScreen<UserProfileViewController>;
template class ProfileTableScreen<UserProfileEditViewController>;

// ---- Another user's profile ----

UserProfileViewController::UserProfileViewController(AppServicesPtr services, ChatContext context,
                                                     std::string username)
    : ProfileTableScreen(std::move(services), std::move(context)), username_(std::move(username)) {}

std::string UserProfileViewController::nicknameDetail() const {
    return profiles()->getNickNameWithUsername(username_);
}

void UserProfileViewController::viewDidLoad() {
    ProfileTableScreen::viewDidLoad();
    setUpTable("title.profile");
    tableView()->allowsSelection = false;
    loadUserProfile();
}

void UserProfileViewController::loadUserProfile() {
    // Takes down the HUD of an earlier load before a new one is shown.
    hideHud();
    showHudInView(view(), localizedString("loadData"));
    // Numbers this load so that its timer can tell whether it is still the latest. With the
    // default of 15 seconds, a load at 0 s and another at 10 s: the first timer fires at 15 s,
    // finds loads_ at 2 instead of 1 and leaves the second load's HUD up. The timer only hides the
    // HUD; a later answer still reloads the rows.
    const auto load = ++loads_;
    profiles()->loadUserProfileInBackground({username_}, true, [weak = weakSelf()](bool succeeded, const StoreFailure&) {
        auto me = weak.lock();
        if (!me) return;
        me->hideHud();
        if (succeeded) me->tableView()->reloadData();
    });
    // A store that never answers must not leave the HUD up: the rows keep what they show.
    DispatchQueue::main()->after(seconds(DeploymentSettings::number("chat.profileLoadSeconds").value_or(15)),
                                 [weak = weakSelf(), load] {
                                     if (auto me = weak.lock(); me && me->loads_ == load) me->hideHud();
                                 });
}

void UserProfileViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
}

// ---- The own profile ----

std::string UserProfileEditViewController::shownUsername() const {
    // Empty while there is no own profile, unlike nicknameDetail, which then falls back to the
    // login name.
    const auto own = profiles()->getCurUserProfile();
    return own ? own->username : std::string();
}

std::string UserProfileEditViewController::nicknameDetail() const {
    const auto own = profiles()->getCurUserProfile();
    return own && !own->nickname.empty() ? own->nickname : (chat() ? chat()->loginUsername() : std::string());
}

void UserProfileEditViewController::viewDidLoad() {
    ProfileTableScreen::viewDidLoad();
    setUpTable("setting.personalInfo");
}

void UserProfileEditViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    // Row 0 offers the two picture sources; the other row asks for a nickname.
    if (indexPath.row == 0) {
        auto sheet = std::make_shared<ActionSheet>(
            "", nullptr, localizedString("cancel"), "",
            std::vector<std::string>{localizedString("setting.cameraUpload"), localizedString("setting.localUpload")});
        sheet->onClick = [weak = weakSelf()](ActionSheet&, int index) {
            if (auto me = weak.lock()) me->actionSheetClickedButtonAtIndex(index);
        };
        sheet->showInView(view());
    } else {
        auto alert = std::make_shared<AlertView>("", localizedString("setting.editName"), localizedString("cancel"),
                                                 std::vector<std::string>{localizedString("ok")});
        alert->alertViewStyle = AlertView::Style::plainTextInput;
        alert->onClick = [weak = weakSelf()](AlertView& shown, int index) {
            if (auto me = weak.lock()) me->alertViewClickedButtonAtIndex(shown, index);
        };
        alert->show();
    }
}

// The indexes follow the order of the titles given to the sheet: 0 is the camera, 1 the photo
// library. Any other index, such as that of cancel, ends here without a picker.
void UserProfileEditViewController::actionSheetClickedButtonAtIndex(int buttonIndex) {
    auto& picker = ImagePicker::shared();
    ImagePicker::Request request{.allowsEditing = true, .allowsVideos = false};
    if (buttonIndex == 1) {
        request.sourceType = ImagePicker::SourceType::photoLibrary;
    } else if (buttonIndex == 0) {
        // Without a camera the choice has no effect. With one, the front camera is preferred, and
        // the request keeps its default device if there is none.
        if (!picker.isSourceTypeAvailable(ImagePicker::SourceType::camera)) return;
        request.sourceType = ImagePicker::SourceType::camera;
        if (picker.isCameraDeviceAvailable(ImagePicker::CameraDevice::front))
            request.cameraDevice = ImagePicker::CameraDevice::front;
    } else {
        return;
    }
    // No screen is presented when make returns null.
    if (auto screen = ImagePickerController::make(request, bind(&UserProfileEditViewController::imagePickerDidFinish)))
        presentViewController(screen, true);
}

void UserProfileEditViewController::imagePickerDidFinish(const ImagePicker::Result& result) {
    // A cancelled pick closes the picker and leaves the profile as it is.
    if (result.cancelled) return dismissViewController(true);
    hideHud();
    showHudInView(view(), localizedString("setting.uploading"));
    // The picture as picked, not the edited one.
    const auto picked = result.originalImage;
    dismissViewController(true);
    if (picked.isEmpty()) {
        hideHud();
        showHint(localizedString("setting.uploadFail"));
        return;
    }
    // The picture is captured by value, so it is still there for uploaded() to show once the store
    // answers.
    profiles()->uploadUserHeadImageProfileInBackground(
        picked, [weak = weakSelf(), picked](bool succeeded, const StoreFailure&) {
            if (auto me = weak.lock()) me->uploaded(picked, succeeded);
        });
}

void UserProfileEditViewController::uploaded(const Image& picked, bool succeeded) {
    hideHud();
    if (!succeeded) return showHint(localizedString("setting.uploadFail"));
    // The rows again (the own user name, now that the profile exists), then the picked
    // picture at once; the stored one replaces it when loaded.
    tableView()->reloadData();
    // The order matters: headImageView() itself first sets the avatar with the default
    // placeholder, and the outer call then sets it again with the picked picture as placeholder.
    imageWithUsername(*headImageView(), shownUsername(), picked);
    showHint(localizedString("setting.uploadSuccess"));
}

void UserProfileEditViewController::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {
    // Cancelling and confirming an empty field both leave the nickname unchanged. A text of spaces
    // is not empty and is sent as typed.
    if (buttonIndex == alert.cancelButtonIndex()) return;
    auto field = alert.textField();
    const auto nickname = field ? field->text() : std::string();
    if (nickname.empty()) return;
    showHint(localizedString("setting.saving"));
    saveNickname(nickname);
}

void UserProfileEditViewController::saveNickname(const std::string& nickname) {
    if (!chat()) return;
    // The push nickname first, then the profile.
    chat()->setApnsNickname(nickname, [weak = weakSelf(), nickname](const bool&, const QKErrorPtr&) {
        // The result of the push nickname is not looked at, so the profile update follows a
        // failure as well. It is sent only while the screen still exists.
        if (!weak.lock()) return;
        profiles()->updateUserProfileInBackground({{"nickname", nickname}}, [weak](bool succeeded, const StoreFailure&) {
            auto me = weak.lock();
            if (!me) return;
            me->hideHud();
            if (succeeded) me->tableView()->reloadData();
            else showHint(localizedString("setting.saveFailed"), 0);
        });
    });
}
