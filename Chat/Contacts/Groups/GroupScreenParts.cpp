/*
 * Gives a pushed group screen its back button and pops it. The button runs the caller's function,
 * or popScreen() when none was given.
 */
#include "Chat/Contacts/Groups/GroupScreenParts.h"

#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ViewController.h"

namespace groupscreens {

using platform::Rect;

void popScreen(platform::ViewController& screen, bool animated) {
    if (auto nav = screen.navigationController()) nav->popViewController(animated);
}

void setBackButton(platform::ViewController& screen, std::function<void()> back) {
    auto button = std::make_shared<platform::Button>(Rect{0, 0, 44, 44});
    button->setImage(platform::Image::named("back.png"));
    // The screen holds the button through its navigation item, so a strong capture would form a
    // cycle and keep the screen alive. A given `back` runs without this check and must mind its
    // own captures.
    std::weak_ptr<platform::ViewController> weak = screen.sharedController();
    button->addAction(platform::ControlEvent::touchUpInside,
                      [weak, back = std::move(back)](platform::Control&) {
                          if (back) return back();
                          if (auto me = weak.lock()) popScreen(*me, true);
                      });
    screen.navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(button));
}

}  // namespace groupscreens
