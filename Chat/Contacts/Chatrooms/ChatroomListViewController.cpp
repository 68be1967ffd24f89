/*
 * Lists the server's chatrooms and opens the conversation of the row or search result that is
 * picked. Each fetch gets a request from loader_, which travels with the call and comes back with
 * the answer, so that loader_ can refuse an outdated one. The table and the search read the same
 * loaded rows, so a search needs no fetch of its own. viewDidLoad builds the table before it asks
 * for data, because an accepted answer reloads it.
 */
#include "Chat/Contacts/Chatrooms/ChatroomListViewController.h"

#include "Chat/Contacts/Chatrooms/ChatroomRules.h"
#include "Chat/Kit/LibraryCall.h"

using namespace platform;

void ChatroomListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    listenToChat(chat());
    navigationItem().setTitle(localizedString("title.chatroomlist"));
    auto me = self();
    table_ = chatroomlists::addListTable(*this, me, me);
    // The screen owns the search display, so the source holds the screen weakly; a strong capture
    // would let the two keep each other alive. Once the screen is gone the search gets no rows.
    search_ = chatui::SearchDisplay<ChatroomSnapshot>::install(
        me, table_,
        {.source = [weak = weakSelf()] {
             auto screen = weak.lock();
             return screen ? screen->dataSource() : std::vector<ChatroomSnapshot>{};
         },
         .name = [](const ChatroomSnapshot& row) { return row.subject; },
         .cell = [](TableView& table, const ChatroomSnapshot& row) {
             return chatroomlists::searchResultCell(table, chatroomlists::kRowImage, row.subject);
         },
         .open = bind(&ChatroomListViewController::openChatroom)});
    refresh_ = RefreshHeader::attach(table_, bind(&ChatroomListViewController::pulledToRefresh));
    chatroomlists::addBackButton(*this);
    reloadDataSource();
}

void ChatroomListViewController::reloadDataSource() {
    // Takes down the HUD of an earlier fetch that may still be running before this one puts up its
    // own.
    hideHud();
    const auto request = loader_.reload();
    // The whole list in one call: the library sends neither cursor nor page size.
    libraryCall(
        *this, {.hud = "loadData", .hintOnError = false},
        [chat = chat(), request](auto answer) {
            chat->fetchChatrooms("", -1, Loader::tagged(request, std::move(answer)));
        },
        &ChatroomListViewController::onChatrooms);
}

void ChatroomListViewController::onChatrooms(const Loader::Answered& answered, const QKErrorPtr& error) {
    // A failed fetch shows an empty list; pulling down tries again.
    const auto page = error ? ChatPage<ChatroomSnapshot>{} : answered.page;
    // An error goes through take() with its request like any other answer, so the failure of an
    // outdated fetch does not empty a newer list.
    if (loader_.take(answered.request, page, nullptr) == PageTaken::shown) table_->reloadData();
}

void ChatroomListViewController::pulledToRefresh() {
    reloadDataSource();
    // The header closes at once, without waiting for the answer; the fetch shows its progress in
    // the HUD.
    refresh_->endRefreshing();
}

std::size_t ChatroomListViewController::numberOfRowsInSection(TableView&, std::size_t) {
    return loader_.rows().size();
}

TableViewCellPtr ChatroomListViewController::cellForRowAtIndexPath(TableView& table,
                                                                   const IndexPath& path) {
    // at() throws for a row past the loaded list, so the table must be reloaded whenever the rows
    // change.
    const auto& row = loader_.rows().at(path.row);
    return chatroomlists::listCell(table, chatroomlists::kRowIdentifier, chatroomlists::kRowImage,
                                   chatroomrules::rowTitle(row.subject, row.chatroomId));
}

double ChatroomListViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return chatroomlists::kRowHeight;
}

void ChatroomListViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
    table.deselectRow(path, true);
    if (path.row < loader_.rows().size()) openChatroom(loader_.rows()[path.row]);
}

void ChatroomListViewController::openChatroom(const ChatroomSnapshot& chatroom) {
    // A chatroom without a subject passes no title, although its row shows the id; the
    // conversation screen then decides on one.
    if (routes())
        routes()->openConversation(*this, chatroom.chatroomId, ChatRoutes::ConversationKind::chatroom,
                                   {chatroom.subject.empty() ? std::nullopt : std::optional(chatroom.subject)});
}

void ChatroomListViewController::kickedOutOfChatroom(const std::string& chatroomId,
                                                     std::int64_t reason) {
    // With reason 1 the user is out but the chatroom still exists, so its row stays; reason 2
    // takes the row away without a new fetch.
    if (!chatroomrules::serverListDropsKicked(reason)) return;
    loader_.removeFirst([&](const ChatroomSnapshot& row) { return row.chatroomId == chatroomId; });
    table_->reloadData();
}
