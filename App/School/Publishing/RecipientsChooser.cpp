/*
 * Turns a tap on the recipients field into a panel of sections that fold and can be ticked, and
 * turns the ticks back into the field's text. The first opening that the stored role permits fills
 * choice_, then the panel is built once, and later openings reuse both. The table callbacks read
 * choice_ and hold no copy of it, so a tap changes choice_ first and then reloads the touched
 * section, which redraws header and rows. The host and the field are held weakly, and the calls
 * that need them do nothing once they are gone.
 */
#include "App/School/Publishing/RecipientsChooser.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/ViewController.h"

using namespace platform;

namespace {

constexpr const char* kCellIdentifier = "Cell";

// XuanzebanjixueshengTableViewCell: the entry's name (tag 1) and its chosen mark (tag 2).
class XuanzebanjixueshengTableViewCell : public TableViewCell {
public:
    // The name runs from x = 60 to width - 70, where the mark begins: on a 320 point screen 60 to
    // 250, then the mark from 250 to 310. cellForRowAtIndexPath finds both labels by their tags,
    // so the tags must stay in step with it.
    XuanzebanjixueshengTableViewCell(Style style, std::string id) : TableViewCell(style, std::move(id)) {
        selectionStyle = SelectionStyle::none;
        const double width = Screen::main().bounds().width();
        auto name = addLabel(*contentView(), {.frame = {60, 5, width - 130, 30}, .fontSize = 16, .tag = 1});
        name->setTextColor(Color::gray());
        addLabel(*contentView(), {.frame = {width - 70, 0, 60, 40},
                                  .fontName = "iconfont",
                                  .fontSize = 20,
                                  .color = kThemeGreen,
                                  .alignment = TextAlignment::center,
                                  .tag = 2});
    }
};

// The stored value goes through its text form, so open can compare it with "0" and "2" as strings.
// A missing value gives an empty string, which matches neither.
std::string power() {
    const auto value = UserDefaults::standard()->objectForKey(userDefault::power);
    return value.is_null() ? "" : json::describe(value);
}

}  // namespace

RecipientsChooser::RecipientsChooser(const std::shared_ptr<ViewController>& host, const std::shared_ptr<TextField>& field)
    : host_(host), field_(field) {}

bool RecipientsChooser::shouldBeginEditing(TextField&) {
    open();
    return false;
}

// Opening needs a live host. The keyboard is dismissed before the role is looked at, so it goes
// away even when the role then stops the opening.
void RecipientsChooser::open() {
    auto host = host_.lock();
    if (!host) return;
    host->view()->endEditing(true);
    // Role and address books are read once: while choice_ exists, later openings keep the ticks
    // and ignore newer stored values. Role "0" leaves choice_ empty, so nothing is shown and the
    // next tap reads the role again. "2" gives the head mode, and other values, a missing one
    // included, the teacher mode.
    if (!choice_) {
        const auto role = power();
        if (role == "0") return;
        auto defaults = UserDefaults::standard();
        choice_.emplace(role == "2" ? RecipientChoice::Mode::head : RecipientChoice::Mode::teacher,
                        defaults->objectForKey(userDefault::ClassStongxunlu),
                        defaults->objectForKey(userDefault::ClassTtongxunlu));
    }
    // A new dimming view is made for the opening and found again by its tag when the panel closes,
    // so no member refers to it.
    auto dimming = std::make_shared<View>(host->view()->bounds());
    dimming->setBackgroundColor(Color::lightGray().withAlpha(0.2));
    dimming->setTag(kDimmingTag);
    host->view()->addSubview(dimming);
    if (!panel_) buildPanel();
    host->view()->addSubview(panel_);
    // Closing slides the panel out but leaves it in the host's view, so on a second opening the
    // new dimming view would otherwise lie above it.
    host->view()->bringSubviewToFront(panel_);
    slide(true);
}

// Runs once, from open, after choice_ is set. The panel starts with its top at the bottom edge of
// the screen, out of sight, for slide to bring in. The chooser must already be owned by a
// shared_ptr here, because shared_from_this throws otherwise; this is why the work can't move into
// the constructor.
void RecipientsChooser::buildPanel() {
    const Rect screen = Screen::main().bounds();
    panel_ = std::make_shared<View>(Rect{0, screen.height(), screen.width(), kPanelHeight});
    panel_->setBackgroundColor(Color::white());
    auto bar = std::make_shared<View>(Rect{0, 0, screen.width(), 40});
    bar->setBackgroundColor(Color::white());
    addLabel(*bar, {.frame = {110, 0, 100, 40}, .text = "发布到", .fontSize = 21, .alignment = TextAlignment::center});
    auto done = addButton(*bar, {.frame = {240, 0, 80, 40}, .title = "确定", .titleColor = kThemeGreen});
    // The chooser owns the panel, which owns the button and its action. A strong pointer in the
    // action would close that ring and keep them all alive.
    std::weak_ptr<RecipientsChooser> weak = weak_from_this();
    done->addAction(ControlEvent::touchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->duixiangxuanzewancheng();
    });
    panel_->addSubview(bar);
    table_ = std::make_shared<platform::TableView>(Rect{0, 40, screen.width(), kPanelHeight - 40},
                                                   platform::TableView::Style::plain);
    table_->setBackgroundColor(Color::white());
    // The inset of 60 starts the separators at the same x as the names in the cells.
    table_->separatorInset = {0, 60, 0, 0};
    table_->registerCellClass<XuanzebanjixueshengTableViewCell>(kCellIdentifier);
    table_->dataSource = weak_from_this();
    table_->setDelegate(shared_from_this());
    panel_->addSubview(table_);
}

