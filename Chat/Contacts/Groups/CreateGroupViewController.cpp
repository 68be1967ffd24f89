/*
 * Builds the form for a new group in code and carries its contents through to the created group.
 * The name is checked when the user asks for the friend picker; the picker then hands its choice
 * to didFinishSelectedSources, which gathers the fields and switch states into one request. The
 * switch handlers keep isPublic_ and isMemberOn_ in step with the labels, and the request takes
 * its style from those two flags. The answer arrives in onCreated, which either leaves the form up
 * for another try or closes the screen.
 */
#include "Chat/Contacts/Groups/CreateGroupViewController.h"

#include "Chat/Contacts/Groups/ContactSelectionViewController.h"
#include "Chat/Contacts/Groups/GroupRules.h"
#include "Chat/Contacts/Groups/GroupScreenParts.h"
#include "Chat/Contacts/Groups/GroupTexts.h"
#include "Chat/Kit/LibraryCall.h"
#include "Chat/Kit/QKTextView.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"

using platform::Color;
using platform::localizedString;
using platform::Rect;

namespace {

// The key is localized here, so callers pass text keys, not finished text. The panel holds the
// label once it is added; a caller keeps the returned pointer just for a label whose text changes
// later.
std::shared_ptr<platform::Label> panelLabel(platform::View& panel, const Rect& frame, double fontSize,
                                            const std::string& key, bool grey) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setBackgroundColor(Color::clear());
    label->setFont(platform::Font::systemFont(fontSize));
    label->setNumberOfLines(2);
    if (grey) label->setTextColor(Color::gray());
    label->setText(localizedString(key));
    panel.addSubview(label);
    return label;
}

void framed(platform::View& view) {
    view.layer().borderColor = Color::lightGray();
    view.layer().borderWidth = 0.5;
    view.layer().cornerRadius = 3;
    view.setBackgroundColor(Color::white());
}

}  // namespace

void CreateGroupViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(localizedString("title.createGroup"));
    view()->setBackgroundColor(Color::fromWhite(0.88, 1));

    auto add = std::make_shared<platform::Button>(Rect{0, 0, 60, 44});
    add->setTitle(localizedString("group.create.addOccupant"));
    add->titleLabel()->setFont(platform::Font::systemFont(14));
    add->setTitleColor(Color(32 / 255.0, 134 / 255.0, 158 / 255.0, 1));
    add->setTitleColor(Color::white(), platform::ControlState::highlighted);
    onTap(*add, &CreateGroupViewController::addContacts);
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(add));
    groupscreens::setBackButton(*this);

    textField_ = std::make_shared<platform::TextField>(Rect{10, 10, 300, 40});
    framed(*textField_);
    // An empty view 5 points wide insets the text from the border; the mode keeps that inset
    // whether or not the field is being edited.
    textField_->leftView = std::make_shared<platform::View>(Rect{0, 0, 5, 30});
    textField_->leftViewMode = platform::TextFieldViewMode::always;
    textField_->clearButtonMode = platform::TextFieldViewMode::whileEditing;
    textField_->font = platform::Font::systemFont(15);
    textField_->placeholder = localizedString("group.create.inputName");
    textField_->returnKeyType = platform::ReturnKeyType::done;
    textField_->delegate = std::static_pointer_cast<platform::TextFieldDelegate>(self());
    view()->addSubview(textField_);

    textView_ = QKTextView::create(Rect{10, 70, 300, 80});
    framed(*textView_);
    textView_->font = platform::Font::systemFont(14);
    textView_->setPlaceholder(localizedString("group.create.inputDescribe"));
    textView_->returnKeyType = platform::ReturnKeyType::done;
    textView_->delegate = std::static_pointer_cast<platform::TextViewDelegate>(self());
    view()->addSubview(textView_);

    layOutSwitches();
}

void CreateGroupViewController::layOutSwitches() {
    switchView_ = std::make_shared<platform::View>(Rect{10, 160, 300, 90});
    switchView_->setBackgroundColor(Color::clear());
    auto& panel = *switchView_;
    panelLabel(panel, {0, 0, 100, 35}, 14, "group.create.groupPermission", false);
    groupTypeSwitch_ = std::make_shared<platform::Switch>();
    groupTypeSwitch_->setFrame({100, 0, 51, 31});
    groupTypeSwitch_->addAction(platform::ControlEvent::valueChanged,
                                bind(&CreateGroupViewController::groupTypeChange), this);
    panel.addSubview(groupTypeSwitch_);
    // Both switches start off, which matches the initial false of isPublic_ and isMemberOn_, so
    // the texts for (false, false) hold until the first flip.
    const auto labels = grouprules::styleLabels(false, false);
    groupTypeLabel_ = panelLabel(panel, {groupTypeSwitch_->frame().maxX() + 5, 0, 100, 35}, 12,
                                 std::string(labels.groupType), true);
    // The second row starts at 55 and is 35 high, so it ends at 90, the height of the panel.
    groupMemberTitleLabel_ = panelLabel(panel, {0, 55, 100, 35}, 14,
                                        std::string(labels.memberTitle), false);
    groupMemberSwitch_ = std::make_shared<platform::Switch>();
    groupMemberSwitch_->setFrame({100, 55, 51, 31});
    groupMemberSwitch_->addAction(platform::ControlEvent::valueChanged,
                                  bind(&CreateGroupViewController::groupMemberChange), this);
    panel.addSubview(groupMemberSwitch_);
    groupMemberLabel_ = panelLabel(panel, {groupMemberSwitch_->frame().maxX() + 5, 55, 150, 35},
                                   12, std::string(labels.member), true);
    view()->addSubview(switchView_);
}

