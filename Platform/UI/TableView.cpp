#include "Platform/UI/TableView.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform {

// Cell ----------------------------------------------------------------------------------------

TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setFrame({0, 0, 320, 44});
    setBackgroundColor(Color::white());
    contentView_ = std::make_shared<View>(Rect{0, 0, 320, 44});
    contentView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    addSubview(contentView_);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        if (!contentView_->superview()) addSubview(contentView_);
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(Font::systemFont(style_ == Style::subtitle ? 18 : 17));
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    if (style_ == Style::defaultStyle) return nullptr;
    if (!detailTextLabel_) {
        if (!contentView_->superview()) addSubview(contentView_);
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setFont(Font::systemFont(style_ == Style::subtitle ? 12 : 17));
        if (style_ == Style::value1) {
            detailTextLabel_->setTextColor(Color::fromRGB255(142, 142, 147));
            detailTextLabel_->setTextAlignment(TextAlignment::right);
        }
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        if (!contentView_->superview()) addSubview(contentView_);
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    if (textLabel_) textLabel_->highlighted = selected && selectionStyle != SelectionStyle::none;
    showSelectedBackground();
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    showSelectedBackground();
    setNeedsDisplay();
}

// A selected or highlighted cell shows its selected background over its background, under
// its content.
void TableViewCell::showSelectedBackground() {
    if (!selectedBackgroundView) return;
    bool shown = (selected_ || highlighted_) && selectionStyle != SelectionStyle::none;
    bool showing = selectedBackgroundView->superview().get() == this;
    if (shown == showing) return;
    if (!shown) return selectedBackgroundView->removeFromSuperview();
    selectedBackgroundView->setFrame(bounds());
    selectedBackgroundView->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    if (contentView_->superview().get() == this) insertSubviewBelow(selectedBackgroundView, contentView_);
    else insertSubviewAt(selectedBackgroundView, 0);
}

void TableViewCell::setEditing(bool editing, bool) {
    editing_ = editing;
    if (!editing) deleteConfirmation_ = false;
    setNeedsLayout();
}

void TableViewCell::prepareForReuse() {
    setSelected(false, false);
    setHighlighted(false, false);
    deleteConfirmation_ = false;
}

double TableViewCell::layoutStandardAccessory(const Rect& b) {
    if (accessoryView || accessoryType == AccessoryType::none) {
        if (standardAccessory_) standardAccessory_->removeFromSuperview();
        standardAccessory_.reset();
        return 0;
    }
    struct Look {
        const char* glyph;
        double fontSize;
        bool tinted;
    };
    const Look look = [&]() -> Look {
        switch (accessoryType) {
        case AccessoryType::disclosureIndicator: return {"\u203A", 24, false};
        case AccessoryType::checkmark: return {"\u2713", 18, true};
        case AccessoryType::detailButton: return {"\u24D8", 20, true};
        default: return {"\u24D8 \u203A", 20, true};  // detailDisclosureButton
        }
    }();
    if (!standardAccessory_) {
        standardAccessory_ = std::make_shared<Label>();
        standardAccessory_->setBackgroundColor(Color::clear());
        standardAccessory_->setTextAlignment(TextAlignment::right);
        addSubview(standardAccessory_);
    }
    standardAccessory_->setText(look.glyph);
    standardAccessory_->setFont(Font::systemFont(look.fontSize));
    standardAccessory_->setTextColor(look.tinted ? tintColor() : Color(0.78, 0.78, 0.8, 1));
    const Size size = standardAccessory_->sizeThatFits({0, 0});
    const double width = std::max(18.0, std::ceil(size.width));
    standardAccessory_->setFrame({b.width() - 15 - width, 0, width, b.height()});
    return width + 15;
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    if (!contentView_->superview()) insertSubviewAt(contentView_, 0);
    Rect b = bounds();
    const double standard = layoutStandardAccessory(b);
    double accessory = accessoryView ? accessoryView->frame().width() + 15 : standard;
    double editInset = editing_ ? 38 : 0;
    contentView_->setFrame({editInset, 0, b.width() - accessory - editInset, b.height()});
    if (accessoryView) {
        if (accessoryView->superview().get() != this) addSubview(accessoryView);
        Rect f = accessoryView->frame();
        accessoryView->setFrame({b.width() - f.width() - 15, (b.height() - f.height()) / 2, f.width(), f.height()});
    }
    if (backgroundView && backgroundView->superview().get() != this) {
        insertSubviewAt(backgroundView, 0);
        backgroundView->setFrame(b);
    }
    if (selectedBackgroundView && selectedBackgroundView->superview().get() == this) selectedBackgroundView->setFrame(b);
    double x = 15;
    Rect c = contentView_->bounds();
    if (imageView_ && !imageView_->image().isEmpty()) {
        Size s = imageView_->image().size();
        imageView_->setFrame({x, (c.height() - s.height) / 2, s.width, s.height});
        x += s.width + 15;
    }
    double w = std::max(0.0, c.width() - x - 15);
    if (style_ == Style::subtitle && detailTextLabel_ && !detailTextLabel_->text().empty()) {
        double th = textLabel_ ? textLabel_->sizeThatFits({w, 0}).height : 0;
        double dh = detailTextLabel_->sizeThatFits({w, 0}).height;
        double top = (c.height() - th - dh) / 2;
        if (textLabel_) textLabel_->setFrame({x, top, w, th});
        detailTextLabel_->setFrame({x, top + th, w, dh});
    } else if (style_ == Style::value1 && detailTextLabel_) {
        Size ds = detailTextLabel_->sizeThatFits({0, 0});
        double dw = std::min(ds.width, w);
        detailTextLabel_->setFrame({c.width() - 15 - dw, 0, dw, c.height()});
        if (textLabel_) textLabel_->setFrame({x, 0, std::max(0.0, w - dw - 8), c.height()});
    } else if (style_ == Style::value2 && detailTextLabel_) {
        if (textLabel_) textLabel_->setFrame({x, 0, 67, c.height()});
        detailTextLabel_->setFrame({x + 73, 0, std::max(0.0, w - 73), c.height()});
    } else if (textLabel_) {
        textLabel_->setFrame({x, 0, w, c.height()});
    }
}

