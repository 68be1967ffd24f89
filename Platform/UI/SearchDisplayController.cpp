/*
 * Runs a search over a list by listening to a search bar's field and cancel button. Beginning to
 * edit makes the controller active, a cancel tap makes it inactive, and each text change goes to
 * updateResults, which decides from the active flag, the text and the list controller whether the
 * results table is in the list's view. The controller owns the bar and the table but holds the
 * list controller weakly.
 */
#include "Platform/UI/SearchDisplayController.h"

#include <algorithm>

namespace platform {

void SearchDisplayDelegate::willBeginSearch(SearchDisplayController&) {}
void SearchDisplayDelegate::didEndSearch(SearchDisplayController&) {}

std::shared_ptr<SearchDisplayController> SearchDisplayController::create(
    std::shared_ptr<SearchBar> searchBar, const std::shared_ptr<ViewController>& contents) {
    std::shared_ptr<SearchDisplayController> controller(
        new SearchDisplayController(std::move(searchBar), contents));
    // Cannot move into the constructor: weak_from_this gives an empty pointer until a shared
    // pointer owns the object.
    controller->observeBar();
    return controller;
}

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> searchBar,
                                                 const std::shared_ptr<ViewController>& contents)
    : searchBar_(std::move(searchBar)), contents_(contents),
      results_(std::make_shared<TableView>(TableView::Style::plain)) {
    // The results cover the list: none of its rows may show through.
    results_->setBackgroundColor(Color::white());
}

void SearchDisplayController::observeBar() {
    // The bar may outlive the controller: its actions hold the controller weakly.
    const std::weak_ptr<SearchDisplayController> weak = weak_from_this();
    const auto field = searchBar_->textField();
    field->addAction(ControlEvent::editingDidBegin, [weak](Control&) {
        if (auto self = weak.lock()) self->setActive(true);
    }, this);
    field->addAction(ControlEvent::editingChanged, [weak](Control&) {
        if (auto self = weak.lock()) self->updateResults();
    }, this);
    searchBar_->cancelButton()->addAction(ControlEvent::touchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->setActive(false);
    }, this);
}

void SearchDisplayController::setActive(bool active, bool animated) {
    if (active == active_) return;
    // Set before any callback, so a delegate that calls setActive again with the same value
    // returns at once.
    active_ = active;
    if (active) {
        if (auto d = delegate.lock()) d->willBeginSearch(*this);
        searchBar_->setShowsCancelButton(true, animated);
    } else {
        searchBar_->setShowsCancelButton(false, animated);
        // setText tells the bar's delegate of the empty text; the check spares it a change when
        // there was nothing to clear.
        if (!searchBar_->text().empty()) searchBar_->setText("");
        searchBar_->resignFirstResponder();
    }
    // Comes before didEndSearch, so the table is already out of the view when the delegate hears
    // of the end.
    updateResults();
    if (!active) {
        if (auto d = delegate.lock()) d->didEndSearch(*this);
    }
}

void SearchDisplayController::updateResults() {
    const auto contents = contents_.lock();
    const bool show = active_ && !searchBar_->text().empty() && contents;
    if (!show) {
        if (results_->superview()) results_->removeFromSuperview();
        return;
    }
    const auto view = contents->view();
    // Below the bar where the bar is in the list's view, otherwise the whole view.
    double top = 0;
    if (searchBar_->isDescendantOf(view.get())) {
        // A bar at y 64 with height 44 puts the top at 108. The clamp keeps the table's height
        // from going negative when the bar lies beyond the view.
        top = std::clamp(searchBar_->convertRectTo(searchBar_->bounds(), view.get()).maxY(), 0.0,
                         view->bounds().height());
    }
    results_->setFrame({0, top, view->bounds().width(), view->bounds().height() - top});
    if (results_->superview() != view) {
        view->addSubview(results_);
        // Reloads when the table enters the view; further typing just refits its frame here.
        results_->reloadData();
    }
}

}  // namespace platform