// shown_ changes at once, before the animation has run. The closure holds its own pointer to the
// panel, so it doesn't depend on the chooser living on. With a screen 568 high the top edge moves
// between 568 (hidden) and 568 - 350 = 218 (open).
void RecipientsChooser::slide(bool up) {
    shown_ = up;
    const double height = Screen::main().bounds().height();
    auto panel = panel_;
    View::animate(kSlideSeconds, [panel, up, height] {
        auto frame = panel->frame();
        frame.origin.y = up ? height - kPanelHeight : height;
        panel->setFrame(frame);
    });
}

// Works at any time, also before a first opening: without a host, panel or choice the matching
// step is skipped.
void RecipientsChooser::duixiangxuanzewancheng() {
    if (auto host = host_.lock())
        if (auto dimming = host->view()->viewWithTag(kDimmingTag)) dimming->removeFromSuperview();
    if (panel_) slide(false);
    const auto summary = choice_ ? choice_->summary() : "";
    // Nothing chosen leaves the field as it was.
    if (auto field = field_.lock(); field && !summary.empty()) field->setText(summary);
}

// Folds or unfolds a section. The reload makes the table ask for the row count again, which is 0
// while folded, and for a new header with the other arrow.
void RecipientsChooser::SingleTap(std::size_t section) {
    if (!choice_ || section >= choice_->numberOfSections()) return;
    choice_->toggleExpanded(section);
    table_->reloadSections({section}, platform::TableView::RowAnimation::none);
}

// Ticks or clears a whole section through the header's button. Folding is left as it is, so the
// rows are redrawn if they are showing.
void RecipientsChooser::xuanzebanji(std::size_t section) {
    if (!choice_ || section >= choice_->numberOfSections()) return;
    choice_->toggleAll(section);
    table_->reloadSections({section}, platform::TableView::RowAnimation::fade);
}

std::size_t RecipientsChooser::numberOfSections(platform::TableView&) {
    return choice_ ? choice_->numberOfSections() : 0;
}

std::size_t RecipientsChooser::numberOfRowsInSection(platform::TableView&, std::size_t section) {
    if (!choice_ || !choice_->isExpanded(section)) return 0;
    return choice_->numberOfEntries(section);
}

// Cells are reused, so both labels are written on each call; an unticked entry must clear the mark
// that the cell's last entry may have left. choice_ needs no test, since numberOfRowsInSection
// reports no rows without it.
TableViewCellPtr RecipientsChooser::cellForRowAtIndexPath(platform::TableView& table, const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell(kCellIdentifier, indexPath);
    auto label = [&](int tag) { return std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(tag)); };
    label(1)->setText(choice_->entryName(indexPath.section, indexPath.row));
    label(2)->setText(choice_->isChosen(indexPath.section, indexPath.row) ? kChosenMark : "");
    return cell;
}

// The arrow and the select-all mark are fixed when the header is made, so a change shows only
// after the section is reloaded. Both closures keep the section number by value and the chooser
// weakly, because the header sits in a table that the chooser owns.
std::shared_ptr<View> RecipientsChooser::viewForHeaderInSection(platform::TableView&, std::size_t section) {
    auto header = std::make_shared<View>(Rect{0, 0, 320, 44});
    header->setBackgroundColor(Color::white());
    header->setTag(int(section));
    addLine(*header, {.frame = {0, 43, 320, 1}, .color = "#d3d3d3"});
    addLabel(*header, {.frame = {15, 7, 30, 30},
                       .text = choice_->isExpanded(section) ? kExpandedMark : kCollapsedMark,
                       .fontName = "iconfont",
                       .fontSize = 20,
                       .tag = 101});
    addLabel(*header, {.frame = {60, 7, 150, 30}, .text = choice_->sectionTitle(section), .fontSize = 19, .tag = 102});
    auto all = addButton(*header, {.frame = {250, 0, 60, 44},
                                   .title = choice_->isAllChosen(section) ? kChosenMark : "",
                                   .titleColor = kThemeGreen,
                                   .fontName = "iconfont",
                                   .fontSize = 30});
    // Without a mark the select-all button still needs a visible place to tap.
    all->layer().borderWidth = 1;
    all->layer().borderColor = CustomUI::hexStringToColor("#e6e6e6");
    all->setAccessibilityLabel("select all " + choice_->sectionTitle(section));
    std::weak_ptr<RecipientsChooser> weak = weak_from_this();
    all->addAction(ControlEvent::touchUpInside, [weak, section](Control&) {
        if (auto self = weak.lock()) self->xuanzebanji(section);
    });
    auto tap = std::make_shared<TapGestureRecognizer>([weak, section](GestureRecognizer&) {
        if (auto self = weak.lock()) self->SingleTap(section);
    });
    header->addGestureRecognizer(tap);
    return header;
}

std::shared_ptr<View> RecipientsChooser::viewForFooterInSection(platform::TableView&, std::size_t) {
    auto footer = std::make_shared<View>(Rect{0, 0, Screen::main().bounds().width(), 1});
    footer->setBackgroundColor(Color::clear());
    return footer;
}

// Section and row are both checked before the toggle. The whole section is reloaded, not just the
// row, because one tick can also change the select-all mark in the header.
void RecipientsChooser::didSelectRowAtIndexPath(platform::TableView&, const IndexPath& indexPath) {
    if (!choice_ || indexPath.section >= choice_->numberOfSections() ||
        indexPath.row >= choice_->numberOfEntries(indexPath.section))
        return;
    choice_->toggle(indexPath.section, indexPath.row);
    table_->reloadSections({indexPath.section}, platform::TableView::RowAnimation::none);
}
