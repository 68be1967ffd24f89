// Set-up and lifecycle: the fields, the views, the listener, visibility, chatroom membership
// and the events that concern the screen as a whole.
#include <utility>

#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/Text.h"
#include "Chat/Conversation/MessageReadManager.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"

using namespace conversation;

namespace {

// Names nothing in the app posts today, observed for the screens that will.
constexpr const char* kInsertCallMessage = "insertCallMessage";
constexpr const char* kCallOutWithChatter = "callOutWithChatter";
constexpr const char* kCallControllerClose = "callControllerClose";
constexpr const char* kBackgroundPicture = "Information_birthday_background";

// Both screens in these sources add this as a subview of their own view. The alpha of 0.05 leaves
// only a faint trace of it, and the flexible width and height let it follow its parent when that
// changes size.
std::shared_ptr<platform::ImageView> backgroundPicture(const platform::Rect& frame) {
    auto picture = std::make_shared<platform::ImageView>(platform::Image::named(kBackgroundPicture));
    picture->setFrame(frame);
    picture->setAlpha(0.05);
    picture->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth |
                                 platform::AutoresizingMask::flexibleHeight);
    return picture;
}

// Both arguments are handed over whatever the key's text uses. With a single name, as for
// "chatroom.joinFailed", the second argument is an empty string.
std::string format(const std::string& key, const std::string& first,
                   const std::string& second = {}) {
    return platform::formatString(platform::localizedString(key), {first, second});
}

}  // namespace

// The conversation is opened and marked read here, before any view exists. The body goes through
// chat() because the services parameter has already been moved into the base class and must not be
// used again. Without a chat service both steps are skipped.
ChatViewController::ChatViewController(AppServicesPtr services, ChatContext context,
                                       std::string chatter, int conversationType)
    : BaseViewController(std::move(services), std::move(context)),
      chatter_(std::move(chatter)),
      conversationType_(conversationType),
      messageQueue_(platform::DispatchQueue::create("ChatViewController.messages")) {
    if (chat()) {
        chat()->openConversation(chatter_, conversationType_);
        chat()->markAllMessagesAsRead(chatter_, conversationType_);
    }
}

// The flag gives only type 1 (group) or 0 (one to one). A chatroom, type 2, has to come through
// the constructor that takes the type as a number.
ChatViewController::ChatViewController(AppServicesPtr services, ChatContext context,
                                       std::string chatter, bool isGroup)
    : ChatViewController(std::move(services), std::move(context), std::move(chatter),
                         isGroup ? 1 : 0) {}

// Runs when the last owner lets the screen go, which may be long after it left the navigation
// stack. What is started here must not refer back to the screen.
ChatViewController::~ChatViewController() {
    if (tableView_) {
        tableView_->dataSource.reset();
        tableView_->tableDelegate.reset();
    }
    // The device manager holds the screen weakly; only a voice still playing is stopped.
    if (isPlayingAudio_) {
        QKCDDeviceManager::sharedInstance()->stopPlaying();
        MessageReadManager::defaultManager().stopMessageAudioModel();
    }
    // A chatroom is left with the screen, unless it put the user out already; the chatroom's
    // conversation goes whatever the leave answers.
    if (conversationType_ == 2 && !isKicked_ && chat()) {
        // The service and the id are copied into locals and captured by value, because the answer
        // may come when this object and its members no longer exist.
        auto services = chat();
        const auto chatroomId = chatter_;
        services->leaveChatroom(chatroomId, [services, chatroomId](const ChatroomSnapshot&,
                                                                   const QKErrorPtr&) {
            services->removeConversation(chatroomId, true);
        });
    }
}

