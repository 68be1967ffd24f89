#pragma once
// A reusable choice list: records (user names) in the letter sections of the indexed collation,
// with a section index, marked in the table's multiple-selection mode and handed to the owner
// when the user is done. What it shows and how is set by blocks (the cell, the row height, what
// a tap does, the text a record is sorted by, the order inside a section, a hook at the end of
// set-up) and by the owner's two answers (the records to show; whether a choice may close the
// list). `defaultEditing` starts in selection mode with a done button, else in browsing mode
// with a choose button. The friend picker derives from it. Main thread only.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Contacts/Groups/GroupScreenParts.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Search/SectionedListSource.h"
#include "Platform/Core/IndexedCollation.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Text.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TableView.h"

template <class Self>
class QKChooseViewController : public BaseViewController<Self>,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate {
public:
    using Record = std::string;
    using Records = std::vector<Record>;
    using IndexPath = platform::IndexPath;
    using TableView = platform::TableView;
    using Source = chatui::SectionedListSource<Record>;

    using BaseViewController<Self>::BaseViewController;

    // The owner's answers: the records to show; whether the chosen records may close the list.
    std::function<Records()> viewControllerLoadDataSource;
    std::function<bool(const Records& chosen)> didFinishSelectedSources;

    bool mulChoice = false;  // kept for the owner; nothing of the list depends on it
    bool defaultEditing = false;
    bool showAllIndex = false;
    std::function<std::string(const Record&)> objectComparisonStringBlock;
    // Whether the first record goes before the second inside a section.
    std::function<bool(const Record&, const Record&)> comparisonObjectSelector;
    std::function<void(Self&)> viewDidLoadBlock;
    std::function<platform::TableViewCellPtr(TableView&, const IndexPath&)> cellForRowAtIndexPathBlock;
    std::function<double(const Record&)> heightForRowAtIndexPathCompletion;
    // Replaces the built-in marking of rows.
    std::function<void(const Record&)> didSelectRowAtIndexPathCompletion;

    void viewDidLoad() override {
        BaseViewController<Self>::viewDidLoad();
        collation_ = platform::IndexedCollation::current();
        makeRightBarItem();
        tableView_ = std::make_shared<TableView>(this->view()->bounds(), TableView::Style::plain);
        tableView_->setAutoresizingMask(platform::AutoresizingMask::flexibleHeight);
        tableView_->separatorStyle = TableView::SeparatorStyle::none;
        tableView_->setBackgroundColor(platform::Color::white());
        tableView_->allowsMultipleSelectionDuringEditing = true;
        tableView_->setTableFooterView(std::make_shared<platform::View>());
        tableView_->dataSource = std::static_pointer_cast<platform::TableViewDataSource>(this->self());
        tableView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(this->self()));
        this->view()->addSubview(tableView_);
        tableView_->setEditing(defaultEditing);
        if (viewDidLoadBlock) viewDidLoadBlock(static_cast<Self&>(*this));
        loadDataSource();
    }

    virtual void loadDataSource() {
        if (!viewControllerLoadDataSource) return;
        this->showHudInView(this->view(), platform::localizedString("loadData"));
        source_ = sortRecords(viewControllerLoadDataSource());
        this->hideHud();
        tableView_->reloadData();
    }

    // One section per collation title, each record in the section of its text's upper case.
    Source sortRecords(const Records& records) const {
        auto source = Source::file(objectComparisonStringBlock ? records : Records{},
                                   objectComparisonStringBlock, collation_);
        if (comparisonObjectSelector) source.sortWithin(comparisonObjectSelector);
        return source;
    }

    // The section of a text; none for an empty text.
    std::optional<std::size_t> sectionForString(const std::string& text) const {
        if (text.empty()) return std::nullopt;
        return collation_.sectionForString(platform::uppercased(text));
    }

    void chooseAction() {
        chooseButton_->setSelected(!chooseButton_->isSelected());
        if (chooseButton_->isSelected()) return tableView_->setEditing(true, true);
        tableView_->setEditing(false, true);
        doneAction();
    }

    virtual void doneAction() {
        if (didFinishSelectedSources) {
            Records chosen;
            for (const auto& path : selectedIndexPaths_) chosen.push_back(recordAt(path));
            if (!didFinishSelectedSources(chosen)) return;
        }
        groupscreens::popScreen(*this, true);
    }

    const std::vector<Records>& sections() const { return source_.groups; }
    const std::vector<std::string>& sectionTitles() const { return source_.titles; }
    const std::vector<IndexPath>& selectedIndexPaths() const { return selectedIndexPaths_; }
    const std::shared_ptr<TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::Button>& chooseButton() const { return chooseButton_; }

    // Table.
    std::size_t numberOfSections(TableView&) override { return source_.groups.size(); }
    std::size_t numberOfRowsInSection(TableView&, std::size_t section) override {
        return source_.rowCount(section);
    }
    platform::TableViewCellPtr cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override {
        if (cellForRowAtIndexPathBlock) return cellForRowAtIndexPathBlock(tableView, indexPath);
        auto cell = tableView.dequeueReusableCell("Cell");
        return cell ? cell : std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::subtitle, "Cell");
    }
    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return true; }
    double heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        return heightForRowAtIndexPathCompletion ? heightForRowAtIndexPathCompletion(recordAt(indexPath)) : 50;
    }
    double heightForHeaderInSection(TableView&, std::size_t section) override {
        return source_.headerHeight(section, showAllIndex);
    }
    std::shared_ptr<platform::View> viewForHeaderInSection(TableView& tableView, std::size_t section) override {
        return source_.headerView(section, tableView.bounds().width(), showAllIndex);
    }
    std::vector<std::string> sectionIndexTitles(TableView&) override { return source_.indexTitles(showAllIndex); }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        if (didSelectRowAtIndexPathCompletion) return didSelectRowAtIndexPathCompletion(recordAt(indexPath));
        if (std::find(selectedIndexPaths_.begin(), selectedIndexPaths_.end(), indexPath) == selectedIndexPaths_.end())
            selectedIndexPaths_.push_back(indexPath);
    }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        std::erase(selectedIndexPaths_, indexPath);
    }

protected:
    const Record& recordAt(const IndexPath& indexPath) const {
        return source_.rowAt(indexPath);
    }
    void makeRightBarItem() {
        chooseButton_ = std::make_shared<platform::Button>(platform::Rect{0, 0, 60, 40});
        chooseButton_->setBackgroundColor(platform::Color::clear());
        chooseButton_->setTitleColor(platform::Color(32 / 255.0, 134 / 255.0, 158 / 255.0, 1));
        if (defaultEditing) {
            chooseButton_->setTitle(platform::localizedString("down"));
            this->onTap(*chooseButton_, &QKChooseViewController::doneAction);
        } else {
            chooseButton_->setTitle(platform::localizedString("choose"));
            chooseButton_->setTitle(platform::localizedString("down"), platform::ControlState::selected);
            this->onTap(*chooseButton_, &QKChooseViewController::chooseAction);
        }
        this->navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(chooseButton_));
    }

    platform::IndexedCollation collation_;
    Source source_;
    std::vector<IndexPath> selectedIndexPaths_;  // in the order marked
    std::shared_ptr<TableView> tableView_;
    std::shared_ptr<platform::Button> chooseButton_;
};