std::string TableViewCell::displayText() const {
    std::string out = textLabel_ ? textLabel_->text() : "";
    if (detailTextLabel_ && !detailTextLabel_->text().empty()) out += (out.empty() ? "" : " | ") + detailTextLabel_->text();
    return out;
}

// Data source and delegate defaults -----------------------------------------------------------------

std::size_t TableViewDataSource::numberOfSections(TableView&) { return 1; }
std::optional<std::string> TableViewDataSource::titleForHeaderInSection(TableView&, std::size_t) { return std::nullopt; }
std::optional<std::string> TableViewDataSource::titleForFooterInSection(TableView&, std::size_t) { return std::nullopt; }
bool TableViewDataSource::canEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }
void TableViewDataSource::commitEditingStyle(TableView&, TableViewCell::EditingStyle, const IndexPath&) {}
std::vector<std::string> TableViewDataSource::sectionIndexTitles(TableView&) { return {}; }
std::size_t TableViewDataSource::sectionForSectionIndexTitle(TableView&, const std::string&, std::size_t index) {
    return index;
}

// The column of index titles at a table's right edge: the titles stacked in the middle, at most
// 14 points apart; a touch on one, or a drag over them, asks the table to scroll to its section.
class TableSectionIndex : public View {
public:
    explicit TableSectionIndex(std::weak_ptr<TableView> table) : table_(std::move(table)) {
        setBackgroundColor(Color::clear());
    }
    std::string className() const override { return "TableSectionIndex"; }

    void setTitles(const std::vector<std::string>& titles, Color color) {
        for (auto& label : labels_) label->removeFromSuperview();
        labels_.clear();
        for (const auto& title : titles) {
            auto label = std::make_shared<Label>();
            label->setText(title);
            label->setFont(Font::boldSystemFont(11));
            label->setTextColor(color);
            label->setTextAlignment(TextAlignment::center);
            label->setBackgroundColor(Color::clear());
            label->setUserInteractionEnabled(false);
            addSubview(label);
            labels_.push_back(std::move(label));
        }
        setNeedsLayout();
    }
    const std::vector<std::shared_ptr<Label>>& labels() const { return labels_; }

