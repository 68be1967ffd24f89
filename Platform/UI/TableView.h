#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/UI/Controls.h"
#include "Platform/UI/ScrollView.h"

namespace platform {

struct IndexPath {
    std::size_t section = 0;
    std::size_t row = 0;  // also the item of a collection view
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

class TableView;
class TableSectionIndex;

class TableViewCell : public View {
public:
    enum class Style { defaultStyle, value1, value2, subtitle };
    enum class AccessoryType { none, disclosureIndicator, detailDisclosureButton, checkmark, detailButton };
    enum class SelectionStyle { none, blue, gray, defaultStyle };
    enum class EditingStyle { none, remove, insert };

    explicit TableViewCell(Style style = Style::defaultStyle, std::string reuseIdentifier = "");
    std::string className() const override { return "TableViewCell"; }

    Style style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    std::shared_ptr<View> contentView() const { return contentView_; }
    // Made on first use, as on the platform.
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();
    // The standard accessory at the right (a chevron, a checkmark, an info button, or both of
    // the last and the first), drawn unless the cell has an accessory view of its own.
    AccessoryType accessoryType = AccessoryType::none;
    std::shared_ptr<View> accessoryView;
    // The standard accessory drawn now, or null.
    std::shared_ptr<Label> standardAccessoryView() const { return standardAccessory_; }
    SelectionStyle selectionStyle = SelectionStyle::defaultStyle;
    std::shared_ptr<View> backgroundView;
    // Shown behind the content while the cell is selected or highlighted (unless its
    // selection style is none).
    std::shared_ptr<View> selectedBackgroundView;

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    bool showingDeleteConfirmation() const { return deleteConfirmation_; }
    // Called before the table hands the cell out again.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    std::string displayText() const override;

private:
    friend class TableView;
    void showSelectedBackground();
    // Lays out the standard accessory at the right of `bounds`; answers the width it takes.
    double layoutStandardAccessory(const Rect& bounds);
    Style style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> standardAccessory_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool deleteConfirmation_ = false;
};
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual std::size_t numberOfSections(TableView& tableView);
    virtual std::size_t numberOfRowsInSection(TableView& tableView, std::size_t section) = 0;
    virtual TableViewCellPtr cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView& tableView, std::size_t section);
    virtual std::optional<std::string> titleForFooterInSection(TableView& tableView, std::size_t section);
    virtual bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual void commitEditingStyle(TableView& tableView, TableViewCell::EditingStyle style, const IndexPath& indexPath);
    // The titles of the section index at the table's right edge (none: no index).
    virtual std::vector<std::string> sectionIndexTitles(TableView& tableView);
    // The section that the index title at `index` stands for (by default the section of that
    // number).
    virtual std::size_t sectionForSectionIndexTitle(TableView& tableView, const std::string& title,
                                                    std::size_t index);
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Negative answers mean "use the table's default".
    virtual double heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual double heightForHeaderInSection(TableView& tableView, std::size_t section);
    virtual double heightForFooterInSection(TableView& tableView, std::size_t section);
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, std::size_t section);
    virtual std::shared_ptr<View> viewForFooterInSection(TableView& tableView, std::size_t section);
    virtual void willDisplayCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath);
    virtual void didEndDisplayingCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath);
    virtual bool shouldHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    // Answers the row to select instead, or nothing to select none.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual TableViewCell::EditingStyle editingStyleForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual std::string titleForDeleteConfirmationButton(TableView& tableView, const IndexPath& indexPath);
};

// Rows in sections. Only the cells of visible rows exist: a layout pass asks the data source
// for the rows that come into view and takes back (for reuse by identifier) those that leave.
class TableView : public ScrollView {
public:
    enum class Style { plain, grouped };
    enum class RowAnimation { fade, right, left, top, bottom, none, middle, automatic };
    enum class ScrollPosition { none, top, middle, bottom };

    explicit TableView(Style style = Style::plain);
    TableView(const Rect& frame, Style style);
    std::string className() const override { return "TableView"; }
    Style style() const { return style_; }

    std::weak_ptr<TableViewDataSource> dataSource;
    std::weak_ptr<TableViewDelegate> tableDelegate;
    // Sets both the table delegate and the scroll delegate.
    void setDelegate(const std::shared_ptr<TableViewDelegate>& delegate);

    double rowHeight = 44;
    double sectionHeaderHeight = -1;  // -1: 22 for titled plain headers, 10 in grouped tables
    double sectionFooterHeight = -1;
    std::optional<Color> separatorColor;
    enum class SeparatorStyle { none, singleLine, singleLineEtched } separatorStyle = SeparatorStyle::singleLine;
    EdgeInsets separatorInset{0, 15, 0, 0};
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    bool allowsSelectionDuringEditing = false;
    bool allowsMultipleSelectionDuringEditing = false;
    std::shared_ptr<View> backgroundView;

