// Touches on the rows (router events), on-demand downloads with their states, voice playback
// with the proximity switch, the picture browser, the movie player, read receipts and read
// marks.
#include <utility>

#include "Chat/Cells/RouterEvents.h"
#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Conversation/MessageReadManager.h"
#include "Chat/Media/QKCDDeviceManager.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Log.h"
#include "Platform/UI/Application.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PhotoBrowser.h"

using namespace conversation;

namespace {

// Snapshot download states.
constexpr int kPending = 0, kDownloading = 1, kDownloaded = 2, kFailed = 3;
// Body kinds, with the same numbers ChatSendHelper writes into body.kind.
constexpr int kText = 1, kImage = 2, kVideo = 3, kVoice = 5;

// Looks at the first body only and gives null for a message without one, which callers must test.
// The pointer leads into the message, so it is good only while that message lives and its bodies
// stay unchanged.
const ChatMessageBodySnapshot* bodyOf(const ChatMessageSnapshot& message) {
    return message.bodies.empty() ? nullptr : &message.bodies.front();
}

constexpr const char* kAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

// A download under way is not missing, so asking again while it runs starts no second fetch.
bool missing(int status) { return status == kPending || status == kFailed; }

}  // namespace

// ---- Router events ----

void ChatViewController::routerEvent(const std::string& name,
                                     const std::map<std::string, std::string>& userInfo) {
    namespace router = chatui::router;
    // An absent key reads as an empty string, so the branches below need no lookup test of their
    // own.
    const auto value = [&](const char* key) {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? std::string() : it->second;
    };
    if (name == router::kRouterEventTextURLTapEventName) {
        const auto url = value(router::kURLKey);
        // Only web addresses open, through the platform's opener (which runs no shell).
        if (!url.empty()) platform::Application::shared().openURL(url);
        return;
    }
    // This event and the resend need no loaded row, so they are handled before the lookup that
    // would end the call.
    if (name == router::kRouterEventMenuTapEventName) return sendTextMessage(value(router::kTextKey));
    if (name == router::kResendButtonTapEventName) return resendMessage(value(router::kShouldResendCellKey));
    // Events carry the message id, not a position, because rows shift as messages arrive or go. A
    // tap on a message no longer in the list ends here.
    const auto index = rowOf(value(router::kMessageKey));
    if (!index) return;
    // A copy, not a reference: the handlers write to rows_ while they still read the tapped row.
    const auto row = rows_[*index];
    if (name == router::kRouterEventAudioBubbleTapEventName) return chatAudioCellBubblePressed(row);
    if (name == router::kRouterEventImageBubbleTapEventName) return chatImageCellBubblePressed(row);
    if (name == router::kRouterEventChatCellVideoTapEventName) return chatVideoCellPressed(row);
    if (name == router::kRouterEventLocationBubbleTapEventName)
        return chatLocationCellBubblePressed(row);
    if (name == router::kRouterEventChatHeadImageTapEventName) return chatHeadImagePressed(row);
}

// ---- Downloads ----

void ChatViewController::downloadMessageAttachments(const ChatMessageSnapshot& message) {
    // Fetches just what the bubble needs: the thumbnail of a picture or video, the file itself of
    // a voice. The full picture or video waits for a tap.
    const auto* body = bodyOf(message);
    if (!body || !chat()) return;
    if ((body->kind == kImage || body->kind == kVideo) && missing(body->thumbnailDownloadStatus)) {
        // The screen may be gone when the answer comes, so only a weak pointer is held and a late
        // answer then does nothing, not even show the hint.
        chat()->fetchAttachment(message, true, [weak = weakSelf()](const ChatMessageSnapshot& fetched,
                                                                   const QKErrorPtr& error) {
            auto me = weak.lock();
            if (!me) return;
            if (error) return showHint(platform::localizedString("message.thumImageFail"));
            me->reloadTableViewDataWithMessage(fetched);
        });
    } else if (body->kind == kVoice && missing(body->downloadStatus)) {
        chat()->fetchAttachmentInBackground(message);
    }
}

