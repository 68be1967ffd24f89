/*
 * Shows an enlarged copy of a picture in a temporary view that looks after itself: its own tap
 * handler shrinks it and takes it off the host.
 */
#include "App/Community/Common/PictureZoom.h"

#include <memory>

#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

namespace community {

void zoomPicture(ViewController& screen, ImageView& picture) {
    auto navigation = screen.navigationController();
    auto host = navigation ? navigation->view() : screen.view();
    // Converted to the host's coordinates, as the new view lives there. The tap handler keeps this
    // rectangle by value and needs neither the screen nor the picture later.
    const Rect from = picture.convertRectTo(picture.bounds(), host.get());
    auto zoomed = std::make_shared<ImageView>(from);
    zoomed->setBackgroundColor(Color::black());
    zoomed->setTag(kZoomedPictureTag);
    zoomed->setImage(picture.image());
    zoomed->setContentMode(ContentMode::scaleAspectFit);
    zoomed->setUserInteractionEnabled(true);
    auto tap = std::make_shared<TapGestureRecognizer>();
    // Weak, because the view holds the recogniser and the recogniser holds this closure: a strong
    // capture would be a cycle that keeps the view alive after its removal.
    std::weak_ptr<ImageView> weak = zoomed;
    tap->addTarget([weak, from](GestureRecognizer&) {
        auto view = weak.lock();
        if (!view) return;
        View::animate(0.5, [view, from] { view->setFrame(from); }, [weak](bool) {
            if (auto view = weak.lock()) view->removeFromSuperview();
        });
    });
    zoomed->addGestureRecognizer(tap);
    host->addSubview(zoomed);
    View::animate(0.5, [zoomed, whole = host->bounds()] { zoomed->setFrame(whole); });
}

}  // namespace community
