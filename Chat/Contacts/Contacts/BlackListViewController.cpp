/*
 * Each table callback reads one store, dataSource_, which holds the blocked names grouped by
 * letter. A pull runs reloadDataSource, which empties the store and asks the chat services for the
 * list; onBlockedList then files the answer and stops the refresh header. A row deletion goes from
 * commitEditingStyle through buddyCall to onUnblocked, which drops the name only after a
 * successful answer. Every change to dataSource_ is followed by reloadData, so the table's counts
 * stay in step with the groups.
 */
#include "Chat/Contacts/Contacts/BlackListViewController.h"

#include <algorithm>

#include "Chat/Contacts/Contacts/BuddyCall.h"
#include "Chat/Kit/BaseTableViewCell.h"
#include "Chat/Kit/LibraryCall.h"
#include "Platform/Core/IndexedCollation.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Graphics/Image.h"

using namespace platform;
using contacts::kRowHeight;

BlackListViewController::BlackListViewController(AppServicesPtr app, ChatContext context,
                                                 contacts::ContactsDirectory directory)
    : BaseViewController(std::move(app), std::move(context)), directory_(std::move(directory)) {}

void BlackListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = this->self();
    setTitle(localizedString("friend.black"));
    tableView_ = std::make_shared<TableView>(view()->bounds(), TableView::Style::plain);
    tableView_->separatorStyle = TableView::SeparatorStyle::none;
    tableView_->setBackgroundColor(Color::white());
    tableView_->setAutoresizingMask(AutoresizingMask::flexibleHeight);
    tableView_->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    tableView_->setTableFooterView(std::make_shared<View>());
    view()->addSubview(tableView_);
    // The callback holds the screen weakly: the screen owns the header, so a strong pointer kept
    // there would form a cycle. If the screen is already gone, the pull does nothing.
    slimeView_ = contacts::attachRefreshHeader(tableView_, [weak = weakSelf()] {
        if (auto me = weak.lock()) me->reloadDataSource();
    });
    // The first load is the control's own, as if pulled.
    slimeView_->beginRefreshing();
}

void BlackListViewController::reloadDataSource() {
    // The list empties now; the fetch refills it.
    dataSource_ = contacts::LetterSections<std::string>::byPinyin(
        {}, [](const std::string& name) { return name; }, IndexedCollation::current());
    // The table must learn of the emptied groups now, since the answer comes later and row counts
    // are read from dataSource_ meanwhile.
    tableView_->reloadData();
    // No HUD, as the refresh header already shows the wait, and no hint when the fetch fails.
    libraryCall(
        *this, {.showHud = false, .hintOnError = false},
        [chat = chat()](auto answer) { chat->fetchBlockedList(std::move(answer)); },
        &BlackListViewController::onBlockedList);
}

void BlackListViewController::onBlockedList(const std::vector<std::string>& names,
                                            const QKErrorPtr&) {
    // A failed fetch shows an empty list.
    dataSource_ = contacts::LetterSections<std::string>::byPinyin(
        names, [](const std::string& name) { return name; }, IndexedCollation::current());
    tableView_->reloadData();
    // Runs after a failure too, because the error is not branched on; otherwise the header would
    // stay in its refreshing state.
    slimeView_->endRefreshing();
}

std::size_t BlackListViewController::numberOfSections(TableView&) {
    return dataSource_.groups.size();
}

std::size_t BlackListViewController::numberOfRowsInSection(TableView&, std::size_t section) {
    return dataSource_.rowCount(section);
}

TableViewCellPtr BlackListViewController::cellForRowAtIndexPath(TableView& table,
                                                                const IndexPath& indexPath) {
    // The cast gives null both when no cell is waiting for reuse and when it has another type;
    // either way a new cell is made.
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell("Cell"));
    if (!cell) cell = std::make_shared<BaseTableViewCell>("Cell");
    cell->imageView()->setImage(Image::named("chatListCellHead.png"));
    // A path outside the groups still gets a cell, but no element is read.
    if (indexPath.section < dataSource_.groups.size() &&
        indexPath.row < dataSource_.groups[indexPath.section].size()) {
        const auto& name = dataSource_.groups[indexPath.section][indexPath.row];
        cell->setUsername(name);
        directory_.showUser(*cell, name);
    }
    return cell;
}

bool BlackListViewController::canEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }

void BlackListViewController::commitEditingStyle(TableView&, TableViewCell::EditingStyle style,
                                                 const IndexPath& indexPath) {
    if (style != TableViewCell::EditingStyle::remove) return;
    if (indexPath.section >= dataSource_.groups.size() ||
        indexPath.row >= dataSource_.groups[indexPath.section].size())
        return;
    // buddyCall captures its own copy of the name, so dataSource_ may be replaced before the
    // answer arrives. The row is left in place until then.
    buddyCall(*this, {.showHud = false}, &ChatServices::unblockBuddy,
              dataSource_.groups[indexPath.section][indexPath.row], &BlackListViewController::onUnblocked);
}

void BlackListViewController::onUnblocked(const std::string& username, const QKErrorPtr& error) {
    if (error) {
        tableView_->reloadData();  // the row stays
        return;
    }
    // By name: the list may have been reloaded while the library worked.
    for (auto& group : dataSource_.groups) std::erase(group, username);
    // An emptied group stays in the list, so later sections keep their numbers. With zhang the
    // only name under Z, unblocking zhang leaves section Z with no rows.
    tableView_->reloadData();
}

std::vector<std::string> BlackListViewController::sectionIndexTitles(TableView&) {
    return dataSource_.indexTitles();
}

// The index lists only the letters with rows: a title stands for its letter's section.
std::size_t BlackListViewController::sectionForSectionIndexTitle(TableView&, const std::string& title, std::size_t index) {
    const auto group = dataSource_.groupOfTitle(title);
    // A title that matches no group falls back to its own position in the index.
    return group ? *group : index;
}

double BlackListViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return kRowHeight;
}

double BlackListViewController::heightForHeaderInSection(TableView&, std::size_t section) {
    return dataSource_.headerHeight(section);
}

std::shared_ptr<View> BlackListViewController::viewForHeaderInSection(TableView& table,
                                                                      std::size_t section) {
    return dataSource_.headerView(section, table.bounds().width());
}
