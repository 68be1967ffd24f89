/*
 * Builds a header with two segments over a paged scroll view and fills both pages from the
 * backend. The stored role decides whether the first page shows the class grid with its totals or
 * the user's own calendar; the second page is the same for both. Each answer is stored in members
 * first and the grid is then reloaded, since the data source methods read those members. Segment
 * taps and finished swipes meet in one method that sets colours and scroll position together. The
 * views must exist before the requests whose handlers write to them.
 */
#include "App/School/Attendance/LaoshicheckAndNoticeViewController.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/School/AddressBook/SchoolRecordCells.h"
#include "App/School/Attendance/meibanchuqinViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/Dates.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

constexpr const char* kClassCell = "banjichuqin0";
constexpr const char* kChildCell = "quanqinbaobaoCell";
// Used for both the captions and the cells, so one change moves both; the sum must stay equal to
// the item width given to the class grid.
const std::vector<double> kClassColumns = {90, 55, 55, 55, 55};  // 310 wide
constexpr double kHeaderBottom = 104;                           // status, navigation and segment bars

std::string defaultText(std::string_view key) { return UserDefaults::standard()->stringForKey(key).value_or(""); }
// Only the exact value "0" means parent. With no stored role the text is empty and the screen
// takes the staff branch.
bool isParent() { return defaultText(userDefault::power) == "0"; }
Color grey666() { return CustomUI::hexStringToColor("#666666"); }

}  // namespace

// Expects a month from 1 to 12: 3 gives "2月份", and 1 wraps to 12, where plain subtraction would
// give month 0.
std::string LaoshicheckAndNoticeViewController::previousMonthCaption(int month) {
    return std::to_string(month == 1 ? 12 : month - 1) + "月份";
}

// The order matters: the pager comes first because both pages are added to it, and the header
// comes before the role branch, which retitles its first button. Each request follows the views
// that its answer fills.
void LaoshicheckAndNoticeViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    automaticallyAdjustsScrollViewInsets = false;
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    navigationItem().setTitle("考勤及园讯");  // the tab's item stays without a title
    const Rect screen = Screen::main().bounds();
    const double width = screen.size.width;
    // Starts below the header and leaves 49 points free at the bottom: a screen 568 high gives 568
    // - 104 - 49 = 415. The content is two widths wide, so paging stops at 0 and at one width.
    pager_ = std::make_shared<ScrollView>(Rect{0, kHeaderBottom, width, screen.size.height - kHeaderBottom - 49});
    pager_->setContentSize({width * 2, pager_->bounds().size.height});
    pager_->pagingEnabled = true;
    pager_->showsHorizontalScrollIndicator = false;
    // The cast goes through CollectionViewDelegate, the base that brings in the scroll callbacks.
    // The grids are given this same object, which is why the drag handlers check that the sender
    // is the pager.
    pager_->delegate = std::static_pointer_cast<ScrollViewDelegate>(
        std::static_pointer_cast<CollectionViewDelegate>(self()));
    view()->addSubview(pager_);
    buildHeader();
    const bool compact = isCompactLayout();
    buildClassPage(compact);
    if (isParent()) {
        firstButton_->setTitle("我的考勤");
        // The panel is built for both roles, so for a parent it is made transparent here and the
        // calendar takes the page.
        totalsPanel_->setAlpha(0);
        // The page receives the loading method as its callback, so later loads it asks for take
        // the same path as the first one below.
        ownPage_ = AttendanceCalendarPage::build(*pager_,
                                                 {.calendar = {6, 10, width - 12, 310},
                                                  .buttonsY = 10,
                                                  .countY = 285,
                                                  .legend = {160, compact ? 290.0 : 335.0},
                                                  .legendGap = 5,
                                                  .clearsCountOnStep = true,
                                                  .newCalendarOnTop = true,
                                                  .recordType = "1"},
                                                 bind(&LaoshicheckAndNoticeViewController::getwodekaoqinData));
        // Must follow the assignment of ownPage_, because the request is built from that page.
        getwodekaoqinData();
    } else {
        GetData();
    }
    // The child grid has to exist before the full attendance request, whose handler reloads it
    // without a null check.
    buildChildPage(compact);
    GetDataquanqin();
    // Gives the header its starting colours; the pager already rests at offset 0, so no scrolling
    // is needed.
    titleBtnClick(*firstButton_);
}