    void layoutSubviews() override {
        View::layoutSubviews();
        const Rect b = bounds();
        const double line = lineHeight();
        double y = (b.height() - line * double(labels_.size())) / 2;
        for (auto& label : labels_) {
            label->setFrame({0, y, b.width(), line});
            y += line;
        }
    }
    void touchesBegan(const TouchSet& touches, const Event*) override { pick(touches); }
    void touchesMoved(const TouchSet& touches, const Event*) override { pick(touches); }
    void touchesEnded(const TouchSet& touches, const Event*) override { pick(touches); }

private:
    double lineHeight() const {
        return labels_.empty() ? 0 : std::min(14.0, bounds().height() / double(labels_.size()));
    }
    void pick(const TouchSet& touches) {
        if (touches.empty() || labels_.empty()) return;
        const double line = lineHeight();
        const double top = (bounds().height() - line * double(labels_.size())) / 2;
        const double y = touches.front()->locationInView(this).y - top;
        const auto index = static_cast<std::size_t>(std::clamp(y / line, 0.0, double(labels_.size() - 1)));
        if (auto table = table_.lock()) table->scrollToSectionIndexTitle(index);
    }

    std::weak_ptr<TableView> table_;
    std::vector<std::shared_ptr<Label>> labels_;
};

double TableViewDelegate::heightForRowAtIndexPath(TableView&, const IndexPath&) { return -1; }
double TableViewDelegate::heightForHeaderInSection(TableView&, std::size_t) { return -1; }
double TableViewDelegate::heightForFooterInSection(TableView&, std::size_t) { return -1; }
std::shared_ptr<View> TableViewDelegate::viewForHeaderInSection(TableView&, std::size_t) { return nullptr; }
std::shared_ptr<View> TableViewDelegate::viewForFooterInSection(TableView&, std::size_t) { return nullptr; }
void TableViewDelegate::willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
void TableViewDelegate::didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) {}
bool TableViewDelegate::shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return true; }
std::optional<IndexPath> TableViewDelegate::willSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) { return indexPath; }
void TableViewDelegate::didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
void TableViewDelegate::didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
TableViewCell::EditingStyle TableViewDelegate::editingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
    return TableViewCell::EditingStyle::remove;
}
std::string TableViewDelegate::titleForDeleteConfirmationButton(TableView&, const IndexPath&) { return "Delete"; }

// Table -------------------------------------------------------------------------------------------

TableView::TableView(Style style) : style_(style) {
    alwaysBounceVertical = true;
    setBackgroundColor(style == Style::grouped ? Color::fromRGB255(239, 239, 244) : Color::white());
}
TableView::TableView(const Rect& frame, Style style) : TableView(style) { setFrame(frame); }

void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    tableDelegate = d;
    delegate = d;
}

void TableView::replaceEdgeView(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    if (slot) slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) addSubview(slot);
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) { replaceEdgeView(headerView_, std::move(view)); }
void TableView::setTableFooterView(std::shared_ptr<View> view) { replaceEdgeView(footerView_, std::move(view)); }

void TableView::registerCellClass(const std::string& id, CellFactory factory) { registered_[id] = std::move(factory); }

