/*
 * Takes the old password and the new one twice, refuses bad input locally and sends the rest to
 * the backend. saveButtonClick runs the rules and only then calls updatepassword; the answer comes
 * back later in didAnswer or in one of the two failure callbacks. Success replaces the stored
 * password and leaves the screen, while a refusal or failure after sending ends in changeFailed,
 * which empties the fields for a new try.
 */
#include "App/Settings/updatepassworkViewController.h"

#include "App/Backend/parameter_Dict.h"
#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/Settings/PasswordRules.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TextInput.h"

using namespace platform;

namespace {
constexpr const char* kFailed = "修改失败";

std::shared_ptr<TextField> addPasswordField(View& parent, double y, const char* placeholder) {
    const double w = Screen::main().bounds().size.width;
    auto field = addField(parent, {.frame = {0, y, w, 44}, .placeholder = placeholder, .placeholderColor = "#bbbbbb",
                                   .fontSize = 15, .textColor = "#333333", .leftInset = 15});
    field->secureTextEntry = true;
    field->setBackgroundColor(Color::white());
    return field;
}
}  // namespace

void updatepassworkViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    setTitle("修改密码");
    navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("确定", bind(&updatepassworkViewController::saveButtonClick)));
    auto& root = *view();
    const double w = Screen::main().bounds().size.width;
    // Each field is 44 high with a one-point line under it: 84 + 44 = 128 for the line, 129 for
    // the next field.
    oldpassword_TF = addPasswordField(root, 84, "请输入原密码");
    addLine(root, {.frame = {15, 128, w - 15, 1}, .color = "#e6e6e6"});
    newpassword_TF = addPasswordField(root, 129, "请输入6-16位新密码");
    addLine(root, {.frame = {15, 173, w - 15, 1}, .color = "#e6e6e6"});
    again_TF = addPasswordField(root, 174, "请再次输入新密码");
    addLine(root, {.frame = {0, 218, w, 1}, .color = "#e6e6e6"});
}

void updatepassworkViewController::touchesBegan(const TouchSet& touches, const Event* event) {
    for (auto* field : {&oldpassword_TF, &newpassword_TF, &again_TF}) (*field)->resignFirstResponder();
    ViewController::touchesBegan(touches, event);
}

void updatepassworkViewController::saveButtonClick() {
    const auto refusal = passwordrules::refusal(oldpassword_TF->text(),
                                                UserDefaults::standard()->stringForKey(userDefault::password),
                                                newpassword_TF->text(), again_TF->text());
    // A refusal ends here: nothing is sent and the fields keep their text, so the user can correct
    // it.
    if (refusal) return showLogoToastBar(*refusal);
    updatepassword();
}

void updatepassworkViewController::updatepassword() {
    backend::BackendCall call{.action = "updatePassword",
                              .parameters = {{"rep", newpassword_TF->text()}},
                              .failure = backend::FailureForm::toast,
                              .failureText = kFailed};
    // The toast of a failed transfer comes from the failure form and text given above, so
    // changeFailed only has to empty the fields.
    call.onFailure = bind(&updatepassworkViewController::changeFailed);
    // An answer that is no object says nothing about the change: taken as a refusal, so the
    // progress indicator does not stay up.
    call.onNonObject = [weak = weakSelf()] {
        // The answer may arrive after the screen is gone; the weak pointer then locks to null and
        // nothing is done.
        if (auto me = weak.lock()) {
            me->hideHud();
            showLogoToastBar(kFailed);
            me->changeFailed();
        }
    };
    request(std::move(call), &updatepassworkViewController::didAnswer);
}

void updatepassworkViewController::didAnswer(const backend::BackendAnswer& answer) {
    hideHud();
    // An object as answer is not yet a success: a msg other than "Success" counts as a refusal and
    // leaves the stored password alone.
    if (answer.msg != "Success") {
        showLogoToastBar(kFailed);
        return changeFailed();
    }
    showLogoToastBar("新密码已生效");
    auto defaults = UserDefaults::standard();
    // From here on saveButtonClick finds no password under this key and refuses, until one is
    // stored there again.
    defaults->removeObjectForKey(userDefault::password);
    // The requests that follow sign in with the new password.
    parameter_Dict::storeChangedPassword(newpassword_TF->text());
    defaults->synchronize();
    if (auto nav = navigationController()) nav->popViewController(true);
}

void updatepassworkViewController::changeFailed() {
    for (auto* field : {&oldpassword_TF, &newpassword_TF, &again_TF}) (*field)->setText("");
}
