/*
 * Loads the plan and shows it as a grid of picture cards. GetData leads to showPlan, which stores
 * the answer, and on to showCards, which builds the grid and its switch the first time and reloads
 * the grid later. btnTag_ (1 week, 2 month) and plan_ decide what the grid callbacks return. Size
 * and cell callbacks take text and height from the same two functions, so a card and its contents
 * agree. A tap copies what the card shows into an editor, whose notification starts the load
 * again.
 */
#include "App/School/Plan/xinjiaoxuejihuaViewController.h"

#include <algorithm>
#include <random>

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/School/Plan/kechengbiaoViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Dates.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

constexpr const char* kCardCell = "kechengbiaoCell";
// Both name lists are indexed by the card's row, so their length must match the five items of the
// week plan.
constexpr const char* kEnglishDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};
constexpr const char* kChineseDays[] = {"星期一", "星期二", "星期三", "星期四", "星期五"};

// A key that was never stored reads as an empty text.
std::string defaultText(std::string_view key) { return UserDefaults::standard()->stringForKey(key).value_or(""); }

// "kechengbiao": the day's English name (tag 1) and Chinese name (tag 3) over the card's
// picture (tag 5) and text (tag 4), both added per card.
class kechengbiaoCell : public CollectionViewCell {
public:
    // The two name labels live as long as the cell and only change their text, while picture and
    // text are replaced for each card.
    explicit kechengbiaoCell(std::string id) : CollectionViewCell(std::move(id)) {
        english = addLabel(*contentView(), {.frame = {20, 12, 200, 26}, .fontName = "Helvetica-Bold", .fontSize = 20,
                                            .color = "#ffffff", .tag = 1});
        chinese = addLabel(*contentView(), {.frame = {20, 38, 200, 22}, .fontSize = 15, .color = "#ffffff", .tag = 3});
    }
    std::shared_ptr<Label> english, chinese;
};

}  // namespace

// For example " \tPaint \t" becomes "\tPaint", and an entry holding only blanks becomes "\t",
// which still counts as a text for cardHeight.
std::optional<std::string> xinjiaoxuejihuaViewController::cardText(const std::optional<answers::PlanEntry>& entry) {
    if (!entry) return std::nullopt;
    std::string text = entry->info;
    const auto begin = text.find_first_not_of(" \t");
    const auto end = text.find_last_not_of(" \t");
    // With nothing but blanks begin is npos, and substr would throw on it.
    text = begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
    return "\t" + text;
}

// A text 34 points high gives a card of 134; the cap of 2000 on the text limits a card to 2100.
double xinjiaoxuejihuaViewController::cardHeight(const std::optional<std::string>& text) {
    if (!text) return 80;
    return std::min(measureText(*text, Font::systemFont(14), 280).height, 2000.0) + 100;
}

// Both ends are included: for 1 and 3 the remainder is 0 to 2, so the result is 1 to 3. The
// argument to must not be below from, since from - 1 would make the divisor zero.
int xinjiaoxuejihuaViewController::getRandomNumber(int from, int to) {
    // Seeded once and shared by all calls, so successive calls continue one sequence.
    static std::mt19937 generator{std::random_device{}()};
    return from + int(generator() % std::uint32_t(to - from + 1));
}

void xinjiaoxuejihuaViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    styleThemeTitleBar(*this);
    GetData();
    observe(kPlanPublishedNotification, &xinjiaoxuejihuaViewController::needGetData);
}

void xinjiaoxuejihuaViewController::GetData() {
    backend::BackendCall call{.action = "getJiHuaInfo"};
    // An answer without a plan object still brings up the cards, drawn from whatever plan_ holds.
    call.onNonObject = bind(&xinjiaoxuejihuaViewController::showCards);
    request(std::move(call), &xinjiaoxuejihuaViewController::showPlan);
}

// The notification name alone is not enough: a post whose object is not the expected text is
// ignored.
void xinjiaoxuejihuaViewController::needGetData(const Notification& notification) {
    auto object = notification.object.as<std::string>();
    if (object && *object == kPlanPublishedObject) GetNewData();
}

