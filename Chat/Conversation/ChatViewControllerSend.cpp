// Sending and receiving: text, pictures, voice, videos and locations made into messages, their
// send results on the rows, resending, and messages that arrive.
#include <chrono>
#include <random>
#include <utility>

#include "Chat/Conversation/ChatSendHelper.h"
#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Device/ImagePickerController.h"
#include "Platform/Device/RecordPermission.h"
#include "Platform/Media/VideoExport.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SearchBar.h"

using namespace conversation;

namespace {

// A voice file's name: the second and a random number, so two in one second differ.
std::string voiceFileName() {
    // Seeded once and kept between calls. The random part is not padded, so second 1700000000 and
    // number 42 give "170000000042".
    static std::mt19937 random{std::random_device{}()};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    return std::to_string(seconds) +
           std::to_string(std::uniform_int_distribution<int>(0, 99999)(random));
}

}  // namespace

// ---- Sending ----

void ChatViewController::sent(const ChatMessageSnapshot& message) {
    // Every send method ends here. An empty id means there is no message to list, so no row is
    // added.
    if (!message.messageId.empty()) addMessage(message);
}

// Like the other send methods, this does nothing without a chat. The message is listed as soon as
// the helper returns it, before the outcome is known; messageDidSend or messageWasRefused later
// changes its state.
void ChatViewController::sendTextMessage(const std::string& text) {
    if (!chat()) return;
    sent(ChatSendHelper::sendTextMessageWithString(*chat(), text, chatter_, messageType(), false,
                                                   sendExtension()));
}

void ChatViewController::sendImageMessage(const platform::Image& image) {
    if (!chat()) return;
    sent(ChatSendHelper::sendImageMessageWithImage(*chat(), image, chatter_, messageType(), false,
                                                   sendExtension()));
}

// The path and duration come from the recorder, by way of didFinishRecoingVoiceAction.
void ChatViewController::sendAudioMessage(const std::string& voicePath, int duration) {
    if (!chat()) return;
    sent(ChatSendHelper::sendVoice(*chat(), voicePath, duration, chatter_, messageType(), false,
                                   sendExtension()));
}

// Expects the exported file, not the picked movie; exportAndSendVideo calls it once that file
// exists.
void ChatViewController::sendVideoMessage(const std::string& videoPath) {
    if (!chat()) return;
    sent(ChatSendHelper::sendVideo(*chat(), videoPath, chatter_, messageType(), false,
                                   sendExtension()));
}

void ChatViewController::sendLocationLatitude(double latitude, double longitude,
                                              const std::string& address) {
    if (!chat()) return;
    sent(ChatSendHelper::sendLocationLatitude(*chat(), latitude, longitude, address, chatter_,
                                              messageType(), false, sendExtension()));
}

// ---- The input bar ----

void ChatViewController::didSendText(const std::string& text) {
    // Empty text stops here, since sendTextMessage does not check for it.
    if (!text.empty()) sendTextMessage(text);
}

void ChatViewController::inputTextViewWillBeginEditing(platform::TextView&) {
    // The menu is shared with the message rows, so copy and delete items from an earlier long
    // press would otherwise still be there while typing.
    platform::MenuController::shared().menuItems.clear();
}

// The answer starts as true and turns false only when a refusal arrives before the request
// returns. An answer that comes later has no effect on this call.
bool ChatViewController::canRecord() const {
    // Shared with the request: an answer after the check writes into it harmlessly.
    auto allowed = std::make_shared<bool>(true);
    platform::RecordPermission::shared().requestRecordPermission([allowed](bool granted) {
        if (!granted) *allowed = false;
    });
    return *allowed;
}

