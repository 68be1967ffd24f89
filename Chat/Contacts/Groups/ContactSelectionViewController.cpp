/*
 * Lets the user pick friends from a sectioned list or from live search results and hands the
 * picked names to a callback. selectedContacts_ is the record of the choice, in the order of
 * picking; the row marks of both tables and the footer's avatars and count are kept in step with
 * it. Locked names that are friends are picked from the start, can't be unmarked and are left out
 * of the result. The base class's viewDidLoad must run first, because the table it leaves behind
 * is then laid out and filled here.
 */
#include "Chat/Contacts/Groups/ContactSelectionViewController.h"

#include <algorithm>

#include "Chat/Cells/ContactView.h"
#include "Chat/Contacts/Groups/GroupScreenParts.h"
#include "Chat/Contacts/Groups/GroupTexts.h"
#include "Chat/Kit/BaseTableViewCell.h"
#include "Chat/Search/QKSearchBar.h"
#include "Chat/Text/RealtimeSearchUtil.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Text.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"

using platform::Color;
using platform::IndexPath;
using platform::localizedString;
using platform::Rect;

namespace {

constexpr double kFooterHeight = 50;
constexpr double kSearchBarHeight = 44;

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

ContactSelectionViewController::ContactSelectionViewController(AppServicesPtr services,
                                                               ChatContext context,
                                                               Names blockSelectedUsernames)
    : QKChooseViewController(std::move(services), std::move(context)),
      blockSelectedUsernames_(std::move(blockSelectedUsernames)) {
    // The records are plain names, so each is its own comparison string. The order ignores case:
    // "bob" comes before "Carl", which a plain comparison would turn round because capitals sort
    // first.
    objectComparisonStringBlock = [](const std::string& username) { return username; };
    comparisonObjectSelector = [](const std::string& a, const std::string& b) {
        return platform::lowercased(a) < platform::lowercased(b);
    };
}

void ContactSelectionViewController::viewDidLoad() {
    QKChooseViewController::viewDidLoad();  // loads the friends
    setTitle(localizedString("title.chooseContact"));
    navigationItem().setRightBarButtonItem(nullptr);
    groupscreens::setBackButton(*this);
    view()->setBackgroundColor(Color::white());
    const auto bounds = view()->bounds();
    const double w = bounds.width(), h = bounds.height();

    searchBar_ = std::make_shared<chatui::QKSearchBar>(Rect{0, 0, w, kSearchBarHeight});
    searchBar_->setBackgroundColor(Color(0.747, 0.756, 0.751, 1));
    searchBar_->setPlaceholder(localizedString("search"));
    searchBar_->delegate = std::static_pointer_cast<platform::SearchBarDelegate>(self());
    view()->addSubview(searchBar_);
    // The table stays in editing mode, where rows can be marked; canEditRowAtIndexPath takes the
    // locked ones out.
    tableView_->setEditing(true);
    // The list fills what the search bar and footer leave: a view 568 high gives it 568 - 44 - 50
    // = 474.
    tableView_->setFrame({0, kSearchBarHeight, w, h - kSearchBarHeight - kFooterHeight});

    footerView_ = std::make_shared<platform::View>(Rect{0, h - kFooterHeight, w, kFooterHeight});
    // The space above the footer stretches when the view changes height, which keeps the footer at
    // the bottom edge.
    footerView_->setAutoresizingMask(platform::AutoresizingMask::flexibleTopMargin);
    footerView_->setBackgroundColor(Color(207 / 255.0, 210 / 255.0, 213 / 255.0, 0.7));
    // In a view 320 wide the avatar strip runs from 10 to 230 and the button from 240 to 310, so
    // they don't overlap.
    footerScrollView_ = std::make_shared<platform::ScrollView>(
        Rect{10, 0, w - 100, kFooterHeight - 5});
    footerScrollView_->setBackgroundColor(Color::clear());
    footerView_->addSubview(footerScrollView_);
    doneButton_ = std::make_shared<platform::Button>(Rect{w - 80, 8, 70, kFooterHeight - 16});
    doneButton_->setBackgroundColor(Color(10 / 255.0, 82 / 255.0, 104 / 255.0, 1));
    doneButton_->setTitleColor(Color::white());
    doneButton_->titleLabel()->setFont(platform::Font::systemFont(14));
    doneButton_->setTitle(localizedString("ok"));
    onTap(*doneButton_, &ContactSelectionViewController::doneAction);
    footerView_->addSubview(doneButton_);
    view()->addSubview(footerView_);

    makeSearchController();
    // Loading comes before preselecting, since rowOf searches the sections that loadDataSource
    // fills and the marks have to be set on the reloaded table.
    loadDataSource();
    preselectLockedNames();
}

// Links the results table to the same choice as the main list. This controller holds the search
// controller, which holds these closures, so they keep weak pointers; strong ones would form a
// cycle and neither object would be freed.
void ContactSelectionViewController::makeSearchController() {
    searchController_ = chatui::QKSearchDisplayController<std::string>::create(searchBar_, self());
    auto& search = *searchController_;
    search.searchResultsTableView()->separatorStyle = platform::TableView::SeparatorStyle::none;
    search.searchResultsTableView()->allowsMultipleSelectionDuringEditing = true;
    std::weak_ptr<ContactSelectionViewController> weak = self();
    search.cellForRowAtIndexPathCompletion = [weak](platform::TableView& table, const IndexPath& path) {
        auto me = weak.lock();
        // Results are one flat list, so the row number alone finds the name, without the sections
        // of the main list.
        return me ? me->nameCell(table, me->searchController_->resultsSource.at(path.row)) : nullptr;
    };
    search.canEditRowAtIndexPathCompletion = [weak](platform::TableView&, const IndexPath& path) {
        auto me = weak.lock();
        // The same lock rule as in the main list; once the controller is gone no row can be
        // edited.
        return me && !me->isBlockUsername(me->searchController_->resultsSource.at(path.row));
    };
    search.heightForRowAtIndexPathCompletion = [](platform::TableView&, const IndexPath&) { return 50.0; };
    search.didSelectRowAtIndexPathCompletion = [weak](platform::TableView&, const IndexPath& path) {
        if (auto me = weak.lock()) me->chooseResult(me->searchController_->resultsSource.at(path.row));
    };
    search.didDeselectRowAtIndexPathCompletion = [weak](platform::TableView& table, const IndexPath& path) {
        auto me = weak.lock();
        if (!me) return;
        table.deselectRow(path, true);
        me->unchooseResult(me->searchController_->resultsSource.at(path.row));
    };
}

bool ContactSelectionViewController::shouldBeginEditing(platform::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    // The cancel button is titled "ok" because leaving the search keeps the names chosen in it:
    // cancelButtonClicked doesn't touch selectedContacts_.
    if (auto field = std::dynamic_pointer_cast<chatui::QKSearchBar>(searchBar_))
        field->setCancelButtonTitle(localizedString("ok"));
    return true;
}

void ContactSelectionViewController::textDidChange(platform::SearchBar&, const std::string& text) {
    std::weak_ptr<ContactSelectionViewController> weak = self();
    // Searches the flat friend list, not the sectioned one. An answer without results is dropped,
    // so the rows shown before stay. The others are copied and passed to the main queue, where the
    // tables may be changed, and the controller is looked up again there because it may have gone
    // in the meantime.
    chatui::RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<std::string>(
        contactsSource_, text, {}, [weak](const std::optional<Names>& results) {
            if (!results) return;
            platform::DispatchQueue::main()->async([weak, results = *results] {
                if (auto me = weak.lock()) me->showResults(results);
            });
        });
}

void ContactSelectionViewController::showResults(const Names& results) {
    auto& table = *searchController_->searchResultsTableView();
    // The results are stored before the reload, as the cell closures read them from there. The
    // marks are set after it from selectedContacts_: with "amy" picked earlier and the results
    // "amy" and "bob", row 0 is marked.
    searchController_->resultsSource = results;
    table.setEditing(true);  // results show selection circles too
    table.reloadData();
    for (std::size_t k = 0; k < results.size(); ++k)
        if (contains(selectedContacts_, results[k]))
            table.selectRow({0, k}, false, platform::TableView::ScrollPosition::none);
}

void ContactSelectionViewController::searchButtonClicked(platform::SearchBar& bar) {
    bar.textField()->resignFirstResponder();
}

void ContactSelectionViewController::cancelButtonClicked(platform::SearchBar& bar) {
    chatui::cancelRealtimeSearch(bar);
}

// Finds the section first and then the exact name within it. No section, or a section without the
// name, gives no path; the third name of section 2 gives section 2, row 2.
std::optional<IndexPath> ContactSelectionViewController::rowOf(const std::string& name) const {
    const auto section = sectionForString(name);
    if (!section) return std::nullopt;
    const auto& names = source_.groups[*section];
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return std::nullopt;
    return IndexPath{*section, static_cast<std::size_t>(it - names.begin())};
}

void ContactSelectionViewController::chooseResult(const std::string& name) {
    if (contains(selectedContacts_, name)) return;  // chosen in the list already
    // Marks the same name in the main list, so both tables agree when the search closes. A name
    // without a row there is still picked.
    if (auto row = rowOf(name))
        tableView_->selectRow(*row, false, platform::TableView::ScrollPosition::none);
    selectedContacts_.push_back(name);
    reloadFooterView();
}

// The reverse of chooseResult: it clears the main list's mark, drops the name and redraws the
// footer. A name that isn't picked is left alone, which saves a needless redraw.
void ContactSelectionViewController::unchooseResult(const std::string& name) {
    if (!contains(selectedContacts_, name)) return;
    if (auto row = rowOf(name)) tableView_->deselectRow(*row, false);
    std::erase(selectedContacts_, name);
    reloadFooterView();
}

void ContactSelectionViewController::loadDataSource() {
    showHudInView(view(), localizedString("loadData"));
    // Without a chat service the list is empty. The flat list is kept beside the sorted sections
    // because the search runs on it.
    contactsSource_ = chat() ? chat()->friendsToPick() : Names{};
    source_ = sortRecords(contactsSource_);
    hideHud();
    tableView_->reloadData();
}

// Locked names are picked like any others, so they have avatars and count in the button's title.
// With "amy" and "zoe" locked and just "amy" a friend, the choice starts as "amy" alone.
void ContactSelectionViewController::preselectLockedNames() {
    for (const auto& locked : blockSelectedUsernames_) {
        auto row = rowOf(locked);
        if (!row) continue;  // a locked name that is no friend
        selectedContacts_.push_back(locked);
        tableView_->selectRow(*row, false, platform::TableView::ScrollPosition::none);
    }
    if (!selectedContacts_.empty()) reloadFooterView();
}

bool ContactSelectionViewController::isBlockUsername(const std::string& username) const {
    // An empty name is never locked, even if the locked list contains one.
    return !username.empty() && contains(blockSelectedUsernames_, username);
}

void ContactSelectionViewController::reloadFooterView() {
    // Works on a copy of the subview list, since removing views while walking the live list would
    // upset the loop.
    const auto strip = footerScrollView_->subviews();
    for (const auto& view : strip) view->removeFromSuperview();
    // Avatars are squares as high as the strip, 50 - 5 = 45. Three picks stand at 0, 45 and 90,
    // and the content is 135 wide, which scrolls once it exceeds the strip.
    const double s = footerScrollView_->frame().height();
    footerScrollView_->setContentSize({s * static_cast<double>(selectedContacts_.size()), s});
    for (std::size_t i = 0; i < selectedContacts_.size(); ++i) {
        auto avatar = std::make_shared<chatui::RemarkImageView>(
            Rect{s * static_cast<double>(i), 0, s, s});
        avatar->setImage(platform::Image::named("chatListCellHead.png"));
        avatar->setRemark(selectedContacts_[i]);
        footerScrollView_->addSubview(avatar);
    }
    doneButton_->setTitle(selectedContacts_.empty()
                              ? localizedString("ok")
                              : groupscreens::withCount("doneWithCount", selectedContacts_.size()));
}

void ContactSelectionViewController::doneAction() {
    if (didFinishSelectedSources) {
        // Locked names are taken out here, so the callback gets just the new picks, possibly an
        // empty list. If it answers false, the screen stays open with the choice as it was;
        // without a callback the screen simply closes.
        Names chosen;
        for (const auto& name : selectedContacts_)
            if (!isBlockUsername(name)) chosen.push_back(name);
        if (!didFinishSelectedSources(chosen)) return;
    }
    groupscreens::popScreen(*this, false);
}

platform::TableViewCellPtr ContactSelectionViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const IndexPath& indexPath) {
    return nameCell(tableView, recordAt(indexPath));
}