void ChatViewController::messageAttachmentsDidChange(const ChatMessageSnapshot& message,
                                                     const QKErrorPtr& error) {
    const auto* body = bodyOf(message);
    if (error || !body) return;
    // What counts as arrived depends on the kind. A picture with its thumbnail at 2 and its file
    // still at 0 has arrived, since the row draws the thumbnail; a voice with its file at 1 has
    // not.
    const bool arrived = ((body->kind == kImage || body->kind == kVideo) &&
                          body->thumbnailDownloadStatus == kDownloaded) ||
                         (body->kind == kVoice && body->downloadStatus == kDownloaded);
    if (!arrived) return;
    // The row may still be being made from the message as it arrived: the kept message takes
    // the attachment's state, and the row made from the older one is made again.
    for (auto& kept : messages_)
        if (kept.messageId == message.messageId) kept.bodies = message.bodies;
    reloadTableViewDataWithMessage(message);
}

// ---- Voice ----

void ChatViewController::chatAudioCellBubblePressed(const ChatRow& row) {
    // Points into the row passed in. That row is the copy made in routerEvent, so the pointer
    // outlasts the changes to rows_ below.
    const auto* body = bodyOf(row.message);
    if (!body || !chat()) return;
    // A tap on a failed voice only starts the download again; playing it takes another tap once
    // the file is there.
    if (body->downloadStatus == kFailed) {
        showHint(platform::localizedString("message.downloadingAudio"));
        chat()->fetchAttachmentInBackground(row.message);
        return;
    }
    if (body->downloadStatus == kDownloading)
        return showHint(platform::localizedString("message.downloadingAudio"));
    if (body->kind != kVoice) return;
    if (shouldAckMessage(row.message, true)) sendHasReadResponseForMessages({row.message});
    auto& reader = MessageReadManager::defaultManager();
    // The call itself moves the reader's playing id, so it runs once per tap; the row flags and
    // the device are brought into line with it afterwards.
    const auto decision = reader.prepareMessageAudioModel(row.model);
    auto device = QKCDDeviceManager::sharedInstance();
    if (decision.firstPlay) {
        // The played flag is kept in the message's extension, when it has one.
        if (auto index = rowOf(row.message.messageId)) rows_[*index].model.isPlayed = true;
        auto ext = row.message.ext;
        // Stored only when the flag is absent or not true, which spares a needless update. A
        // message whose extension is not an object gets no stored flag here, only the one in the
        // row's model.
        if (ext.is_object() && !(ext.contains("isPlayed") && ext["isPlayed"] == true)) {
            ext["isPlayed"] = true;
            auto changed = row.message;
            changed.ext = ext;
            chat()->updateMessageExt(changed, ext);
            // The tapped row is a copy, so the list's own row has to be given the new extension as
            // well.
            if (auto index = rowOf(row.message.messageId)) rows_[*index].message.ext = ext;
        }
    }
    // Runs before the branch on play, so a stop and a start both reach the cells, including the
    // row of a voice that was just replaced.
    refreshPlayingFlags();
    if (!decision.play) {
        device->stopPlaying();
        isPlayingAudio_ = false;
        return;
    }
    isPlayingAudio_ = true;
    device->enableProximitySensor();
    std::weak_ptr<ChatViewController> weak = weakSelf();
    // The rows belong to the main thread, so the end of playback is handled there whichever thread
    // reports it. The result is not looked at: a voice that failed is cleared just like one that
    // played through.
    device->asyncPlayingWithPath(body->localPath, [weak](QKVoiceResult) {
        platform::DispatchQueue::main()->async([weak] {
            // Comes before the test for the screen, because the manager is shared and outlives it;
            // otherwise a closed screen's voice would stay marked as playing.
            MessageReadManager::defaultManager().stopMessageAudioModel();
            auto me = weak.lock();
            if (!me) return;
            me->isPlayingAudio_ = false;
            me->refreshPlayingFlags();
            QKCDDeviceManager::sharedInstance()->disableProximitySensor();
        });
    });
}

// The rows' playing flags follow the read manager; the table reloads.
void ChatViewController::refreshPlayingFlags() {
    // With nothing playing this optional is empty and equals no id, so the loop turns the flag off
    // on each message row.
    const auto& playing = MessageReadManager::defaultManager().playingMessageId();
    for (auto& row : rows_)
        if (!row.isTime()) row.model.isPlaying = playing == row.message.messageId;
    if (tableView_) tableView_->reloadData();
}