void LaoshicheckAndNoticeViewController::buildHeader() {
    auto bar = std::make_shared<View>(Rect{0, 64, Screen::main().bounds().size.width, 40});
    bar->setBackgroundColor(Color::white());
    view()->addSubview(bar);
    // Lies behind both buttons, which span 60 to 260, and reaches from 58.5 to 261.5. Its green
    // shows as a thin rim and fills a button whose own background is clear.
    auto pill = std::make_shared<View>(Rect{58.5, 9, 203, 32});
    pill->setBackgroundColor(CustomUI::hexStringToColor(kThemeGreen));
    pill->layer().cornerRadius = 16;
    bar->addSubview(pill);
    firstButton_ = addButton(*bar, {.frame = {60, 10, 100, 30}, .title = "班级考勤", .fontSize = 15, .cornerRadius = 15,
                                    .tag = 1001});
    // Only the outer corners are rounded, so the two halves meet in a straight edge at x = 160.
    firstButton_->layer().roundedCorners = cornerTopLeft | cornerBottomLeft;
    secondButton_ = addButton(*bar, {.frame = {160, 10, 100, 30}, .title = "全勤宝宝", .fontSize = 15,
                                     .cornerRadius = 15, .tag = 1002});
    secondButton_->layer().roundedCorners = cornerTopRight | cornerBottomRight;
    for (const auto& button : {firstButton_, secondButton_}) button->setClipsToBounds(true);
    onTap(*firstButton_, &LaoshicheckAndNoticeViewController::wodekaoqinBtnClick);
    onTap(*secondButton_, &LaoshicheckAndNoticeViewController::quanqinbaobaoBtnClick);
}

// Runs for both roles but returns early for a parent, leaving classGrid_ null. Code that uses the
// grid must allow for that; comparing a grid's address with the null pointer simply fails to
// match.
void LaoshicheckAndNoticeViewController::buildClassPage(bool compact) {
    const double width = Screen::main().bounds().size.width;
    // The totals panel below the class grid; a parent never sees it.
    totalsPanel_ = std::make_shared<View>(Rect{6, compact ? 270.0 : 336.0, width - 12, 72});
    totalsPanel_->setBackgroundColor(Color::white());
    totalsPanel_->layer().borderWidth = 1;
    totalsPanel_->layer().borderColor = CustomUI::hexStringToColor("#999999");
    pager_->addSubview(totalsPanel_);
    addLabel(*totalsPanel_, {.frame = {10, 2, width - 32, 22}, .text = todayText() + " 全园考勤", .fontSize = 13,
                             .color = "#666666"});
    const char* captions[] = {"总人数", "已到", "未到", "出勤率(%)"};
    // Four equal columns inside the panel: a width of 320 gives (320 - 12) / 4 = 77 each.
    const double column = (width - 12) / 4;
    for (int i = 0; i < 4; ++i) {
        addLabel(*totalsPanel_, {.frame = {column * i, 24, column, 20}, .text = captions[i], .fontSize = 12,
                                 .color = "#999999", .alignment = TextAlignment::center});
        // The labels are kept in caption order, since showTotals writes its figures by index.
        totals_.push_back(addLabel(*totalsPanel_, {.frame = {column * i, 44, column, 26}, .fontSize = 18,
                                                   .color = kThemeGreen, .alignment = TextAlignment::center}));
    }
    if (isParent()) return;
    const char* heads[] = {"班级", "总数", "已到", "未到", "出勤率"};
    // Starts at the grid's left edge so each caption stands over its column: 6, 96, 151, 206 and
    // 261.
    double x = 6;
    for (std::size_t i = 0; i < kClassColumns.size(); ++i) {
        addLabel(*pager_, {.frame = {x, 52, kClassColumns[i], 36}, .text = heads[i], .fontSize = 14,
                           .color = kThemeGreen, .alignment = TextAlignment::center});
        x += kClassColumns[i];
    }
    // Begins at 88, where the captions end (52 + 36), and stops above the totals panel: 88 + 180 =
    // 268 against 270 in the compact layout, 88 + 240 = 328 against 336 otherwise.
    classGrid_ = addGrid(*pager_,
                         {.frame = {6, 88, width - 12, compact ? 180.0 : 240.0},
                          .layout = {.itemSize = {310, 40}, .minimumLineSpacing = 0, .minimumInteritemSpacing = 0},
                          .cells = {{kClassCell, StripedFiguresCell::factory(kClassColumns, 40)}}},
                         self());
    classGrid_->layer().borderWidth = 1;
    classGrid_->layer().borderColor = CustomUI::hexStringToColor("#999999");
}

