/*
 * Lists the chatrooms stored on this device for the logged-in user, below one fixed row that leads
 * to the server's list. dataSource_ is an in-memory copy of the stored records: loading and each
 * appearance replace it, while deleting a row or being kicked out takes an entry from the copy and
 * then from the store. The search reads the same copy through a weak reference to the screen. The
 * table callbacks tell the two sections apart by the section index, and a row number indexes
 * dataSource_ only in the chatroom section.
 */
#include "Chat/Contacts/Chatrooms/MyChatroomListViewController.h"

#include <algorithm>

#include "Chat/Contacts/Chatrooms/ChatroomListViewController.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

namespace {

constexpr const char* kEntryImage = "group_joinpublicgroup";
constexpr double kHeaderHeight = 22;

}  // namespace

void MyChatroomListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    navigationItem().setTitle(localizedString("title.mychatroom"));
    listenToChat(chat());
    auto me = self();
    table_ = chatroomlists::addListTable(*this, me, me);
    // The source function returns a copy of the rows held at the moment it is called, so a search
    // does not work on a vector that a reload or a deletion is changing. It returns an empty list
    // once the screen is gone. The search gets chatroomName alone, whereas the list's own rows
    // build their title from both name and id.
    search_ = chatui::SearchDisplay<MyChatroom>::install(
        me, table_,
        {.source = [weak = weakSelf()] {
             auto screen = weak.lock();
             return screen ? screen->dataSource() : std::vector<MyChatroom>{};
         },
         .name = [](const MyChatroom& row) { return row.chatroomName; },
         .cell = [](TableView& table, const MyChatroom& row) {
             return chatroomlists::searchResultCell(table, chatroomlists::kRowImage, row.chatroomName);
         },
         .open = bind(&MyChatroomListViewController::openChatroom)});
    // The list is read again at every appearance: pulling down only ends the pull.
    refresh_ = RefreshHeader::attach(table_, [weak = std::weak_ptr<MyChatroomListViewController>(me)] {
        if (auto screen = weak.lock()) screen->refresh_->endRefreshing();
    });
    chatroomlists::addBackButton(*this);
    // Has to come after addListTable, because reloadDataSource uses table_ directly.
    reloadDataSource();
}

void MyChatroomListViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The check covers an appearance that comes before viewDidLoad has made the table. Reading
    // again here picks up entries that were stored while another screen was in front.
    if (table_) reloadDataSource();
}

// Made anew for each use, so it works with the user logged in at that moment. Without a chat
// object the login name is empty, and the store then neither reads nor writes.
OnceJoinedChatrooms MyChatroomListViewController::store() const {
    return OnceJoinedChatrooms(UserDefaults::standard(), chat() ? chat()->loginUsername() : "");
}

void MyChatroomListViewController::reloadDataSource() {
    dataSource_ = store().records();
    table_->reloadData();
}

void MyChatroomListViewController::showChatroomList() {
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<ChatroomListViewController>(services(), chatContext()),
                                       true);
}

std::size_t MyChatroomListViewController::numberOfSections(TableView&) { return 2; }

// With no stored chatrooms the table still shows its entry row: 1 row in the first section, 0 in
// the second.
std::size_t MyChatroomListViewController::numberOfRowsInSection(TableView&, std::size_t section) {
    return section == entrySection ? 1 : dataSource_.size();
}

TableViewCellPtr MyChatroomListViewController::cellForRowAtIndexPath(TableView& table,
                                                                     const IndexPath& path) {
    if (path.section == entrySection)
        return chatroomlists::listCell(table, "EntryCell", kEntryImage,
                                       localizedString("title.chatroomlist"));
    // at() throws for a row past the end, so the table must be told of every change to the rows.
    // Both places that change dataSource_ call reloadData right after it.
    const auto& row = dataSource_.at(path.row);
    return chatroomlists::listCell(table, chatroomlists::kRowIdentifier, chatroomlists::kRowImage,
                                   chatroomrules::rowTitle(row.chatroomName, row.chatroomId));
}

bool MyChatroomListViewController::canEditRowAtIndexPath(TableView&, const IndexPath& path) {
    return path.section == chatroomSection;
}

TableViewCell::EditingStyle MyChatroomListViewController::editingStyleForRowAtIndexPath(
    TableView&, const IndexPath& path) {
    return path.section == chatroomSection ? TableViewCell::EditingStyle::remove
                                           : TableViewCell::EditingStyle::none;
}

void MyChatroomListViewController::commitEditingStyle(TableView&, TableViewCell::EditingStyle style,
                                                      const IndexPath& path) {
    // The row is checked before it is used as an index: with 3 chatrooms, rows 0 to 2 go on and
    // row 3 is ignored.
    if (style != TableViewCell::EditingStyle::remove || path.section != chatroomSection ||
        path.row >= dataSource_.size())
        return;
    // Forgotten on this device only: the chatroom is not left on the server.
    forget(dataSource_[path.row].chatroomId);
}

double MyChatroomListViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return chatroomlists::kRowHeight;
}

// Goes together with viewForHeaderInSection: the entry section has height 0 and no view, the
// chatroom section a plain grey strip of kHeaderHeight.
double MyChatroomListViewController::heightForHeaderInSection(TableView&, std::size_t section) {
    return section == chatroomSection ? kHeaderHeight : 0;
}

std::shared_ptr<View> MyChatroomListViewController::viewForHeaderInSection(TableView& table,
                                                                           std::size_t section) {
    if (section != chatroomSection) return nullptr;
    auto header = std::make_shared<View>(Rect{0, 0, table.bounds().size.width, kHeaderHeight});
    header->setBackgroundColor(Color(0.88, 0.88, 0.88, 1));
    return header;
}

void MyChatroomListViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
    table.deselectRow(path, true);
    if (path.section == entrySection) {
        showChatroomList();
    } else if (path.row < dataSource_.size()) {
        openChatroom(dataSource_[path.row]);
    }
}

// Serves both a tapped row and a chosen search result. An empty name is passed on as nullopt, not
// as an empty string, so the receiver can tell that there is no name. Without routes nothing
// opens.
void MyChatroomListViewController::openChatroom(const MyChatroom& chatroom) {
    if (routes())
        routes()->openConversation(*this, chatroom.chatroomId, ChatRoutes::ConversationKind::chatroom,
                                   {chatroom.chatroomName.empty() ? std::nullopt : std::optional(chatroom.chatroomName)});
}

// Finds the row by id, not by position, since a kick brings only an id. A repeated call for the
// same id finds no row and returns early.
void MyChatroomListViewController::forget(std::string chatroomId) {
    auto it = std::find_if(dataSource_.begin(), dataSource_.end(),
                           [&](const MyChatroom& row) { return row.chatroomId == chatroomId; });
    if (it == dataSource_.end()) return;
    dataSource_.erase(it);
    table_->reloadData();
    store().forget(chatroomId);
}

void MyChatroomListViewController::kickedOutOfChatroom(const std::string& chatroomId, std::int64_t) {
    forget(chatroomId);
}