    std::shared_ptr<View> tableHeaderView() const { return headerView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    std::shared_ptr<View> tableFooterView() const { return footerView_; }
    void setTableFooterView(std::shared_ptr<View> view);

    // Cells.
    using CellFactory = std::function<TableViewCellPtr(const std::string& reuseIdentifier)>;
    void registerCellClass(const std::string& reuseIdentifier, CellFactory factory);
    template <class Cell>
    void registerCellClass(const std::string& reuseIdentifier) {
        registerCellClass(reuseIdentifier, [](const std::string& id) {
            return std::make_shared<Cell>(TableViewCell::Style::defaultStyle, id);
        });
    }
    // A reused cell, or null when none waits (and no class is registered for the identifier).
    TableViewCellPtr dequeueReusableCell(const std::string& reuseIdentifier);
    // Always a cell: reused, or made from the registered class; throws when none is registered.
    TableViewCellPtr dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath);

    void reloadData();
    void reloadSections(const std::set<std::size_t>& sections, RowAnimation animation);
    void beginUpdates();
    void endUpdates();
    void insertRows(const std::vector<IndexPath>& indexPaths, RowAnimation animation);
    void deleteRows(const std::vector<IndexPath>& indexPaths, RowAnimation animation);
    void reloadRows(const std::vector<IndexPath>& indexPaths, RowAnimation animation);
    void insertSections(const std::set<std::size_t>& sections, RowAnimation animation);
    void deleteSections(const std::set<std::size_t>& sections, RowAnimation animation);
    // What the updates asked for, in order (tests check the animation kinds).
    struct UpdateRecord {
        enum class Kind { insertRows, deleteRows, reloadRows, insertSections, deleteSections, reloadSections } kind;
        std::vector<IndexPath> indexPaths;
        std::set<std::size_t> sections;
        RowAnimation animation;
    };
    const std::vector<UpdateRecord>& updateHistory() const { return updates_; }

    std::size_t numberOfSections() const { return sections_.size(); }
    std::size_t numberOfRowsInSection(std::size_t section) const;
    // The visible cell of the row, if it is visible.
    TableViewCellPtr cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // Point in the table's content coordinates.
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::vector<TableViewCellPtr> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    Rect rectForSection(std::size_t section) const;
    Rect rectForHeaderInSection(std::size_t section) const;
    std::shared_ptr<View> headerViewForSection(std::size_t section) const;
    void scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated);

    // The section index: the data source's titles (read at each reload) in a narrow column at
    // the right edge that stays in view; touching a title, or dragging over the titles, scrolls
    // the section it stands for to the top. Null while there are no titles.
    static constexpr double kSectionIndexWidth = 16;
    const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }
    std::shared_ptr<View> sectionIndexView() const;
    void scrollToSectionIndexTitle(std::size_t index);

    // Selection.
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void selectRow(const IndexPath& indexPath, bool animated, ScrollPosition position);
    void deselectRow(const IndexPath& indexPath, bool animated);
    // As a tap on the row does: highlight, will-select, select (or toggle when several may
    // be selected), did-select.
    void tapRow(const IndexPath& indexPath);

    // Editing.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    // A swipe to the left over the row, then a tap on its delete button: answers whether
    // the data source was asked to commit the deletion.
    bool swipeToDelete(const IndexPath& indexPath);

    // Cells made by the data source so far (tests check that only visible ones are).
    std::size_t cellsCreated() const { return cellsCreated_; }
    std::size_t reusePoolSize() const;

    void layoutSubviews() override;
    void scrolled() override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

private:
    struct SectionGeometry {
        double top = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops;  // from the table's content top
        std::vector<double> rowHeights;
        std::optional<std::string> headerTitle;
        std::optional<std::string> footerTitle;
        double bottom = 0;
    };
    void loadGeometry();
    void layoutCells();
    void enqueue(const TableViewCellPtr& cell);
    TableViewCellPtr makeCell(const IndexPath& indexPath);
    void clearVisible();
    void applyUpdates();
    // A section header's or footer's height when the delegate leaves it to the table.
    double defaultSectionEdgeHeight(double configured, bool hasTitle) const;
    void replaceEdgeView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);
    void layoutSectionIndex();

    Style style_;
    std::vector<SectionGeometry> sections_;
    bool needsReload_ = true;
    std::map<IndexPath, TableViewCellPtr> visible_;
    std::map<std::size_t, std::shared_ptr<View>> headers_;
    std::map<std::size_t, std::shared_ptr<View>> footers_;
    std::map<std::string, std::vector<TableViewCellPtr>> pool_;
    std::map<std::string, CellFactory> registered_;
    std::set<IndexPath> selected_;
    std::shared_ptr<View> headerView_;
    std::shared_ptr<View> footerView_;
    bool editing_ = false;
    int updateDepth_ = 0;
    std::vector<UpdateRecord> pendingUpdates_;
    std::vector<UpdateRecord> updates_;
    std::vector<std::size_t> rowCountsBeforeUpdates_;
    std::size_t cellsCreated_ = 0;
    std::optional<IndexPath> highlightedRow_;
    std::vector<std::string> indexTitles_;
    std::shared_ptr<TableSectionIndex> sectionIndex_;
};
using TableViewPtr = std::shared_ptr<TableView>;

}  // namespace platform
