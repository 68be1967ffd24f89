#pragma once

#include <memory>
#include <string>

#include "App/Backend/Hfb.h"
#include "App/Community/Voice/VoiceNotePlayer.h"
#include "App/Community/Voice/VoiceNoteRecorder.h"
#include "App/Kit/AppScreen.h"
#include "Platform/UI/TextInput.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

// What one kind of message screen sends: its texts, its action, the keys its `hfb` record
// carries beside the note and the text, and whether a note alone makes a message.
struct MessageForm {
    std::string title;
    std::string placeholder;
    std::string action;
    backend::HfbMembers extraMembers;
    bool noteAloneIsEnough = false;
    double playTitleFontSize = 13;
};

// A message with a text and at most one voice note: the instruction and letter composer and
// the reply screen are this screen with their own MessageForm. Holding the microphone button
// records; lifting the finger on it uploads the note, lifting it elsewhere (or losing the
// touch) drops the recording. "确认" sends the text and the note's reference; only a
// "Success" closes the screen, any other outcome keeps the text and the note and says so.
class MessageComposerScreen : public AppScreen<MessageComposerScreen>, public platform::TextViewDelegate {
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
    void uploaded(const voice::VoiceNoteRecorder::Outcome& outcome);
    void sent(const backend::BackendAnswer& answer);
    void showPlayButtonIdle();
    std::shared_ptr<platform::View> hudHost();

    std::shared_ptr<platform::TextView> contentTV_;
    std::shared_ptr<platform::Label> zhanweilabel_;
    std::shared_ptr<platform::Button> holdButton_;
    std::shared_ptr<platform::Button> yinpinBtn_;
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