void ChatViewController::didStartRecordingVoiceAction(platform::View& recordView) {
    if (!canRecord()) return;
    // The view passed in is centred by its middle point: in a view of 320 by 480 that is 160, 240.
    // The overlay added below is the tool bar's own recordView, which may be absent.
    recordView.setCenter({view()->bounds().size.width / 2, view()->bounds().size.height / 2});
    if (auto overlay = chatToolBar_ ? chatToolBar_->recordView : nullptr) {
        view()->addSubview(overlay);
        view()->bringSubviewToFront(overlay);
    }
    // Each recording gets a fresh name, so it does not write over one that is still being sent. A
    // result that is set means the start failed, and that is only logged.
    QKCDDeviceManager::sharedInstance()->asyncStartRecordingWithFileName(
        voiceFileName(), [](QKVoiceResult result) {
            if (result)
                platform::log::logger("chat")->info(
                    "{}", platform::localizedString("message.startRecordFail"));
        });
}

// The touch on the bar is cancelled first, so the recording is not finished and sent as if the
// finger had been lifted. Playback is then stopped as well, with a change of audio category.
void ChatViewController::didInterruptionRecordAudio() {
    if (chatToolBar_) chatToolBar_->cancelTouchRecord();
    if (chat()) chat()->markAllMessagesAsRead(chatter_, conversationType_);
    stopAudioPlayingWithChangeCategory(true);
}

void ChatViewController::callSessionStatusChanged(int, int reason, const QKErrorPtr&) {
    // Only reason 0 stops playback, and only when something is playing; the status and the error
    // play no part.
    if (reason == 0 && QKCDDeviceManager::sharedInstance()->isPlaying())
        stopAudioPlayingWithChangeCategory(false);
}

void ChatViewController::audioSessionInterrupted(const platform::Notification& notification) {
    const auto& info = notification.info();
    // The check for an object comes first because value() can only look up a key in one. A notice
    // without "began", or with it false, such as the end of an interruption, changes nothing.
    if (!info.is_object() || !info.value("began", false)) return;
    // An interruption during a recording cancels it. Otherwise the call handler is reused with
    // reason 0, which stops a voice message that is playing.
    if (QKCDDeviceManager::sharedInstance()->isRecording())
        didInterruptionRecordAudio();
    else
        callSessionStatusChanged(0, 0, nullptr);
}

void ChatViewController::didCancelRecordingVoiceAction(platform::View&) {
    QKCDDeviceManager::sharedInstance()->cancelCurrentRecording();
}

// A recording that ended well is sent as a voice message. Any other result shows the "too short"
// text and blocks the record button for one second, so the next press cannot come while the text
// is up.
void ChatViewController::didFinishRecoingVoiceAction(platform::View&) {
    std::weak_ptr<ChatViewController> weak = weakSelf();
    QKCDDeviceManager::sharedInstance()->asyncStopRecordingWithCompletion(
        [weak](const std::string& path, int duration, QKVoiceResult result) {
            // The recorder may end on its own thread; the list changes on the main thread.
            platform::DispatchQueue::main()->async([weak, path, duration, result] {
                auto me = weak.lock();
                if (!me) return;
                // A result that is not set means success, the same convention as when the
                // recording starts.
                if (!result) return me->sendAudioMessage(path, duration);
                me->showHudInView(me->view(), platform::localizedString("media.timeShort"));
                if (me->chatToolBar_) me->chatToolBar_->recordButton()->setEnabled(false);
                // The timer holds the screen weakly, so leaving the chat within that second does
                // not keep it alive. Hiding the text and enabling the button belong together and
                // happen in the same step.
                platform::DispatchQueue::main()->after(std::chrono::seconds(1), [weak] {
                    if (auto again = weak.lock()) {
                        again->hideHud();
                        if (again->chatToolBar_) again->chatToolBar_->recordButton()->setEnabled(true);
                    }
                });
            });
        });
}

// ---- The more panel and the picker ----

void ChatViewController::pickMedia(platform::ImagePicker::SourceType source, bool allowsVideos) {
    // The stored flag marks the time the picker is up; imagePickerDidFinish clears it when the
    // dismissal is complete.
    platform::UserDefaults::standard()->setBool(true, chatKey::isShowPicker);
    keyBoardHidden();
    platform::ImagePicker::Request request;
    request.sourceType = source;
    request.allowsVideos = allowsVideos;
    auto picker =
        platform::ImagePickerController::make(request, bind(&ChatViewController::imagePickerDidFinish));
    if (!picker) return;
    presentViewController(picker, true);
    // Paired with setIsInvisible(false) at the end of imagePickerDidFinish. The chat counts as out
    // of sight while the picker covers it.
    setIsInvisible(true);
}

