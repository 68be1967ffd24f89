#pragma once

#include <memory>
#include <string>

#include "App/Backend/Answers.h"
#include "App/Kit/AppScreen.h"
#include "App/Login/LokavoView.h"
#include "Platform/Core/Json.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextInput.h"

namespace platform {
class ImageView;
class NibRegistry;
class PageControl;
class TextField;
class View;
}  // namespace platform

// The sign-in screen of parents, teachers and heads: `getLogin`, the signed-in user defaults
// and `GeneralParameters`, the branch pick of several-branch accounts, the chat login, the
// class address books; also the first-run guide pages, the welcome picture of the launch, the
// guest entry, the service call and the terms. Always presented modally in its own navigation
// controller, made afresh each time.
class BB_LoginViewController : public AppScreen<BB_LoginViewController>,
                               public platform::TextFieldDelegate,
                               public platform::ScrollViewDelegate,
                               public LokavoViewDelegate {
public:
    static constexpr const char* kClassName = "BB_LoginViewController";

    explicit BB_LoginViewController(AppServicesPtr services = nullptr);
    ~BB_LoginViewController() override;

    // The nib of the screen's view.
    static void registerNib(platform::NibRegistry& registry);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void loginBtnClick();
    void getsuoyoufenyuan();
    void denglukuorui();
    void getTongXunLu();
    void serviceBtnClick();
    void xiangguangguangBtnClick();
    void yinsiBtnClick();
    void fuwuBtnClick();
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;

    // The guide pages.
    void jieshao();
    void handleSingleTap();
    void scrollViewDisappear();
    void didScroll(platform::ScrollView& scrollView) override;
    void didEndDecelerating(platform::ScrollView& scrollView) override;

    // Branch panel.
    void clickedButtonAtIndex(LokavoView& panel, int buttonIndex) override;

    // Fields.
    bool shouldReturn(platform::TextField& field) override;
    void didBeginEditing(platform::TextField& field) override;
    void didEndEditing(platform::TextField& field) override;

    std::shared_ptr<platform::TextField> un_TF;
    std::shared_ptr<platform::TextField> up_TF;
    std::shared_ptr<platform::ImageView> backgruandIV;
    std::shared_ptr<platform::View> zhedangview;
    std::shared_ptr<platform::ScrollView> scroller;
    std::shared_ptr<platform::PageControl> page;
    bool scrollLeftOrRight = false;
    platform::Json userInfo = platform::Json::object();

    // The guide's pictures for this screen.
    static bool isCompactLayout();

private:
    void SetUI1();
    void SetUI2();
    void handleLoginAnswer(const platform::Json& request, const std::optional<answers::LoginRecord>& record);
    void loginFailed();
    void chatLoginFinished(bool ok);
    void showBranches(const platform::Json& result);
    void storeMailBooks(const answers::MailBooks& books);
    void slideFrame(bool up);
    void onLoginOrLogout(const platform::Notification& notification);
};