TableViewCellPtr TableView::dequeueReusableCell(const std::string& id) {
    auto it = pool_.find(id);
    if (it == pool_.end() || it->second.empty()) {
        if (auto r = registered_.find(id); r != registered_.end()) return r->second(id);
        return nullptr;
    }
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

TableViewCellPtr TableView::dequeueReusableCell(const std::string& id, const IndexPath&) {
    auto cell = dequeueReusableCell(id);
    if (!cell) throw std::logic_error("unable to dequeue a cell with identifier " + id + ": no class registered");
    return cell;
}

std::size_t TableView::reusePoolSize() const {
    std::size_t n = 0;
    for (auto& [id, cells] : pool_) n += cells.size();
    return n;
}

double TableView::defaultSectionEdgeHeight(double configured, bool hasTitle) const {
    if (configured >= 0) return configured;
    if (style_ == Style::grouped) return hasTitle ? 38 : 10;
    return hasTitle ? 22 : 0;
}

void TableView::loadGeometry() {
    needsReload_ = false;
    sections_.clear();
    auto ds = dataSource.lock();
    auto d = tableDelegate.lock();
    double y = headerView_ ? headerView_->frame().height() : 0;
    if (headerView_) headerView_->setFrame({0, 0, bounds().width(), headerView_->frame().height()});
    std::size_t count = ds ? ds->numberOfSections(*this) : 0;
    sections_.resize(count);
    auto titles = ds ? ds->sectionIndexTitles(*this) : std::vector<std::string>{};
    if (titles != indexTitles_ || (!titles.empty() && !sectionIndex_)) {
        indexTitles_ = std::move(titles);
        if (indexTitles_.empty()) {
            if (sectionIndex_) sectionIndex_->removeFromSuperview();
            sectionIndex_.reset();
        } else {
            if (!sectionIndex_)
                sectionIndex_ = std::make_shared<TableSectionIndex>(
                    std::static_pointer_cast<TableView>(weak_from_this().lock()));
            sectionIndex_->setTitles(indexTitles_, tintColor());
        }
    }
    for (std::size_t s = 0; s < count; ++s) {
        SectionGeometry& g = sections_[s];
        g.top = y;
        g.headerTitle = ds->titleForHeaderInSection(*this, s);
        g.footerTitle = ds->titleForFooterInSection(*this, s);
        double h = d ? d->heightForHeaderInSection(*this, s) : -1;
        g.headerHeight = h >= 0 ? h : defaultSectionEdgeHeight(sectionHeaderHeight, g.headerTitle.has_value());
        y += g.headerHeight;
        std::size_t rows = ds->numberOfRowsInSection(*this, s);
        g.rowTops.resize(rows);
        g.rowHeights.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            double rh = d ? d->heightForRowAtIndexPath(*this, {s, r}) : -1;
            g.rowTops[r] = y;
            g.rowHeights[r] = rh >= 0 ? rh : rowHeight;
            y += g.rowHeights[r];
        }
        double f = d ? d->heightForFooterInSection(*this, s) : -1;
        g.footerHeight = f >= 0 ? f : defaultSectionEdgeHeight(sectionFooterHeight, g.footerTitle.has_value());
        y += g.footerHeight;
        g.bottom = y;
    }
    if (footerView_) {
        footerView_->setFrame({0, y, bounds().width(), footerView_->frame().height()});
        y += footerView_->frame().height();
    }
    setContentSize({bounds().width(), y});
}

std::size_t TableView::numberOfRowsInSection(std::size_t section) const {
    return section < sections_.size() ? sections_[section].rowTops.size() : 0;
}

void TableView::enqueue(const TableViewCellPtr& cell) {
    auto ip = indexPathForCell(*cell);
    cell->removeFromSuperview();
    if (auto d = tableDelegate.lock(); d && ip) d->didEndDisplayingCell(*this, *cell, *ip);
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::clearVisible() {
    auto cells = visible_;
    for (auto& [ip, cell] : cells) enqueue(cell);
    visible_.clear();
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
}

TableViewCellPtr TableView::makeCell(const IndexPath& ip) {
    auto ds = dataSource.lock();
    if (!ds) return nullptr;
    auto cell = ds->cellForRowAtIndexPath(*this, ip);
    if (!cell) throw std::logic_error("the table's data source returned no cell");
    ++cellsCreated_;
    return cell;
}

void TableView::layoutCells() {
    auto keep = weak_from_this().lock();
    double top = contentOffset().y, bottom = top + bounds().height();
    double width = bounds().width();
    std::map<IndexPath, TableViewCellPtr> keepCells;
    std::vector<IndexPath> wanted;
    std::set<std::size_t> wantedHeaders, wantedFooters;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const SectionGeometry& g = sections_[s];
        if (g.bottom <= top || g.top >= bottom) continue;
        if (g.headerHeight > 0 && g.top < bottom && g.top + g.headerHeight > top) wantedHeaders.insert(s);
        if (g.footerHeight > 0 && g.bottom - g.footerHeight < bottom && g.bottom > top) wantedFooters.insert(s);
        auto first = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), top);
        std::size_t r = first == g.rowTops.begin() ? 0 : std::size_t(first - g.rowTops.begin()) - 1;
        for (; r < g.rowTops.size() && g.rowTops[r] < bottom; ++r)
            if (g.rowTops[r] + g.rowHeights[r] > top) wanted.push_back({s, r});
    }
    // Rows that left the screen give their cells back first, so the new rows can reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            auto cell = it->second;
            IndexPath gone = it->first;
            it = visible_.erase(it);
            cell->removeFromSuperview();
            if (auto d = tableDelegate.lock()) d->didEndDisplayingCell(*this, *cell, gone);
            if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
        } else {
            ++it;
        }
    }
    for (auto& ip : wanted) {
        const SectionGeometry& g = sections_[ip.section];
        Rect frame{0, g.rowTops[ip.row], width, g.rowHeights[ip.row]};
        auto it = visible_.find(ip);
        if (it != visible_.end()) {
            it->second->setFrame(frame);
            continue;
        }
        auto cell = makeCell(ip);
        if (!cell) continue;
        cell->setFrame(frame);
        cell->setSelected(selected_.count(ip) > 0, false);
        cell->setEditing(editing_, false);
        visible_[ip] = cell;
        if (auto d = tableDelegate.lock()) d->willDisplayCell(*this, *cell, ip);
        if (headerView_) insertSubviewBelow(cell, headerView_);
        else addSubview(cell);
        cell->layoutIfNeeded();
    }
    auto d = tableDelegate.lock();
    auto sectionView = [&](std::map<std::size_t, std::shared_ptr<View>>& views, const std::set<std::size_t>& wantedSet, bool header) {
        for (auto it = views.begin(); it != views.end();) {
            if (!wantedSet.count(it->first)) {
                it->second->removeFromSuperview();
                it = views.erase(it);
            } else {
                ++it;
            }
        }
        for (std::size_t s : wantedSet) {
            const SectionGeometry& g = sections_[s];
            Rect frame = header ? Rect{0, g.top, width, g.headerHeight} : Rect{0, g.bottom - g.footerHeight, width, g.footerHeight};
            auto& v = views[s];
            if (!v) {
                v = d ? (header ? d->viewForHeaderInSection(*this, s) : d->viewForFooterInSection(*this, s)) : nullptr;
                const auto& title = header ? g.headerTitle : g.footerTitle;
                if (!v) {
                    auto label = std::make_shared<Label>();
                    label->setText(title.value_or(""));
                    label->setFont(Font::systemFont(style_ == Style::grouped ? 14 : 17));
                    v = label;
                }
                addSubview(v);
            }
            v->setFrame(frame);
        }
    };
    sectionView(headers_, wantedHeaders, true);
    sectionView(footers_, wantedFooters, false);
    layoutSectionIndex();
}

