/*
 * Lists the children of one class with their attendance figures for the month, under today's date.
 * The caller sets the class id and name before the view loads; the request then stores the parsed
 * rows and reloads the grid, which reads them by row index. A tap on a row opens that child's own
 * attendance screen.
 */
#include "App/School/Attendance/meibanchuqinViewController.h"

#include "App/Kit/ViewSpecs.h"
#include "App/School/AddressBook/SchoolRecordCells.h"
#include "App/School/Attendance/jiazhangkaoqinViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Dates.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {
constexpr const char* kRowCell = "banjichuqinCell";
const std::vector<double> kColumns = {98, 70, 70, 70};  // 308 wide
}  // namespace

// Month and day are not padded, so 5 March 2024 reads "2024-3-5"; use it for display and not for
// sorting.
std::string todayText() {
    const auto today = Calendar().components(Date::now());
    return std::to_string(today.year) + "-" + std::to_string(today.month) + "-" + std::to_string(today.day);
}

void meibanchuqinViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    setTitle(banjiname);
    const Rect screen = Screen::main().bounds();
    const double width = screen.size.width;
    addLabel(*view(), {.frame = {6, 74, width - 12, 30}, .text = todayText(), .fontSize = 15, .color = "#666666",
                       .alignment = TextAlignment::center});
    // The column captions above the grid.
    double x = 6;
    // One caption for each entry of kColumns, which also sizes the cells, so both lists must keep
    // the same length.
    const char* titles[] = {"姓名", "应到", "已到", "未到"};
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        addLabel(*view(), {.frame = {x, 115, kColumns[i], 40}, .text = titles[i], .fontSize = 15, .color = kThemeGreen,
                           .alignment = TextAlignment::center});
        x += kColumns[i];
    }
    // Items are 308 wide, the sum of kColumns, and 50 high, matching the height passed to the cell
    // factory.
    grid_ = addGrid(*view(),
                    {.frame = {6, 160, width - 12, screen.size.height - 170},
                     .layout = {.itemSize = {308, 50}, .minimumLineSpacing = 0, .minimumInteritemSpacing = 0},
                     .cells = {{kRowCell, StripedFiguresCell::factory(kColumns, 50)}}},
                    self());
    grid_->layer().borderWidth = 1;
    grid_->layer().borderColor = CustomUI::hexStringToColor("#999999");
    grid_->layer().cornerRadius = 4;
    // Sent last, because showRows reloads the grid without checking it for null.
    GetData();
}

void meibanchuqinViewController::GetData() {
    // The answer goes through classMonth first, so showRows receives finished rows and not raw
    // JSON.
    request({.action = "getAttendCountByClassMonth", .parameters = {{"cid", banjiid}}, .showHud = false},
            &answers::classMonth,
            &meibanchuqinViewController::showRows);
}

void meibanchuqinViewController::showRows(std::vector<answers::ChildMonth> rows) {
    // Stored before the reload, which makes the grid ask for its cells again from rows_.
    rows_ = std::move(rows);
    grid_->reloadData();
}

CollectionViewCellPtr meibanchuqinViewController::cellForItemAtIndexPath(platform::CollectionView& grid,
                                                                        const IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<StripedFiguresCell>(grid.dequeueReusableCell(kRowCell, indexPath));
    const auto& row = rows_.at(indexPath.row);
    // Name, expected, present and missing, in the order of the captions above the grid.
    cell->fill({row.student_name, row.allDays, row.yidao, row.weidao}, indexPath.row);
    return cell;
}

void meibanchuqinViewController::didSelectItemAtIndexPath(platform::CollectionView&, const IndexPath& indexPath) {
    const auto& row = rows_.at(indexPath.row);
    auto child = std::make_shared<jiazhangkaoqinViewController>(services());
    // Name and id are copied in before the push, as the child's screen uses both while it loads.
    child->baobeiname = row.student_name;
    child->baobeiid = row.user_id;
    // Outside a navigation controller the tap has no visible effect.
    if (auto nav = navigationController()) nav->pushViewController(child, true);
}
