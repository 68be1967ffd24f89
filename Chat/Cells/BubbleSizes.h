#pragma once

#include <string>

#include "Chat/Cells/MessageRow.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/TextLayout.h"

// The size rules of the bubbles. A bubble's own size (what the cell gives it) and its height
// for the row (computed before any cell exists) come from the same measuring, so they agree.
// Text is measured by the platform's text layout, the same layout the bubble draws.
namespace chatui::bubbles {

// The content inside a bubble: 5 points of tail, then 8 on every side.
inline constexpr double kTailWidth = 5;
inline constexpr double kContentInset = 8;
// The widest a text runs before it wraps, and the least height of a text bubble.
inline constexpr double kTextBoxWidth = 200;
inline constexpr double kTextMinimumHeight = 40;
// A picture's longer side inside its bubble; a zero side of a picture counts as this.
inline constexpr double kPictureSide = 120;
inline constexpr platform::Size kVoiceSize{81, 41};
inline constexpr double kLocationHeight = 111;
inline constexpr double kLocationMinimumWidth = 116;
// Below this address width the location bubble keeps its minimum width.
inline constexpr double kLocationNarrowAddress = 95;
inline constexpr platform::Size kAddressBox{130, 25};
// A body kind without a bubble of its own still takes this much of its row.
inline constexpr double kOtherKindHeight = 40;

platform::Font textFont();     // system 14
platform::Font addressFont();  // system 10
// How a bubble's text is laid out: font 14, wrapping at characters, line spacing 0.
platform::TextStyle textStyle();

// The content frame of a bubble of the size: the tail is on the right of a sent bubble and on
// the left of a received one.
platform::Rect contentFrame(platform::Size bubble, bool isSender);

// The text as laid out in its 200-point box (unbounded height).
platform::Size measuredText(const std::string& text);
platform::Size textBubbleSize(const std::string& text);
// The row's share of a text: its measured height + 16, without the bubble's minimum.
double textBubbleHeight(const std::string& text);

platform::Size pictureBubbleSize(platform::Size picture);
double pictureBubbleHeight(platform::Size picture);

double addressWidth(const std::string& address);
platform::Size locationBubbleSize(const std::string& address);

// The text a text bubble shows for the row: a robot's menu in the robot conversation, the
// content otherwise.
std::string bubbleText(const MessageRow& row, bool robotConversation);

// The bubble's own size and its height in the row, for any row.
platform::Size bubbleSize(const MessageRow& row, bool robotConversation);
double bubbleHeight(const MessageRow& row, bool robotConversation);

}  // namespace chatui::bubbles
