#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

namespace platform {
class ViewController;
}

// Small view builders that several screens share.

// The app's theme colour, as CustomUI::hexStringToColor reads it.
inline constexpr const char* kThemeGreen = "#2dc80e";

// The screen's navigation bar (when it has one): title and bar items in the theme colour, the
// title in Helvetica 19.
void styleThemeTitleBar(platform::ViewController& screen);

// Pushes `next` onto the screen's navigation controller, animated, after giving the screen a
// back button without a title (its title moved out of sight). Nothing is pushed without both.
void pushWithBareBackButton(platform::ViewController& screen, std::shared_ptr<platform::ViewController> next);

// Offers to dial a number through "telprompt:" (the system asks first) when it is a phone
// number; otherwise nothing happens. Numbers come from peers (the server's configuration, the
// address books), so only digits with an optional leading "+" are dialled.
void offerToDial(const std::string& number);
