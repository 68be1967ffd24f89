#pragma once

#include <memory>
#include <string>

#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

namespace platform {

class SearchDisplayController;

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void willBeginSearch(SearchDisplayController& controller);
    virtual void didEndSearch(SearchDisplayController& controller);
};

// A search over a list screen: while its bar is being searched (the bar has begun editing and
// not been cancelled) it is active and shows the cancel button; while it is active and the bar
// holds text, its results table covers the list below the bar. The list stays the bar's
// delegate and fills the results table through the table's data source. Main thread only.
class SearchDisplayController : public std::enable_shared_from_this<SearchDisplayController> {
public:
    static std::shared_ptr<SearchDisplayController> create(std::shared_ptr<SearchBar> searchBar,
                                                           const std::shared_ptr<ViewController>& contents);
    virtual ~SearchDisplayController() = default;
    SearchDisplayController(const SearchDisplayController&) = delete;
    SearchDisplayController& operator=(const SearchDisplayController&) = delete;

    const std::shared_ptr<SearchBar>& searchBar() const { return searchBar_; }
    std::shared_ptr<ViewController> searchContentsController() const { return contents_.lock(); }
    const std::shared_ptr<TableView>& searchResultsTableView() const { return results_; }
    // The results table's title (what a screen reader or the tour names it).
    std::string searchResultsTitle;
    std::weak_ptr<SearchDisplayDelegate> delegate;

    bool isActive() const { return active_; }
    // Leaving clears the bar's text, ends its editing and hides the results.
    void setActive(bool active, bool animated = false);
    bool resultsShown() const { return results_->superview() != nullptr; }

protected:
    SearchDisplayController(std::shared_ptr<SearchBar> searchBar, const std::shared_ptr<ViewController>& contents);
    // Wires the bar's field and cancel button; needs the controller held by a shared pointer.
    void observeBar();

private:
    void updateResults();

    std::shared_ptr<SearchBar> searchBar_;
    std::weak_ptr<ViewController> contents_;
    std::shared_ptr<TableView> results_;
    bool active_ = false;
};

}  // namespace platform