void xinjiaoxuejihuaViewController::showPlan(const backend::BackendAnswer& answer) {
    auto read = answers::plan(answer.result);
    // Must run before the move below, which overwrites the old month plan. The days are replaced
    // as they come.
    if (!read.month) read.month = plan_.month;  // the month plan stays once received
    plan_ = std::move(read);
    showCards();
}

void xinjiaoxuejihuaViewController::showCards() {
    hideHud();
    // Both the plan and the non-object answer end here, so whichever comes first builds the views,
    // and later ones only refresh them.
    if (!cards_) SetUI2();
    else cards_->reloadData();
}

void xinjiaoxuejihuaViewController::SetUI2() {
    const Rect screen = Screen::main().bounds();
    // The grid starts at 108, below the 44-point switch bar placed at 64. Taking 152 off the
    // height leaves 44 points free at the bottom: on a screen 568 high the grid ends at 524.
    cards_ = addGrid(*view(),
                     {.frame = {0, 108, screen.size.width, screen.size.height - 152},
                      .layout = {.minimumLineSpacing = 0, .minimumInteritemSpacing = 0},
                      .cells = {gridCell<kechengbiaoCell>(kCardCell)}},
                     self());
    // Comes after the grid is made, because SetUI1 ends by choosing the week, and that reloads
    // cards_.
    SetUI1();
}

void xinjiaoxuejihuaViewController::SetUI1() {
    auto bar = std::make_shared<View>(Rect{0, 64, Screen::main().bounds().size.width, 44});
    bar->setBackgroundColor(Color::white());
    view()->addSubview(bar);
    auto frame = std::make_shared<View>(Rect{40, 7, 240, 30});
    frame->layer().borderWidth = 1;
    frame->layer().borderColor = CustomUI::hexStringToColor(kThemeGreen);
    frame->layer().cornerRadius = 15;
    bar->addSubview(frame);
    auto week = addButton(*frame, {.frame = {0, 0, 120, 30}, .title = "周计划", .fontSize = 15, .cornerRadius = 15,
                                   .tag = kWeekButtonTag});
    // Each button rounds only its outer corners, so the two halves fill the rounded frame as one
    // shape.
    week->layer().roundedCorners = cornerTopLeft | cornerBottomLeft;
    auto month = addButton(*frame, {.frame = {120, 0, 120, 30}, .title = "月计划", .fontSize = 15, .cornerRadius = 15,
                                    .tag = kMonthButtonTag});
    month->layer().roundedCorners = cornerTopRight | cornerBottomRight;
    for (const auto& button : {week, month}) {
        button->setClipsToBounds(true);
        button->setTitleColor(CustomUI::hexStringToColor("#666666"));
        onTap(*button, &xinjiaoxuejihuaViewController::titleBtnClick);
    }
    // The first choice goes through the tap handler, which sets colours, btnTag_ and isData_
    // together.
    titleBtnClick(*week);
}

void xinjiaoxuejihuaViewController::titleBtnClick(Button& button) {
    // Tags 998 and 999 map to 1 and 2, and a tap on the half already chosen does nothing. The
    // starting btnTag_ of 0 matches neither button, so the first call gets through.
    if (button.tag() == btnTag_ + 997) return;
    btnTag_ = button.tag() - 997;
    auto frame = button.superview();
    for (int tag : {kWeekButtonTag, kMonthButtonTag}) {
        auto each = std::dynamic_pointer_cast<Button>(frame->viewWithTag(tag));
        const bool chosen = tag == button.tag();
        each->setBackgroundColor(chosen ? CustomUI::hexStringToColor(kThemeGreen) : Color::clear());
        each->setTitleColor(chosen ? Color::white() : CustomUI::hexStringToColor("#666666"));
    }
    // From here on the grid may report items; before, btnTag_ named no plan.
    isData_ = true;
    cards_->reloadData();
}

// The month plan has a single entry and ignores the item. The result refers into plan_, so its
// content changes when a new answer is stored.
const std::optional<answers::PlanEntry>& xinjiaoxuejihuaViewController::entryAt(std::size_t item) const {
    return btnTag_ == 2 ? plan_.month : plan_.days.at(item);
}