// The order matters in a few places: the background goes in before the other views, setupViews()
// creates the table that the tap recognizer is attached to, and the first page is asked for once
// there is a table to show it.
void ChatViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    observe(platform::ApplicationDidBecomeActiveNotification, &ChatViewController::didBecomeActive);
    view()->setBackgroundColor(platform::Color(248 / 255.0, 248 / 255.0, 248 / 255.0));
    // Added first, so the table and the tool bar lie over it. The table's own background is fully
    // transparent, which lets the picture show through.
    view()->addSubview(backgroundPicture(view()->bounds()));
    QKCDDeviceManager::sharedInstance()->setDelegate(
        std::static_pointer_cast<QKCDDeviceManagerDelegate>(self()));
    listenToChat(chat());
    observe(chatNotification::removeAllMessages, &ChatViewController::removeAllMessagesNotified);
    observe(chatNotification::exitGroup, &ChatViewController::exitGroup);
    observe(platform::ApplicationDidEnterBackgroundNotification,
            &ChatViewController::applicationDidEnterBackground);
    observe(platform::media::kAudioSessionInterruptionNotification, &ChatViewController::audioSessionInterrupted);
    // viewWillAppear() reads this flag, so the first appearance scrolls to the newest message.
    isScrollToBottom_ = true;
    setupBarButtonItem();
    setupViews();
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    // The touch still reaches the row beneath, so one tap can both put the keyboard away and act
    // on a bubble.
    tap->cancelsTouchesInView = false;
    tap->addTarget([weak = weakSelf()](platform::GestureRecognizer&) {
        if (auto me = weak.lock()) me->keyBoardHidden();
    });
    // On the list: a tap there puts the keyboard and the panels away (the bar's own buttons
    // keep their taps).
    tableView_->addGestureRecognizer(tap);
    // The bound is one millisecond past the present, so a message stamped in this very millisecond
    // still lies before it: at 1000 the bound is 1001.
    loadMoreMessagesFrom(platform::Clock::shared().millisecondsSince1970() + 1, kPageSize, false);
    // While a call covers the screen it counts as not seen, so messages that arrive then wait for
    // their receipts. The closing notice below ends that state and sends what is due.
    platform::NotificationCenter::defaultCenter().addObserver(
        weakSelf(), kCallOutWithChatter, {}, [weak = weakSelf()](const platform::Notification&) {
            if (auto me = weak.lock()) me->setIsInvisible(true);
        });
    platform::NotificationCenter::defaultCenter().addObserver(
        weakSelf(), kCallControllerClose, {}, [weak = weakSelf()](const platform::Notification&) {
            if (auto me = weak.lock()) me->setIsInvisible(false);
        });
    (void)kInsertCallMessage;
    // Joining comes last because it puts a progress HUD into view(), which should lie over the
    // views made above.
    if (conversationType_ == 2) joinChatroom(chatter_);
}

// The table and the bar share the height without overlap: with bounds 480 high and a bar of 46,
// the table takes 0 to 434 and the bar starts at 434.
void ChatViewController::setupViews() {
    const auto bounds = view()->bounds();
    const double barHeight = chatui::DXMessageToolBar::defaultHeight();
    tableView_ = std::make_shared<platform::TableView>(
        platform::Rect{0, 0, bounds.size.width, bounds.size.height - barHeight},
        platform::TableView::Style::plain);
    tableView_->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth |
                                    platform::AutoresizingMask::flexibleHeight);
    tableView_->dataSource = std::static_pointer_cast<platform::TableViewDataSource>(self());
    tableView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self()));
    tableView_->setBackgroundColor(platform::Color(0, 0, 0, 0));
    tableView_->setTableFooterView(std::make_shared<platform::View>());
    tableView_->separatorStyle = platform::TableView::SeparatorStyle::none;
    tableView_->setAccessibilityLabel("messages");
    auto press = std::make_shared<platform::LongPressGestureRecognizer>();
    press->minimumPressDuration = 0.5;
    press->addTarget(self(), &ChatViewController::handleLongPress);
    tableView_->addGestureRecognizer(press);
    view()->addSubview(tableView_);
    // The table belongs to the screen and the header is attached to the table, so the block holds
    // the screen weakly. A strong capture would let the screen keep itself alive.
    slimeView_ = platform::RefreshHeader::attach(tableView_, [weak = weakSelf()] {
        if (auto me = weak.lock()) me->pullForOlderMessages();
    });

    // The flexible top margin keeps the bar at the bottom edge when the view's height changes.
    chatToolBar_ = chatui::DXMessageToolBar::create(
        {0, bounds.size.height - barHeight, bounds.size.width, barHeight});
    chatToolBar_->setAutoresizingMask(platform::AutoresizingMask::flexibleTopMargin |
                                      platform::AutoresizingMask::flexibleRightMargin);
    chatToolBar_->delegate = std::static_pointer_cast<chatui::DXMessageToolBarDelegate>(self());
    // The bar asks for the level through this block whenever it needs it. The block captures
    // nothing, so it may outlive the screen.
    chatToolBar_->recordingLevel = [] {
        return QKCDDeviceManager::sharedInstance()->qkPeekRecorderVoiceMeter();
    };
    // Only 1 or 0 is passed on, so the panel knows a group from everything else and never sees a
    // chatroom's type 2.
    moreView_ = chatui::DXChatBarMoreView::create({0, 46, bounds.size.width, 80}, isChatGroup() ? 1 : 0);
    moreView_->setBackgroundColor(platform::Color(240 / 255.0, 242 / 255.0, 247 / 255.0));
    moreView_->setAutoresizingMask(platform::AutoresizingMask::flexibleTopMargin);
    moreView_->delegate = std::static_pointer_cast<chatui::DXChatBarMoreViewDelegate>(self());
    chatToolBar_->moreView = moreView_;
    view()->addSubview(chatToolBar_);
}

