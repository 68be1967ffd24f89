#pragma once

#include <functional>
#include <memory>

#include "App/Kit/AppScreen.h"
#include "App/Menu/SidrelController.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"

// The "lr_header_more" button (44 × 44) as the screen's left bar item and a right swipe over
// its view, both running `toggle`.
inline void addMenuToggle(platform::ViewController& screen, const std::function<void()>& toggle) {
    auto holder = std::make_shared<platform::View>(platform::Rect{0, 0, 44, 44});
    auto more = platform::Button::withType(platform::Button::Type::custom);
    more->setFrame({0, 0, 44, 44});
    more->setBackgroundImage(platform::Image::named("lr_header_more"));
    more->addAction(platform::ControlEvent::touchUpInside, [toggle](platform::Control&) { toggle(); }, &screen);
    holder->addSubview(more);
    screen.navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(holder));
    auto swipe = std::make_shared<platform::SwipeGestureRecognizer>();
    swipe->direction = platform::SwipeGestureRecognizer::right;
    swipe->addTarget([toggle](platform::GestureRecognizer&) { toggle(); });
    screen.view()->addGestureRecognizer(swipe);
}

// A root screen of the side menu: the menu button and the right swipe open or close the menu
// of the shared container. `Base` as for AppScreen (the tab screens are tab bar controllers).
template <class Self, class Base = platform::ViewController>
class MenuRootScreen : public AppScreen<Self, Base> {
public:
    using AppScreen<Self, Base>::AppScreen;

    void toLeft() { SidrelController::sharedMenu()->toggleMenuAnimated(); }

protected:
    // Called from viewDidLoad.
    void installMenuToggle() { addMenuToggle(*this, this->bind(&MenuRootScreen::toLeft)); }
};
