#pragma once
// A group's subject (its name): the owner changes it and saves, which hands the text to the chat
// library and closes the screen at once (the outcome reaches the listening screens as a group
// change); everybody else sees it in a disabled field. Main thread only.

#include <memory>

#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatServices.h"
#include "Platform/UI/TextInput.h"

class GroupSubjectChangingViewController
    : public BaseViewController<GroupSubjectChangingViewController>,
      public platform::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "GroupSubjectChangingViewController";
    GroupSubjectChangingViewController(AppServicesPtr services, ChatContext context,
                                       ChatServices::GroupDetail group);

    void viewDidLoad() override;
    void save();
    void back();
    bool shouldReturn(platform::TextField& field) override;

    bool isOwner() const { return isOwner_; }
    const std::shared_ptr<platform::TextField>& subjectField() const { return subjectField_; }

private:
    ChatServices::GroupDetail group_;
    bool isOwner_;
    std::shared_ptr<platform::TextField> subjectField_;
};
