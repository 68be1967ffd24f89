/*
 * Builds and lays out the chat table's message and time rows. The constructor creates the views
 * that the row's side and kind need, then fills them through setRow, which is also the path for
 * reuse. setRow stores the row, updates texts, pictures and the bubble's size, and requests
 * layout. Layout then places everything from the stored row and, on sent rows, picks which status
 * part shows. Taps travel up as router events with the message id of the row held at that moment.
 */
#include "Chat/Cells/MessageCell.h"

#include "Chat/Cells/RouterEvents.h"
#include "Chat/Cells/RowHeights.h"
#include "Chat/Cells/ChatUserDisplay.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Gesture.h"

namespace chatui {

using platform::Color;
using platform::Image;
using platform::Rect;

namespace {
// Distances in points, shared by construction and layout. They must agree with the row heights
// computed elsewhere, since the cell does not set its own height.
constexpr double kAvatarSide = 40;
constexpr double kAvatarTop = 8;
constexpr double kEdge = 5;
constexpr double kGap = 5;
constexpr double kStatusSide = 20;
constexpr double kNameTop = 25;
constexpr double kReceivedBubbleX = 50;
constexpr double kNameWidth = 180;

// What a bubble without text of its own is called: the kind's summary ("[图片]", ...).
std::string bubbleLabel(BodyKind kind) {
    switch (kind) {
        case BodyKind::image: return platform::localizedString("message.image1");
        case BodyKind::video: return platform::localizedString("message.video1");
        case BodyKind::location: return platform::localizedString("message.location1");
        case BodyKind::voice: return platform::localizedString("message.voice1");
        default: return {};
    }
}
}  // namespace

MessageCell::MessageCell(const MessageRow& row, bool robotConversation)
    : TableViewCell(Style::defaultStyle, rows::cellIdentifier(row)), row_(row) {
    setBackgroundColor(Color::clear());
    selectionStyle = SelectionStyle::none;
    auto content = contentView();

    // The width at construction may not be the final one, so layoutSubviews computes the avatar's
    // x again. Its y and size are set only here.
    double width = bounds().width();
    headImageView_ = std::make_shared<platform::ImageView>(
        Rect{row.isSender ? width - kAvatarSide - kEdge : kEdge, kAvatarTop, kAvatarSide, kAvatarSide});
    headImageView_->setBackgroundColor(Color::clear());
    headImageView_->setClipsToBounds(true);
    // Half the side turns the square picture into a circle, which needs the clipping set above.
    headImageView_->layer().cornerRadius = kAvatarSide / 2;
    headImageView_->setUserInteractionEnabled(true);
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    // The recognizer lives in the cell's avatar, so it never outlives the cell.
    tap->addTarget([this](platform::GestureRecognizer&) {
        // Reads the stored row when the tap comes, so a reused cell reports the message it shows
        // now.
        routerEvent(router::kRouterEventChatHeadImageTapEventName, {{router::kMessageKey, row_.messageId}});
    });
    headImageView_->addGestureRecognizer(tap);
    content->addSubview(headImageView_);

    nameLabel_ = std::make_shared<platform::Label>();
    nameLabel_->setBackgroundColor(Color::clear());
    nameLabel_->setTextColor(Color::gray());
    nameLabel_->setTextAlignment(platform::TextAlignment::left);
    nameLabel_->setFont(platform::Font::systemFont(12));
    content->addSubview(nameLabel_);

    // These views exist only in cells made for sent rows and stay null otherwise. All three parts
    // share one container and overlap at its origin, so layoutStatus must leave just one of them
    // showing.
    if (row.isSender) {
        activityView_ = std::make_shared<platform::View>(Rect{0, 0, kStatusSide, kStatusSide});
        activityView_->setHidden(true);
        content->addSubview(activityView_);
        retryButton_ = std::make_shared<platform::Button>(Rect{0, 0, kStatusSide, kStatusSide}, platform::Button::Type::system);
        retryButton_->setBackgroundImage(Image::named("messageSendFail.png"));
        retryButton_->addAction(platform::ControlEvent::touchUpInside, [this](platform::Control&) {
            routerEvent(router::kResendButtonTapEventName, {{router::kShouldResendCellKey, row_.messageId}});
        });
        activityView_->addSubview(retryButton_);
        activity_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::gray);
        activity_->setBackgroundColor(Color::clear());
        activity_->setFrame({0, 0, kStatusSide, kStatusSide});
        activityView_->addSubview(activity_);
        hasRead_ = std::make_shared<platform::Label>(Rect{0, 0, kStatusSide, kStatusSide});
        hasRead_->setText(platform::localizedString("hasRead"));
        hasRead_->setTextAlignment(platform::TextAlignment::center);
        hasRead_->setFont(platform::Font::systemFont(12));
        // Fixes the width that layoutStatus later gives the container when the read mark shows.
        hasRead_->sizeToFit();
        activityView_->addSubview(hasRead_);
    }

    bubbleView_ = makeBubble(row, robotConversation);
    if (bubbleView_) content->addSubview(bubbleView_);
    // Has to come last: setRow uses the avatar, the name label and the bubble without creating
    // them.
    setRow(row);
}

