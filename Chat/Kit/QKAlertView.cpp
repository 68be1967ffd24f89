/*
 * Adapts the platform alert's click handler to a completion. The constructor cuts the title list
 * and installs the handler; the static method refuses an alert without buttons, then builds and
 * shows one.
 */
#include "Chat/Kit/QKAlertView.h"

namespace {

// The titles up to the first empty one.
std::vector<std::string> titlesUpToTheFirstEmpty(const std::vector<std::string>& titles) {
    // With {"A", "", "B"} only "A" is kept.
    std::vector<std::string> kept;
    for (const auto& title : titles) {
        if (title.empty()) break;
        kept.push_back(title);
    }
    return kept;
}

}  // namespace

QKAlertView::QKAlertView(std::string title, std::string message, Completion completion,
                         std::string cancelButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : AlertView(std::move(title), std::move(message), std::move(cancelButtonTitle),
                titlesUpToTheFirstEmpty(otherButtonTitles)) {
    if (completion)
        onClick = [completion = std::move(completion)](platform::AlertView& alert, int index) {
            // The downcast holds because this handler is installed by the constructor of a
            // QKAlertView on itself.
            completion(index, static_cast<QKAlertView&>(alert));
        };
}

std::shared_ptr<QKAlertView> QKAlertView::showAlertWithTitle(
    std::string title, std::string message, Completion completion, std::string cancelButtonTitle,
    const std::vector<std::string>& otherButtonTitles) {
    // Looking at the front title is enough: {"", "OK"} would be cut to no titles at all.
    if (cancelButtonTitle.empty() &&
        (otherButtonTitles.empty() || otherButtonTitles.front().empty()))
        return nullptr;
    auto alert =
        std::make_shared<QKAlertView>(std::move(title), std::move(message), std::move(completion),
                                      std::move(cancelButtonTitle), otherButtonTitles);
    alert->show();
    return alert;
}
