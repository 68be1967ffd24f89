#pragma once
// The conversation screen: one conversation with a chat user, a group or a chatroom, as a table
// of bubbles with time rows over the input bar. One class in several files, one per concern:
// set-up and lifecycle (ChatViewControllerSetup.cpp), the list (…List.cpp), sending and
// receiving (…Send.cpp), attachments, playback and receipts (…Attachments.cpp), the menu and
// clearing (…Menus.cpp).
//
// Threads: everything on the main thread. Message models (picture files read) are made on the
// screen's private serial queue from snapshots and handed back to the main queue, where the
// rows are assembled and swapped in whole before the table reloads; the table never sees a
// list that another queue changes.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Conversation/ChatRows.h"
#include "Chat/Conversation/ConversationRules.h"
#include "Chat/Input/DXChatBarMoreView.h"
#include "Chat/Input/DXMessageToolBar.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "Chat/Media/LocationViewController.h"
#include "Chat/Media/QKCDDeviceManager.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

namespace platform {
class Notification;
}

// ChatViewControllerDelegate (what a list that opens a conversation supplies for its chat
// users) is in ChatRoutes.h, with the road that hands it over.

class ChatViewController : public BaseViewController<ChatViewController>,
                           public ChatListener<ChatViewController>,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate,
                           public chatui::DXMessageToolBarDelegate,
                           public chatui::DXChatBarMoreViewDelegate,
                           public QKCDDeviceManagerDelegate,
                           public LocationViewDelegate {
public:
    static constexpr const char* kClassName = "ChatViewController";
    using ChatRow = conversation::ChatRow;
    using ChatRows = conversation::ChatRows;
    using ReadSituation = conversation::ReadSituation;

    // conversationType: 0 one-to-one (a chat user name), 1 group (a group id), 2 chatroom.
    ChatViewController(AppServicesPtr services, ChatContext context, std::string chatter,
                       int conversationType);
    // A group or not.
    ChatViewController(AppServicesPtr services, ChatContext context, std::string chatter,
                       bool isGroup);
    ~ChatViewController() override;

    const std::string& chatter() const { return chatter_; }
    int conversationType() const { return conversationType_; }
    bool isChatGroup() const { return conversationType_ != 0; }
    // The type of everything the screen sends.
    int messageType() const { return conversationType_ < 3 ? conversationType_ : 0; }
    std::weak_ptr<ChatViewControllerDelegate> delelgate;

    // ---- Set-up and lifecycle ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void keyBoardHidden();
    bool isInvisible() const { return isInvisible_; }
    // Becoming visible sends the due read receipts and marks the conversation read.
    void setIsInvisible(bool invisible);
    void back();
    void groupDidChange(const ChatGroupSnapshot& group, const QKErrorPtr& error) override;
    void loggedInFromOtherDevice() override;
    void removedFromServer() override;
    void chatroomOccupantDidJoin(const std::string& chatroomId, const std::string& username) override;
    void chatroomOccupantDidLeave(const std::string& chatroomId, const std::string& username) override;
    void kickedOutOfChatroom(const std::string& chatroomId, std::int64_t reason) override;

    // ---- The list ----
    // The rows the table shows (main thread).
    const ChatRows& rows() const { return rows_; }
    const std::vector<ChatMessageSnapshot>& messages() const { return messages_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<chatui::DXMessageToolBar>& chatToolBar() const { return chatToolBar_; }
    // A page of `count` messages before `before` (ms): the first page, or older ones in front.
    void loadMoreMessagesFrom(std::int64_t before, int count, bool append);
    void addMessage(const ChatMessageSnapshot& message);
    void reloadData();
    void reloadTableViewDataWithMessage(const ChatMessageSnapshot& message);
    void scrollViewToBottom(bool animated);
    void pullForOlderMessages();
    void offlineMessagesDidReceive(const std::vector<ChatMessageSnapshot>& messages) override;
    std::size_t numberOfRowsInSection(platform::TableView& tableView, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView& tableView,
                                   const platform::IndexPath& indexPath) override;

    // ---- Sending and receiving ----
    void sendTextMessage(const std::string& text);
    void sendImageMessage(const platform::Image& image);
    void sendAudioMessage(const std::string& voicePath, int duration);
    void sendVideoMessage(const std::string& videoPath);
    void sendLocationLatitude(double latitude, double longitude, const std::string& address) override;
    // Toolbar, more panel and picker.
    void didChangeFrameToHeight(double toHeight) override;
    void didSendText(const std::string& text) override;
    void inputTextViewWillBeginEditing(platform::TextView& inputTextView) override;
    void didStartRecordingVoiceAction(platform::View& recordView) override;
    void didCancelRecordingVoiceAction(platform::View& recordView) override;
    void didFinishRecoingVoiceAction(platform::View& recordView) override;
    // Whether the microphone may be used: yes unless the permission is refused at once (an
    // answer that comes later does not hold this recording back).
    bool canRecord() const;
    // A recording cut off: the overlay goes, the conversation is read, any voice stops.
    void didInterruptionRecordAudio();
    // The call session changed; reason 0 stops a voice playing.
    void callSessionStatusChanged(int status, int reason, const QKErrorPtr& error);
    void moreViewTakePicAction(chatui::DXChatBarMoreView& moreView) override;
    void moreViewPhotoAction(chatui::DXChatBarMoreView& moreView) override;
    void moreViewLocationAction(chatui::DXChatBarMoreView& moreView) override;
    void moreViewAudioCallAction(chatui::DXChatBarMoreView& moreView) override;
    void moreViewVideoCallAction(chatui::DXChatBarMoreView& moreView) override;
    void imagePickerDidFinish(const platform::ImagePicker::Result& result);
    // Library events.
    void messageDidSend(const ChatMessageSnapshot& message, const QKErrorPtr& error) override;
    void messageIdDidChange(const std::string& previousId, const std::string& messageId) override;
    void messageWasRefused(const std::string& messageId, const std::string& chatter,
                           const QKErrorPtr& error) override;
    void messageDidReceive(const ChatMessageSnapshot& message) override;
    void cmdMessageDidReceive(const ChatMessageSnapshot& message) override;
    void resendMessage(const std::string& messageId);

    // ---- Attachments, playback, viewing and receipts ----
    void routerEvent(const std::string& name,
                     const std::map<std::string, std::string>& userInfo) override;
    void downloadMessageAttachments(const ChatMessageSnapshot& message);
    bool shouldAckMessage(const ChatMessageSnapshot& message, bool opened) const;
    bool shouldMarkMessageAsRead() const;
    void sendHasReadResponseForMessages(const std::vector<ChatMessageSnapshot>& messages);
    void markMessagesAsRead(const std::vector<ChatMessageSnapshot>& messages);
    bool isPlayingAudio() const { return isPlayingAudio_; }
    void stopAudioPlayingWithChangeCategory(bool changeCategory);
    void showRoomContact();
    void proximitySensorChanged(bool isCloseToUser) override;
    void readReceiptDidReceive(const std::string& messageId, const std::string& from) override;
    void messageAttachmentsDidChange(const ChatMessageSnapshot& message,
                                     const QKErrorPtr& error) override;

    // ---- The menu and clearing ----
    void handleLongPress(platform::GestureRecognizer& recognizer);
    // The menu of the message row at `row` (a time row or no row: nothing).
    void showMenuForRow(std::size_t row);
    void copyMenuAction();
    void deleteMenuAction();
    // The message the menu was opened on (none once a menu action ran).
    const std::optional<std::string>& menuMessageId() const { return longPressMessageId_; }
    // The bar button's clearing, which asks first.
    void removeAllMessagesAsked();
    void removeAllMessagesNotified(const platform::Notification& notification);
    void exitGroup();
    void didLeaveGroup(const ChatGroupSnapshot& group, std::int64_t reason,
                       const QKErrorPtr& error) override;

protected:
    // What differs on a robot's screen: the extension of every message sent, and the cells.
    virtual platform::Json sendExtension() const { return nullptr; }
    virtual bool robotConversation() const { return false; }

private:
    // Set-up.
    void setupBarButtonItem();
    void setupViews();
    void joinChatroom(const std::string& chatroomId);
    void saveChatroom(const ChatroomSnapshot& chatroom);
    void didBecomeActive();
    // The audio session was interrupted: a recording or a playing voice is cut off.
    void audioSessionInterrupted(const platform::Notification& notification);
    void applicationDidEnterBackground();
    ReadSituation readSituation() const;
    double hintOffset() const;
    // List.
    using Models = std::vector<ChatRow>;
    // Message rows made on the private queue, then `done` on the main queue while the screen lives.
    void makeRows(std::vector<ChatMessageSnapshot> messages,
                  std::function<void(ChatViewController&, Models)> done);
    void pageLoaded(std::vector<ChatMessageSnapshot> page, bool append, Models models);
    void messageRowsMade(Models models);
    // Names and avatars of the opening list, then of the senders' profiles, for the rows.
    void applyDelegateNames(Models& models) const;
    void storePlayedFlags(const std::vector<ChatMessageSnapshot>& messages);
    void replaceRows(ChatRows rows);
    // The reload of rows that arrived, when one is still to come: at once.
    void showArrivedRows();
    void replaceRow(std::size_t index, ChatRow row);
    std::optional<std::size_t> rowOf(const std::string& messageId) const;
    std::optional<ChatMessageSnapshot> loadedMessage(const std::string& messageId) const;
    void updateMessage(const ChatMessageSnapshot& message);
    // Send.
    void sent(const ChatMessageSnapshot& message);
    void pickMedia(platform::ImagePicker::SourceType source, bool allowsVideos);
    void exportAndSendVideo(const std::string& moviePath);
    // Attachments.
    void chatAudioCellBubblePressed(const ChatRow& row);
    void chatImageCellBubblePressed(const ChatRow& row);
    void chatVideoCellPressed(const ChatRow& row);
    void chatLocationCellBubblePressed(const ChatRow& row);
    void chatHeadImagePressed(const ChatRow& row);
    void showPicture(const ChatMessageSnapshot& message);
    void playVideoWithVideoPath(const std::string& path);
    void refreshPlayingFlags();
    // Menus.
    void clearConversation();
    void popBackToAndOff(bool animated);

    const std::string chatter_;
    const int conversationType_;
    std::vector<ChatMessageSnapshot> messages_;  // main thread, oldest first
    ChatRows rows_;                              // main thread; what the table shows
    std::optional<std::int64_t> lastTimeRowMs_;  // main thread: the newest time row's time
    bool isInvisible_ = false;
    bool isScrollToBottom_ = true;
    bool isPlayingAudio_ = false;
    bool isKicked_ = false;
    bool reloadForArrivalsPosted_ = false;
    std::optional<std::string> longPressMessageId_;
    // Ids the server replaced, for rows still being made under the old one.
    std::map<std::string, std::string> renamedIds_;
    std::shared_ptr<platform::DispatchQueue> messageQueue_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::RefreshHeader> slimeView_;
    std::shared_ptr<chatui::DXMessageToolBar> chatToolBar_;
    std::shared_ptr<chatui::DXChatBarMoreView> moreView_;
};

// The same screen for a chat with a robot account: every message it sends carries
// {"qk_robot_message": true}, and its rows use the robot cells.
class RobotChatViewController : public ChatViewController {
public:
    using ChatViewController::ChatViewController;
    std::string className() const override { return "RobotChatViewController"; }

protected:
    platform::Json sendExtension() const override;
    bool robotConversation() const override { return true; }
};

// A plain screen with only the conversation screen's background.
class personageChatViewControllerViewController
    : public BaseViewController<personageChatViewControllerViewController> {
public:
    static constexpr const char* kClassName = "personageChatViewControllerViewController";
    // The chatter and the kind are not used.
    personageChatViewControllerViewController(AppServicesPtr services, ChatContext context,
                                              const std::string& chatter = {}, bool isGroup = false);
    void viewDidLoad() override;
};