std::size_t xinjiaoxuejihuaViewController::numberOfItemsInSection(platform::CollectionView&, std::size_t) {
    if (!isData_) return 0;
    // Any value but 1 counts as the month here, which is why isData_ is tested first.
    return btnTag_ == 1 ? 5 : 1;
}

std::optional<Size> xinjiaoxuejihuaViewController::sizeForItemAtIndexPath(platform::CollectionView&,
                                                                        const IndexPath& indexPath) {
    return Size{Screen::main().bounds().size.width, cardHeight(cardText(entryAt(indexPath.row)))};
}

CollectionViewCellPtr xinjiaoxuejihuaViewController::cellForItemAtIndexPath(platform::CollectionView& grid,
                                                                           const IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<kechengbiaoCell>(grid.dequeueReusableCell(kCardCell, indexPath));
    auto content = cell->contentView();
    // A reused cell still holds the picture and text of its last card; without this they would
    // pile up.
    for (int tag : {5, 4})
        if (auto old = content->viewWithTag(tag)) old->removeFromSuperview();
    const auto text = cardText(entryAt(indexPath.row));
    const double height = cardHeight(text);
    const double width = Screen::main().bounds().size.width;
    if (text) {
        // The label starts below the names at 65 and is 20 points taller than the measured text:
        // in a card of 134 it is 54 high and ends at 119.
        addLabel(*content, {.frame = {20, 65, 280, height - 100 + 20}, .text = *text, .fontSize = 14,
                            .color = "#ffffff", .lines = 0, .tag = 4});
    }
    // Week cards repeat three pictures by row: 1, 2, 3, 1, 2. The month card draws one at random
    // whenever its cell is built, so a reload can change it.
    const int picture = btnTag_ == 1 ? int(indexPath.row % 3) + 1 : getRandomNumber(1, 3);
    auto background = addImage(*content, {.frame = {0, 0, width, height},
                                          .image = "lr_kcb_bg" + std::to_string(picture), .tag = 5});
    background->setAlpha(0.8);
    // The picture is added last and would otherwise cover the labels.
    content->sendSubviewToBack(background);
    if (btnTag_ == 1) {
        cell->english->setText(kEnglishDays[indexPath.row]);
        cell->chinese->setText(kChineseDays[indexPath.row]);
    } else {
        // The month card is named after the current date, not after anything in the entry.
        const Date now = Date::now();
        cell->english->setText(formatDate(now, "MMMM"));
        cell->chinese->setText(std::to_string(Calendar().components(now).month) + "月");
    }
    return cell;
}

void xinjiaoxuejihuaViewController::didSelectItemAtIndexPath(platform::CollectionView& grid,
                                                            const IndexPath& indexPath) {
    // Plan entries are written by staff; a parent reads them.
    if (defaultText(userDefault::power) == "0") return;
    auto cell = std::static_pointer_cast<kechengbiaoCell>(grid.cellForItemAtIndexPath(indexPath));
    // The grid has a cell only for an item on screen, and the editor is filled from that cell.
    if (!cell) return;
    auto editor = std::make_shared<kechengbiaoViewController>(services());
    // A card without an entry has no label with tag 4, so conLbl stays unset. Otherwise the copied
    // text carries the leading tab, which publishing removes.
    if (auto text = std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(4))) editor->conLbl = text->text();
    editor->Etext = cell->english->text();
    editor->Ctext = cell->chinese->text();
    if (auto picture = std::dynamic_pointer_cast<ImageView>(cell->contentView()->viewWithTag(5)))
        editor->backimage = picture->image();
    const auto& entry = entryAt(indexPath.row);
    // Days are sent as "1" to "5", Monday being row 0 and so "1"; "0" stands for the month.
    editor->type = btnTag_ == 1 ? std::to_string(indexPath.row + 1) : "0";
    // The entry's own ids win; the stored ones fill in when there is no entry or it lacks an id.
    editor->schoolid = entry && entry->school_id ? *entry->school_id : defaultText(userDefault::school_id);
    editor->classid = entry && entry->class_id ? *entry->class_id : defaultText(userDefault::class_id);
    pushWithBareBackButton(*this, editor);
}
