#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "App/Backend/SchoolAnswers.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

namespace platform {
class DropDownMenu;
class ViewController;
}

// Small view builders that several screens share.

// The app's theme colour, as CustomUI::hexStringToColor reads it.
inline constexpr const char* kThemeGreen = "#2dc80e";

// The screen's navigation bar (when it has one): title and bar items in the theme colour, the
// title in Helvetica 19.
void styleThemeTitleBar(platform::ViewController& screen);

// The compact layout: a screen of 640 × 960 pixels, or the user default `isiPad` "1".
bool isCompactLayout();

// Pushes `next` onto the screen's navigation controller, animated, after giving the screen a
// back button without a title (its title moved out of sight). Nothing is pushed without both.
void pushWithBareBackButton(platform::ViewController& screen, std::shared_ptr<platform::ViewController> next);

// Offers to dial a number through "telprompt:" (the system asks first) when it is a phone
// number; otherwise nothing happens. Numbers come from peers (the server's configuration, the
// address books), so only digits with an optional leading "+" are dialled.
void offerToDial(const std::string& number);

// The staff's class picker as the screen's navigation title: a drop-down menu `width` points
// wide titled "选择班级", its items the class names in the given order, opening over the
// screen's view. A pick shows the class's name in the title and is handed on by its index.
// Without classes there is no menu and the title reads "暂无班级" (null is returned).
std::shared_ptr<platform::DropDownMenu> installClassMenu(platform::ViewController& screen, double width,
                                                         const std::vector<answers::SchoolClass>& classes,
                                                         std::function<void(std::size_t index)> onPick);