// barButtonFor() chooses picture and width by type, for example 60 wide for a group and 44 for one
// to one. A group's button opens the member list; the other one asks before it clears the
// messages.
void ChatViewController::setupBarButtonItem() {
    const auto button = barButtonFor(conversationType_);
    auto control = std::make_shared<platform::Button>(platform::Rect{0, 0, button.width, 44});
    control->setImage(platform::Image::named(button.image));
    control->setAccessibilityLabel(button.image);
    if (isChatGroup())
        onTap(*control, &ChatViewController::showRoomContact);
    else
        onTap(*control, &ChatViewController::removeAllMessagesAsked);
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(control));
}

// isScrollToBottom_ works for one appearance: code that sets it to false saves the reading
// position for the next return, and this method then turns it on again. Becoming visible comes
// last and sends the receipts that fell due meanwhile.
void ChatViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    platform::UserDefaults::standard()->setBool(false, chatKey::isShowPicker);
    if (isScrollToBottom_)
        scrollViewToBottom(false);
    else
        isScrollToBottom_ = true;
    setIsInvisible(false);
}

// Everything shown so far is marked read before the screen turns invisible. From then on arriving
// messages are neither marked nor acknowledged until it appears again.
void ChatViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    if (chat()) chat()->markAllMessagesAsRead(chatter_, conversationType_);
    QKCDDeviceManager::sharedInstance()->disableProximitySensor();
    setIsInvisible(true);
}

void ChatViewController::keyBoardHidden() {
    if (chatToolBar_) chatToolBar_->endEditing(true);
}

// Turning invisible only sets the flag. Turning visible goes through all loaded messages, sends
// receipts for those still owed one and marks the conversation read. A repeated call with false
// does not send a receipt twice. The flag is set first because readSituation() hands it out.
void ChatViewController::setIsInvisible(bool invisible) {
    isInvisible_ = invisible;
    if (invisible) return;
    std::vector<ChatMessageSnapshot> due;
    for (const auto& message : messages_)
        if (shouldAckMessage(message, false)) due.push_back(message);
    sendHasReadResponseForMessages(due);
    if (chat()) chat()->markAllMessagesAsRead(chatter_, conversationType_);
}

// Gathers what decides whether a message counts as read: who is logged in, whether the application
// is in the background and whether the screen is hidden. Without a chat service the name is empty.
ReadSituation ChatViewController::readSituation() const {
    return {chat() ? chat()->loginUsername() : std::string(),
            platform::Application::shared().applicationState() ==
                platform::Application::State::background,
            isInvisible_};
}

// The offset shrinks as the bar grows and may turn negative: a bar of 46 gives 4, one of 96 gives
// -46, and no bar gives 50.
double ChatViewController::hintOffset() const {
    return 50 - (chatToolBar_ ? chatToolBar_->frame().size.height : 0);
}

