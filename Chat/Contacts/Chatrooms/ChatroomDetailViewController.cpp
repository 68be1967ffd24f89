/*
 * Shows one chatroom as a table whose first row holds a grid of occupants and whose other rows
 * hold texts. Loading the view starts the fetch; its answer reaches onDetail, which stores the
 * chatroom and its occupants, then reloadDataSource copies the occupants into the displayed list,
 * rebuilds the grid and reloads the table. A failed answer takes the same path over the old
 * values. The grid's scroll view is a single object that is moved between cells as the table
 * reuses them.
 */
#include "Chat/Contacts/Chatrooms/ChatroomDetailViewController.h"

#include "Chat/Contacts/Chatrooms/ChatroomRules.h"
#include "Chat/Contacts/Chatrooms/ListParts.h"
#include "Chat/Kit/LibraryCall.h"
#include "Chat/Kit/TileGrid.h"

using namespace platform;

ChatroomDetailViewController::ChatroomDetailViewController(AppServicesPtr services,
                                                           ChatContext context,
                                                           std::string chatroomId)
    : BaseViewController(std::move(services), std::move(context)) {
    // Without chat services the chatroom carries the given id alone, so the id row still has its
    // text.
    chatroom_ = chat() ? chat()->chatroomInfo(chatroomId) : ChatServices::ChatroomInfo{chatroomId};
}

void ChatroomDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto me = self();
    table_ = std::make_shared<TableView>(view()->bounds(), TableView::Style::plain);
    table_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    table_->setTableFooterView(std::make_shared<View>());
    table_->dataSource = me;
    table_->setDelegate(me);
    view()->addSubview(table_);
    chatroomlists::addBackButton(*this);
    // The answer ends in refreshScrollView, which uses table_ without a check, so the table has to
    // exist before the fetch starts.
    fetchChatroomInfo();
}

void ChatroomDetailViewController::fetchChatroomInfo() {
    libraryCall(
        *this, {.hud = "loadData", .otherErrorKey = "chatroom.fetchInfoFail"},
        [chat = chat(), id = chatroom_.chatroomId](auto answer) {
            chat->fetchChatroomDetail(id, std::move(answer));
        },
        &ChatroomDetailViewController::onDetail);
}

void ChatroomDetailViewController::onDetail(const ChatServices::ChatroomDetail& detail,
                                            const QKErrorPtr& error) {
    // A failure keeps the chatroom, the title and the occupants as they were.
    if (!error) {
        chatroom_ = detail.chatroom;
        // Nothing else here sets the title, so it stays unset until a fetch succeeds.
        navigationItem().setTitle(chatroom_.subject);
        occupants_ = detail.occupants;
    }
    reloadDataSource();
}

void ChatroomDetailViewController::reloadDataSource() {
    // Until a fetch succeeds occupants_ has no value, and the grid is then laid out empty.
    dataSource_ = occupants_.value_or(std::vector<std::string>{});
    refreshScrollView();
    // onDetail comes here after a failure too, so the HUD goes down with either outcome.
    hideHud();
}

void ChatroomDetailViewController::refreshScrollView() {
    // The reload asks heightForRowAtIndexPath for the grid's height, so the layout must be rebuilt
    // first; otherwise the row would keep the height of the previous occupants.
    grid_.rebuild(dataSource_, false, table_->bounds().size.width, chat() ? chat()->loginUsername() : "", {});
    table_->reloadData();
}

std::size_t ChatroomDetailViewController::numberOfRowsInSection(TableView&, std::size_t) {
    return rowCount;
}

TableViewCellPtr ChatroomDetailViewController::cellForRowAtIndexPath(TableView& table,
                                                                     const IndexPath& path) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::value1, "Cell");
    // One identifier for every row: a reused cell is set up whole for its new row.
    cell->accessoryType = TableViewCell::AccessoryType::none;
    cell->selectionStyle = path.row == gridRow ? TableViewCell::SelectionStyle::none
                                               : TableViewCell::SelectionStyle::defaultStyle;
    // A reused cell may still hold the grid from its time as the first row, where it would lie
    // over the texts of the new row. The superview check leaves the grid alone when another cell
    // holds it.
    if (path.row != gridRow && scrollView()->superview() == cell->contentView())
        scrollView()->removeFromSuperview();
    const auto show = [&](std::string title, std::string detail) {
        cell->textLabel()->setText(std::move(title));
        cell->detailTextLabel()->setText(std::move(detail));
    };
    switch (path.row) {
    case gridRow:
        show("", "");
        cell->contentView()->addSubview(scrollView());
        break;
    case idRow:
        show(localizedString("chatroom.id"), chatroom_.chatroomId);
        break;
    case descriptionRow:
        show(localizedString("chatroom.description"), chatroom_.description);
        break;
    default:
        // Occupants not yet fetched count as 0, while the maximum may already be known: "0 / 200"
        // can turn into "3 / 200" when the answer comes.
        show(localizedString("chatroom.occupantCount"),
             chatroomrules::occupantCountText(occupants_ ? occupants_->size() : 0,
                                              chatroom_.maxOccupantsCount));
        break;
    }
    return cell;
}

double ChatroomDetailViewController::heightForRowAtIndexPath(TableView&, const IndexPath& path) {
    return path.row == gridRow ? tilegrid::rowHeight(grid_.layout()) : 50;
}

void ChatroomDetailViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
    table.deselectRow(path, true);
}
