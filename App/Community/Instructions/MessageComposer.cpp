#include "App/Community/Instructions/MessageComposer.h"

#include "App/Community/Voice/VoiceNoteReference.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

constexpr const char* kGreen = "#2dc80e";
constexpr const char* kSendFailed = "发送失败";
constexpr const char* kCannotPlay = "无法播放";

}  // namespace

MessageComposerScreen::~MessageComposerScreen() {
    if (player_) player_->stop();
    if (recorder_) recorder_->cancel();
}

void MessageComposerScreen::viewDidLoad() {
    AppScreen::viewDidLoad();
    const auto f = form();
    const double w = Screen::main().bounds().size.width;
    const double h = Screen::main().bounds().size.height;
    auto root = view();
    root->setBackgroundColor(Color::white());
    setTitle(f.title);
    recorder_ = std::make_shared<voice::VoiceNoteRecorder>(services()->backendClient);
    player_ = std::make_shared<voice::VoiceNotePlayer>(services()->backendClient);

    auto send = std::make_shared<Button>(Rect{0, 0, 60, 44});
    send->setTitle("确认");
    send->setTitleColor(CustomUI::hexStringToColor("#f99e67"));
    onTap(*send, &MessageComposerScreen::shangchuanhuanhuanbaAll);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(send));

    contentTV_ = std::make_shared<TextView>(Rect{20, 80, w - 40, 110});
    contentTV_->font = Font::systemFont(16);
    contentTV_->setDelegate(std::static_pointer_cast<TextViewDelegate>(self()));
    root->addSubview(contentTV_);
    zhanweilabel_ = addLabel(*contentTV_, {.frame = {5, 5, w - 40, 20}, .text = f.placeholder, .fontSize = 16, .color = "#666666"});

    addLine(*root, {.frame = {15, 230, w - 15, 0.5}, .color = "#f4f4f4"});
    // The icon font's microphone, drawn larger than its button and pulled to the button's middle.
    holdButton_ = addButton(*root, {.frame = {10, 230, 70, 70}, .title = kHoldGlyph, .titleColor = kGreen,
                                    .fontName = "iconfont", .fontSize = 100});
    holdButton_->setTitleColor(CustomUI::hexStringToColor("#999999"), ControlState::highlighted);
    holdButton_->titleEdgeInsets = EdgeInsets(0, -15, -20, 0);
    holdButton_->titleLabel()->setLineBreakMode(LineBreakMode::clip);  // a picture, never an ellipsis
    holdButton_->setAccessibilityLabel("holdToTalk");
    holdButton_->addAction(ControlEvent::touchDown, bind(&MessageComposerScreen::touchDown), this);
    onTap(*holdButton_, &MessageComposerScreen::speakBtnPress);
    holdButton_->addAction(ControlEvent::touchUpOutside, bind(&MessageComposerScreen::touchLost), this);
    holdButton_->addAction(ControlEvent::touchCancel, bind(&MessageComposerScreen::touchLost), this);
    const double greyTop = holdButton_->frame().maxY() + 5;
    addLine(*root, {.frame = {0, greyTop, w, h - greyTop}, .color = "#f4f4f4"});
}

void MessageComposerScreen::viewWillDisappear(bool animated) {
    AppScreen::viewWillDisappear(animated);
    player_->stop();
    recorder_->cancel();
}

std::shared_ptr<View> MessageComposerScreen::hudHost() {
    auto navigation = navigationController();
    return navigation ? navigation->view() : view();
}

void MessageComposerScreen::touchDown() {
    if (uploading_) return;
    std::string message;
    if (!recorder_->begin(&message)) showLogoToastBar(message);
    holdButton_->setAlpha(recorder_->isRecording() ? 0.5 : 1);
}

void MessageComposerScreen::touchLost() {
    recorder_->cancel();
    holdButton_->setAlpha(1);
}

