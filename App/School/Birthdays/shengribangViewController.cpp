/*
 * Loads the birthday board with one request and shows it as a single grid: a banner, today's
 * children and the coming birthdays. The answer is stored in members first and the grid is built
 * from them afterwards, so the data source methods find their data ready. They all share the same
 * section numbers, where whatever is neither banner nor today counts as coming. Tapping a child
 * hands its record to a new detail screen.
 */
#include "App/School/Birthdays/shengribangViewController.h"

#include "App/Kit/ViewSpecs.h"
#include "App/School/Birthdays/shengrixiangqingViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Dates.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

constexpr const char* kBannerCell = "cellid";
// Differs from kComingCell only in the case of its first letter; the two are separate identifiers,
// though both stand for BirthdayChildCell.
constexpr const char* kTodayCell = "simpleCell";
constexpr const char* kNobodyTodayCell = "simpleCellEmpty";
constexpr const char* kComingCell = "SimpleCell";
constexpr std::size_t kBanner = 0, kToday = 1;

// "collectionCell" and "collectionCellComing": the ringed avatar (tags 1 and 2), the name (3),
// the kindergarten (4), the class (5) and, for a coming birthday, the birthday (6).
class BirthdayChildCell : public CollectionViewCell {
public:
    explicit BirthdayChildCell(std::string id) : CollectionViewCell(std::move(id)) {
        auto& content = *contentView();
        // The ring and the avatar are circles, since each radius is half the side, and both are
        // centred on (45, 39). With 70 and 66 points across, a gap of 2 is left between their
        // edges.
        auto ring = std::make_shared<View>(Rect{10, 4, 70, 70});
        ring->setTag(1);
        ring->setClipsToBounds(true);
        ring->layer().cornerRadius = 35;
        ring->layer().borderWidth = 1;
        ring->layer().borderColor = CustomUI::hexStringToColor(kThemeGreen);
        content.addSubview(ring);
        avatar = addImage(content, {.frame = {12, 6, 66, 66}, .cornerRadius = 33, .clips = true, .tag = 2});
        avatar->layer().borderWidth = 1;
        avatar->layer().borderColor = CustomUI::hexStringToColor(kThemeGreen);
        name = addLabel(content, {.frame = {0, 80, 90, 20}, .fontSize = 14, .alignment = TextAlignment::center, .tag = 3});
        school = addLabel(content, {.frame = {0, 100, 90, 18}, .fontSize = 11, .color = "#999999",
                                    .alignment = TextAlignment::center, .tag = 4});
        klass = addLabel(content, {.frame = {0, 118, 90, 18}, .fontSize = 11, .color = "#999999",
                                   .alignment = TextAlignment::center, .tag = 5});
        // Ends at y 162, which fits the 170 points of a coming cell but not the 150 of a cell for
        // today, where the label stays empty.
        birthday = addLabel(content, {.frame = {0, 140, 90, 22}, .fontSize = 12, .color = kThemeGreen,
                                      .alignment = TextAlignment::center, .tag = 6});
    }
    // Sets every field each time, the empty birthday included, because a reused cell still carries
    // the values of the child it showed before.
    void fill(const answers::BirthdayRecord& record, bool coming) {
        avatar->setImageURL(record.logo, Image::named("morentouxiang"));
        name->setText(record.student_name);
        school->setText(record.school_name);
        klass->setText(record.class_name);
        birthday->setText(coming ? record.student_birthday : "");
    }
    std::shared_ptr<ImageView> avatar;
    std::shared_ptr<Label> name, school, klass, birthday;
};

}  // namespace

// Month and day have no leading zeros: 1 June 2015 gives "今日小寿星(2015-6-1)".
std::string shengribangViewController::todayHeader() {
    const auto today = Calendar().components(Date::now());
    return "今日小寿星(" + std::to_string(today.year) + "-" + std::to_string(today.month) + "-" +
           std::to_string(today.day) + ")";
}

void shengribangViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    automaticallyAdjustsScrollViewInsets = false;
    // No grid is made here. It appears only once showBoard has a usable answer, so board_ can be
    // null while the screen is already visible.
    getData();
}

void shengribangViewController::getData() {
    request({.action = "getShengRiInfo"}, &shengribangViewController::showBoard);
}

