#pragma once
// What the group screens share: the back button of a pushed screen.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Kit/MemberGrid.h"

namespace platform {
class Button;
class ViewController;
}  // namespace platform

namespace groupscreens {

// A 44 × 44 "back.png" button as the screen's left item, running `back` (by default a pop,
// animated).
void setBackButton(platform::ViewController& screen, std::function<void()> back = {});
// Pops the screen's navigation, when it is in one.
void popScreen(platform::ViewController& screen, bool animated);

}  // namespace groupscreens
