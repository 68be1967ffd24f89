/*
 * Lists a group's occupants except its owner, each with avatar, name and unread dot, and opens a
 * one-to-one conversation from a row. fetchGroupInfo asks for the group, onGroupInfo stores it in
 * group_, and reloadDataSource turns it into rows_, which the table shows. Names, pictures and
 * unread flags are read while the rows are built, so a later change shows only after another
 * build; a tapped row's flag is the exception.
 */
#include "Chat/GroupList/MemberListViewController.h"

#include <algorithm>

#include "Chat/Contacts/Profiles/ProfileDisplay.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Chat/Kit/DisplayEntries.h"
#include "Chat/Kit/LibraryCall.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

// The picture a display entry's avatar loads over.
constexpr const char* kEntryPlaceholder = "morentouxiang";

// A display entry wins whole: if it has no logo, the URL stays empty and the profile isn't asked.
// An entry with neither name nor logo for "u1" gives the name "u1" and an empty URL.
MemberRow rowOf(const std::string& username, const std::optional<chatui::DisplayEntry>& entry,
                const std::shared_ptr<UserProfileManager>& profiles) {
    if (entry)
        return {.username = username,
                .name = entry->name.value_or(username),
                .avatarURL = entry->logo.value_or(""),
                .placeholder = kEntryPlaceholder};
    const auto profile = profiles->getUserProfileByUsername(username);
    return {.username = username,
            .name = profiles->getNickNameWithUsername(username),
            .avatarURL = profile ? profile->imageUrl : "",
            .placeholder = kChatUserPlaceholderImage};
}

}  // namespace

MemberCell::MemberCell(Style, std::string reuseIdentifier)
    : ModelCell(TableViewCell::Style::value1, std::move(reuseIdentifier)) {
    avatar_ = std::make_shared<ImageView>(Rect{20, 7, 30, 30});
    avatar_->layer().cornerRadius = 15;
    avatar_->setClipsToBounds(true);
    dot_ = std::make_shared<Label>();
    // Placed once from the screen's width, not the cell's: on a screen 320 wide the dot starts at
    // x 290 and ends at 302. The radius of 6, half of 12, makes it round.
    dot_->setFrame({Screen::main().bounds().size.width - 30, 16, 12, 12});
    dot_->layer().cornerRadius = 6;
    dot_->setClipsToBounds(true);
    dot_->setBackgroundColor(Color(1, 0, 0));
    dot_->setTag(kDotTag);
    name_ = std::make_shared<Label>();
    name_->setFrame({60, 12, 200, 20});
    name_->setTag(kNameTag);
    for (const auto& part : std::initializer_list<std::shared_ptr<View>>{avatar_, dot_, name_})
        addSubview(part);
}

// Sets all three parts each time, because a reused cell still shows its last member.
void MemberCell::configure(const MemberRow& row) {
    name_->setText(row.name);
    avatar_->setImageURL(row.avatarURL, Image::named(row.placeholder));
    dot_->setHidden(!row.unread);
}

void memberViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    listenToChat(chat());
    automaticallyAdjustsScrollViewInsets = false;
    table_ = std::make_shared<TableView>(view()->bounds(), TableView::Style::plain);
    table_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    registerCells(*table_);
    table_->dataSource = std::static_pointer_cast<TableViewDataSource>(self());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self()));
    view()->addSubview(table_);
    fetchGroupInfo();
}

void memberViewController::fetchGroupInfo() {
    if (!chat()) return;
    // The request holds its own copies of chat and the group id, so it reads neither from the
    // controller when it runs.
    libraryCall(
        *this, {.otherErrorKey = kFetchFailedKey},
        [chat = chat(), id = groupId_](ChatServices::Answer<ChatGroupSnapshot> answer) {
            chat->fetchGroupInfo(id, true, std::move(answer));
        },
        &memberViewController::onGroupInfo);
}

// On an error the rows already shown stay.
void memberViewController::onGroupInfo(const ChatGroupSnapshot& group, const QKErrorPtr& error) {
    if (error) return;
    group_ = group;
    reloadDataSource();
}

void memberViewController::reloadDataSource() {
    auto defaults = UserDefaults::standard();
    const auto profiles = UserProfileManager::sharedInstance();
    rows_.clear();
    // The members and administrators: the occupants without the owner.
    for (const auto& username : group_.occupants) {
        // Occupants a, o, b with owner o give the rows a, b; the order is kept.
        if (username == group_.owner) continue;
        auto row = rowOf(username, chatui::displayEntryOf(*defaults, username), profiles);
        row.unread = chat()->unreadMessagesCount(username) > 0;
        rows_.push_back(std::move(row));
    }
    if (table_) table_->reloadData();
}

void memberViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.row >= rows_.size()) return;
    // The dot goes at once; the other rows keep theirs until the list is built again.
    auto& row = rows_[indexPath.row];
    // Cleared before the reload, which fills the cell from this row again.
    row.unread = false;
    table.reloadRows({indexPath}, TableView::RowAnimation::none);
    // The conversation is titled as the row names the member.
    if (routes())
        routes()->openConversation(*this, row.username, ChatRoutes::ConversationKind::chat,
                                   {.title = row.name.empty() ? row.username : row.name});
}
