/*
 * Builds a single bordered text field with the group's subject, editable only when the login user
 * owns the group. Both ways out, the back button and the save button, run through back(), which
 * ends editing before the screen is popped.
 */
#include "Chat/Contacts/Groups/GroupSubjectChangingViewController.h"

#include "Chat/Contacts/Groups/GroupRules.h"
#include "Chat/Contacts/Groups/GroupScreenParts.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Controls.h"

using platform::Color;
using platform::localizedString;
using platform::Rect;

// isOwner_ reads the member group_, filled just before it, because the parameter is already moved
// from. It is false when there is no chat.
GroupSubjectChangingViewController::GroupSubjectChangingViewController(
    AppServicesPtr services, ChatContext context, ChatServices::GroupDetail group)
    : BaseViewController(std::move(services), std::move(context)),
      group_(std::move(group)),
      isOwner_(chat() && grouprules::isOwner(group_.group.owner, chat()->loginUsername())) {}

void GroupSubjectChangingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    setTitle(localizedString("title.groupSubjectChanging"));
    groupscreens::setBackButton(*this, bind(&GroupSubjectChangingViewController::back));
    if (isOwner_) {
        auto saveItem = platform::BarButtonItem::withTitle(
            localizedString("save"), [weak = weakSelf()](platform::BarButtonItem&) {
                if (auto me = weak.lock()) me->save();
            });
        saveItem->tintColor = Color(32 / 255.0, 134 / 255.0, 158 / 255.0, 1);
        navigationItem().setRightBarButtonItem(saveItem);
    }
    const double w = view()->bounds().width();
    // On a view 320 wide the field is 280 wide, with 20 free on either side.
    subjectField_ = std::make_shared<platform::TextField>(Rect{20, 80, w - 40, 40});
    subjectField_->layer().cornerRadius = 5;
    subjectField_->layer().borderWidth = 1;
    subjectField_->placeholder = localizedString("group.setting.subject");
    subjectField_->setText(group_.group.subject);
    subjectField_->setEnabled(isOwner_);
    subjectField_->leftView = std::make_shared<platform::View>(Rect{0, 0, 5, 40});
    subjectField_->leftViewMode = platform::TextFieldViewMode::always;
    // Placed in the field's own coordinates: the field is w - 40 wide, so a strip of 5 at its
    // right end starts at w - 45.
    subjectField_->rightView = std::make_shared<platform::View>(Rect{w - 45, 0, 5, 40});
    subjectField_->rightViewMode = platform::TextFieldViewMode::always;
    subjectField_->delegate = std::static_pointer_cast<platform::TextFieldDelegate>(self());
    view()->addSubview(subjectField_);
}

bool GroupSubjectChangingViewController::shouldReturn(platform::TextField& field) {
    // The return key only puts the keyboard away; nothing is saved by it.
    field.resignFirstResponder();
    return true;
}

void GroupSubjectChangingViewController::back() {
    if (subjectField_->isFirstResponder()) subjectField_->resignFirstResponder();
    groupscreens::popScreen(*this, true);
}

// Sent as typed: not trimmed, not compared with the old subject.
void GroupSubjectChangingViewController::save() {
    // chat() is used unchecked: the save button exists only when isOwner_ is set, which needs a
    // chat at construction.
    chat()->changeGroupSubject(subjectField_->text(), group_.group.groupId);
    back();
}