void TableView::layoutSectionIndex() {
    if (!sectionIndex_) return;
    // In the content's coordinates, where the visible part of the table is now.
    sectionIndex_->setFrame({bounds().width() - kSectionIndexWidth, contentOffset().y, kSectionIndexWidth,
                             bounds().height()});
    if (sectionIndex_->superview().get() != this) addSubview(sectionIndex_);
    else bringSubviewToFront(sectionIndex_);
}

std::shared_ptr<View> TableView::sectionIndexView() const { return sectionIndex_; }

void TableView::scrollToSectionIndexTitle(std::size_t index) {
    auto ds = dataSource.lock();
    if (!ds || index >= indexTitles_.size()) return;
    if (needsReload_) loadGeometry();
    const auto section = ds->sectionForSectionIndexTitle(*this, indexTitles_[index], index);
    if (section >= sections_.size()) return;
    const double y = std::clamp(sections_[section].top, minimumOffset().y, maximumOffset().y);
    setContentOffset({contentOffset().x, y}, false);
    layoutCells();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (needsReload_) loadGeometry();
    layoutCells();
}

void TableView::scrolled() {
    ScrollView::scrolled();
    if (!needsReload_) layoutCells();
}

void TableView::reloadData() {
    clearVisible();
    loadGeometry();
    // Selections do not survive a reload.
    selected_.clear();
    Point max = maximumOffset();
    if (contentOffset().y > max.y && !isDragging()) ScrollView::setContentOffset({contentOffset().x, max.y});
    layoutCells();
}

void TableView::reloadSections(const std::set<std::size_t>& sections, RowAnimation animation) {
    UpdateRecord rec{UpdateRecord::Kind::reloadSections, {}, sections, animation};
    if (updateDepth_ > 0) return pendingUpdates_.push_back(rec);
    updates_.push_back(rec);
    for (auto it = selected_.begin(); it != selected_.end();) it = sections.count(it->section) ? selected_.erase(it) : std::next(it);
    clearVisible();
    loadGeometry();
    layoutCells();
}

void TableView::beginUpdates() {
    if (updateDepth_++ == 0) {
        pendingUpdates_.clear();
        rowCountsBeforeUpdates_.clear();
        for (auto& g : sections_) rowCountsBeforeUpdates_.push_back(g.rowTops.size());
    }
}

void TableView::endUpdates() {
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    applyUpdates();
}

