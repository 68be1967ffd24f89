#include "Chat/Cells/RowHeights.h"

#include <algorithm>
#include <cmath>

#include "Chat/Cells/BubbleSizes.h"

namespace chatui::rows {

namespace {
constexpr double kBubbleTop = 25;
constexpr double kRowBottom = 8;
constexpr double kPlainMinimum = 50;
constexpr double kNamedMinimum = 70;

const char* kindSuffix(BodyKind kind) {
    switch (kind) {
        case BodyKind::text: return "Text";
        case BodyKind::image: return "Image";
        case BodyKind::video: return "Video";
        case BodyKind::location: return "Location";
        case BodyKind::voice: return "Audio";
        case BodyKind::file:
        case BodyKind::command: break;
    }
    return "";
}
}  // namespace

double minimumRowHeight(const MessageRow& row) {
    bool showsName = row.conversation != ConversationKind::oneToOne && !row.isSender;
    return showsName ? kNamedMinimum : kPlainMinimum;
}

double rowHeight(const MessageRow& row, bool robotConversation) {
    double bubble = std::trunc(bubbles::bubbleHeight(row, robotConversation));
    return std::max(bubble + kBubbleTop, minimumRowHeight(row)) + kRowBottom;
}

std::string cellIdentifier(const MessageRow& row) {
    return std::string("MessageCell") + (row.isSender ? "Sender" : "Receiver") + kindSuffix(row.kind);
}

}  // namespace chatui::rows