platform::TableViewCellPtr ContactSelectionViewController::nameCell(platform::TableView& tableView,
                                                                    const std::string& name) {
    // Both tables get their cells here. The cast gives null when there is nothing to reuse or the
    // cell is of another type, and a new one is made then.
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(
        tableView.dequeueReusableCell("ContactListCell"));
    if (!cell) cell = std::make_shared<BaseTableViewCell>("ContactListCell");
    cell->imageView()->setImage(platform::Image::named("chatListCellHead.png"));
    cell->setUsername(name);
    return cell;
}

bool ContactSelectionViewController::canEditRowAtIndexPath(platform::TableView&,
                                                           const IndexPath& indexPath) {
    return !isBlockUsername(recordAt(indexPath));
}

bool ContactSelectionViewController::shouldHighlightRowAtIndexPath(platform::TableView& tableView,
                                                                   const IndexPath& indexPath) {
    return canEditRowAtIndexPath(tableView, indexPath);  // a locked row cannot be unmarked
}

void ContactSelectionViewController::didSelectRowAtIndexPath(platform::TableView&,
                                                             const IndexPath& indexPath) {
    const auto& name = recordAt(indexPath);
    // The name may have been picked already, and a second entry would show its avatar twice and
    // raise the count.
    if (!contains(selectedContacts_, name)) selectedContacts_.push_back(name);
    reloadFooterView();
}

void ContactSelectionViewController::didDeselectRowAtIndexPath(platform::TableView&,
                                                               const IndexPath& indexPath) {
    // Removed by name, so the other picks keep their order in the footer.
    std::erase(selectedContacts_, recordAt(indexPath));
    reloadFooterView();
}
