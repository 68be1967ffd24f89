/*
 * Builds a message screen from the MessageForm its derived class returns, and carries the message
 * from typing and recording to the backend. Holding the button records, lifting it uploads, and
 * the recorder then keeps the note's reference until the send joins it with the text in one
 * record. uploading_ bars a new recording and a send while an upload runs. An answer of "Success"
 * closes the screen; after any other the text and note stay.
 */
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

// Both are made in viewDidLoad, so a screen that was never shown has neither.
MessageComposerScreen::~MessageComposerScreen() {
    if (player_) player_->stop();
    if (recorder_) recorder_->cancel();
}

void MessageComposerScreen::viewDidLoad() {
    AppScreen::viewDidLoad();
    // The form is read here for the title and layout and again when sending. A typ set after this
    // point would change the action but not the texts already shown, so it has to be set before
    // the screen loads.
    const auto f = form();
    const auto& look = f.look;
    const double w = Screen::main().bounds().size.width;
    auto root = view();
    root->setBackgroundColor(Color::white());
    if (!f.title.empty()) setTitle(f.title);
    recorder_ = std::make_shared<voice::VoiceNoteRecorder>(
        services()->backendClient, media::PcmFormat{.sampleRate = look.recordingRate, .channels = 2});
    player_ = std::make_shared<voice::VoiceNotePlayer>(services()->backendClient);
    // Kept because the play button is made only after the first upload, long after this method has
    // ended.
    playLook_ = look.play;
    addSendButton(look);

    contentTV_ = std::make_shared<TextView>(Rect{20, look.textTop, w - 40, look.textHeight});
    contentTV_->font = Font::systemFont(look.textFontSize);
    if (look.textFramed) {
        contentTV_->layer().borderWidth = 1;
        contentTV_->layer().borderColor = CustomUI::hexStringToColor("#666666");
        contentTV_->layer().cornerRadius = 6;
    }
    contentTV_->setDelegate(std::static_pointer_cast<TextViewDelegate>(self()));
    if (look.keyboardBar) {
        auto bar = KeyboardAccessoryBar::create();
        bar->setResponders({contentTV_});
        bar->delegate = std::static_pointer_cast<KeyboardAccessoryBarDelegate>(self());
        contentTV_->inputAccessoryView = bar;
    }
    root->addSubview(contentTV_);
    // Without a width of its own the placeholder is as wide as the text box, 280 on a 320 point
    // screen.
    const double placeholderWidth = look.placeholderWidth > 0 ? look.placeholderWidth : w - 40;
    zhanweilabel_ = addLabel(*contentTV_, {.frame = {5, 5, placeholderWidth, 20}, .text = f.placeholder,
                                           .fontSize = look.textFontSize, .color = "#666666"});
    addHoldControl(look);
}

void MessageComposerScreen::addSendButton(const ComposerLook& look) {
    // The two looks differ only in the button; both lead to shangchuanhuanhuanbaAll.
    if (look.send == ComposerLook::Send::saveItem) {
        navigationItem().setRightBarButtonItem(
            BarButtonItem::withTitle("保存", [action = bind(&MessageComposerScreen::shangchuanhuanhuanbaAll)](BarButtonItem&) {
                action();
            }));
        return;
    }
    auto send = std::make_shared<Button>(Rect{0, 0, 60, 44});
    send->setTitle("确认");
    send->setTitleColor(CustomUI::hexStringToColor("#f99e67"));
    onTap(*send, &MessageComposerScreen::shangchuanhuanhuanbaAll);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(send));
}