void MessageComposerScreen::speakBtnPress() {
    holdButton_->setAlpha(1);
    if (!recorder_->isRecording()) return;
    uploading_ = true;
    showHudInView(hudHost(), std::nullopt);
    recorder_->finish(bind(&MessageComposerScreen::uploaded));
}

void MessageComposerScreen::uploaded(const voice::VoiceNoteRecorder::Outcome& outcome) {
    uploading_ = false;
    hideHud();
    if (!outcome.ok) {
        showLogoToastBar(outcome.message);
        return;
    }
    if (!yinpinBtn_) {
        yinpinBtn_ = addButton(*view(), {.frame = {100, 250, 40, 40}, .titleColor = kGreen, .fontSize = form().playTitleFontSize,
                                         .borderColor = kGreen, .borderWidth = 2, .cornerRadius = 20});
        onTap(*yinpinBtn_, &MessageComposerScreen::bofangluyin);
    }
    showPlayButtonIdle();
}

void MessageComposerScreen::showPlayButtonIdle() {
    yinpinBtn_->setBackgroundImage(Image::named("bofanganniupic"));
    yinpinBtn_->setTitle("");
}

void MessageComposerScreen::bofangluyin() {
    const auto reference = recorder_->referenceOrNone();
    const auto seconds = voice::parseReference(reference);
    auto button = yinpinBtn_;
    auto restore = bind(&MessageComposerScreen::showPlayButtonIdle);
    player_->play(reference, {.started = [button, title = voice::secondsTitle(seconds ? seconds->seconds : "")] {
                                  button->setBackgroundImage(Image());
                                  button->setTitle(title);
                              },
                              .tick = [button](long left) { button->setTitle(voice::secondsTitle(std::to_string(left))); },
                              .ended = restore,
                              .failed = [restore] {
                                  restore();
                                  showLogoToastBar(kCannotPlay);
                              }});
}

void MessageComposerScreen::shangchuanhuanhuanbaAll() {
    const auto f = form();
    const std::string text = contentTV_->text();
    if (uploading_) return;
    if (text.empty() && !(f.noteAloneIsEnough && recorder_->reference())) {
        if (!f.noteAloneIsEnough) showLogoToastBar("请输入文字");
        return;
    }
    // Written by the JSON writer: typed quotes and line breaks stay text.
    backend::HfbMembers record = {{"files", recorder_->referenceOrNone()}, {"content", text}};
    record.insert(record.end(), f.extraMembers.begin(), f.extraMembers.end());
    showHudInView(hudHost(), std::nullopt);
    request({.action = f.action,
             .parameters = {{"hfb", backend::makeHfb(record)}},
             .failure = backend::FailureForm::toast,
             .failureText = kSendFailed,
             .showHud = false},
            &MessageComposerScreen::sent);
}

void MessageComposerScreen::sent(const backend::BackendAnswer& answer) {
    hideHud();
    if (answer.msg != "Success") {
        showLogoToastBar(kSendFailed);
        return;
    }
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

bool MessageComposerScreen::shouldBeginEditing(TextView&) {
    zhanweilabel_->setHidden(true);
    return true;
}

bool MessageComposerScreen::shouldEndEditing(TextView& textView) {
    zhanweilabel_->setHidden(!textView.text().empty());
    return true;
}

MessageForm addZhutuoViewController::form() const {
    const bool letter = typ_ == 4;
    return {.title = letter ? "添加院长信箱" : "添加家长嘱托",
            .placeholder = letter ? "留言给院长..." : "为了更贴心的照顾宝宝，请输入嘱托...",
            .action = typ_ == 3 ? "addZhuTuo" : "addXinXiang"};
}

MessageForm HuifuzhutuoViewController::form() const {
    const bool instruction = typ_ == 1;
    return {.title = huifujiazhang_,
            .placeholder = "为了更贴心的照顾宝宝，请输入回复...",
            .action = instruction ? "addReZhuTuo" : "addReXinXiang",
            .extraMembers = {{instruction ? "zhutuo_id" : "xinxiang_id", huifuid_}},
            .noteAloneIsEnough = true,
            .playTitleFontSize = 17};
}