// Everything here is placed from x = width onwards, because the second page is the right half of
// the pager's content.
void LaoshicheckAndNoticeViewController::buildChildPage(bool compact) {
    const Rect screen = Screen::main().bounds();
    const double width = screen.size.width;
    auto backing = std::make_shared<View>(
        Rect{width + 5, 5, width - 10, pager_->bounds().size.height - 10 - (compact ? 88 : 0)});
    backing->setBackgroundColor(Color::white());
    backing->layer().borderWidth = 1;
    backing->layer().borderColor = CustomUI::hexStringToColor("#999999");
    backing->layer().cornerRadius = 4;
    pager_->addSubview(backing);
    // Read once while the page is built, so the caption does not change if the month turns while
    // the screen is open.
    const auto month = Calendar().components(Date::now()).month;
    addLabel(*pager_, {.frame = {width + 15, 8, width - 30, 34}, .text = previousMonthCaption(month) + " 全勤宝宝",
                       .fontSize = 15, .color = kThemeGreen});
    auto childCell = [](const std::string& id) {
        return std::make_shared<PersonTileCell>(id, Rect{9.5, 8, 56, 56}, 28, Rect{0, 70, 75, 24});
    };
    // The height leaves 11 points below the grid: the pager is the screen height less 153, and the
    // grid ends at 45 + height - 209, which is the height less 164. The header size reserves 40
    // points above each section for the class name.
    childGrid_ = addGrid(*pager_,
                         {.frame = {width + 10, 45, width - 20, screen.size.height - 209},
                          .layout = {.itemSize = {75, 100}, .minimumLineSpacing = 0, .minimumInteritemSpacing = 0,
                                     .headerReferenceSize = {320, 40}},
                          .cells = {{kChildCell, childCell}},
                          .background = "#ffffff"},
                         self());
}

// ---- Segments and pager ----

void LaoshicheckAndNoticeViewController::titleBtnClick(Button& button) {
    // Only recolours and does not move the pager. The chosen button turns clear, so the green pill
    // behind it shows through its white title.
    const bool first = &button == firstButton_.get();
    auto& chosen = first ? firstButton_ : secondButton_;
    auto& other = first ? secondButton_ : firstButton_;
    chosen->setBackgroundColor(Color::clear());
    chosen->setTitleColor(Color::white());
    other->setBackgroundColor(Color::white());
    other->setTitleColor(grey666());
}

// Shared by taps and swipes, so the colours and the page cannot disagree after either. The jump is
// not animated; after a swipe the pager is already at that offset and the call changes nothing
// visible.
void LaoshicheckAndNoticeViewController::selectSegment(bool first) {
    auto& chosen = first ? firstButton_ : secondButton_;
    auto& other = first ? secondButton_ : firstButton_;
    chosen->setBackgroundColor(CustomUI::hexStringToColor(kThemeGreen));
    chosen->setTitleColor(Color::white());
    other->setBackgroundColor(Color::white());
    other->setTitleColor(CustomUI::hexStringToColor(kThemeGreen));
    pager_->setContentOffset({first ? 0 : pager_->bounds().size.width, 0}, false);
}