void shengribangViewController::showBoard(const backend::BackendAnswer& answer) {
    const auto board = answers::birthdayBoard(answer.result);
    // An answer that cannot be read as a board, such as an empty result, builds nothing; the HUD
    // still has to go, as SetUI1 is not reached.
    if (!board) {
        hideHud();
        return;
    }
    // The built-in picture comes first and has an empty title, so images_ and titles_ keep the
    // same length and order. Two slides make three pictures.
    images_ = {"ludrashengribangtoday"};
    titles_ = {""};
    for (const auto& slide : board->slides) {
        images_.push_back(slide.pic_url);
        titles_.push_back(slide.student_name);
    }
    // Both lists have to be stored before SetUI1 creates the grid, which takes its counts and
    // cells from them.
    today_ = board->today;
    coming_ = board->upcoming;
    SetUI1();
}

void shengribangViewController::SetUI1() {
    const Rect screen = Screen::main().bounds();
    const Rect banner{0, 0, screen.size.width, 200};
    // A single picture means the answer brought no slides, so a plain image view is enough. Only
    // one of picture_ and scroller_ is set here, and the banner cell picks whichever exists.
    if (images_.size() == 1) {
        picture_ = std::make_shared<ImageView>(Image::named(images_.front()));
        picture_->setFrame(banner);
    } else {
        scroller_ = RulvoView::create(banner, images_, titles_);
        scroller_->delegate = std::static_pointer_cast<RulvoViewDelegate>(self());
        // Tags 999 and 998 are the carousel's own views for the captions and the page dots. If
        // either is not found, its styling is skipped.
        if (auto captions = scroller_->viewWithTag(999)) {
            captions->setAlpha(1);
            captions->setBackgroundColor(CustomUI::hexStringToColor("#e6e6e6"));
        }
        if (auto dots = std::dynamic_pointer_cast<PageControl>(scroller_->viewWithTag(998))) {
            dots->currentPageIndicatorTintColor = Color::white();
            dots->pageIndicatorTintColor = CustomUI::hexStringToColor("#999999");
        }
        view()->addSubview(scroller_);
    }
    // Takes an earlier grid off the screen, so that building the board again does not stack two
    // grids.
    if (board_) board_->removeFromSuperview();
    // Leaves 64 points free at the top and 44 at the bottom. All four cell identifiers used in
    // cellForItemAtIndexPath have to be registered here.
    board_ = addGrid(*view(),
                     {.frame = {0, 64, 320, screen.size.height - 64 - 44},
                      .cells = {gridCell<CollectionViewCell>(kBannerCell), gridCell<BirthdayChildCell>(kTodayCell),
                                gridCell<BirthdayChildCell>(kComingCell), gridCell<CollectionViewCell>(kNobodyTodayCell)},
                      .bouncesVertically = false},
                     self());
    hideHud();
}

std::size_t shengribangViewController::numberOfItemsInSection(platform::CollectionView&, std::size_t section) {
    if (section == kBanner) return 1;
    // An empty today list still counts one item, which shows the picture for a day without
    // birthdays.
    if (section == kToday) return today_.empty() ? 1 : today_.size();
    return coming_.size();
}

CollectionViewCellPtr shengribangViewController::cellForItemAtIndexPath(platform::CollectionView& grid,
                                                                       const IndexPath& indexPath) {
    if (indexPath.section == kBanner) {
        auto cell = grid.dequeueReusableCell(kBannerCell, indexPath);
        // A reused cell may still hold views from before, so it is emptied first. The banner
        // itself is kept in a member and put back, not built anew.
        cell->contentView()->removeAllSubviews();
        // Both branches are converted to View pointers because the conditional needs one common
        // type.
        std::shared_ptr<View> banner = scroller_ ? std::shared_ptr<View>(scroller_) : std::shared_ptr<View>(picture_);
        if (banner) cell->contentView()->addSubview(banner);
        return cell;
    }
    // Has to come before the general case: the section reports one item although today_ is empty,
    // and today_.at(0) would throw.
    if (indexPath.section == kToday && today_.empty()) {
        auto cell = grid.dequeueReusableCell(kNobodyTodayCell, indexPath);
        cell->contentView()->removeAllSubviews();
        addImage(*cell->contentView(), {.frame = {0, 0, 300, 170}, .image = "ludrashengribangkongbai",
                                        .contentMode = ContentMode::scaleAspectFit});
        return cell;
    }
    const bool coming = indexPath.section != kToday;
    // The cast holds because both identifiers are registered for BirthdayChildCell in SetUI1.
    auto cell = std::static_pointer_cast<BirthdayChildCell>(
        grid.dequeueReusableCell(coming ? kComingCell : kTodayCell, indexPath));
    cell->fill((coming ? coming_ : today_).at(indexPath.row), coming);
    return cell;
}