void CreateGroupViewController::groupTypeChange() {
    // Stored before groupMemberChange runs, because that method reads isPublic_ to pick the member
    // texts.
    isPublic_ = groupTypeSwitch_->isOn();
    // A change of type always starts the member switch over.
    groupMemberSwitch_->setOn(false, false);
    // Called directly, since turning a switch off in code sends no valueChanged. It puts
    // isMemberOn_ back to false and refreshes the member texts for the new type.
    groupMemberChange();
    groupTypeLabel_->setText(
        localizedString(std::string(grouprules::styleLabels(isPublic_, false).groupType)));
}

void CreateGroupViewController::groupMemberChange() {
    // The wording of the member switch depends on the group type as well as on its own state, so
    // its title and its label are both looked up again from the pair.
    const auto labels = grouprules::styleLabels(isPublic_, groupMemberSwitch_->isOn());
    groupMemberTitleLabel_->setText(localizedString(std::string(labels.memberTitle)));
    groupMemberLabel_->setText(localizedString(std::string(labels.member)));
    isMemberOn_ = groupMemberSwitch_->isOn();
}

bool CreateGroupViewController::shouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    return true;
}

bool CreateGroupViewController::shouldChangeText(platform::TextView& textView, platform::TextRange,
                                                 const std::string& replacement) {
    // The return key arrives as a lone line break, and just that exact text ends editing. Pasted
    // text such as "a\nb" goes in with its break.
    if (replacement != "\n") return true;
    textView.resignFirstResponder();
    return false;
}

void CreateGroupViewController::addContacts() {
    // The name is required before friends are picked, because the group is created straight from
    // the picker's answer, with no further stop at this form.
    if (textField_->text().empty()) {
        std::make_shared<platform::AlertView>(localizedString("prompt"),
                                              localizedString("group.create.inputName"),
                                              localizedString("ok"), std::vector<std::string>{})
            ->show();
        return;
    }
    view()->endEditing(true);
    auto picker = std::make_shared<ContactSelectionViewController>(services(), chatContext());
    // The picker holds this callback, so it takes a weak reference and does not keep the form
    // alive. If the form is gone, the answer is false and the picker stays open.
    picker->didFinishSelectedSources = [weak = weakSelf()](const std::vector<std::string>& chosen) {
        auto me = weak.lock();
        return me && me->didFinishSelectedSources(chosen);
    };
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

bool CreateGroupViewController::didFinishSelectedSources(const std::vector<std::string>& chosen) {
    // Checked before anything is sent. 200 chosen friends are refused and 199 pass; the false
    // answer leaves the picker open with its choice, so the user can unmark some.
    if (grouprules::tooManyToCreate(chosen.size())) {
        std::make_shared<platform::AlertView>(localizedString("group.maxUserCount"), "",
                                              localizedString("ok"), std::vector<std::string>{})
            ->show();
        return false;
    }
    ChatServices::NewGroup group;
    group.subject = textField_->text();
    group.description = textView_->text();
    group.invitees = chosen;
    group.welcomeMessage = groupscreens::welcomeMessage(chat()->loginUsername(), group.subject);
    group.style = grouprules::groupStyle(isPublic_, isMemberOn_);
    group.maxUsersCount = grouprules::kMaxUsersCount;
    // The request is captured by value, so it does not depend on the fields after this method
    // returns. The call's own error hint is off because onCreated shows one.
    libraryCall(*this, {.hud = "group.create.ongoing", .hintOnError = false},
                [chat = chat(), group](auto answer) { chat->createGroup(group, std::move(answer)); },
                &CreateGroupViewController::onCreated);
    // True closes the picker while the creation may still be running, so a failure reported later
    // finds the user back on this form.
    return true;
}

void CreateGroupViewController::onCreated(const ChatServices::GroupDetail& group,
                                          const QKErrorPtr& error) {
    // An answer without an error but with an empty group id counts as a failure too. The screen
    // and its inputs stay, so the user can try again.
    if (error || group.group.groupId.empty()) {
        showHint(localizedString("group.create.fail"));
        return;
    }
    showHint(localizedString("group.create.success"));
    groupscreens::popScreen(*this, true);
}
