/*
 * Builds small view pieces that chat screens place in their own tables and navigation bars. The
 * functions keep no state between calls: they either alter the cell or screen passed in or return
 * new views, which the caller must place. ContactsDirectory::showUser is the one member here,
 * filling a cell from the directory's optional callbacks.
 */
#include "Chat/Contacts/Contacts/Parts/ContactsParts.h"

#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

namespace contacts {

void ContactsDirectory::showUser(TableViewCell& cell, const std::string& username) const {
    cell.textLabel()->setText(displayName(username));
    // Without an avatar function the image view is left alone, so callers set a placeholder first.
    if (avatar) avatar(*cell.imageView(), username);
}

void installBackButton(ViewController& screen) {
    auto button = std::make_shared<Button>(Button::Type::custom);
    button->setFrame({0, 0, 44, 44});
    button->setImage(Image::named("back.png"));
    button->setAccessibilityLabel("Back");
    ViewController* raw = &screen;
    // The button ends up in the screen's own navigation item; a strong capture would let the
    // screen keep itself alive.
    std::weak_ptr<ViewController> weak = screen.sharedController();
    button->addAction(
        ControlEvent::touchUpInside,
        [weak](Control&) {
            if (auto me = weak.lock())
                if (auto navigation = me->navigationController())
                    navigation->popViewController(true);
        },
        raw);
    screen.navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(button));
}

// Works from the control's present size, so that must be set beforehand. A 51 × 31 switch in a
// table 320 wide with rows of 50 lands at x = 259, y = 9.5.
void placeSwitch(TableViewCell& cell, const std::shared_ptr<View>& control, double tableWidth,
                 double rowHeight) {
    auto frame = control->frame();
    frame.origin.x = tableWidth - frame.size.width - 10;
    frame.origin.y = (rowHeight - frame.size.height) / 2;
    control->setFrame(frame);
    cell.contentView()->addSubview(control);
}

FooterButton footerWithButton(double width, Rect buttonFrame, Color background, const std::string& title) {
    auto footer = std::make_shared<View>(Rect{0, 0, width, 80});
    footer->setBackgroundColor(Color::clear());
    // Starts at 10 and is 10 narrower than the footer, so it runs to the right edge: from 10 to
    // 320 at width 320.
    auto line = std::make_shared<View>(Rect{10, 0, width - 10, 0.5});
    line->setBackgroundColor(Color::lightGray());
    footer->addSubview(line);
    auto button = std::make_shared<Button>(Button::Type::custom);
    button->setFrame(buttonFrame);
    button->setBackgroundColor(background);
    button->setTitleColor(Color::white());
    button->setTitle(title);
    footer->addSubview(button);
    // The button comes back separately so that the caller can attach its action.
    return {footer, button};
}

std::shared_ptr<View> checkmarkView() {
    auto mark = std::make_shared<Label>(Rect{0, 0, 20, 20});
    mark->setText("✓");
    mark->setTextAlignment(TextAlignment::center);
    mark->setTextColor(Color::fromRGB255(32, 134, 158));
    mark->setBackgroundColor(Color::clear());
    return mark;
}

std::shared_ptr<RefreshHeader> attachRefreshHeader(const std::shared_ptr<ScrollView>& scrollView,
                                                   std::function<void()> onRefresh) {
    auto header = RefreshHeader::attach(scrollView, std::move(onRefresh));
    header->setBackgroundColor(Color::clear());
    return header;
}

}  // namespace contacts
