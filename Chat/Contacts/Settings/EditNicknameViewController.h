#pragma once
// The nickname shown in the account's pushes: a field, "save" and a tip that turns red while
// the field holds text. Saving an empty name is refused; saving sends the name (off the main
// thread; the HUD shows meanwhile) and closes the screen. Main thread only.

#include <memory>

#include "Chat/Kit/BaseViewController.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TextInput.h"

class EditNicknameViewController : public BaseViewController<EditNicknameViewController>,
                                   public platform::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "EditNicknameViewController";
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;
    void doSave();

    const std::shared_ptr<platform::TextField>& nickTextField() const { return nickTextField_; }
    const std::shared_ptr<platform::Button>& saveButton() const { return saveButton_; }
    const std::shared_ptr<platform::Label>& tipLabel() const { return tipLabel_; }

private:
    void setupTextField();
    void setupButton();
    void setupLabel();
    void textFieldDidChange();
    void onSaved(const bool& saved, const QKErrorPtr& error);

    std::shared_ptr<platform::TextField> nickTextField_;
    std::shared_ptr<platform::Button> saveButton_;
    std::shared_ptr<platform::Label> tipLabel_;
};
