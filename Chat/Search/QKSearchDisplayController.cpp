/*
 * Answers the results table's questions for the search display. The row count comes from the
 * subclass through resultCount(), while cells, heights, editing and taps go to the list's block
 * when one is set and to a fixed default otherwise. The table reaches these methods only after
 * adoptResultsTable() has made the controller its source and delegate.
 */
#include "Chat/Search/QKSearchDisplayController.h"

#include "Platform/Core/LocalizedStrings.h"

namespace chatui {

void QKSearchDisplayBase::adoptResultsTable() {
    // shared_from_this() needs an owning shared_ptr, so this cannot run in the constructor;
    // create() calls it once the controller is owned. The cast is needed because the base hands
    // back a pointer of another type.
    const auto self = std::dynamic_pointer_cast<QKSearchDisplayBase>(shared_from_this());
    searchResultsTableView()->dataSource = self;
    searchResultsTableView()->setDelegate(self);
    searchResultsTitle = platform::LocalizedStrings::main().string("searchResults");
}

std::size_t QKSearchDisplayBase::numberOfSections(TableView&) { return 1; }

std::size_t QKSearchDisplayBase::numberOfRowsInSection(TableView&, std::size_t) { return resultCount(); }

platform::TableViewCellPtr QKSearchDisplayBase::cellForRowAtIndexPath(TableView& tableView,
                                                                      const IndexPath& indexPath) {
    if (cellForRowAtIndexPathCompletion) return cellForRowAtIndexPathCompletion(tableView, indexPath);
    // A recycled cell is returned as it is, so a cell some caller has filled under this identifier
    // would keep its content.
    if (auto cell = tableView.dequeueReusableCell(kDefaultCellIdentifier)) return cell;
    return std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::defaultStyle,
                                                     kDefaultCellIdentifier);
}

bool QKSearchDisplayBase::canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return canEditRowAtIndexPathCompletion ? canEditRowAtIndexPathCompletion(tableView, indexPath) : false;
}

double QKSearchDisplayBase::heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return heightForRowAtIndexPathCompletion ? heightForRowAtIndexPathCompletion(tableView, indexPath)
                                             : kDefaultRowHeight;
}

platform::TableViewCell::EditingStyle QKSearchDisplayBase::editingStyleForRowAtIndexPath(TableView&,
                                                                                         const IndexPath&) {
    // The style applies whatever the row; whether a row can be edited at all is decided separately
    // by canEditRowAtIndexPath.
    return editingStyle;
}

void QKSearchDisplayBase::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    if (didSelectRowAtIndexPathCompletion) didSelectRowAtIndexPathCompletion(tableView, indexPath);
}

void QKSearchDisplayBase::didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    if (didDeselectRowAtIndexPathCompletion) didDeselectRowAtIndexPathCompletion(tableView, indexPath);
}

}  // namespace chatui