void LaoshicheckAndNoticeViewController::wodekaoqinBtnClick() { selectSegment(true); }
void LaoshicheckAndNoticeViewController::quanqinbaobaoBtnClick() { selectSegment(false); }

void LaoshicheckAndNoticeViewController::willBeginDragging(ScrollView& scrollView) {
    // The first of three positions that didEndDecelerating compares. Drags inside the grids are
    // ignored, or their offsets would overwrite the pager's.
    if (&scrollView == pager_.get()) startContentOffsetX_ = int(scrollView.contentOffset().x);
}

void LaoshicheckAndNoticeViewController::willEndDragging(ScrollView& scrollView, Point, Point&) {
    if (&scrollView == pager_.get()) willEndContentOffsetX_ = int(scrollView.contentOffset().x);
}

// Tells the direction from the offsets at touch, lift and rest. With pages 320 wide, 0, 140, 320
// rises throughout and selects the second segment; 320, 180, 0 falls and selects the first. A drag
// that springs back, such as 0, 60, 0, does neither, so the segment stays.
void LaoshicheckAndNoticeViewController::didEndDecelerating(ScrollView& scrollView) {
    if (&scrollView != pager_.get()) return;
    endContentOffsetX_ = int(scrollView.contentOffset().x);
    const int start = startContentOffsetX_, lift = willEndContentOffsetX_, end = endContentOffsetX_;
    if (end < lift && lift < start) wodekaoqinBtnClick();
    else if (start < lift && lift < end) quanqinbaobaoBtnClick();
}

// ---- Requests ----

void LaoshicheckAndNoticeViewController::GetData() {
    // Asked for staff only; the answer supplies both the class rows and the sums in the panel.
    request({.action = "getAttendCount", .showHud = false}, &LaoshicheckAndNoticeViewController::showTotals);
}

void LaoshicheckAndNoticeViewController::showTotals(const backend::BackendAnswer& answer) {
    // Replaced before the reload, because the grid takes its row count and cells from this list.
    // The totals are then computed from the same rows, so panel and grid agree.
    infoMArr_ban_ = answers::classAttendance(answer.result);
    if (classGrid_) classGrid_->reloadData();
    const auto sums = answers::attendanceTotals(infoMArr_ban_);
    // Same order as the captions 总人数, 已到, 未到, 出勤率, as the loop pairs figure and label by index.
    const long long figures[] = {sums.children, sums.arrived, sums.missing, sums.rate};
    for (std::size_t i = 0; i < totals_.size(); ++i) totals_[i]->setText(std::to_string(figures[i]));
}

void LaoshicheckAndNoticeViewController::GetDataquanqin() {
    request({.action = "getQuanQin", .showHud = false}, &LaoshicheckAndNoticeViewController::showFullAttendance);
}

void LaoshicheckAndNoticeViewController::showFullAttendance(const backend::BackendAnswer& answer) {
    // A missing "result" becomes a null pointer instead of being looked up, and the parser decides
    // what counts as no data.
    const Json* result = answer.body.contains("result") ? &answer.body["result"] : nullptr;
    const auto children = answers::fullAttendance(result);
    // Without data only the toast appears; the groups already stored and the grid stay as they
    // are.
    if (!children) {
        showLogoToastBar("暂无全勤宝宝数据");
        return;
    }
    quqinbaobaofenzu(*children);
}

// Groups the children by class name. The map sorts the names, so sections follow string order and
// not the order of the answer, while children keep their answer order within a class. For classes
// B, A, B the sections are A with one child and B with two.
void LaoshicheckAndNoticeViewController::quqinbaobaofenzu(const std::vector<answers::FullAttendanceChild>& children) {
    byClass_.clear();
    for (const auto& child : children) byClass_[child.class_name].push_back(child);
    sections_.clear();
    // Rebuilt from the map's keys, so every section name has an entry in byClass_ and the at()
    // lookups by section succeed. The copy also gives the sections an index, which a map lacks.
    for (const auto& [klass, _] : byClass_) sections_.push_back(klass);
    childGrid_->reloadData();
}

