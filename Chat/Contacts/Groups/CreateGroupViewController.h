#pragma once
// Makes a group owned by the user: its name, an optional description, two switches (public or
// private; what members may do) that give its style, then the first members from the friend
// picker; the group is made with a welcome message and the screen closes once it exists.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatServices.h"
#include "Platform/UI/TextInput.h"

class QKTextView;
namespace platform {
class Label;
class Switch;
}  // namespace platform

class CreateGroupViewController : public BaseViewController<CreateGroupViewController>,
                                  public platform::TextFieldDelegate,
                                  public platform::TextViewDelegate {
public:
    static constexpr const char* kClassName = "CreateGroupViewController";
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;

    void addContacts();
    void groupTypeChange();
    void groupMemberChange();
    // The picker's answer: false keeps it open (too many chosen).
    bool didFinishSelectedSources(const std::vector<std::string>& chosen);

    bool isPublic() const { return isPublic_; }
    bool isMemberOn() const { return isMemberOn_; }
    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    const std::shared_ptr<QKTextView>& textView() const { return textView_; }
    const std::shared_ptr<platform::Switch>& groupTypeSwitch() const { return groupTypeSwitch_; }
    const std::shared_ptr<platform::Switch>& groupMemberSwitch() const { return groupMemberSwitch_; }

    bool shouldReturn(platform::TextField& field) override;
    bool shouldChangeText(platform::TextView& textView, platform::TextRange range,
                          const std::string& replacement) override;

private:
    void onCreated(const ChatServices::GroupDetail& group, const QKErrorPtr& error);
    void layOutSwitches();

    bool isPublic_ = false;
    bool isMemberOn_ = false;
    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<QKTextView> textView_;
    std::shared_ptr<platform::View> switchView_;
    std::shared_ptr<platform::Switch> groupTypeSwitch_;
    std::shared_ptr<platform::Label> groupTypeLabel_;
    std::shared_ptr<platform::Label> groupMemberTitleLabel_;
    std::shared_ptr<platform::Switch> groupMemberSwitch_;
    std::shared_ptr<platform::Label> groupMemberLabel_;
};
