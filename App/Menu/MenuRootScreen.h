#pragma once

#include "App/Kit/AppScreen.h"
#include "App/Menu/SidrelController.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"

// A root screen of the side menu: the "lr_header_more" button (44 × 44) as the left bar item
// and a right swipe over the view both open or close the menu of the shared container.
template <class Self>
class MenuRootScreen : public AppScreen<Self> {
public:
    using AppScreen<Self>::AppScreen;

    void toLeft() { SidrelController::sharedMenu()->toggleMenuAnimated(); }

protected:
    // Called from viewDidLoad.
    void installMenuToggle() {
        auto holder = std::make_shared<platform::View>(platform::Rect{0, 0, 44, 44});
        auto more = platform::Button::withType(platform::Button::Type::custom);
        more->setFrame({0, 0, 44, 44});
        more->setBackgroundImage(platform::Image::named("lr_header_more"));
        this->onTap(*more, &MenuRootScreen::toLeft);
        holder->addSubview(more);
        this->navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(holder));
        auto swipe = std::make_shared<platform::SwipeGestureRecognizer>();
        swipe->direction = platform::SwipeGestureRecognizer::right;
        swipe->addTarget(this->bind(&MenuRootScreen::toLeft));
        this->view()->addGestureRecognizer(swipe);
    }
};