void TableView::insertRows(const std::vector<IndexPath>& ips, RowAnimation a) {
    beginUpdates();
    pendingUpdates_.push_back({UpdateRecord::Kind::insertRows, ips, {}, a});
    endUpdates();
}
void TableView::deleteRows(const std::vector<IndexPath>& ips, RowAnimation a) {
    beginUpdates();
    pendingUpdates_.push_back({UpdateRecord::Kind::deleteRows, ips, {}, a});
    endUpdates();
}
void TableView::reloadRows(const std::vector<IndexPath>& ips, RowAnimation a) {
    beginUpdates();
    pendingUpdates_.push_back({UpdateRecord::Kind::reloadRows, ips, {}, a});
    endUpdates();
}
void TableView::insertSections(const std::set<std::size_t>& s, RowAnimation a) {
    beginUpdates();
    pendingUpdates_.push_back({UpdateRecord::Kind::insertSections, {}, s, a});
    endUpdates();
}
void TableView::deleteSections(const std::set<std::size_t>& s, RowAnimation a) {
    beginUpdates();
    pendingUpdates_.push_back({UpdateRecord::Kind::deleteSections, {}, s, a});
    endUpdates();
}

void TableView::applyUpdates() {
    auto ds = dataSource.lock();
    auto records = std::move(pendingUpdates_);
    pendingUpdates_.clear();
    std::set<std::size_t> touchedSections;
    std::map<std::size_t, long> delta;
    std::set<IndexPath> deleted;
    for (auto& r : records) {
        using K = UpdateRecord::Kind;
        if (r.kind == K::insertRows) for (auto& ip : r.indexPaths) ++delta[ip.section];
        if (r.kind == K::deleteRows) for (auto& ip : r.indexPaths) { --delta[ip.section]; deleted.insert(ip); }
        if (r.kind == K::insertSections || r.kind == K::deleteSections || r.kind == K::reloadSections)
            touchedSections.insert(r.sections.begin(), r.sections.end());
    }
    // The data source must agree with the updates, as the platform insists.
    if (ds && touchedSections.empty()) {
        std::size_t sectionCount = ds->numberOfSections(*this);
        for (std::size_t s = 0; s < rowCountsBeforeUpdates_.size() && s < sectionCount; ++s) {
            long expected = long(rowCountsBeforeUpdates_[s]) + delta[s];
            long actual = long(ds->numberOfRowsInSection(*this, s));
            if (expected != actual)
                throw std::logic_error("Invalid update: invalid number of rows in section " + std::to_string(s) + ": " +
                                       std::to_string(actual) + " after the update, expected " + std::to_string(expected));
        }
    }
    for (auto& r : records) updates_.push_back(r);
    std::set<IndexPath> kept;
    for (auto& ip : selected_)
        if (!deleted.count(ip)) kept.insert(ip);
    selected_ = kept;
    clearVisible();
    loadGeometry();
    layoutCells();
}

TableViewCellPtr TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const SectionGeometry& g = sections_[s];
        if (p.y < g.top || p.y >= g.bottom) continue;
        auto it = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), p.y);
        if (it == g.rowTops.begin()) return std::nullopt;
        std::size_t r = std::size_t(it - g.rowTops.begin()) - 1;
        if (p.y < g.rowTops[r] + g.rowHeights[r]) return IndexPath{s, r};
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<TableViewCellPtr> TableView::visibleCells() const {
    std::vector<TableViewCellPtr> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
    if (ip.section >= sections_.size() || ip.row >= sections_[ip.section].rowTops.size()) return {};
    const SectionGeometry& g = sections_[ip.section];
    return {0, g.rowTops[ip.row], bounds().width(), g.rowHeights[ip.row]};
}

Rect TableView::rectForSection(std::size_t s) const {
    if (s >= sections_.size()) return {};
    return {0, sections_[s].top, bounds().width(), sections_[s].bottom - sections_[s].top};
}

Rect TableView::rectForHeaderInSection(std::size_t s) const {
    if (s >= sections_.size()) return {};
    return {0, sections_[s].top, bounds().width(), sections_[s].headerHeight};
}

std::shared_ptr<View> TableView::headerViewForSection(std::size_t s) const {
    auto it = headers_.find(s);
    return it == headers_.end() ? nullptr : it->second;
}

