/*
 * Lays out the side menu's rows at fixed positions on a clear ground, so that what lies behind the
 * table shows through. Header data flows inwards, from the user defaults through current() to
 * configure(); footer taps flow outwards, through the callbacks kept in footer_. Entry rows take
 * their height from the model, so their frames are set at configure time and not in the
 * constructor.
 */
#include "App/Menu/LeftMenuCells.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"

using namespace platform;

namespace {
LineSpec divider(Rect frame) { return {.frame = frame, .color = "#d5eef4", .alpha = 0.3}; }

// Both layers have to be clear: an opaque cell or an opaque content view would each hide the
// ground behind the table.
void clearGround(TableViewCell& cell) {
    cell.setBackgroundColor(Color::clear());
    cell.contentView()->setBackgroundColor(Color::clear());
}
}  // namespace

MenuHeaderCell::MenuHeaderCell(Style style, std::string reuseIdentifier) : ModelCell(style, std::move(reuseIdentifier)) {
    clearGround(*this);
    selectionStyle = SelectionStyle::none;
    setAccessibilityLabel(kAccessibilityLabel);
    auto content = contentView();
    avatar_ = addButton(*content, {.frame = {10, 10, 70, 70}, .cornerRadius = 35, .tag = kAvatarTag});
    avatar_->setClipsToBounds(true);
    avatar_->setBackgroundColor(Color::lightGray());
    avatar_->setUserInteractionEnabled(false);
    name_ = addLabel(*content, {.frame = {90, 20, 150, 30}, .fontSize = 22, .color = "#ffffff"});
    place_ = addLabel(*content, {.frame = {90, 55, 145, 20}, .fontSize = 14, .color = "#ffffff"});
    place_->setLineBreakMode(LineBreakMode::truncateMiddle);
    addLine(*content, divider({30, 90, 200, 1}));
}

MenuHeader MenuHeaderCell::current() {
    auto defaults = UserDefaults::standard();
    // The logo stays optional so that configure() can tell a missing one from an empty one;
    // missing texts become empty. School and class are joined with no separator.
    return {defaults->stringForKey(userDefault::student_logo),
            defaults->stringForKey(userDefault::student_name).value_or(""),
            defaults->stringForKey(userDefault::school_name).value_or("") +
                defaults->stringForKey(userDefault::class_name).value_or("")};
}

void MenuHeaderCell::configure(const MenuHeader& header) {
    if (header.logo) {
        if (header.logo->starts_with("http://"))
            avatar_->setBackgroundImageURL(*header.logo, ControlState::normal, Image::named("morentouxiang"));
        else
            avatar_->setBackgroundImage(Image::named("lr_meitouxiang"));
    }
    name_->setText(header.name);
    place_->setText(header.place);
}

MenuEntryCell::MenuEntryCell(Style style, std::string reuseIdentifier) : ModelCell(style, std::move(reuseIdentifier)) {
    clearGround(*this);
    auto highlight = std::make_shared<View>(bounds());
    // The bounds at construction need not be the final row size, so the highlight and its picture
    // stretch with the cell.
    highlight->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    auto ground = std::make_shared<ImageView>(Image::named("ludra-zuocehua-dibu_02"));
    ground->setFrame(bounds());
    ground->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    highlight->addSubview(ground);
    selectedBackgroundView = highlight;
    name_ = addLabel(*contentView(), {.fontSize = 15, .color = "#ffffff"});
    icon_ = addImage(*contentView(), {});
}

void MenuEntryCell::configure(const MenuEntry& entry) {
    name_->setText(entry.name);
    name_->setFrame({60, 0, 100, entry.height});
    icon_->setImage(Image::named(entry.icon));
    // Centres the 24-point icon: a height of 50 gives y = 25 - 12 = 13.
    icon_->setFrame({30, entry.height / 2 - 12, 24, 24});
}

MenuFooterCell::MenuFooterCell(Style style, std::string reuseIdentifier) : ModelCell(style, std::move(reuseIdentifier)) {
    clearGround(*this);
    selectionStyle = SelectionStyle::none;
    auto content = contentView();
    auto button = [&](Rect frame, const char* title, std::function<void()> MenuFooter::*action) {
        auto b = addButton(*content, {.frame = frame, .title = title, .titleColor = "#999999", .fontSize = 14});
        // The handler looks into footer_ at tap time, so it runs the callbacks of the latest
        // configure(); an unset callback makes the tap do nothing. The member pointer is captured
        // by value because the helper's parameters are gone by then.
        b->addAction(ControlEvent::touchUpInside, [this, action](Control&) {
            if (footer_.*action) (footer_.*action)();
        });
    };
    button({50, 20, 40, 40}, "设置", &MenuFooter::onSettings);
    addImage(*content, {.frame = {35, 30, 20, 20}, .image = "ludra_sideslip_left_set_up"});
    addLine(*content, divider({30, 5, 200, 1}));
    addImage(*content, {.frame = {110, 30, 2, 20}, .image = "ludra-zuocehua-shuxian_03"});
    button({150, 20, 40, 40}, "帮助", &MenuFooter::onHelp);
    addImage(*content, {.frame = {135, 30, 20, 20}, .image = "ludra_sideslip_left_help"});
}