std::shared_ptr<View> shengribangViewController::viewForSupplementaryElement(platform::CollectionView&,
                                                                            const std::string& kind,
                                                                            const IndexPath& indexPath) {
    // The banner has neither header nor footer, in keeping with the zero heights given by the two
    // reference size methods.
    if (indexPath.section == kBanner) return nullptr;
    if (kind == CollectionElementKindSectionFooter) {
        // The heights 10 and 30 are repeated in referenceSizeForFooterInSection, and the header's
        // 40 in the method for headers; change them in pairs.
        auto footer = std::make_shared<View>(Rect{0, 0, 320, indexPath.section == kToday ? 10.0 : 30.0});
        footer->setBackgroundColor(CustomUI::hexStringToColor("#e6e6e6"));
        return footer;
    }
    auto header = std::make_shared<View>(Rect{0, 0, 320, 40});
    const bool today = indexPath.section == kToday;
    addImage(*header, {.frame = {12, 9, 22, 22}, .image = today ? "lr_srb_cakered" : "lr_srb_cakegreen", .tag = 1});
    addLabel(*header, {.frame = {42, 5, 270, 30}, .text = today ? todayHeader() : "即将过生日的小朋友", .fontSize = 15,
                       .color = today ? "#f04e4e" : kThemeGreen, .tag = 2});
    // One point high at y 39, so it forms the bottom edge of the 40 point header.
    addLine(*header, {.frame = {10, 39, 310, 1}, .color = "#e6e6e6"});
    return header;
}

std::optional<Size> shengribangViewController::sizeForItemAtIndexPath(platform::CollectionView&,
                                                                     const IndexPath& indexPath) {
    if (indexPath.section == kBanner) return Size{Screen::main().bounds().size.width, 200};
    // The picture for an empty day needs a wide item. Children of today get 20 points less height
    // than coming ones, as they show no birthday line.
    if (indexPath.section == kToday) return today_.empty() ? Size{300, 170} : Size{90, 150};
    return Size{90, 170};
}

std::optional<EdgeInsets> shengribangViewController::insetForSection(platform::CollectionView&, std::size_t section) {
    return section == kBanner ? EdgeInsets{0, 15, 10, 15} : EdgeInsets{10, 15, 10, 15};
}

std::optional<double> shengribangViewController::minimumLineSpacingForSection(platform::CollectionView&,
                                                                             std::size_t section) {
    // The banner is a single item and needs no line spacing; the rows of children are kept 10
    // points apart.
    return section == kBanner ? 0 : 10;
}

std::optional<Size> shengribangViewController::referenceSizeForHeaderInSection(platform::CollectionView&,
                                                                              std::size_t section) {
    return Size{320, section == kBanner ? 0.0 : 40.0};
}

std::optional<Size> shengribangViewController::referenceSizeForFooterInSection(platform::CollectionView&,
                                                                              std::size_t section) {
    return Size{320, section == kBanner ? 0.0 : section == kToday ? 10.0 : 30.0};
}

// Refuses the banner and the picture for an empty day, because neither stands for a child whose
// detail could be opened.
bool shengribangViewController::shouldSelectItemAtIndexPath(platform::CollectionView&, const IndexPath& indexPath) {
    if (indexPath.section == kBanner) return false;
    return indexPath.section != kToday || !today_.empty();
}

void shengribangViewController::didSelectItemAtIndexPath(platform::CollectionView&, const IndexPath& indexPath) {
    // Asked again here because this method can also be called directly. For an empty today section
    // the lookup below would otherwise throw.
    if (!shouldSelectItemAtIndexPath(*board_, indexPath)) return;
    auto detail = std::make_shared<shengrixiangqingViewController>(services());
    // The record is copied in before the push, so the detail already knows its child when it loads
    // and asks for the blessings.
    detail->last_Dict = (indexPath.section == kToday ? today_ : coming_).at(indexPath.row);
    pushWithBareBackButton(*this, detail);
}

void shengribangViewController::back() {
    // Does nothing when the screen is not inside a navigation controller.
    if (auto nav = navigationController()) nav->popViewController(true);
}
