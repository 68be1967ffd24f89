#include "Chat/Contacts/Groups/ContactSelectionViewController.h"

#include <algorithm>

#include "Chat/Cells/ContactView.h"
#include "Chat/Contacts/Groups/GroupScreenParts.h"
#include "Chat/Contacts/Groups/GroupTexts.h"
#include "Chat/Kit/BaseTableViewCell.h"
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

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

ContactSelectionViewController::ContactSelectionViewController(AppServicesPtr services,
                                                               ChatContext context,
                                                               Names blockSelectedUsernames)
    : BaseViewController(std::move(services), std::move(context)),
      blockSelectedUsernames_(std::move(blockSelectedUsernames)) {}

void ContactSelectionViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(localizedString("title.chooseContact"));
    groupscreens::setBackButton(*this);
    view()->setBackgroundColor(Color::white());
    const auto bounds = view()->bounds();
    const double w = bounds.width(), h = bounds.height();

    tableView_ = std::make_shared<platform::TableView>(Rect{0, 0, w, h - kFooterHeight},
                                                       platform::TableView::Style::plain);
    tableView_->setAutoresizingMask(platform::AutoresizingMask::flexibleHeight);
    tableView_->separatorStyle = platform::TableView::SeparatorStyle::none;
    tableView_->allowsMultipleSelectionDuringEditing = true;
    tableView_->setTableFooterView(std::make_shared<platform::View>());
    tableView_->dataSource = std::static_pointer_cast<platform::TableViewDataSource>(self());
    tableView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self()));
    view()->addSubview(tableView_);
    tableView_->setEditing(true);

    footerView_ = std::make_shared<platform::View>(Rect{0, h - kFooterHeight, w, kFooterHeight});
    footerView_->setAutoresizingMask(platform::AutoresizingMask::flexibleTopMargin);
    footerView_->setBackgroundColor(Color(207 / 255.0, 210 / 255.0, 213 / 255.0, 0.7));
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

    loadDataSource();
    preselectLockedNames();
}

void ContactSelectionViewController::loadDataSource() {
    contactsSource_ = chat() ? chat()->friendsToPick() : Names{};
    dataSource_.assign(collation_.sectionTitles().size(), {});
    for (const auto& name : contactsSource_)
        dataSource_[collation_.sectionForString(platform::uppercased(name))].push_back(name);
    for (auto& section : dataSource_)
        std::stable_sort(section.begin(), section.end(), [](const auto& a, const auto& b) {
            return platform::lowercased(a) < platform::lowercased(b);
        });
    tableView_->reloadData();
}

void ContactSelectionViewController::preselectLockedNames() {
    for (const auto& locked : blockSelectedUsernames_) {
        if (locked.empty()) continue;
        const auto section = collation_.sectionForString(platform::uppercased(locked));
        const auto& names = dataSource_[section];
        auto it = std::find(names.begin(), names.end(), locked);
        if (it == names.end()) continue;  // a locked name that is no friend
        selectedContacts_.push_back(locked);
        tableView_->selectRow({section, static_cast<std::size_t>(it - names.begin())}, false,
                              platform::TableView::ScrollPosition::none);
    }
    if (!selectedContacts_.empty()) reloadFooterView();
}

bool ContactSelectionViewController::isBlockUsername(const std::string& username) const {
    return !username.empty() && contains(blockSelectedUsernames_, username);
}

void ContactSelectionViewController::reloadFooterView() {
    const auto strip = footerScrollView_->subviews();
    for (const auto& view : strip) view->removeFromSuperview();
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
        Names chosen;
        for (const auto& name : selectedContacts_)
            if (!isBlockUsername(name)) chosen.push_back(name);
        if (!didFinishSelectedSources(chosen)) return;
    }
    groupscreens::popScreen(*this, false);
}

const std::string& ContactSelectionViewController::nameAt(const IndexPath& indexPath) const {
    return dataSource_.at(indexPath.section).at(indexPath.row);
}

std::size_t ContactSelectionViewController::numberOfRowsInSection(platform::TableView&,
                                                                  std::size_t section) {
    return section < dataSource_.size() ? dataSource_[section].size() : 0;
}

platform::TableViewCellPtr ContactSelectionViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(
        tableView.dequeueReusableCell("ContactListCell"));
    if (!cell) cell = std::make_shared<BaseTableViewCell>("ContactListCell");
    cell->imageView()->setImage(platform::Image::named("chatListCellHead.png"));
    cell->setUsername(nameAt(indexPath));
    return cell;
}

bool ContactSelectionViewController::canEditRowAtIndexPath(platform::TableView&,
                                                           const IndexPath& indexPath) {
    return !isBlockUsername(nameAt(indexPath));
}

bool ContactSelectionViewController::shouldHighlightRowAtIndexPath(platform::TableView& tableView,
                                                                   const IndexPath& indexPath) {
    return canEditRowAtIndexPath(tableView, indexPath);  // a locked row cannot be unmarked
}

std::vector<std::string> ContactSelectionViewController::sectionIndexTitles(platform::TableView&) {
    std::vector<std::string> titles;
    for (std::size_t k = 0; k < dataSource_.size(); ++k)
        if (!dataSource_[k].empty()) titles.push_back(collation_.sectionTitles()[k]);
    return titles;
}

double ContactSelectionViewController::heightForHeaderInSection(platform::TableView&,
                                                                std::size_t section) {
    return section < dataSource_.size() && !dataSource_[section].empty() ? 22 : 0;
}

std::shared_ptr<platform::View> ContactSelectionViewController::viewForHeaderInSection(
    platform::TableView& tableView, std::size_t section) {
    if (section >= dataSource_.size() || dataSource_[section].empty()) return nullptr;
    auto header = std::make_shared<platform::View>(Rect{0, 0, tableView.bounds().width(), 22});
    header->setBackgroundColor(Color::fromWhite(0.88, 1));
    auto label = std::make_shared<platform::Label>(Rect{10, 0, 100, 22});
    label->setBackgroundColor(Color::clear());
    label->setText(collation_.sectionTitles()[section]);
    header->addSubview(label);
    return header;
}

void ContactSelectionViewController::didSelectRowAtIndexPath(platform::TableView&,
                                                             const IndexPath& indexPath) {
    const auto& name = nameAt(indexPath);
    if (!contains(selectedContacts_, name)) selectedContacts_.push_back(name);
    reloadFooterView();
}

void ContactSelectionViewController::didDeselectRowAtIndexPath(platform::TableView&,
                                                               const IndexPath& indexPath) {
    std::erase(selectedContacts_, nameAt(indexPath));
    reloadFooterView();
}