void MessageComposerScreen::addHoldControl(const ComposerLook& look) {
    const double w = Screen::main().bounds().size.width;
    const double h = Screen::main().bounds().size.height;
    auto root = view();
    if (look.hold == ComposerLook::Hold::greenPanel) {
        // Fills the lowest 200 points: on a 568 point screen it starts at 368.
        auto panel = std::make_shared<View>(Rect{0, h - 200, w, 200});
        panel->setBackgroundColor(CustomUI::hexStringToColor(kGreen));
        root->addSubview(panel);
        addImage(*panel, {.frame = {140, 30, 40, 65}, .image = "lr_addicon_phoneticbg"});
        holdButton_ = addButton(*panel, {.frame = {90, 120, 140, 40}, .title = "按住说话", .titleColor = "#ffffff",
                                         .background = kGreen, .borderColor = "#ffffff", .borderWidth = 1,
                                         .cornerRadius = 20, .tag = huifuHZutuoViewController::kHoldButtonTag});
        holdButton_->setTitle("松开上传", ControlState::highlighted);
        holdButton_->setTitleColor(Color::red(), ControlState::highlighted);
    } else {
        addLine(*root, {.frame = {15, 230, w - 15, 0.5}, .color = "#f4f4f4"});
        // The icon font's microphone, drawn larger than its button and pulled to the button's middle.
        holdButton_ = addButton(*root, {.frame = {10, 230, 70, 70}, .title = kHoldGlyph, .titleColor = kGreen,
                                        .fontName = "iconfont", .fontSize = 100});
        holdButton_->setTitleColor(CustomUI::hexStringToColor("#999999"), ControlState::highlighted);
        holdButton_->titleEdgeInsets = EdgeInsets(0, -15, -20, 0);
        holdButton_->titleLabel()->setLineBreakMode(LineBreakMode::clip);  // a picture, never an ellipsis
        // The button ends at 230 + 70 = 300, so the grey area starts at 305 and on a 568 point
        // screen is 263 high. It is drawn as one very thick line.
        const double greyTop = holdButton_->frame().maxY() + 5;
        addLine(*root, {.frame = {0, greyTop, w, h - greyTop}, .color = "#f4f4f4"});
    }
    holdButton_->setAccessibilityLabel("holdToTalk");
    // Touching down starts the recording, lifting inside finishes and uploads it, and lifting
    // outside or an interrupted touch drops it. Each touch has to end in one of these, or the
    // recorder would run on.
    holdButton_->addAction(ControlEvent::touchDown, bind(&MessageComposerScreen::touchDown), this);
    onTap(*holdButton_, &MessageComposerScreen::speakBtnPress);
    holdButton_->addAction(ControlEvent::touchUpOutside, bind(&MessageComposerScreen::touchLost), this);
    holdButton_->addAction(ControlEvent::touchCancel, bind(&MessageComposerScreen::touchLost), this);
}

void MessageComposerScreen::viewWillDisappear(bool animated) {
    AppScreen::viewWillDisappear(animated);
    // A screen that disappears has been loaded, so both objects exist here. A recording still
    // under way is dropped and not uploaded.
    player_->stop();
    recorder_->cancel();
}

// The navigation controller's view also holds the bar with the send button, so the HUD is placed
// over the whole of it. A screen outside a navigation controller uses its own view.
std::shared_ptr<View> MessageComposerScreen::hudHost() {
    auto navigation = navigationController();
    return navigation ? navigation->view() : view();
}

void MessageComposerScreen::touchDown() {
    // A press during an upload is ignored, so that the recorder does not start again before
    // uploaded() has run.
    if (uploading_) return;
    std::string message;
    if (!recorder_->begin(&message)) showLogoToastBar(message);
    // Follows what the recorder really does: if the start was refused, the button keeps its full
    // opacity.
    setHoldPressed(recorder_->isRecording());
}

void MessageComposerScreen::setHoldPressed(bool pressed) { holdButton_->setAlpha(pressed ? 0.5 : 1); }

void MessageComposerScreen::touchLost() {
    recorder_->cancel();
    setHoldPressed(false);
}

void MessageComposerScreen::speakBtnPress() {
    setHoldPressed(false);
    // The press may have failed to start a recording. Going on would show the HUD and set
    // uploading_ with nothing to upload.
    if (!recorder_->isRecording()) return;
    // Set before finish() is called, so that an outcome delivered at once still clears it. In the
    // other order the flag could stay set and block every later press and send.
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
    // Made once, on the first success; later notes use the same button. A failed upload returns
    // above and leaves an existing button as it was.
    if (!yinpinBtn_) addPlayButton(form());
    showPlayButtonIdle();
}

void MessageComposerScreen::addPlayButton(const MessageForm& f) {
    if (playLook_ == ComposerLook::Play::framedSeconds) {
        yinpinBtn_ = addButton(*view(), {.frame = {20, 250, 50, 20}, .titleColor = kGreen, .fontSize = 13,
                                         .borderColor = kGreen, .borderWidth = 1, .cornerRadius = 10});
        yinpinBtn_->contentEdgeInsets = EdgeInsets(0, 20, 0, 0);
        addImage(*yinpinBtn_, {.frame = {7, 3, 10, 14}, .image = "lr_public_phonetic_ing"});
    } else {
        yinpinBtn_ = addButton(*view(), {.frame = {100, 250, 40, 40}, .titleColor = kGreen, .fontSize = f.playTitleFontSize,
                                         .borderColor = kGreen, .borderWidth = 2, .cornerRadius = 20});
    }
    onTap(*yinpinBtn_, &MessageComposerScreen::bofangluyin);
}

// The seconds of the note, as the framed button shows them when it does not play.
static std::string noteSecondsTitle(const std::string& reference) {
    // A reference that cannot be parsed is shown with empty seconds instead of failing.
    const auto parsed = voice::parseReference(reference);
    return voice::secondsTitle(parsed ? parsed->seconds : "");
}

