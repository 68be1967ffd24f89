/*
 * Shows a plain screen with its caption as both title and centred label, and adds the menu toggle
 * when it was created as a menu root.
 */
#include "App/Placeholders/PlaceholderScreen.h"

#include "App/Kit/ViewSpecs.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/View.h"

using namespace platform;

PlaceholderScreen::PlaceholderScreen(std::string className, std::string title, bool menuRoot)
    : className_(std::move(className)), caption_(std::move(title)), menuRoot_(menuRoot) {}

void PlaceholderScreen::viewDidLoad() {
    ViewController::viewDidLoad();
    auto own = view();
    own->setBackgroundColor(Color::fromRGBHex(0xf4f4f4));
    setTitle(caption_);
    // Leaves 20 points free on either side, so 280 of a width of 320.
    addLabel(*own, {.frame = {20, 100, own->bounds().size.width - 40, 30}, .text = caption_,
                    .alignment = TextAlignment::center});
    if (menuRoot_) installMenuToggle();
}
