/*
 * Shows at most one of two things in a list's footer: a spinner, or a line of text. Both views are
 * created hidden, setState switches between them, and layoutSubviews places them on the same spot.
 */
#include "Chat/Contacts/PublicGroups/GettingMoreFooterView.h"

#include "Chat/Kit/PagedLoader.h"
#include "Platform/Core/LocalizedStrings.h"

using namespace platform;

GettingMoreFooterView::GettingMoreFooterView(const Rect& frame)
    : View(frame),
      activity_(std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::gray)),
      label_(std::make_shared<Label>()) {
    setBackgroundColor(Color::clear());
    activity_->hidesWhenStopped = true;
    activity_->setHidden(true);
    label_->setTextAlignment(TextAlignment::center);
    label_->setText(localizedString("noMore"));
    label_->setHidden(true);
    addSubview(activity_);
    addSubview(label_);
}

void GettingMoreFooterView::setState(std::int64_t state) {
    state_ = state;
    // Both views are set on each call, so nothing of the previous state remains visible. A null
    // `text` hides the label but leaves its old words in it.
    const auto show = [&](bool spinning, const char* text) {
        if (spinning) {
            activity_->setHidden(false);
            activity_->startAnimating();
        } else {
            activity_->stopAnimating();
            activity_->setHidden(true);
        }
        label_->setHidden(text == nullptr);
        if (text) label_->setText(localizedString(text));
    };
    // There is no default branch, so an unknown number leaves both views as they were.
    switch (static_cast<PagingState>(state)) {
    case PagingState::initial:
    case PagingState::more:
        return show(false, nullptr);
    case PagingState::loadingMore:
        return show(true, nullptr);
    case PagingState::end:
        return show(false, "noMore");
    case PagingState::failed:
        return show(false, "loadDataFailed");
    }
}

void GettingMoreFooterView::layoutSubviews() {
    View::layoutSubviews();
    const auto size = bounds().size;
    label_->setFrame(bounds());
    const auto indicator = activity_->sizeThatFits({});
    // Centred by taking off half its own size: a 20 wide spinner in a 320 wide footer starts at
    // 150.
    activity_->setFrame({size.width / 2 - indicator.width / 2, size.height / 2 - indicator.height / 2,
                         indicator.width, indicator.height});
}