// Also restores the button when a note ends or fails. The round button gets its picture back and
// loses the last number of the countdown.
void MessageComposerScreen::showPlayButtonIdle() {
    if (playLook_ == ComposerLook::Play::framedSeconds) {
        yinpinBtn_->setTitle(noteSecondsTitle(recorder_->referenceOrNone()));
        return;
    }
    yinpinBtn_->setBackgroundImage(Image::named("bofanganniupic"));
    yinpinBtn_->setTitle("");
}

void MessageComposerScreen::bofangluyin() {
    const auto reference = recorder_->referenceOrNone();
    // The callbacks hold the button itself, so it stays alive for as long as the player may still
    // call them.
    auto button = yinpinBtn_;
    auto restore = bind(&MessageComposerScreen::showPlayButtonIdle);
    player_->play(reference, {.started = [button, title = noteSecondsTitle(reference)] {
                                  // The picture is taken away so that the countdown stands alone;
                                  // showPlayButtonIdle puts it back.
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
    // The message would otherwise go out ahead of the note that is still being uploaded.
    if (uploading_) return;
    // An empty text passes only if the form allows a note alone and there is one.
    // HuifuzhutuoViewController therefore sends a bare note, addZhutuoViewController shows its
    // hint, and huifuHZutuoViewController stops without a word.
    if (text.empty() && !(f.noteAloneIsEnough && recorder_->reference())) {
        if (!f.emptyTextHint.empty()) showLogoToastBar(f.emptyTextHint);
        return;
    }
    // Written by the JSON writer: typed quotes and line breaks stay text.
    backend::HfbMembers record = {{"files", recorder_->referenceOrNone()}, {"content", text}};
    // Added at the end, so a reply's record reads files, content and then the id it answers.
    record.insert(record.end(), f.extraMembers.begin(), f.extraMembers.end());
    showHudInView(hudHost(), std::nullopt);
    // The request shows no HUD of its own, because the one above is already up on hudHost();
    // sent() hides it.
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
    // The pop also runs viewWillDisappear, which stops a note that is still playing.
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

bool MessageComposerScreen::shouldBeginEditing(TextView&) {
    // Hidden as soon as editing starts, even before a letter is typed; it returns at the end only
    // if the text is still empty.
    zhanweilabel_->setHidden(true);
    return true;
}

bool MessageComposerScreen::shouldEndEditing(TextView& textView) {
    zhanweilabel_->setHidden(!textView.text().empty());
    return true;
}

// With typ 3 the text goes out as an instruction, with typ 4 as a letter to the head. The look is
// not set, so the defaults of MessageForm apply.
MessageForm addZhutuoViewController::form() const {
    const bool letter = typ_ == 4;
    return {.title = letter ? "添加院长信箱" : "添加家长嘱托",
            .placeholder = letter ? "留言给院长..." : "为了更贴心的照顾宝宝，请输入嘱托...",
            .action = typ_ == 3 ? "addZhuTuo" : "addXinXiang",
            .emptyTextHint = "请输入文字"};
}

// An answer to an instruction (`typ` 1) or to a letter (any other `typ`) with the given id.
static MessageForm replyForm(long typ, const std::string& huifuid) {
    // The typ picks the action and the id's name together: typ 1 with id "57" gives addReZhuTuo
    // with zhutuo_id "57", typ 2 gives addReXinXiang with xinxiang_id "57".
    const bool instruction = typ == 1;
    return {.action = instruction ? "addReZhuTuo" : "addReXinXiang",
            .extraMembers = {{instruction ? "zhutuo_id" : "xinxiang_id", huifuid}}};
}

MessageForm HuifuzhutuoViewController::form() const {
    auto f = replyForm(typ_, huifuid_);
    f.title = huifujiazhang_;
    f.placeholder = "为了更贴心的照顾宝宝，请输入回复...";
    // Lets shangchuanhuanhuanbaAll accept an empty text once a note has been uploaded; the record
    // then carries an empty content.
    f.noteAloneIsEnough = true;
    f.playTitleFontSize = 17;
    return f;
}

// Sets no title, so viewDidLoad leaves the title alone, and no hint, so an empty text is refused
// silently.
MessageForm huifuHZutuoViewController::form() const {
    auto f = replyForm(typ_, huifuid_);
    f.placeholder = "说点什么吧...";
    // Replaces the whole look. The recording rate in it reaches the recorder in viewDidLoad, so it
    // decides how the uploaded file sounds, not only how the screen appears.
    f.look = {.send = ComposerLook::Send::saveItem,
              .hold = ComposerLook::Hold::greenPanel,
              .play = ComposerLook::Play::framedSeconds,
              .textTop = 120,
              .textHeight = 100,
              .textFontSize = 17,
              .textFramed = true,
              .placeholderWidth = 150,
              .keyboardBar = false,
              .recordingRate = 8000};
    return f;
}