void ChatViewController::stopAudioPlayingWithChangeCategory(bool) {
    auto device = QKCDDeviceManager::sharedInstance();
    device->stopPlaying();
    device->disableProximitySensor();
    // The device is shared, so the screen also takes itself off as delegate and hears no more
    // proximity changes until one is set again.
    device->setDelegate({});
    MessageReadManager::defaultManager().stopMessageAudioModel();
    isPlayingAudio_ = false;
    // Must come after the reader is stopped, since it copies the reader's playing id into the
    // rows.
    refreshPlayingFlags();
}

void ChatViewController::proximitySensorChanged(bool isCloseToUser) {
    // Near the ear the voice goes to the earpiece; away from it, to the speaker.
    auto audio = platform::media::AudioDevice::shared();
    // On iOS the play-and-record category uses the earpiece by default and the playback category
    // the speaker, so the choice of category alone picks the route.
    audio->setCategory(isCloseToUser ? kAudioSessionCategoryPlayAndRecord
                                     : kAudioSessionCategoryPlayback);
    audio->setActive(true);
    // With no voice playing the sensor has no more use, but it goes off only on the move away;
    // switched off near the ear, it could not report that move and the speaker would not come
    // back.
    if (!isCloseToUser && !isPlayingAudio_)
        QKCDDeviceManager::sharedInstance()->disableProximitySensor();
}

// ---- Pictures, videos, places and people ----

void ChatViewController::showPicture(const ChatMessageSnapshot& message) {
    const auto* body = bodyOf(message);
    if (!body || body->localPath.empty()) return;
    auto picture = platform::Image::fromFile(body->localPath);
    if (picture.isEmpty()) {
        platform::log::logger("chat")->info("Read {} failed!", body->localPath);
        return;
    }
    // Changed only once there is a picture to show, so the early returns above leave the scroll
    // flag as it was.
    isScrollToBottom_ = false;
    platform::PhotoBrowser::Photo photo;
    photo.image = picture;
    MessageReadManager::defaultManager().showBrowserWithImages(*this, {photo});
}

// One tap takes one step, by what is already here. Without a thumbnail it fetches that and stops;
// with the thumbnail at 2 and the file at 0 it fetches the file and then shows it; with both at 2
// and a path it shows the picture at once.
void ChatViewController::chatImageCellBubblePressed(const ChatRow& row) {
    const auto* body = bodyOf(row.message);
    if (!body || !chat()) return;
    auto weak = weakSelf();
    const auto thumbnailFetched = [weak](const ChatMessageSnapshot& fetched, const QKErrorPtr& error) {
        auto me = weak.lock();
        if (!me) return;
        if (error) return showHint(platform::localizedString("message.thumImageFail"));
        me->reloadTableViewDataWithMessage(fetched);
    };
    // A video reaching this handler gets at most its thumbnail; playing is left to
    // chatVideoCellPressed.
    if (body->kind == kVideo) {
        if (body->thumbnailDownloadStatus != kDownloaded)
            chat()->fetchAttachment(row.message, true, thumbnailFetched);
        return;
    }
    if (body->kind != kImage) return;
    if (body->thumbnailDownloadStatus != kDownloaded) {
        chat()->fetchAttachment(row.message, true, thumbnailFetched);
        return;
    }
    if (body->downloadStatus == kDownloaded && !body->localPath.empty()) {
        // The receipt goes only when the picture is at hand, so a tap that merely starts a
        // download does not acknowledge the message.
        if (shouldAckMessage(row.message, true)) sendHasReadResponseForMessages({row.message});
        return showPicture(row.message);
    }
    showHudInView(view(), platform::localizedString("message.downloadingImage"));
    // False asks for the full file, where true in the calls above asks for the thumbnail.
    chat()->fetchAttachment(row.message, false, [weak, row](const ChatMessageSnapshot& fetched,
                                                            const QKErrorPtr& error) {
        auto me = weak.lock();
        if (!me) return;
        // Hidden before the result is looked at, so a failure does not leave the progress display
        // standing.
        me->hideHud();
        const auto* got = bodyOf(fetched);
        // An answer without an error but with no body or no path counts as a failure too, as there
        // is no file to open.
        if (error || !got || got->localPath.empty())
            return showHint(platform::localizedString("message.imageFail"));
        // Asked again on the fetched message, because the reading situation may have changed
        // during the download.
        if (me->shouldAckMessage(fetched, true)) me->sendHasReadResponseForMessages({fetched});
        me->showPicture(fetched);
    });
}

