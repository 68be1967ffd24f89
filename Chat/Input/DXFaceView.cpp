/*
 * Shows a grid of emoji with a delete and a send button and hands each tap on in two steps. The
 * inner grid turns a button's tag into an emoji or a delete and tells its delegate, the panel
 * around it; the panel then tells its own delegate in that interface's form. Both delegates are
 * weak, so a tap with no one listening is dropped. create() has to be used for a working panel,
 * because the constructor neither connects the grid nor builds its buttons.
 */
#include "Chat/Input/DXFaceView.h"

#include <algorithm>

#include "Chat/Input/Emoji.h"
#include "Chat/Input/FaceGridRules.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Controls.h"

namespace chatui {

using platform::Button;
using platform::Color;
using platform::ControlEvent;

FacialView::FacialView(const platform::Rect& frame) : View(frame), faces_(Emoji::allEmoji()) {}

void FacialView::loadFacialView(int page, platform::Size size) {
    (void)page;
    (void)size;
    const FaceGrid grid{bounds().size};
    auto weakSelf = std::weak_ptr<FacialView>(std::static_pointer_cast<FacialView>(sharedView()));
    // Shared by the delete button and the emoji buttons, which selected() tells apart by tag. The
    // pointer is weak because the grid owns the buttons that hold this closure.
    auto onSelected = [weakSelf](platform::Control& control) {
        if (auto self = weakSelf.lock()) self->selected(static_cast<Button&>(control));
    };

    auto deleteButton = std::make_shared<Button>(grid.deleteFrame(), Button::Type::custom);
    deleteButton->setBackgroundColor(Color::clear());
    deleteButton->setImage(platform::Image::named("faceDelete"));
    deleteButton->setTag(FaceGrid::kDeleteTag);
    deleteButton->addAction(ControlEvent::touchUpInside, onSelected);
    addSubview(deleteButton);

    auto sendButton = std::make_shared<Button>(grid.sendFrame(), Button::Type::custom);
    sendButton->setTitle(platform::localizedString("send"));
    sendButton->setBackgroundColor(Color::fromRGB255(10, 82, 104));
    sendButton->setOpaque(true);
    // Sending has its own closure and so needs no tag of its own in selected().
    sendButton->addAction(ControlEvent::touchUpInside, [weakSelf](platform::Control&) {
        if (auto self = weakSelf.lock()) self->sendAction();
    });
    addSubview(sendButton);

    // The grid's rules decide how many of the emoji get a button, so faces_ may hold more than are
    // shown.
    const std::size_t shown = FaceGrid::shownCount(faces_.size());
    for (std::size_t i = 0; i < shown; ++i) {
        auto button = std::make_shared<Button>(grid.cellFrame(i), Button::Type::custom);
        button->setBackgroundColor(Color::clear());
        button->setTitle(faces_[i]);
        button->titleLabel()->setFont(platform::Font::named("AppleColorEmoji", 29));
        // The tag is the index into faces_ that selected() looks up, so the list must not be
        // reordered once the buttons are built.
        button->setTag(int(i));
        button->addAction(ControlEvent::touchUpInside, onSelected);
        addSubview(button);
    }
}

void FacialView::selected(Button& button) {
    auto d = delegate.lock();
    if (!d) return;
    if (button.tag() == FaceGrid::kDeleteTag) {
        d->deleteSelected(std::nullopt);
    } else if (button.tag() >= 0 && std::size_t(button.tag()) < faces_.size()) {
        d->selectedFacialView(faces_[std::size_t(button.tag())]);
    }
}

void FacialView::sendAction() {
    if (auto d = delegate.lock()) d->sendFace();
}

std::shared_ptr<DXFaceView> DXFaceView::create(const platform::Rect& frame) {
    auto panel = std::make_shared<DXFaceView>(frame);
    // The grid holds its delegate weakly, which takes a shared pointer to the panel, and none
    // exists yet while the constructor runs.
    panel->facialView_->delegate = panel;
    panel->facialView_->loadFacialView(1, {30, 30});
    return panel;
}

DXFaceView::DXFaceView(const platform::Rect& frame)
    : View(frame),
      facialView_(std::make_shared<FacialView>(
          platform::Rect{5, 5, frame.width() - 10, frame.height() - 10})) {
    addSubview(facialView_);
}

void DXFaceView::selectedFacialView(const std::string& emoji) {
    if (auto d = delegate.lock()) d->selectedFacialView(emoji, false);
}

void DXFaceView::deleteSelected(const std::optional<std::string>& text) {
    if (auto d = delegate.lock()) d->selectedFacialView(text, true);
}

void DXFaceView::sendFace() {
    if (auto d = delegate.lock()) d->sendFace();
}

// Compares the whole text with the full list, including emoji that have no button; an emoji within
// a longer text does not count.
bool DXFaceView::stringIsFace(const std::string& text) const {
    const auto& faces = facialView_->faces();
    return std::find(faces.begin(), faces.end(), text) != faces.end();
}

}  // namespace chatui
