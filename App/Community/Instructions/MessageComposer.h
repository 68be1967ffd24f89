#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "App/Backend/Hfb.h"
#include "App/Community/Voice/VoiceNotePlayer.h"
#include "App/Community/Voice/VoiceNoteRecorder.h"
#include "App/Kit/AppScreen.h"
#include "Platform/UI/KeyboardAccessoryBar.h"
#include "Platform/UI/TextInput.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

// How a message screen lays out its views. The composer's look is the default; the older
// reply screen differs in the parts named here.
struct ComposerLook {
    // The send button: a custom "确认" button, or a plain bar item "保存".
    enum class Send { confirmButton, saveItem };
    // The hold-to-talk control: the icon font's microphone below the text, or a titled button
    // on a green panel at the bottom of the screen.
    enum class Hold { microphoneGlyph, greenPanel };
    // The uploaded note's play button: a round picture that shows the count-down while playing,
    // or a small framed button that always shows the seconds beside a sound mark.
    enum class Play { roundPicture, framedSeconds };

    Send send = Send::confirmButton;
    Hold hold = Hold::microphoneGlyph;
    Play play = Play::roundPicture;
    double textTop = 80;
    double textHeight = 110;
    double textFontSize = 16;
    bool textFramed = false;          // a 1-point "#666666" border with corner radius 6
    double placeholderWidth = 0;      // 0: the text view's width
    bool keyboardBar = true;          // the keyboard's bar (done) over the keys while typing
    std::uint32_t recordingRate = 11025;  // Hz; the note's MP3 is encoded at this rate
};

// What one kind of message screen sends: its texts, its action, the keys its `hfb` record
// carries beside the note and the text, whether a note alone makes a message and what an empty
// one says, and how the screen looks.
struct MessageForm {
    std::string title;  // empty: the screen shows none
    std::string placeholder;
    std::string action;
    backend::HfbMembers extraMembers;
    bool noteAloneIsEnough = false;
    std::string emptyTextHint;  // the toast when there is nothing to send; empty: none
    double playTitleFontSize = 13;
    ComposerLook look;
};

// A message with a text and at most one voice note: the instruction and letter composer and
// the two reply screens are this screen with their own MessageForm. Holding the microphone button
// records; lifting the finger on it uploads the note, lifting it elsewhere (or losing the
// touch) drops the recording. "确认" sends the text and the note's reference; only a
// "Success" closes the screen, any other outcome keeps the text and the note and says so.
class MessageComposerScreen : public AppScreen<MessageComposerScreen>,
                              public platform::TextViewDelegate,
                              public platform::KeyboardAccessoryBarDelegate {
public:
    static constexpr const char* kClassName = "MessageComposerScreen";
    // The hold button's picture: the icon font's microphone.
    static constexpr const char* kHoldGlyph = "\uE606";
    using AppScreen::AppScreen;
    ~MessageComposerScreen() override;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // The hold button's touches.
    void touchDown();
    void speakBtnPress();
    void touchLost();
    // The play button of the uploaded note.
    void bofangluyin();
    // "确认".
    void shangchuanhuanhuanbaAll();

    bool shouldBeginEditing(platform::TextView& textView) override;
    bool shouldEndEditing(platform::TextView& textView) override;

    // For tests and the tour.
    std::shared_ptr<platform::TextView> contentTV() const { return contentTV_; }
    std::shared_ptr<platform::Button> holdButton() const { return holdButton_; }
    std::shared_ptr<platform::Button> yinpinBtn() const { return yinpinBtn_; }
    const std::shared_ptr<voice::VoiceNoteRecorder>& recorder() const { return recorder_; }

protected:
    virtual MessageForm form() const = 0;

private:
    void addSendButton(const ComposerLook& look);
    void addHoldControl(const ComposerLook& look);
    void addPlayButton(const MessageForm& form);
    void setHoldPressed(bool pressed);
    void uploaded(const voice::VoiceNoteRecorder::Outcome& outcome);
    void sent(const backend::BackendAnswer& answer);
    void showPlayButtonIdle();
    std::shared_ptr<platform::View> hudHost();

    std::shared_ptr<platform::TextView> contentTV_;
    std::shared_ptr<platform::Label> zhanweilabel_;
    std::shared_ptr<platform::Button> holdButton_;
    std::shared_ptr<platform::Button> yinpinBtn_;
    ComposerLook::Play playLook_ = ComposerLook::Play::roundPicture;
    std::shared_ptr<voice::VoiceNoteRecorder> recorder_;
    std::shared_ptr<voice::VoiceNotePlayer> player_;
    bool uploading_ = false;
};

// The parents' instruction (`typ` 3) or the letter to the head (`typ` 4).
class addZhutuoViewController : public MessageComposerScreen {
public:
    static constexpr const char* kClassName = "addZhutuoViewController";
    using MessageComposerScreen::MessageComposerScreen;
    std::string className() const override { return kClassName; }
    void setTyp(long typ) { typ_ = typ; }
    long typ() const { return typ_; }

protected:
    MessageForm form() const override;

private:
    long typ_ = 0;
};

// The answer to an instruction (`typ` 1) or to a letter to the head (any other `typ`).
class HuifuzhutuoViewController : public MessageComposerScreen {
public:
    static constexpr const char* kClassName = "HuifuzhutuoViewController";
    using MessageComposerScreen::MessageComposerScreen;
    std::string className() const override { return kClassName; }
    void setTyp(long typ) { typ_ = typ; }
    void setHuifuid(std::string id) { huifuid_ = std::move(id); }
    void setHuifujiazhang(std::string title) { huifujiazhang_ = std::move(title); }

protected:
    MessageForm form() const override;

private:
    long typ_ = 0;
    std::string huifuid_;
    std::string huifujiazhang_;
};

// The older answer to an instruction or letter (`typ` as above): no title, "保存", a framed text
// view, the hold button on a green panel, notes recorded at 8 kHz, and only a text is sent.
// No screen opens it.
class huifuHZutuoViewController : public MessageComposerScreen {
public:
    static constexpr const char* kClassName = "huifuHZutuoViewController";
    static constexpr int kHoldButtonTag = 101;
    using MessageComposerScreen::MessageComposerScreen;
    std::string className() const override { return kClassName; }
    void setTyp(long typ) { typ_ = typ; }
    void setHuifuid(std::string id) { huifuid_ = std::move(id); }

protected:
    MessageForm form() const override;

private:
    long typ_ = 0;
    std::string huifuid_;
};