// Refreshes content only. The new row must have the same side and bubble kind as the one the cell
// was built for, because no view is added or replaced here.
void MessageCell::setRow(const MessageRow& row) {
    row_ = row;
    bool oneToOne = row.conversation == ConversationKind::oneToOne;
    // On sent rows of a group the label still gets its text below but stays hidden.
    nameLabel_->setHidden(oneToOne || row.isSender);
    // A row without a shown name or avatar of its own takes the sender's profile, whose
    // fallbacks are the chat user name and the placeholder picture.
    if (!oneToOne) {
        if (row.nickName.empty())
            showChatUserName(*nameLabel_, row.username);
        else
            nameLabel_->setText(row.nickName);
    }
    if (row.headImageURL.empty())
        showChatUserAvatar(*headImageView_, row.username);
    else
        headImageView_->setImageURL(row.headImageURL, Image::named(kChatUserPlaceholder));
    if (bubbleView_) {
        bubbleView_->setAccessibilityLabel(bubbleLabel(row.kind));
        // The row goes in before the sizing, as the size depends on its content. Layout afterwards
        // moves the bubble but keeps this size.
        bubbleView_->setRow(row);
        bubbleView_->sizeToFit();
    }
    // Status parts and positions are updated only in layout, so without this a reused cell would
    // keep the previous row's status.
    setNeedsLayout();
}

void MessageCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    double width = bounds().width();
    Rect avatar = headImageView_->frame();
    avatar.origin.x = row_.isSender ? width - avatar.width() - kEdge : kEdge;
    headImageView_->setFrame(avatar);

    nameLabel_->sizeToFit();
    // With the 40-point avatar the name starts at x = 55. The width is fixed and only the height
    // comes from sizeToFit.
    nameLabel_->setFrame({avatar.width() + 15, avatar.y(), kNameWidth, nameLabel_->frame().height()});

    if (!row_.isSender) {
        if (bubbleView_) {
            Rect bubble = bubbleView_->frame();
            bool named = row_.conversation != ConversationKind::oneToOne;
            // With a name shown the bubble drops to y = 25 to leave room for it, otherwise it
            // lines up with the avatar's top at 8.
            bubbleView_->setFrame({kReceivedBubbleX, named ? kNameTop : avatar.y(), bubble.width(), bubble.height()});
        }
        return;
    }
    // A cell made for the other side has no status view: the identifier keeps that from happening.
    if (activityView_) layoutStatus();
}

// Shows the part that fits the delivery state, then places the bubble and the status container.
// The bubble must be placed first, since the container is positioned from the bubble's frame.
void MessageCell::layoutStatus() {
    // Hidden up front so that only the delivered case can bring it back. The width chosen further
    // down depends on this flag.
    hasRead_->setHidden(true);
    switch (row_.status) {
        case DeliveryState::pending:
        case DeliveryState::failed:
            activityView_->setHidden(false);
            activity_->stopAnimating();
            activity_->setHidden(true);
            retryButton_->setHidden(false);
            break;
        case DeliveryState::delivering:
            activityView_->setHidden(false);
            retryButton_->setHidden(true);
            activity_->setHidden(false);
            activity_->startAnimating();
            break;
        case DeliveryState::delivered:
            activity_->stopAnimating();
            retryButton_->setHidden(true);
            // A delivered message that is not yet read shows no status at all.
            activityView_->setHidden(!row_.isReadAcked);
            hasRead_->setHidden(!row_.isReadAcked);
            break;
    }
    Rect avatar = headImageView_->frame();
    // Without a bubble an empty frame stands in, so the container still gets a position next to
    // the avatar.
    Rect bubble = bubbleView_ ? bubbleView_->frame() : Rect{};
    // In a cell 320 wide the avatar is at x = 275, so a bubble of 141 × 76 lands at (275 − 141 −
    // 5, 8) = (129, 8).
    bubble.origin = {avatar.x() - bubble.width() - kGap, avatar.y()};
    if (bubbleView_) bubbleView_->setFrame(bubble);
    // The read mark is text and needs its own width, while the button and the spinner use the
    // 20-point square.
    double sideWidth = hasRead_->isHidden() ? kStatusSide : hasRead_->frame().width();
    double sideHeight = activityView_->frame().height();
    double centerY = bubble.y() + bubble.height() / 2;
    // Centred on the bubble's height: for the bubble at (129, 8) of 141 × 76 the centre is 46,
    // which puts a 20 × 20 container at (104, 36).
    activityView_->setFrame({bubble.x() - sideWidth - kGap, centerY - sideHeight / 2, sideWidth, sideHeight});
}

// Styles the built-in text label once, so reuse only has to change the text through setTime.
TimeCell::TimeCell() : TableViewCell(Style::defaultStyle, rows::kTimeCellIdentifier) {
    setBackgroundColor(Color::clear());
    selectionStyle = SelectionStyle::none;
    auto label = textLabel();
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(platform::TextAlignment::center);
    label->setFont(platform::Font::systemFont(14));
    label->setTextColor(Color::gray());
}

void TimeCell::setTime(std::string formatted) { textLabel()->setText(std::move(formatted)); }

}  // namespace chatui