// Unlike the picture handler, this one ignores the thumbnail: a file at 2 with a path plays at
// once, and otherwise the whole video is fetched first and played from the answer.
void ChatViewController::chatVideoCellPressed(const ChatRow& row) {
    const auto* body = bodyOf(row.message);
    if (!body || !chat()) return;
    if (body->downloadStatus == kDownloaded && !body->localPath.empty()) {
        if (shouldAckMessage(row.message, true)) sendHasReadResponseForMessages({row.message});
        return playVideoWithVideoPath(body->localPath);
    }
    showHudInView(view(), platform::localizedString("message.downloadingVideo"));
    chat()->fetchAttachment(row.message, false, [weak = weakSelf()](const ChatMessageSnapshot& fetched,
                                                                    const QKErrorPtr& error) {
        auto me = weak.lock();
        if (!me) return;
        me->hideHud();
        if (error) return showHint(platform::localizedString("message.videoFail"));
        if (me->shouldAckMessage(fetched, true)) me->sendHasReadResponseForMessages({fetched});
        const auto* got = bodyOf(fetched);
        if (got && !got->localPath.empty()) me->playVideoWithVideoPath(got->localPath);
    });
}

void ChatViewController::playVideoWithVideoPath(const std::string& path) {
    isScrollToBottom_ = false;
    auto player = std::make_shared<platform::MoviePlayerViewController>("file://" + path);
    presentViewController(player, true);
    player->play();
}

void ChatViewController::chatLocationCellBubblePressed(const ChatRow& row) {
    isScrollToBottom_ = false;
    auto location = std::make_shared<LocationViewController>(
        services(), platform::Coordinate{row.model.latitude, row.model.longitude});
    if (auto navigation = navigationController()) navigation->pushViewController(location, true);
}

void ChatViewController::chatHeadImagePressed(const ChatRow& row) {
    if (routes()) routes()->openProfile(*this, row.model.username);
}

void ChatViewController::showRoomContact() {
    // Done before the routes are tested, so the keyboard closes even when no other screen opens.
    view()->endEditing(true);
    if (!routes()) return;
    // A one-to-one conversation, type 0, matches neither test and opens nothing.
    if (conversationType_ == 1) routes()->openMemberList(*this, chatter_);
    if (conversationType_ == 2) routes()->openChatroomDetail(*this, chatter_);
}

// ---- Receipts and read marks ----

bool ChatViewController::shouldAckMessage(const ChatMessageSnapshot& message, bool opened) const {
    // The rule itself is a free function; the screen adds its state at the moment of the call. The
    // tap handlers pass true for opened.
    return conversation::shouldAckMessage(message, readSituation(), opened);
}

bool ChatViewController::shouldMarkMessageAsRead() const {
    return conversation::shouldMarkMessageAsRead(readSituation());
}

void ChatViewController::sendHasReadResponseForMessages(
    const std::vector<ChatMessageSnapshot>& messages) {
    if (messages.empty() || !chat()) return;
    chat()->sendReadReceipts(messages);
    // A receipt goes once: the loaded copies count as acknowledged now.
    for (const auto& sent : messages)
        for (auto& message : messages_)
            if (message.messageId == sent.messageId) message.isReadAcked = true;
}

void ChatViewController::markMessagesAsRead(const std::vector<ChatMessageSnapshot>& messages) {
    if (messages.empty() || !chat()) return;
    ChatServices::Names ids;
    for (const auto& message : messages) ids.push_back(message.messageId);
    // Ids alone do not name the conversation, so the chatter and the type go with them.
    chat()->markMessagesAsRead(chatter_, conversationType_, ids);
}

void ChatViewController::readReceiptDidReceive(const std::string& messageId, const std::string&) {
    // This is a copy of the kept message, so setting the flag changes nothing on screen until
    // updateMessage takes it back.
    if (auto loaded = loadedMessage(messageId)) {
        loaded->isReadAcked = true;
        updateMessage(*loaded);
    } else if (tableView_) {
        // No loaded message has this id, so there is no flag to set and the table is simply drawn
        // again.
        tableView_->reloadData();
    }
}
