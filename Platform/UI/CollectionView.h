/*
 * Declares a scrolling grid whose content comes from a data source and whose sizes and selection
 * rules come from an optional delegate. The view keeps computed frames for all items but cells
 * only for the visible ones, recycling them by reuse identifier. A cell class is registered first,
 * then the data source dequeues cells from inside cellForItemAtIndexPath, and reloadData brings in
 * later changes. Both collaborators are held weakly, so their owner must keep them alive.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

namespace platform {

class CollectionView;

// A cell's content view is created with it and is resized to the cell's bounds when the collection
// places the cell.
class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(std::string reuseIdentifier = "");
    std::string className() const override { return "CollectionViewCell"; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    std::shared_ptr<View> contentView() const { return contentView_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; setNeedsDisplay(); }
    // Runs when a pooled cell is handed out again, not when it leaves the screen. An override
    // should call this one, or the previous item's selection stays on the cell until it is placed.
    virtual void prepareForReuse() { setSelected(false); }
    std::shared_ptr<View> backgroundView;
    std::shared_ptr<View> selectedBackgroundView;

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    bool selected_ = false;
};
using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

inline constexpr const char* CollectionElementKindSectionHeader = "CollectionElementKindSectionHeader";
inline constexpr const char* CollectionElementKindSectionFooter = "CollectionElementKindSectionFooter";

// Answers what there is to show. Counts are read while the layout is computed, cells and
// supplementary views only as they become visible, so the counts and the cells must describe the
// same data.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual std::size_t numberOfSections(CollectionView& collectionView);
    virtual std::size_t numberOfItemsInSection(CollectionView& collectionView, std::size_t section) = 0;
    // Must not return null: layoutVisible throws std::logic_error if it does.
    virtual CollectionViewCellPtr cellForItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) = 0;
    // Null, the default answer, means no view, though the space given by the reference size stays
    // reserved. The index path carries the section, with row 0.
    virtual std::shared_ptr<View> viewForSupplementaryElement(CollectionView& collectionView, const std::string& kind,
                                                              const IndexPath& indexPath);
};

// The flow layout's questions and the selection events. Sizes of zero or less mean "the
// layout's own value".
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    // The sizing questions are put during computeLayout and not while scrolling, so a changed
    // answer shows after reloadData.
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath);
    virtual std::optional<EdgeInsets> insetForSection(CollectionView& collectionView, std::size_t section);
    virtual std::optional<double> minimumLineSpacingForSection(CollectionView& collectionView, std::size_t section);
    virtual std::optional<double> minimumInteritemSpacingForSection(CollectionView& collectionView, std::size_t section);
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView& collectionView, std::size_t section);
    virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView& collectionView, std::size_t section);
    virtual bool shouldSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath);
    virtual void didSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath);
    virtual void didDeselectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath);
};

// Lines of items, filled left to right and top to bottom: the items of a line are spread over
// its width (a lone item is centred) and centred on the line's height.
struct FlowLayout {
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    // A lower bound that decides how many items fit on a line; the gap actually drawn grows to
    // fill the width.
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize;
    Size footerReferenceSize;
};

class CollectionView : public ScrollView {
public:
    explicit CollectionView(const Rect& frame = {}, FlowLayout layout = {});
    std::string className() const override { return "CollectionView"; }

    // Read only by computeLayout, so a change made after the first layout takes effect at the next
    // reloadData.
    FlowLayout layout;
    std::weak_ptr<CollectionViewDataSource> dataSource;
    std::weak_ptr<CollectionViewDelegate> collectionDelegate;
    // Sets both pointers, so that the same object hears the collection's calls and the base
    // class's scroll calls. Assigning collectionDelegate alone leaves the scroll delegate as it
    // was.
    void setDelegate(const std::shared_ptr<CollectionViewDelegate>& d) { collectionDelegate = d; delegate = d; }
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;

    using CellFactory = std::function<CollectionViewCellPtr(const std::string& reuseIdentifier)>;
    void registerCellClass(const std::string& reuseIdentifier, CellFactory factory);
    // Cell must be constructible from the identifier, so that the new cell carries the name under
    // which it will be pooled.
    template <class Cell>
    void registerCellClass(const std::string& reuseIdentifier) {
        registerCellClass(reuseIdentifier, [](const std::string& id) { return std::make_shared<Cell>(id); });
    }
    // Reused, or made from the registered class; throws when none is registered.
    CollectionViewCellPtr dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath);

    void reloadData();
    void insertItems(const std::vector<IndexPath>& indexPaths);
    void deleteItems(const std::vector<IndexPath>& indexPaths);
    void reloadItems(const std::vector<IndexPath>& indexPaths);

    // The counts here and below come from the last computed layout, not from a fresh question to
    // the data source.
    std::size_t numberOfSections() const { return sections_.size(); }
    std::size_t numberOfItemsInSection(std::size_t section) const;
    // Layout frames in content coordinates.
    Rect frameForItem(const IndexPath& indexPath) const;
    Rect frameForSupplementary(const std::string& kind, std::size_t section) const;
    // Null for an item that has no cell on the screen, even if the item exists.
    CollectionViewCellPtr cellForItemAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point point) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    std::vector<CollectionViewCellPtr> visibleCells() const;
    std::shared_ptr<View> supplementaryView(const std::string& kind, std::size_t section) const;

    // Listed in index path order, not in the order of selection.
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    void selectItem(const IndexPath& indexPath);
    void deselectItem(const IndexPath& indexPath);
    // As a tap on the item does.
    void tapItem(const IndexPath& indexPath);
    // Counts the cells obtained from the data source, reused ones included.
    std::size_t cellsCreated() const { return cellsCreated_; }

    void layoutSubviews() override;
    void scrolled() override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;

private:
    struct SectionLayout {
        Rect header, footer;
        std::vector<Rect> items;
    };
    void computeLayout();
    void layoutVisible();
    void clearVisible();

    std::vector<SectionLayout> sections_;
    bool needsReload_ = true;
    // Cells now on the screen by item. A cell is either here or in pool_, and moves between them
    // in layoutVisible, clearVisible and reloadItems.
    std::map<IndexPath, CollectionViewCellPtr> visible_;
    std::map<std::pair<std::string, std::size_t>, std::shared_ptr<View>> supplementary_;
    std::map<std::string, std::vector<CollectionViewCellPtr>> pool_;
    std::map<std::string, CellFactory> registered_;
    // Outlives the cells: items scrolled out of view stay selected.
    std::set<IndexPath> selected_;
    // The item under the first touch, kept from touchesBegan to touchesEnded.
    std::optional<IndexPath> touched_;
    std::size_t cellsCreated_ = 0;
};
using CollectionViewPtr = std::shared_ptr<CollectionView>;

}  // namespace platform
