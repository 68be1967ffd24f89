#pragma once

#include <memory>

#include "App/Kit/AppScreen.h"

namespace platform {
class TextField;
}

// The password change: the old password, the new one twice, "确定". The input is checked here
// first (PasswordRules.h); the backend then takes `updatePassword`. Main thread only.
class updatepassworkViewController : public AppScreen<updatepassworkViewController> {
public:
    static constexpr const char* kClassName = "updatepassworkViewController";
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;

    void saveButtonClick();
    void updatepassword();

    std::shared_ptr<platform::TextField> oldpassword_TF;
    std::shared_ptr<platform::TextField> newpassword_TF;
    std::shared_ptr<platform::TextField> again_TF;

private:
    void didAnswer(const backend::BackendAnswer& answer);
    // A refused change or a failed transfer: the toast, and every field emptied.
    void changeFailed();
};
