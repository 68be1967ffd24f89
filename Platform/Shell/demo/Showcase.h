#pragma once

#include <memory>
#include <string>

#include "Platform/UI/Application.h"

namespace platform::showcase {

// Tags of the showcase's views, for scripts.
inline constexpr int greetingTag = 1;
inline constexpr int nextButtonTag = 2;
inline constexpr int tableTag = 3;
inline constexpr int detailLabelTag = 4;

// The demonstration app: a navigation bar, a label with Chinese text, a button that pushes a
// second screen and a table of rows.
std::shared_ptr<ApplicationDelegate> makeDelegate();

// The tour the headless run takes: both screens, a scroll of the table, screenshots and a dump.
std::string defaultScript();

}  // namespace platform::showcase
