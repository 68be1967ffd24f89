/*
 * Lays out sections of items in lines and keeps views only for what meets the visible rectangle.
 * computeLayout asks the data source and delegate for counts and sizes and stores the frames in
 * sections_; layoutVisible compares those frames with the scroll position and adds, moves or
 * removes cells and supplementary views. Cells that leave go to a pool keyed by reuse identifier,
 * which dequeueReusableCell draws on first. The frames must be computed before layoutVisible can
 * show anything. Touches find their item through the same frames and end in tapItem, which applies
 * the selection rules and tells the delegate.
 */
#include "Platform/UI/CollectionView.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

CollectionViewCell::CollectionViewCell(std::string id) : reuseIdentifier_(std::move(id)) {
    setFrame({0, 0, 50, 50});
    contentView_ = std::make_shared<View>(Rect{0, 0, 50, 50});
    contentView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    addSubview(contentView_);
}

std::size_t CollectionViewDataSource::numberOfSections(CollectionView&) { return 1; }
std::shared_ptr<View> CollectionViewDataSource::viewForSupplementaryElement(CollectionView&, const std::string&, const IndexPath&) {
    return nullptr;
}
std::optional<Size> CollectionViewDelegate::sizeForItemAtIndexPath(CollectionView&, const IndexPath&) { return std::nullopt; }
std::optional<EdgeInsets> CollectionViewDelegate::insetForSection(CollectionView&, std::size_t) { return std::nullopt; }
std::optional<double> CollectionViewDelegate::minimumLineSpacingForSection(CollectionView&, std::size_t) { return std::nullopt; }
std::optional<double> CollectionViewDelegate::minimumInteritemSpacingForSection(CollectionView&, std::size_t) { return std::nullopt; }
std::optional<Size> CollectionViewDelegate::referenceSizeForHeaderInSection(CollectionView&, std::size_t) { return std::nullopt; }
std::optional<Size> CollectionViewDelegate::referenceSizeForFooterInSection(CollectionView&, std::size_t) { return std::nullopt; }
bool CollectionViewDelegate::shouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) { return true; }
void CollectionViewDelegate::didSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
void CollectionViewDelegate::didDeselectItemAtIndexPath(CollectionView&, const IndexPath&) {}

CollectionView::CollectionView(const Rect& frame, FlowLayout l) : layout(l) {
    setFrame(frame);
    alwaysBounceVertical = false;
    setBackgroundColor(Color::black());
}

void CollectionView::registerCellClass(const std::string& id, CellFactory factory) { registered_[id] = std::move(factory); }

CollectionViewCellPtr CollectionView::dequeueReusableCell(const std::string& id, const IndexPath&) {
    // Indexing creates an empty pool for an identifier seen for the first time. A pooled cell wins
    // over the factory, and prepareForReuse clears its old selection before the data source fills
    // it.
    auto& pool = pool_[id];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = registered_.find(id);
    if (it == registered_.end()) throw std::logic_error("unable to dequeue a cell with identifier " + id + ": no class registered");
    return it->second(id);
}

// Rebuilds every frame from scratch, with y as the running top edge in content coordinates.
// Without a data source there are no sections and the content height becomes 0.
void CollectionView::computeLayout() {
    needsReload_ = false;
    sections_.clear();
    auto ds = dataSource.lock();
    auto d = collectionDelegate.lock();
    double width = bounds().width();
    double y = 0;
    std::size_t count = ds ? ds->numberOfSections(*this) : 0;
    sections_.resize(count);
    for (std::size_t s = 0; s < count; ++s) {
        SectionLayout& sl = sections_[s];
        // For each of these questions the layout's value stands in when there is no delegate or it
        // answers nullopt; any other answer, zero included, is used as given.
        EdgeInsets inset = (d ? d->insetForSection(*this, s) : std::nullopt).value_or(layout.sectionInset);
        double lineSpacing = (d ? d->minimumLineSpacingForSection(*this, s) : std::nullopt).value_or(layout.minimumLineSpacing);
        double itemSpacing = (d ? d->minimumInteritemSpacingForSection(*this, s) : std::nullopt).value_or(layout.minimumInteritemSpacing);
        Size header = (d ? d->referenceSizeForHeaderInSection(*this, s) : std::nullopt).value_or(layout.headerReferenceSize);
        Size footer = (d ? d->referenceSizeForFooterInSection(*this, s) : std::nullopt).value_or(layout.footerReferenceSize);
        // Headers and footers span the full width and ignore the section inset, so only the height
        // of their reference size counts.
        sl.header = {0, y, width, header.height};
        y += header.height + inset.top;
        std::size_t items = ds->numberOfItemsInSection(*this, s);
        std::vector<Size> sizes(items);
        for (std::size_t i = 0; i < items; ++i)
            sizes[i] = (d ? d->sizeForItemAtIndexPath(*this, {s, i}) : std::nullopt).value_or(layout.itemSize);
        sl.items.resize(items);
        double available = width - inset.left - inset.right;
        std::size_t i = 0;
        bool firstLine = true;
        while (i < items) {
            // Fill a line.
            std::size_t start = i;
            // The first item is taken without a width check, so one wider than the line still gets
            // a line of its own and the outer loop moves on every time.
            double used = sizes[i].width;
            double lineHeight = sizes[i].height;
            ++i;
            // Fitting is judged with the minimum spacing. With 300 available and spacing 10, three
            // 90-wide items use 290 and a fourth would need 390. The tolerance keeps an exact fit
            // from breaking on rounding.
            while (i < items && used + itemSpacing + sizes[i].width <= available + 1e-9) {
                used += itemSpacing + sizes[i].width;
                lineHeight = std::max(lineHeight, sizes[i].height);
                ++i;
            }
            // Spacing goes in before each line but the first, so none is left over between the
            // last line and the bottom inset.
            if (!firstLine) y += lineSpacing;
            firstLine = false;
            std::size_t n = i - start;
            // Takes the minimum spacings back out to find the real slack: 290 - 20 = 270, and the
            // remaining 30 over two gaps gives 15 each. A short last line is spread as well: two
            // such items end up 120 apart.
            double itemsWidth = used - itemSpacing * double(n - 1);
            double gap = n > 1 ? (available - itemsWidth) / double(n - 1) : 0;
            double x = inset.left + (n == 1 ? (available - sizes[start].width) / 2 : 0);
            for (std::size_t k = start; k < i; ++k) {
                sl.items[k] = {x, y + (lineHeight - sizes[k].height) / 2, sizes[k].width, sizes[k].height};
                x += sizes[k].width + gap;
            }
            y += lineHeight;
        }
        y += inset.bottom;
        sl.footer = {0, y, width, footer.height};
        y += footer.height;
    }
    setContentSize({width, y});
}