void TableView::scrollToRow(const IndexPath& ip, ScrollPosition position, bool animated) {
    if (needsReload_) loadGeometry();
    Rect r = rectForRowAtIndexPath(ip);
    double h = bounds().height();
    double y = contentOffset().y;
    switch (position) {
    case ScrollPosition::top: y = r.minY(); break;
    case ScrollPosition::middle: y = r.midY() - h / 2; break;
    case ScrollPosition::bottom: y = r.maxY() - h; break;
    case ScrollPosition::none:
        if (r.minY() < y) y = r.minY();
        else if (r.maxY() > y + h) y = r.maxY() - h;
        break;
    }
    y = std::clamp(y, minimumOffset().y, maximumOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
    layoutCells();
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

void TableView::selectRow(const IndexPath& ip, bool animated, ScrollPosition position) {
    bool multiple = editing_ ? allowsMultipleSelectionDuringEditing : allowsMultipleSelection;
    if (!multiple) {
        for (auto& old : selected_)
            if (auto c = cellForRowAtIndexPath(old)) c->setSelected(false, animated);
        selected_.clear();
    }
    selected_.insert(ip);
    if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(true, animated);
    if (position != ScrollPosition::none) scrollToRow(ip, position, animated);
}

void TableView::deselectRow(const IndexPath& ip, bool animated) {
    selected_.erase(ip);
    if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

void TableView::tapRow(const IndexPath& ip) {
    auto keep = weak_from_this().lock();
    if (ip.section >= sections_.size() || ip.row >= sections_[ip.section].rowTops.size()) return;
    bool multiple = editing_ ? allowsMultipleSelectionDuringEditing : allowsMultipleSelection;
    bool allowed = editing_ ? (allowsSelectionDuringEditing || allowsMultipleSelectionDuringEditing) : allowsSelection;
    if (!allowed) return;
    auto d = tableDelegate.lock();
    if (d && !d->shouldHighlightRowAtIndexPath(*this, ip)) return;
    if (multiple && selected_.count(ip)) {
        deselectRow(ip, false);
        if (d) d->didDeselectRowAtIndexPath(*this, ip);
        return;
    }
    std::optional<IndexPath> target = d ? d->willSelectRowAtIndexPath(*this, ip) : std::optional<IndexPath>(ip);
    if (!target) return;
    if (!multiple) {
        auto previous = selected_;
        for (auto& old : previous) {
            if (old == *target) continue;
            deselectRow(old, false);
            if (d) d->didDeselectRowAtIndexPath(*this, old);
        }
    }
    selectRow(*target, false, ScrollPosition::none);
    if (d) d->didSelectRowAtIndexPath(*this, *target);
}

void TableView::setEditing(bool editing, bool animated) {
    if (editing == editing_) return;
    editing_ = editing;
    for (auto& ip : std::set<IndexPath>(selected_)) deselectRow(ip, false);
    for (auto& [ip, c] : visible_) c->setEditing(editing, animated);
}

bool TableView::swipeToDelete(const IndexPath& ip) {
    auto ds = dataSource.lock();
    if (!ds || editing_) return false;
    if (ip.section >= sections_.size() || ip.row >= sections_[ip.section].rowTops.size()) return false;
    if (!ds->canEditRowAtIndexPath(*this, ip)) return false;
    auto d = tableDelegate.lock();
    auto style = d ? d->editingStyleForRowAtIndexPath(*this, ip) : TableViewCell::EditingStyle::remove;
    if (style != TableViewCell::EditingStyle::remove) return false;
    if (auto c = cellForRowAtIndexPath(ip)) c->deleteConfirmation_ = true;
    ds->commitEditingStyle(*this, TableViewCell::EditingStyle::remove, ip);
    return true;
}

void TableView::touchesBegan(const TouchSet& touches, const Event*) {
    highlightedRow_.reset();
    if (touches.empty()) return;
    highlightedRow_ = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (highlightedRow_)
        if (auto c = cellForRowAtIndexPath(*highlightedRow_)) c->setHighlighted(true, false);
}

void TableView::touchesCancelled(const TouchSet&, const Event*) {
    if (highlightedRow_)
        if (auto c = cellForRowAtIndexPath(*highlightedRow_)) c->setHighlighted(false, false);
    highlightedRow_.reset();
}

void TableView::touchesEnded(const TouchSet& touches, const Event*) {
    auto row = highlightedRow_;
    highlightedRow_.reset();
    if (!row || touches.empty()) return;
    if (auto c = cellForRowAtIndexPath(*row)) c->setHighlighted(false, false);
    if (indexPathForRowAtPoint(touches.front()->locationInView(this)) == row) tapRow(*row);
}

}  // namespace platform
