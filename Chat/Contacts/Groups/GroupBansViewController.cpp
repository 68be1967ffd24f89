/*
 * Shows the banned users of one group and lifts bans through the chat service. Each successful
 * answer, from the first fetch or from an unban, replaces group_ as a whole and rebuilds the grid
 * from it, so a tile's index and its place in group_.bans stay matched. Gestures switch the grid's
 * edit mode on and off, and the grid reports a removal to unban by index. isUpdate_ remembers that
 * an unban was attempted, and back turns that into a notification on leaving.
 */
#include "Chat/Contacts/Groups/GroupBansViewController.h"

#include "Chat/Kit/ChatKeys.h"
#include "Chat/Kit/LibraryCall.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"

using platform::GestureRecognizer;
using platform::localizedString;

namespace {
// "group.ban.fetchFail" with the error's description.
std::string fetchFailText(const QKError& error) {
    auto text = localizedString("group.ban.fetchFail");
    // Only the first "%@" is replaced; a translation without the marker is shown as it stands.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, error.description());
    return text;
}
}  // namespace

GroupBansViewController::GroupBansViewController(AppServicesPtr services, ChatContext context,
                                                 ChatServices::GroupDetail group)
    : BaseViewController(std::move(services), std::move(context)), group_(std::move(group)) {}

void GroupBansViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(platform::Color::white());
    setTitle(localizedString("title.groupBlackList"));
    // The back button gets its own handler because leaving may have to post the change first.
    groupscreens::setBackButton(*this, bind(&GroupBansViewController::back));
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    tap->addTarget(self(), &GroupBansViewController::tapView);
    // Touches still reach the tiles under the recognizer, so it does not swallow taps meant for
    // them.
    tap->cancelsTouchesInView = false;
    view()->addGestureRecognizer(tap);
    auto longPress = std::make_shared<platform::LongPressGestureRecognizer>();
    longPress->minimumPressDuration = 0.5;
    longPress->addTarget(self(), &GroupBansViewController::longPressAction);
    grid_.view()->addGestureRecognizer(longPress);
    grid_.view()->setFrame({10, 10, view()->bounds().width() - 20, tilegrid::kTileSide});
    view()->addSubview(grid_.view());
    // The grid is first filled when this answer arrives; the bans in the detail passed to the
    // constructor are not drawn before that.
    fetchGroupBans();
}

void GroupBansViewController::fetchGroupBans() {
    // The call's own error hint is off, since onBans shows a text with the error's description.
    libraryCall(*this, {.hud = "group.ban.fetching", .hintOnError = false},
                [chat = chat(), id = group_.group.groupId](auto answer) {
                    chat->fetchGroupBans(id, std::move(answer));
                },
                &GroupBansViewController::onBans);
}

void GroupBansViewController::onBans(const ChatServices::GroupDetail& group, const QKErrorPtr& error) {
    if (error) return showHint(fetchFailText(*error));  // the grid stays as it was
    group_ = group;
    refreshScrollView();
}

void GroupBansViewController::refreshScrollView() {
    grid_.rebuild(group_.bans, false, view()->bounds().width(), chat()->loginUsername(),
                  bind(&GroupBansViewController::unban));
}

void GroupBansViewController::unban(long index) {
    // With three bans, 0 to 2 pass; a negative index or 3 is ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= group_.bans.size()) return;
    // Set before the answer is known and not taken back on an error, so back also posts after a
    // failed unban.
    isUpdate_ = true;
    libraryCall(*this, {.hud = "group.ban.removing"},
                [chat = chat(), name = group_.bans[static_cast<std::size_t>(index)],
                 id = group_.group.groupId](auto answer) {
                    chat->unblockOccupants({name}, id, std::move(answer));
                },
                &GroupBansViewController::onUnbanned);
}

void GroupBansViewController::onUnbanned(const ChatServices::GroupDetail& group,
                                         const QKErrorPtr& error) {
    // On an error group_ and the grid both stay as they were, so the indexes still match.
    if (error) return;
    group_ = group;
    refreshScrollView();  // the grid keeps its edit mode
}

void GroupBansViewController::setScrollViewEditing(bool editing) { grid_.setEditing(editing); }

void GroupBansViewController::longPressAction(GestureRecognizer& recognizer) {
    // A long press passes through several states; acting on began starts edit mode while the
    // finger is still down.
    if (recognizer.state() == GestureRecognizer::State::began && !grid_.isEditing())
        setScrollViewEditing(true);
}

void GroupBansViewController::tapView(GestureRecognizer& recognizer) {
    if (recognizer.state() == GestureRecognizer::State::ended && grid_.isEditing())
        setScrollViewEditing(false);
}

void GroupBansViewController::back() {
    // Posted before the screen is popped, and skipped when no unban was attempted.
    if (isUpdate_) platform::NotificationCenter::defaultCenter().post(chatNotification::groupBansChanged);
    groupscreens::popScreen(*this, true);
}
