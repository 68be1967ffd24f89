/*
 * Lists the account's robots in a table and opens a conversation when one is tapped. Each load
 * goes from reloadDataSource through libraryCall to onRobots, which replaces dataSource_ and then
 * reloads the table that reads it. A successful answer is also handed to the shared RobotManager,
 * while a failed one falls back on the robots the chat library holds.
 */
#include "Chat/Contacts/Robots/RobotListViewController.h"

#include "Chat/Contacts/Contacts/Parts/ContactsParts.h"
#include "Chat/Kit/BaseTableViewCell.h"
#include "Chat/Kit/LibraryCall.h"
#include "Chat/Text/RobotManager.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Graphics/Image.h"

using namespace platform;

void RobotListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    listenToChat(chat());
    // The variable hides the method of the same name, so the call has to go through this->.
    auto self = this->self();
    setTitle(localizedString("title.robotlist"));
    tableView_ = std::make_shared<TableView>(view()->bounds(), TableView::Style::plain);
    tableView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    tableView_->separatorStyle = TableView::SeparatorStyle::none;
    tableView_->setBackgroundColor(Color::white());
    tableView_->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    tableView_->setTableFooterView(std::make_shared<View>());
    view()->addSubview(tableView_);
    // The header is kept by the screen, so its callback holds the screen weakly to avoid a cycle.
    slimeView_ = contacts::attachRefreshHeader(tableView_, [weak = weakSelf()] {
        auto me = weak.lock();
        if (!me) return;
        me->reloadDataSource();
        // Ends at once rather than when the answer arrives; the HUD shows the load.
        me->slimeView_->endRefreshing();
    });
    contacts::installBackButton(*this);
    // Comes last because onRobots uses tableView_ without checking it.
    reloadDataSource();
}

std::string RobotListViewController::displayName(const QKRobot& robot) {
    return robot.nickname.empty() ? robot.username : robot.nickname;
}

void RobotListViewController::reloadDataSource() {
    hideHud();
    libraryCall(
        *this, {.hud = "loadData", .hintOnError = false},
        [chat = chat()](auto answer) { chat->fetchRobots(std::move(answer)); },
        &RobotListViewController::onRobots);
}

void RobotListViewController::onRobots(const std::vector<QKRobot>& robots,
                                       const QKErrorPtr& error) {
    if (error) {
        dataSource_ = chat()->robotList();
        tableView_->reloadData();
        return;
    }
    // Replaces the rows even when the answer is empty, so robots that are gone from the server
    // disappear.
    dataSource_ = robots;
    tableView_->reloadData();
    std::vector<chatui::RobotEntry> entries;
    for (const auto& robot : robots) entries.push_back({robot.username, robot.nickname});
    chatui::RobotManager::sharedInstance().addRobotsToMemory(entries);
}

std::size_t RobotListViewController::numberOfRowsInSection(TableView&, std::size_t) {
    return dataSource_.size();
}

TableViewCellPtr RobotListViewController::cellForRowAtIndexPath(TableView& table,
                                                                const IndexPath& indexPath) {
    // The cast gives null both when there is no cell to reuse and when it is of another type; a
    // new one is made in either case.
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell("GroupCell"));
    if (!cell) cell = std::make_shared<BaseTableViewCell>("GroupCell");
    cell->imageView()->setImage(Image::named("chatListCellHead"));
    if (indexPath.row < dataSource_.size())
        cell->textLabel()->setText(displayName(dataSource_[indexPath.row]));
    return cell;
}

double RobotListViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return contacts::kRowHeight;
}

void RobotListViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    // The row is deselected first, so even a tap on a row that no longer exists leaves no
    // highlight.
    if (indexPath.row >= dataSource_.size()) return;
    // Without routes the tap does nothing. The conversation is opened by user name, not by the
    // nickname the row may show.
    if (auto* paths = routes())
        paths->openConversation(*this, dataSource_[indexPath.row].username,
                                ChatRoutes::ConversationKind::chat);
}