void ChatViewController::moreViewPhotoAction(chatui::DXChatBarMoreView&) {
    pickMedia(platform::ImagePicker::SourceType::photoLibrary, false);
}

void ChatViewController::moreViewTakePicAction(chatui::DXChatBarMoreView&) {
    pickMedia(platform::ImagePicker::SourceType::camera, true);
}

void ChatViewController::moreViewLocationAction(chatui::DXChatBarMoreView&) {
    // The more panel of this app offers no location button; the screen is there for one.
    keyBoardHidden();
    auto location = std::make_shared<LocationViewController>(services());
    // The screen passes itself as the delegate, so a chosen place comes back to this conversation.
    location->delegate = std::static_pointer_cast<LocationViewDelegate>(self());
    if (auto navigation = navigationController()) navigation->pushViewController(location, true);
}

void ChatViewController::moreViewAudioCallAction(chatui::DXChatBarMoreView&) {
    keyBoardHidden();
    // The call is not started here: the notification carries the chatter and the kind of call.
    // Type 0 is the audio call, and moreViewVideoCallAction posts the same name with type 1.
    platform::NotificationCenter::defaultCenter().post(
        "callOutWithChatter", {}, platform::Json{{"chatter", chatter_}, {"type", 0}});
}

void ChatViewController::moreViewVideoCallAction(chatui::DXChatBarMoreView&) {
    keyBoardHidden();
    platform::NotificationCenter::defaultCenter().post(
        "callOutWithChatter", {}, platform::Json{{"chatter", chatter_}, {"type", 1}});
}

// Serves picking and cancelling alike. Both dismiss the picker and make the chat visible again,
// but only a real choice sends something: a video goes through the export first, a picture is sent
// directly, and an empty picture is dropped.
void ChatViewController::imagePickerDidFinish(const platform::ImagePicker::Result& result) {
    dismissViewController(true, [] {
        platform::UserDefaults::standard()->setBool(false, chatKey::isShowPicker);
    });
    if (!result.cancelled) {
        if (result.isVideo)
            exportAndSendVideo(result.mediaPath);
        else if (!result.originalImage.isEmpty())
            sendImageMessage(result.originalImage);
    }
    setIsInvisible(false);
}

// The picked movie becomes an MPEG-4 file beside it, off the main thread. Only a finished
// export whose file exists is sent, and only then does the picked movie go; a failed one keeps
// the movie, sends nothing and says so.
void ChatViewController::exportAndSendVideo(const std::string& moviePath) {
    const auto output = platform::media::mpeg4PathFor(moviePath);
    std::weak_ptr<ChatViewController> weak = weakSelf();
    // The block takes copies of the paths and a weak pointer, so a long export does not hold the
    // screen. If the chat is left meanwhile, the export still runs to its end but nothing is sent.
    platform::DispatchQueue::global()->async([weak, moviePath, output] {
        const auto error = platform::media::exportToMpeg4(moviePath, output);
        const bool exported = !error && platform::files::exists(output);
        // If the two paths were the same, removing the movie would delete the very file about to
        // be sent.
        if (exported && output != moviePath) {
            std::error_code removal;
            // This form of remove reports through the error code and does not throw, so a movie
            // that cannot be deleted is logged and the video is still sent.
            std::filesystem::remove(moviePath, removal);
            if (removal)
                platform::log::logger("chat")->info("failed to remove file, error:{}.",
                                                    removal.message());
        } else if (error) {
            platform::log::logger("chat")->info("failed, error:{}.", *error);
        }
        // Sending adds to the message list, which is changed on the main queue only.
        platform::DispatchQueue::main()->async([weak, output, exported] {
            auto me = weak.lock();
            if (!me) return;
            if (exported)
                me->sendVideoMessage(output);
            else
                showHint(platform::localizedString("message.videoExportFail"));
        });
    });
}

