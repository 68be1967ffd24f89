/*
 * Shows a table of public groups that grows page by page and can be searched by name or by id.
 * Requests are made by loader_, go out through fetch and come back to onPage, where the loader
 * first judges whether the answer still counts. The table rows, the name search and the first step
 * of the id search read the same loader_.rows(), so a new page reaches all three. The footer
 * mirrors the loader's state and is set again after each step that changes it.
 */
#include "Chat/Contacts/PublicGroups/PublicGroupListViewController.h"

#include "Chat/Contacts/Chatrooms/ChatroomRules.h"
#include "Chat/Contacts/PublicGroups/PublicGroupDetailViewController.h"
#include "Chat/Contacts/PublicGroups/PublicGroupRules.h"
#include "Chat/Kit/LibraryCall.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

void PublicGroupListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    navigationItem().setTitle(localizedString("title.publicGroup"));
    auto me = self();
    table_ = chatroomlists::addListTable(*this, me, me);
    footer_ = std::make_shared<GettingMoreFooterView>(
        Rect{view()->bounds().origin.x, 0, view()->bounds().size.width, 50});
    table_->setTableFooterView(footer_);
    search_ = chatui::SearchDisplay<ChatGroupSnapshot>::install(
        me, table_,
        {.source = [weak = weakSelf()] {
             // The screen owns search_, so a strong pointer captured here could keep both alive in
             // a cycle. If the screen is gone, the search gets an empty list.
             auto screen = weak.lock();
             return screen ? screen->dataSource() : std::vector<ChatGroupSnapshot>{};
         },
         .name = [](const ChatGroupSnapshot& group) { return group.subject; },
         .cell = [](TableView& table, const ChatGroupSnapshot& group) {
             return chatroomlists::searchResultCell(
                 table, group.isPublic ? "groupPublicHeader" : "groupPrivateHeader", group.subject);
         },
         .open = bind(&PublicGroupListViewController::openGroup),
         .searchButton = bind(&PublicGroupListViewController::searchById)});
    refresh_ = RefreshHeader::attach(table_, bind(&PublicGroupListViewController::pulledToRefresh));
    chatroomlists::addBackButton(*this);
    // Comes last because reloadDataSource writes to footer_ at once and onPage later needs table_.
    reloadDataSource();
}

void PublicGroupListViewController::reloadDataSource() {
    hideHud();
    const auto request = loader_.reload();
    // Read after reload(), so the footer shows the state of the new load and not of the one it
    // replaces.
    footer_->setState(static_cast<std::int64_t>(loader_.state()));
    fetch(request, true);
}

// The first page shows the HUD; a next page leaves the sign of loading to the footer. Errors give
// no hint in either case, because onPage passes the failure on to the footer.
void PublicGroupListViewController::fetch(const Loader::Request& request, bool withHud) {
    libraryCall(
        *this, {.showHud = withHud, .hud = "loadData", .hintOnError = false},
        [chat = chat(), request](auto answer) {
            // The answer travels with its request, which lets loader_.take() in onPage tell a
            // current page from one that a reload has overtaken.
            chat->fetchPublicGroups(request.cursor, publicgrouprules::kPageSize,
                                    Loader::tagged(request, std::move(answer)));
        },
        &PublicGroupListViewController::onPage);
}

void PublicGroupListViewController::onPage(const Loader::Answered& answered, const QKErrorPtr& error) {
    const auto taken = loader_.take(answered, error);
    // A stale answer must not touch the footer either, since by now the footer describes the newer
    // request.
    if (taken == PageTaken::stale) return;
    if (taken == PageTaken::shown) table_->reloadData();
    footer_->setState(static_cast<std::int64_t>(loader_.state()));
}

void PublicGroupListViewController::pulledToRefresh() {
    reloadDataSource();
    // The header closes at once without waiting for the answer; the HUD from fetch shows the load
    // from here on.
    refresh_->endRefreshing();
}

std::size_t PublicGroupListViewController::numberOfRowsInSection(TableView&, std::size_t) {
    return loader_.rows().size();
}

TableViewCellPtr PublicGroupListViewController::cellForRowAtIndexPath(TableView& table,
                                                                      const IndexPath& path) {
    const auto& group = loader_.rows().at(path.row);
    return chatroomlists::listCell(table, chatroomlists::kRowIdentifier, chatroomlists::kRowImage,
                                   chatroomrules::rowTitle(group.subject, group.groupId));
}

double PublicGroupListViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return chatroomlists::kRowHeight;
}

void PublicGroupListViewController::willDisplayCell(TableView&, TableViewCell&, const IndexPath& path) {
    // Adding one to the row avoids subtracting from an unsigned size that may be 0. With 50 rows
    // only row 49 passes, as 49 + 1 is 50.
    if (path.row + 1 != loader_.rows().size()) return;
    const auto next = loader_.nextPage();
    // Empty when there is no page to ask for, such as while one is under way or after the last.
    if (!next) return;
    footer_->setState(static_cast<std::int64_t>(loader_.state()));
    fetch(*next, false);
}

void PublicGroupListViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
    table.deselectRow(path, true);
    if (path.row < loader_.rows().size()) openGroup(loader_.rows()[path.row]);
}

void PublicGroupListViewController::openGroup(const ChatGroupSnapshot& group) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto detail = std::make_shared<PublicGroupDetailViewController>(services(), chatContext(), group.groupId);
    detail->navigationItem().setTitle(group.subject);
    navigation->pushViewController(detail, true);
}

void PublicGroupListViewController::searchById(SearchBar& bar) {
    bar.resignFirstResponder();
    // Results of the name search stay as they are.
    if (!search_->display()->resultsSource.empty()) return;
    const auto groupId = bar.text();
    if (auto loaded = publicgrouprules::loadedGroupWithId(loader_.rows(), groupId)) {
        search_->showResults({*loaded});
        return;
    }
    // The server finds groups of the public styles only.
    libraryCall(
        *this, {.hud = "searching", .otherErrorKey = "notFound"},
        [chat = chat(), groupId](auto answer) { chat->searchPublicGroup(groupId, std::move(answer)); },
        &PublicGroupListViewController::onFoundById);
}

// On an error the results are left alone; libraryCall has been given the text to hint with.
void PublicGroupListViewController::onFoundById(const ChatGroupSnapshot& group, const QKErrorPtr& error) {
    if (!error) search_->showResults({group});
}