void LaoshicheckAndNoticeViewController::getwodekaoqinData() {
    // The page builds the call for its month; this class adds the stored user id and the means to
    // hide the progress display.
    request(ownPage_->monthCall(defaultText(userDefault::user_id), bind(&ViewControllerHUD::hideHud)),
            &LaoshicheckAndNoticeViewController::showOwnAttendance);
}

void LaoshicheckAndNoticeViewController::showOwnAttendance(const backend::BackendAnswer& answer) {
    // Hidden before the answer is shown, whatever the answer holds.
    hideHud();
    ownPage_->showAnswer(answer.body);
}

// ---- Grids ----

std::size_t LaoshicheckAndNoticeViewController::numberOfSections(platform::CollectionView& grid) {
    // The class grid is one plain section; the child grid has as many as there are class names, so
    // none before the first answer.
    return &grid == childGrid_.get() ? sections_.size() : 1;
}

std::size_t LaoshicheckAndNoticeViewController::numberOfItemsInSection(platform::CollectionView& grid,
                                                                      std::size_t section) {
    if (&grid == classGrid_.get()) return infoMArr_ban_.size();
    // A section past the end counts as empty, which keeps the at() calls from throwing.
    return section < sections_.size() ? byClass_.at(sections_[section]).size() : 0;
}

CollectionViewCellPtr LaoshicheckAndNoticeViewController::cellForItemAtIndexPath(platform::CollectionView& grid,
                                                                                const IndexPath& indexPath) {
    if (&grid == classGrid_.get()) {
        // The static cast holds because the grid registers only this cell type under kClassCell; a
        // new cell type needs both places changed.
        auto cell = std::static_pointer_cast<StripedFiguresCell>(grid.dequeueReusableCell(kClassCell, indexPath));
        const auto& row = infoMArr_ban_.at(indexPath.row);
        // Five values for the five entries of kClassColumns, in caption order; the row number lets
        // the cell choose its stripe.
        cell->fill({row.class_name, row.co, row.yidao, row.weidao, row.chuqinlv}, indexPath.row);
        cell->column(0)->setTextColor(CustomUI::hexStringToColor(kThemeGreen));
        return cell;
    }
    auto cell = std::static_pointer_cast<PersonTileCell>(grid.dequeueReusableCell(kChildCell, indexPath));
    const auto& child = byClass_.at(sections_.at(indexPath.section)).at(indexPath.row);
    // Picture and name are both set each time, since a reused cell still carries those of another
    // child.
    cell->avatar()->setImageURL(child.logo, Image::named("moren"));
    cell->name()->setText(child.student_name);
    return cell;
}

std::shared_ptr<View> LaoshicheckAndNoticeViewController::viewForSupplementaryElement(platform::CollectionView& grid,
                                                                                     const std::string& kind,
                                                                                     const IndexPath& indexPath) {
    // Only the child grid has section headers; other requests get null.
    if (&grid != childGrid_.get() || kind != CollectionElementKindSectionHeader) return nullptr;
    auto header = std::make_shared<quanqinbaobaoheder>();
    header->backing()->setBackgroundColor(CustomUI::hexStringToColor(kThemeGreen));
    header->caption()->setText(sections_.at(indexPath.section));
    return header;
}

void LaoshicheckAndNoticeViewController::didSelectItemAtIndexPath(platform::CollectionView& grid,
                                                                 const IndexPath& indexPath) {
    // Child tiles do not react to a tap; only a class row opens a further screen.
    if (&grid != classGrid_.get()) return;
    const auto& row = infoMArr_ban_.at(indexPath.row);
    auto month = std::make_shared<meibanchuqinViewController>(services());
    // Both fields are set before the push, because the new screen reads them in viewDidLoad for
    // its title and its request.
    month->banjiid = row.id;
    month->banjiname = row.class_name;
    pushWithBareBackButton(*this, month);
}