std::size_t CollectionView::numberOfItemsInSection(std::size_t s) const { return s < sections_.size() ? sections_[s].items.size() : 0; }

// An index path outside the last computed layout gives an empty rectangle instead of failing.
Rect CollectionView::frameForItem(const IndexPath& ip) const {
    if (ip.section >= sections_.size() || ip.row >= sections_[ip.section].items.size()) return {};
    return sections_[ip.section].items[ip.row];
}

Rect CollectionView::frameForSupplementary(const std::string& kind, std::size_t s) const {
    if (s >= sections_.size()) return {};
    // Any kind other than the header's is answered with the footer's frame.
    return kind == CollectionElementKindSectionHeader ? sections_[s].header : sections_[s].footer;
}

// Takes all cells and supplementary views off the screen. Cells without a reuse identifier are
// dropped instead of pooled, and supplementary views are never pooled, so the data source is asked
// for them again.
void CollectionView::clearVisible() {
    for (auto& [ip, cell] : visible_) {
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    for (auto& [key, v] : supplementary_) v->removeFromSuperview();
    supplementary_.clear();
}

void CollectionView::layoutVisible() {
    // Holds the view, when a shared pointer owns it, so that it outlives the data source calls
    // below.
    auto keep = weak_from_this().lock();
    Rect visibleRect{contentOffset(), bounds().size};
    auto ds = dataSource.lock();
    if (!ds) return;
    std::set<IndexPath> wanted;
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t i = 0; i < sections_[s].items.size(); ++i)
            if (sections_[s].items[i].intersects(visibleRect)) wanted.insert({s, i});
    // Departing cells are pooled before new ones are requested, so a cell scrolled off can be
    // reused within the same pass.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!wanted.count(it->first)) {
            it->second->removeFromSuperview();
            if (!it->second->reuseIdentifier().empty()) pool_[it->second->reuseIdentifier()].push_back(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& ip : wanted) {
        auto it = visible_.find(ip);
        if (it != visible_.end()) {
            // A cell already showing is only moved; the data source is not asked again, so its
            // content stays until the item is reloaded.
            it->second->setFrame(frameForItem(ip));
            continue;
        }
        auto cell = ds->cellForItemAtIndexPath(*this, ip);
        if (!cell) throw std::logic_error("the collection's data source returned no cell");
        ++cellsCreated_;
        // Restores a content view that has been detached from its cell, at index 0 so that it lies
        // behind the cell's other subviews.
        if (!cell->contentView_->superview()) cell->insertSubviewAt(cell->contentView_, 0);
        cell->setFrame(frameForItem(ip));
        cell->contentView_->setFrame(cell->bounds());
        // selected_ holds the truth about selection, so an item that was scrolled away gets its
        // state back on whichever cell now shows it.
        cell->setSelected(selected_.count(ip) > 0);
        visible_[ip] = cell;
        addSubview(cell);
    }
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        for (const char* kind : {CollectionElementKindSectionHeader, CollectionElementKindSectionFooter}) {
            Rect f = frameForSupplementary(kind, s);
            auto key = std::make_pair(std::string(kind), s);
            // A header or footer without height is never requested from the data source.
            bool show = f.height() > 0 && f.intersects(visibleRect);
            auto it = supplementary_.find(key);
            if (!show) {
                if (it != supplementary_.end()) {
                    it->second->removeFromSuperview();
                    supplementary_.erase(it);
                }
                continue;
            }
            if (it == supplementary_.end()) {
                auto v = ds->viewForSupplementaryElement(*this, kind, {s, 0});
                // Nothing is stored for a null answer, so the question is repeated on each pass
                // while the frame is visible.
                if (!v) continue;
                addSubview(v);
                it = supplementary_.emplace(key, v).first;
            }
            it->second->setFrame(f);
        }
    }
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (needsReload_) computeLayout();
    layoutVisible();
}