// A conversation without a latest message is removed on the way out, so merely opening a chat
// leaves no empty entry behind. The false means that its messages are not asked to be deleted with
// it.
void ChatViewController::back() {
    if (chat() && !chat()->openConversation(chatter_, conversationType_).latestMessage)
        chat()->removeConversation(chatter_, false);
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

void ChatViewController::didBecomeActive() { reloadData(); }

// A recording held by touch is cancelled, since the finger's release may not reach the bar once
// the application is in the background.
void ChatViewController::applicationDidEnterBackground() {
    if (chatToolBar_) chatToolBar_->cancelTouchRecord();
    if (chat()) chat()->markAllMessagesAsRead(chatter_, conversationType_);
}

// ---- Chatrooms ----

void ChatViewController::joinChatroom(const std::string& chatroomId) {
    showHudInView(view(), platform::localizedString("chatroom.joining"));
    auto services = chat();
    // The answer holds the service strongly and the screen weakly: the screen may close at any
    // time, but undoing a membership still needs the service.
    std::weak_ptr<ChatViewController> weak = weakSelf();
    services->joinChatroom(chatroomId, [weak, services, chatroomId](const ChatroomSnapshot& chatroom,
                                                                     const QKErrorPtr& error) {
        // Membership is decided by the error code and not by the mere presence of an error. No
        // error counts as code 0, and QKErrorChatroomJoined also means that the user is in.
        const bool member = joinGaveMembership(error ? error->errorCode() : 0);
        auto me = weak.lock();
        if (!me) {
            // The screen went before the join ended: the membership is undone again.
            if (member)
                services->leaveChatroom(chatroomId, [services, chatroomId](const ChatroomSnapshot&,
                                                                           const QKErrorPtr&) {
                    services->removeConversation(chatroomId, true);
                });
            return;
        }
        me->hideHud();
        if (member) {
            auto joined = chatroom;
            // An answer may come without an id, so the requested one fills the gap. Otherwise the
            // record would be stored under an empty key.
            if (joined.chatroomId.empty()) joined.chatroomId = chatroomId;
            me->saveChatroom(joined);
        } else {
            showHint(format("chatroom.joinFailed", chatroomId));
        }
    });
}

// Keeps one dictionary for each logged-in user, from chatroom id to subject. A missing or
// malformed value starts as an empty object. An id already recorded returns before anything is
// written, so the subject of the first join stays.
void ChatViewController::saveChatroom(const ChatroomSnapshot& chatroom) {
    auto defaults = platform::UserDefaults::standard();
    const auto key = chatKey::onceJoinedChatrooms(chat()->loginUsername());
    auto joined = defaults->dictionaryForKey(key);
    if (!joined.is_object()) joined = platform::Json::object();
    if (joined.contains(chatroom.chatroomId)) return;
    joined[chatroom.chatroomId] = chatroom.subject;
    defaults->setObject(joined, key);
    defaults->synchronize();
}

// ---- Screen-wide events ----

void ChatViewController::groupDidChange(const ChatGroupSnapshot& group, const QKErrorPtr& error) {
    // Changes of other groups, and changes that failed, leave the title alone.
    if (!error && isChatGroup() && group.groupId == chatter_) setTitle(group.subject);
}

void ChatViewController::loggedInFromOtherDevice() {
    // The picker's camera stops with the session.
    if (platform::ImagePicker::shared().isPresented()) platform::ImagePicker::shared().cancel();
}

void ChatViewController::removedFromServer() { loggedInFromOtherDevice(); }

void ChatViewController::chatroomOccupantDidJoin(const std::string& chatroomId,
                                                 const std::string& username) {
    showHint(format("chatroom.join", username, chatroomId), hintOffset());
}

void ChatViewController::chatroomOccupantDidLeave(const std::string& chatroomId,
                                                  const std::string& username) {
    showHint(format("chatroom.leave", username, chatroomId), hintOffset());
}

void ChatViewController::kickedOutOfChatroom(const std::string& chatroomId, std::int64_t) {
    if (chatroomId != chatter_) return;
    // Set before the pop, because the pop may release the screen and the destructor reads this
    // flag to decide whether it still has to leave the chatroom.
    isKicked_ = true;
    showHint(format("chatroom.remove", chatroomId), hintOffset());
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

// ---- The robot's and the plain screen ----

platform::Json RobotChatViewController::sendExtension() const {
    // Goes with whatever this screen sends, be it text, a place or a tapped menu item, where the
    // plain conversation screen sends no extension.
    return {{"qk_robot_message", true}};
}

// The name and the flag are accepted but not used. This screen opens no conversation and makes no
// chat call.
personageChatViewControllerViewController::personageChatViewControllerViewController(
    AppServicesPtr services, ChatContext context, const std::string&, bool)
    : BaseViewController(std::move(services), std::move(context)) {}

void personageChatViewControllerViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(platform::Color(0xe6 / 255.0, 0xe6 / 255.0, 0xe6 / 255.0));
    view()->addSubview(backgroundPicture(view()->bounds()));
}
