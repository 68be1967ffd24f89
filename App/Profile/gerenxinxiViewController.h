#pragma once

#include <memory>
#include <string>

#include "App/Kit/AppScreen.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

// What the side menu does for the personal information screen.
class tuichuDelegate {
public:
    virtual ~tuichuDelegate() = default;
    // After the logout, once the login screen is up.
    virtual void tuichu() = 0;
    // After the profile's avatar was updated.
    virtual void gengxintouxiang() = 0;
};

// The personal information screen: the child's avatar, name and birthday, the account, the
// school and class; the avatar's replacement; the logout. Pushed by the side menu from its
// header, made afresh each time. Main thread only.
class gerenxinxiViewController : public AppScreen<gerenxinxiViewController> {
public:
    static constexpr const char* kClassName = "gerenxinxiViewController";
    static constexpr const char* kLogoutTitle = "退出登录";

    using AppScreen::AppScreen;

    // The side menu; held weakly (the menu lives for the process).
    std::weak_ptr<tuichuDelegate> delegate;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The logout: the chat account off, a new login screen presented, then the delegate told.
    void tuichu();

    // The outlets of the screen's layout.
    std::shared_ptr<platform::ImageView> backlogoIV;
    std::shared_ptr<platform::Button> logoIV;
    std::shared_ptr<platform::Label> namelbl;
    std::shared_ptr<platform::Label> shengriLbl;
    std::shared_ptr<platform::Label> zhanghaoLbl;
    std::shared_ptr<platform::Label> xuexiaolbl;
    std::shared_ptr<platform::Label> banjiLbl;
    std::shared_ptr<platform::Button> tuichuButton;

private:
    void layOut();
};