void CollectionView::scrolled() {
    ScrollView::scrolled();
    // Before the first computeLayout there are no frames to place; layoutSubviews will compute
    // them and show the cells.
    if (!needsReload_) layoutVisible();
}

// Pools the current cells first so that the data source refills them, then drops the selection
// without telling the delegate.
void CollectionView::reloadData() {
    clearVisible();
    selected_.clear();
    computeLayout();
    layoutVisible();
}

// The index paths are ignored: insertion and deletion are full reloads, which also clear the
// selection. The data source must already hold the new items when these are called.
void CollectionView::insertItems(const std::vector<IndexPath>&) { reloadData(); }
void CollectionView::deleteItems(const std::vector<IndexPath>&) { reloadData(); }
// Releases just the named visible cells and lets layoutVisible request them again. Frames and
// selection are kept, so a changed item size needs reloadData. Items off the screen are skipped,
// since they are requested when they scroll in.
void CollectionView::reloadItems(const std::vector<IndexPath>& ips) {
    for (auto& ip : ips) {
        auto it = visible_.find(ip);
        if (it == visible_.end()) continue;
        it->second->removeFromSuperview();
        if (!it->second->reuseIdentifier().empty()) pool_[it->second->reuseIdentifier()].push_back(it->second);
        visible_.erase(it);
    }
    layoutVisible();
}

CollectionViewCellPtr CollectionView::cellForItemAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t i = 0; i < sections_[s].items.size(); ++i)
            if (sections_[s].items[i].contains(p)) return IndexPath{s, i};
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() const {
    std::vector<CollectionViewCellPtr> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::shared_ptr<View> CollectionView::supplementaryView(const std::string& kind, std::size_t s) const {
    auto it = supplementary_.find({kind, s});
    return it == supplementary_.end() ? nullptr : it->second;
}

// Changes the selection without calling the delegate; tapItem does the reporting. The item need
// not be visible, as its cell picks up the state when it is made.
void CollectionView::selectItem(const IndexPath& ip) {
    if (!allowsMultipleSelection) {
        for (auto& old : selected_)
            if (auto c = cellForItemAtIndexPath(old)) c->setSelected(false);
        selected_.clear();
    }
    selected_.insert(ip);
    if (auto c = cellForItemAtIndexPath(ip)) c->setSelected(true);
}

void CollectionView::deselectItem(const IndexPath& ip) {
    selected_.erase(ip);
    if (auto c = cellForItemAtIndexPath(ip)) c->setSelected(false);
}

void CollectionView::tapItem(const IndexPath& ip) {
    if (!allowsSelection) return;
    auto keep = weak_from_this().lock();
    auto d = collectionDelegate.lock();
    // With multiple selection a second tap deselects, and shouldSelectItemAtIndexPath is not
    // asked.
    if (allowsMultipleSelection && selected_.count(ip)) {
        deselectItem(ip);
        if (d) d->didDeselectItemAtIndexPath(*this, ip);
        return;
    }
    // Asked before anything changes, so a refusal leaves the earlier selection in place.
    if (d && !d->shouldSelectItemAtIndexPath(*this, ip)) return;
    if (!allowsMultipleSelection) {
        // Loops over a copy because deselectItem erases from selected_, which would invalidate the
        // iterator. An item tapped again is skipped here, so it gets no deselect call but does get
        // another didSelectItemAtIndexPath.
        auto previous = selected_;
        for (auto& old : previous) {
            if (old == ip) continue;
            deselectItem(old);
            if (d) d->didDeselectItemAtIndexPath(*this, old);
        }
    }
    selectItem(ip);
    if (d) d->didSelectItemAtIndexPath(*this, ip);
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event*) {
    touched_.reset();
    if (!touches.empty()) touched_ = indexPathForItemAtPoint(touches.front()->locationInView(this));
}

void CollectionView::touchesEnded(const TouchSet& touches, const Event*) {
    // The remembered item is cleared before tapItem runs delegate code. A tap counts only if the
    // first touch ends on the item where it began; a touch that began between items does nothing.
    auto item = touched_;
    touched_.reset();
    if (!item || touches.empty()) return;
    if (indexPathForItemAtPoint(touches.front()->locationInView(this)) == item) tapItem(*item);
}

}  // namespace platform
