/*
 * Lets the user type the push nickname and send it to the chat library. viewDidLoad builds field,
 * button and tip from top to bottom, and each setup step reads the frame of the control made
 * before it, so their order is fixed. Typing only recolours the tip; the text is read and checked
 * when the button is tapped. A name that passes goes out through libraryCall, whose answer comes
 * back to onSaved.
 */
#include "Chat/Contacts/Settings/EditNicknameViewController.h"

#include <cmath>

#include "Chat/Kit/DismissKeyboard.h"
#include "Chat/Kit/LibraryCall.h"
#include "Chat/Kit/QKAlertView.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

namespace {
constexpr double kWidth = 290;
}

void EditNicknameViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(localizedString("setting.editName"));
    view()->setBackgroundColor(Color::white());
    setupTextField();
    setupButton();
    setupLabel();
    setupForDismissKeyboard(self());
}

void EditNicknameViewController::setupTextField() {
    // Centres the fixed-width column: a view 320 wide gives x = 15.
    const double x = (view()->bounds().width() - kWidth) / 2;
    nickTextField_ = std::make_shared<TextField>(Rect{x, 20, kWidth, 40});
    nickTextField_->layer().cornerRadius = 5;
    nickTextField_->layer().borderWidth = 0.5;
    nickTextField_->layer().borderColor = Color::lightGray();
    nickTextField_->placeholder = localizedString("setting.inputName");
    nickTextField_->font = Font::systemFont(15);
    nickTextField_->setBackgroundColor(Color::white());
    nickTextField_->returnKeyType = ReturnKeyType::next;
    nickTextField_->enablesReturnKeyAutomatically = true;
    nickTextField_->delegate = std::static_pointer_cast<TextFieldDelegate>(self());
    nickTextField_->addTarget(self(), &EditNicknameViewController::textFieldDidChange,
                              ControlEvent::editingChanged);
    view()->addSubview(nickTextField_);
}

// Needs the field's frame, so setupTextField must have run. The field ends at 20 + 40 = 60, which
// puts the button at y = 70.
void EditNicknameViewController::setupButton() {
    const auto field = nickTextField_->frame();
    saveButton_ = std::make_shared<Button>(Button::Type::custom);
    saveButton_->setFrame({field.origin.x, field.origin.y + field.size.height + 10, kWidth, 40});
    saveButton_->setBackgroundColor(Color::fromRGB255(0, 172, 255));
    saveButton_->setTitle(localizedString("setting.saveName"));
    onTap(*saveButton_, &EditNicknameViewController::doSave);
    view()->addSubview(saveButton_);
}

// Needs the button's frame: 70 + 40 + 10 puts the tip at y = 120. Its height is measured at the
// column width and rounded up, so the last line is not cut by a fraction of a point.
void EditNicknameViewController::setupLabel() {
    const auto button = saveButton_->frame();
    const auto text = localizedString("setting.edittips");
    const auto font = Font::systemFont(14);
    const double height = std::ceil(measureText(text, font, kWidth).height);
    tipLabel_ = std::make_shared<Label>(
        Rect{button.origin.x, button.origin.y + button.size.height + 10, kWidth, height});
    tipLabel_->setTextAlignment(TextAlignment::left);
    tipLabel_->setFont(font);
    tipLabel_->setTextColor(Color::lightGray());
    tipLabel_->setText(text);
    // The line count comes from the measured height over the font size, truncated: a height of 34
    // gives 2.
    tipLabel_->setNumberOfLines(static_cast<int>(height / 14));
    view()->addSubview(tipLabel_);
}

void EditNicknameViewController::textFieldDidChange() {
    tipLabel_->setTextColor(nickTextField_->text().empty() ? Color::lightGray() : Color::red());
}

// The name is taken as typed, so a single space counts as a name and is sent.
void EditNicknameViewController::doSave() {
    const auto name = nickTextField_->text();
    if (name.empty()) {
        QKAlertView::showAlertWithTitle(localizedString("prompt"),
                                        localizedString("setting.namenotempty"), {},
                                        localizedString("ok"), {});
        return;
    }
    // The request owns copies of the chat pointer and the name, so it does not depend on the text
    // field while it runs.
    libraryCall(*this, {.hintOnError = false},
                [chat = chat(), name](auto answer) { chat->setApnsNickname(name, std::move(answer)); },
                &EditNicknameViewController::onSaved);
}

// Neither argument is read: the screen closes once the answer is in, whatever it says. Outside a
// navigation controller nothing happens.
void EditNicknameViewController::onSaved(const bool&, const QKErrorPtr&) {
    if (auto navigation = navigationController()) navigation->popViewController(true);
}