// ---- Send results ----

void ChatViewController::messageIdDidChange(const std::string& previousId,
                                            const std::string& messageId) {
    // A message known as "a1" may have a row in the making that still carries "a1" when the
    // server's id "77" arrives. This entry lets messageRowsMade give that row the new id. The
    // list, the finished rows and the open menu are renamed directly below.
    renamedIds_[previousId] = messageId;
    for (auto& message : messages_)
        if (message.messageId == previousId) message.messageId = messageId;
    for (auto& row : rows_)
        if (!row.isTime() && row.message.messageId == previousId) {
            // The row holds the id twice, in its message and in its model, and both must agree
            // because rows are found by one and drawn from the other.
            row.message.messageId = messageId;
            row.model.messageId = messageId;
        }
    if (longPressMessageId_ == previousId) longPressMessageId_ = messageId;
}

void ChatViewController::messageDidSend(const ChatMessageSnapshot& message, const QKErrorPtr&) {
    // The search is by id, so when the server has given a new one, messageIdDidChange has to run
    // before this. For a message that is not loaded the table is simply reloaded.
    const auto loaded = loadedMessage(message.messageId);
    if (!loaded) {
        if (tableView_) tableView_->reloadData();
        return;
    }
    auto changed = *loaded;
    // Only the delivery state is taken over at first. It reaches the list even when the row is
    // still being made, and messageRowsMade then picks it up from there.
    changed.deliveryState = message.deliveryState;
    updateMessage(changed);
    // The bodies as the send left them (an uploaded picture's files), for the row.
    if (message.conversationChatter == chatter_) reloadTableViewDataWithMessage(message);
}

void ChatViewController::messageWasRefused(const std::string& messageId,
                                           const std::string& chatter, const QKErrorPtr& error) {
    // Without an error, or for another conversation, there is nothing to mark.
    if (!error || chatter != chatter_) return;
    const auto loaded = loadedMessage(messageId);
    if (!loaded) return;
    auto changed = *loaded;
    // updateMessage casts this number to chatui::DeliveryState for the row, so it must stay in
    // step with that enum.
    changed.deliveryState = 3;
    updateMessage(changed);
    // Every refusal changes the row's state, but only forbidden words are explained with a hint.
    if (error->errorCode() == QKErrorMessageContainSensitiveWords)
        showHint(platform::localizedString("message.forbiddenWords"), hintOffset());
}

void ChatViewController::resendMessage(const std::string& messageId) {
    auto index = rowOf(messageId);
    // The row must exist, so a message whose row is still being made cannot be resent yet.
    // canResend decides from the present delivery state, which keeps a second tap from sending
    // again once the state has moved on.
    if (!index || !chat() || !canResend(rows_[*index].message.deliveryState)) return;
    if (auto again = chat()->resendMessage(rows_[*index].message)) {
        // The same message is sent again, so its row stays in place with a new state and no second
        // row is added. When the resend returns nothing, the old state remains.
        auto changed = rows_[*index].message;
        changed.deliveryState = again->deliveryState;
        updateMessage(changed);
    }
}

// ---- Receiving ----

void ChatViewController::messageDidReceive(const ChatMessageSnapshot& message) {
    if (message.conversationChatter != chatter_) return;
    // The message is added first and then answered. The read receipt and the local read mark are
    // decided separately, so either can happen without the other.
    addMessage(message);
    if (shouldAckMessage(message, false)) sendHasReadResponseForMessages({message});
    if (shouldMarkMessageAsRead()) markMessagesAsRead({message});
}

void ChatViewController::cmdMessageDidReceive(const ChatMessageSnapshot& message) {
    // A command message gets no row and is not added to messages_; the hint is all that shows of
    // it.
    if (message.conversationChatter == chatter_) showHint(platform::localizedString("receiveCmd"));
}
