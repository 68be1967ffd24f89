/*
 * Builds and lays out a list cell. The list sets the delegate and the row, then a long press
 * reaches them through the cell's own recogniser. Layout runs apart from this and places the
 * avatar, the name and the line anew each time.
 */
#include "Chat/Kit/BaseTableViewCell.h"

#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"

using namespace platform;

BaseTableViewCell::BaseTableViewCell(std::string reuseIdentifier)
    : TableViewCell(Style::defaultStyle, std::move(reuseIdentifier)),
      bottomLineView_(std::make_shared<View>()) {
    bottomLineView_->setBackgroundColor(Color::fromRGB255(207, 210, 213, 0.7));
    contentView()->addSubview(bottomLineView_);
    textLabel()->setBackgroundColor(Color::clear());
    // The recogniser reaches the cell through the view it is attached to, so it holds nothing.
    auto press = std::make_shared<LongPressGestureRecognizer>([](GestureRecognizer& recognizer) {
        if (auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(recognizer.view()))
            cell->headerLongPress(recognizer);
    });
    addGestureRecognizer(press);
}

void BaseTableViewCell::setUsername(std::string username) {
    username_ = std::move(username);
    textLabel()->setText(username_);
    // Whatever picture is already there stays, so the avatar has to be set before the name.
    if (imageView()->image().isEmpty()) imageView()->setImage(Image::named(kPlaceholderAvatar));
}

void BaseTableViewCell::layoutSubviews() {
    // Comes first, because the label and content frames read below are its result.
    TableViewCell::layoutSubviews();
    imageView()->setFrame({10, 8, 34, 34});
    auto label = textLabel()->frame();
    // 10 + 34 + 10 = 54.
    label.origin.x = imageView()->frame().origin.x + imageView()->frame().size.width + 10;
    textLabel()->setFrame(label);
    const auto content = contentView()->frame();
    bottomLineView_->setFrame({0, content.size.height - 1, content.size.width, 1});
}

void BaseTableViewCell::headerLongPress(GestureRecognizer& recognizer) {
    // A press goes on through further states; reporting only the first gives one call.
    if (recognizer.state() != GestureRecognizer::State::began) return;
    auto target = delegate.lock();
    if (target && indexPath) target->cellImageViewLongPressAtIndexPath(*indexPath);
}
