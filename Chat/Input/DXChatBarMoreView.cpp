/*
 * Builds the panel with the album and camera buttons and passes their taps to the delegate.
 * create() makes the view first and lays it out second, since the buttons' actions need a weak
 * pointer to a panel that a shared pointer already owns. A tap runs the matching action method,
 * which locks the delegate and calls it with the panel; without a live delegate the tap does
 * nothing.
 */
#include "Chat/Input/DXChatBarMoreView.h"

#include "Chat/Input/ToolbarRules.h"
#include "Platform/UI/Controls.h"

namespace chatui {

using platform::Button;
using platform::ControlEvent;
using platform::ControlState;

std::shared_ptr<DXChatBarMoreView> DXChatBarMoreView::create(const platform::Rect& frame,
                                                             int type) {
    auto panel = std::make_shared<DXChatBarMoreView>(frame);
    panel->setupSubviewsForType(type);
    return panel;
}

DXChatBarMoreView::DXChatBarMoreView(const platform::Rect& frame) : View(frame) {}

void DXChatBarMoreView::setupSubviewsForType(int type) {
    (void)type;
    setBackgroundColor(platform::Color::clear());
    // The grid has four columns of 50 points with five equal gaps. At a width of 320 the gap is
    // (320 - 200) / 5 = 24, which puts the album button at x = 72 and the camera button at x =
    // 196, with 74 points between them.
    const double gap = (bounds().width() - 200) / 5;
    std::weak_ptr<DXChatBarMoreView> weakSelf =
        std::static_pointer_cast<DXChatBarMoreView>(sharedView());
    auto makeButton = [&](platform::Rect frame, const char* image, const char* selectedImage,
                          void (DXChatBarMoreView::*action)()) {
        auto button = std::make_shared<Button>(frame, Button::Type::custom);
        button->setImage(platform::Image::named(image));
        button->setImage(platform::Image::named(selectedImage), ControlState::highlighted);
        // The panel owns the button and the button owns this closure, so a strong pointer to the
        // panel would keep all three alive for good.
        button->addAction(ControlEvent::touchUpInside, [weakSelf, action](platform::Control&) {
            if (auto self = weakSelf.lock()) ((*self).*action)();
        });
        addSubview(button);
        return button;
    };
    photoButton = makeButton({3 * gap, 10, 50, 50}, "chatBar_colorMore_photo",
                             "chatBar_colorMore_photoSelected", &DXChatBarMoreView::photoAction);
    takePicButton =
        makeButton({4 * gap + 100, 10, 50, 50}, "chatBar_colorMore_camera",
                   "chatBar_colorMore_cameraSelected", &DXChatBarMoreView::takePicAction);
    const auto f = frame();
    // The height given to create() is replaced by the fixed panel height, while the position and
    // width stay. The buttons depend on the width alone, so this can come after them.
    setFrame({f.x(), f.y(), f.width(), toolbar::kMorePanelHeight});
}

void DXChatBarMoreView::photoAction() {
    if (auto d = delegate.lock()) d->moreViewPhotoAction(*this);
}
void DXChatBarMoreView::takePicAction() {
    if (auto d = delegate.lock()) d->moreViewTakePicAction(*this);
}
void DXChatBarMoreView::locationAction() {
    if (auto d = delegate.lock()) d->moreViewLocationAction(*this);
}
void DXChatBarMoreView::takeAudioCallAction() {
    if (auto d = delegate.lock()) d->moreViewAudioCallAction(*this);
}
void DXChatBarMoreView::takeVideoCallAction() {
    if (auto d = delegate.lock()) d->moreViewVideoCallAction(*this);
}

}  // namespace chatui
