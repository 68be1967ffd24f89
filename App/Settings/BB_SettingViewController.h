#pragma once

#include <memory>

#include "App/Kit/AppScreen.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

// The settings page the side menu pushes: about, version update, opinions and feedback, the
// password change and the customer-service number. Main thread only.
class BB_SettingViewController : public AppScreen<BB_SettingViewController> {
public:
    static constexpr const char* kClassName = "BB_SettingViewController";
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void ludra();       // about
    void yijian();      // opinions and feedback
    void xiugaimima();  // change password
    void kefu();        // the service number, offered for dialling

    std::shared_ptr<platform::Label> dianhuaLbl;
    std::shared_ptr<platform::Button> guanyuludra;
    std::shared_ptr<platform::Button> banbengengxin;
    std::shared_ptr<platform::Button> yijianfankui;
    std::shared_ptr<platform::Button> xiugaimimaButton;
    std::shared_ptr<platform::Button> kefudianhua;

private:
    void layOut();
};
