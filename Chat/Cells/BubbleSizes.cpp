/*
 * Computes how large a chat bubble is from its message row alone, so a list can reserve heights
 * before a cell is built. Two entry points switch on the kind of body, one for the bubble's full
 * size and one for its height in the row, and both lead to the same measuring helpers. Another
 * helper goes the opposite way, from a finished bubble to the area left for its content. The
 * insets added in one direction are the ones taken off in the other, so they have to change
 * together.
 */
#include "Chat/Cells/BubbleSizes.h"

#include <algorithm>

#include "Chat/Text/RobotMenu.h"

namespace chatui::bubbles {

using platform::Size;

platform::Font textFont() { return platform::Font::systemFont(14); }
platform::Font addressFont() { return platform::Font::systemFont(10); }

// TextBubbleView gives its label the same font, wrapping and spacing; if one side changes alone,
// the text is drawn with other line breaks than were measured.
platform::TextStyle textStyle() {
    platform::TextStyle style;
    style.font = textFont();
    style.lineBreakMode = platform::LineBreakMode::charWrap;
    style.lineSpacing = 0;
    return style;
}

// Takes off 21 points of width and 16 of height: a 141 by 76 bubble leaves 120 by 60, starting at
// x 8 when sent and 13 when received. A bubble not yet sized would give negative sides, so these
// are held at zero.
platform::Rect contentFrame(Size bubble, bool isSender) {
    double width = bubble.width - kTailWidth - 2 * kContentInset;
    double height = bubble.height - 2 * kContentInset;
    double x = isSender ? kContentInset : kContentInset + kTailWidth;
    return {x, kContentInset, std::max(0.0, width), std::max(0.0, height)};
}

Size measuredText(const std::string& text) {
    // A height of 0 leaves the box unbounded downwards; the width limit makes the text wrap.
    return platform::TextLayout::shared({text, textStyle(), {}}, {kTextBoxWidth, 0})->size();
}

Size textBubbleSize(const std::string& text) {
    Size measured = measuredText(text);
    // Three insets make 24 points, while the tail and two insets take 21, so the text gets 3
    // points more than it measured.
    return {measured.width + 3 * kContentInset, std::max(measured.height + 2 * kContentInset, kTextMinimumHeight)};
}

double textBubbleHeight(const std::string& text) { return measuredText(text).height + 2 * kContentInset; }

namespace {
// A picture with a zero side is drawn as a square.
Size pictureOrSquare(Size picture) {
    // This also keeps the divisions in pictureBubbleSize away from zero.
    if (picture.width <= 0 || picture.height <= 0) return {kPictureSide, kPictureSide};
    return picture;
}
constexpr double kPictureExtraWidth = kTailWidth + 2 * kContentInset;  // 21
constexpr double kPictureExtraHeight = 2 * kContentInset;               // 16
}  // namespace

Size pictureBubbleSize(Size picture) {
    Size p = pictureOrSquare(picture);
    // The longer side becomes 120 and the other follows in proportion: 200 by 100 turns into 120
    // by 60, and the bubble into 141 by 76. Smaller pictures are enlarged by the same rule.
    if (p.width > p.height) return {kPictureSide + kPictureExtraWidth, p.height * kPictureSide / p.width + kPictureExtraHeight};
    // Squares come here too and get 120 on both sides.
    return {p.width * kPictureSide / p.height + kPictureExtraWidth, kPictureSide + kPictureExtraHeight};
}

double pictureBubbleHeight(Size picture) { return pictureBubbleSize(picture).height; }

double addressWidth(const std::string& address) {
    platform::TextStyle style;
    style.font = addressFont();
    style.lineBreakMode = platform::LineBreakMode::charWrap;
    return platform::TextLayout::shared({address, style, {}}, kAddressBox)->size().width;
}

Size locationBubbleSize(const std::string& address) {
    double t = addressWidth(address);
    // The minimum of 116 is 95 plus the same 21 points, so the width grows without a jump once the
    // address reaches 95.
    return {t < kLocationNarrowAddress ? kLocationMinimumWidth : t + kPictureExtraWidth, kLocationHeight};
}

std::string bubbleText(const MessageRow& row, bool robotConversation) {
    // Outside the robot conversation even a menu message shows its plain content. A menu that
    // yields no content gives an empty text.
    if (robotConversation && isRobotMenuMessage(row.ext)) {
        if (auto menu = getRobotMenuMessageContent(row.ext)) return *menu;
        return "";
    }
    return row.content;
}

// A file or a command gets no width but still a height of 40. A new kind of body needs a case
// here, in bubbleHeight and in makeBubble.
Size bubbleSize(const MessageRow& row, bool robotConversation) {
    switch (row.kind) {
        case BodyKind::text: return textBubbleSize(bubbleText(row, robotConversation));
        case BodyKind::image:
        case BodyKind::video: return pictureBubbleSize(row.size);
        case BodyKind::voice: return kVoiceSize;
        case BodyKind::location: return locationBubbleSize(row.address);
        case BodyKind::file:
        case BodyKind::command: break;
    }
    return {0, kOtherKindHeight};
}

// Must follow bubbleSize case by case. Text is the exception: the bubble is at least 40 high, but
// the row counts the measured height plus 16. A location needs no measuring, as its height is
// fixed.
double bubbleHeight(const MessageRow& row, bool robotConversation) {
    switch (row.kind) {
        case BodyKind::text: return textBubbleHeight(bubbleText(row, robotConversation));
        case BodyKind::image:
        case BodyKind::video: return pictureBubbleHeight(row.size);
        case BodyKind::voice: return kVoiceSize.height;
        case BodyKind::location: return kLocationHeight;
        case BodyKind::file:
        case BodyKind::command: break;
    }
    return kOtherKindHeight;
}

}  // namespace chatui::bubbles
