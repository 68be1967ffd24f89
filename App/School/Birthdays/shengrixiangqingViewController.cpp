/*
 * Shows a birthday child and the blessings sent to that child in a single table, where row 0 is
 * the child and row n is blessing n - 1. viewDidLoad builds the table and starts the first
 * refresh. getData and getMoreData take their request parameters from paged_, and firstPage and
 * nextPage hand the parsed answer back to it before they reload the table, so paged_ is the one
 * place the list lives. last_Dict has to be set before the screen loads, because the request's aid
 * and the title row come from it.
 */
#include "App/School/Birthdays/shengrixiangqingViewController.h"

#include "App/Community/Common/CommunityTime.h"
#include "App/Kit/ViewSpecs.h"
#include "App/School/Birthdays/Gifts.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

constexpr const char* kBlessingCell = "shengrizhufuCell";
constexpr const char* kTitleCell = "shengrizhujue";

// "songshengriliwutitleCell": the child's ringed avatar (tags 1, 2), name (3), birthday (4),
// kindergarten and class (5) and "送TA礼物" (6).
class TitleCell : public TableViewCell {
public:
    TitleCell(Style style, std::string id) : TableViewCell(style, std::move(id)) {
        const double width = Screen::main().bounds().size.width;
        // The ring is 100 wide and the avatar 90, both centred, with radii of half their side so
        // that both are circles. On a 320 wide screen the ring spans x 110 to 210 and the avatar
        // 115 to 205, which leaves a gap of 5 all round.
        auto ring = std::make_shared<View>(Rect{width / 2 - 50, 20, 100, 100});
        ring->setTag(1);
        ring->setClipsToBounds(true);
        ring->layer().cornerRadius = 50;
        ring->layer().borderWidth = 1;
        ring->layer().borderColor = CustomUI::hexStringToColor("#999999");
        addSubview(ring);
        avatar = addImage(*this, {.frame = {width / 2 - 45, 25, 90, 90}, .cornerRadius = 45, .clips = true, .tag = 2});
        avatar->layer().borderWidth = 2;
        avatar->layer().borderColor = CustomUI::hexStringToColor("#999999");
        const auto centred = TextAlignment::center;
        name = addLabel(*this, {.frame = {0, 130, width, 28}, .fontSize = 18, .alignment = centred, .tag = 3});
        birthday = addLabel(*this, {.frame = {0, 160, width, 22}, .fontSize = 14, .color = "#666666",
                                    .alignment = centred, .tag = 4});
        place = addLabel(*this, {.frame = {0, 184, width, 22}, .fontSize = 14, .color = "#666666", .alignment = centred,
                                 .tag = 5});
        gift = addButton(*this, {.frame = {width / 2 - 70, 226, 140, 36}, .title = "送TA礼物", .titleColor = "#ffffff",
                                 .fontSize = 16, .cornerRadius = 18, .tag = 6});
        gift->setBackgroundColor(Color::red());
        gift->setClipsToBounds(true);
        // Ends at y 330, the height heightForRowAtIndexPath gives row 0, so it closes the title
        // row; change the two together.
        addLine(*this, {.frame = {0, 320, width, 10}, .color = "#f4f4f4"});
    }
    std::shared_ptr<ImageView> avatar;
    std::shared_ptr<Label> name, birthday, place;
    std::shared_ptr<Button> gift;
};

// "shengribangpinglunCell": the sender's avatar (1), name (2), time (3), the gift (4) and the
// text (5) on a light backing (999).
class BlessingCell : public TableViewCell {
public:
    BlessingCell(Style style, std::string id) : TableViewCell(style, std::move(id)) {
        auto& content = *contentView();
        const double width = Screen::main().bounds().size.width;
        // Covers y 4 to 96 of the 100 high row, so the backings of two neighbouring blessings
        // stand 8 apart.
        auto backing = std::make_shared<View>(Rect{8, 4, width - 16, 92});
        backing->setTag(999);
        backing->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
        content.addSubview(backing);
        avatar = addImage(content, {.frame = {16, 12, 30, 30}, .cornerRadius = 15, .clips = true, .tag = 1});
        name = addLabel(content, {.frame = {54, 12, 150, 20}, .fontSize = 14, .tag = 2});
        time = addLabel(content, {.frame = {54, 32, 150, 16}, .fontSize = 11, .color = "#666666", .tag = 3});
        gift = addImage(content, {.frame = {width - 76, 12, 60, 60}, .contentMode = ContentMode::scaleAspectFit,
                                  .tag = 4});
        // Ends at width - 84, which is 8 short of the gift picture starting at width - 76, so the
        // text cannot run under the picture.
        text = addLabel(content, {.frame = {16, 50, width - 100, 40}, .fontSize = 13, .color = "#666666", .lines = 2,
                                  .tag = 5});
    }
    // Sets all five views on each call, because a reused cell still holds the previous blessing. A
    // missing nick_name therefore clears the label, and an empty img shows "huisemorentu".
    void fill(const answers::Blessing& blessing) {
        avatar->setImageURL(blessing.logo, Image::named("morentouxiang"));
        name->setText(blessing.nick_name.value_or(""));
        time->setText(shengrixiangqingViewController::intervalSinceNow(blessing.thistime));
        gift->setImage(Image::named(blessing.img.empty() ? "huisemorentu" : blessing.img));
        text->setText(blessing.content);
    }
    std::shared_ptr<ImageView> avatar, gift;
    std::shared_ptr<Label> name, time, text;
};

}  // namespace

shengrixiangqingViewController::~shengrixiangqingViewController() {
    // Both pointers are still null if viewDidLoad never ran, hence the checks.
    if (header_) header_->removeFromSuperview();
    if (footer_) footer_->removeFromSuperview();
}

std::string shengrixiangqingViewController::intervalSinceNow(const std::string& thistime) {
    return community::relativeTime(thistime);
}

void shengrixiangqingViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    automaticallyAdjustsScrollViewInsets = false;
    styleThemeTitleBar(*this);
    const Rect screen = Screen::main().bounds();
    // The table starts 64 below the top and gives up another 88 in the compact layout: a 667 high
    // screen yields a height of 603, or 515 when compact.
    table_ = std::make_shared<TableView>(
        Rect{0, 64, screen.size.width, screen.size.height - 64 - (isCompactLayout() ? 88 : 0)}, TableView::Style::plain);
    table_->separatorStyle = TableView::SeparatorStyle::none;
    table_->registerCellClass<BlessingCell>(kBlessingCell);
    table_->registerCellClass<TitleCell>(kTitleCell);
    table_->dataSource = std::static_pointer_cast<TableViewDataSource>(self());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self()));
    view()->addSubview(table_);
    header_ = RefreshHeader::attach(table_, bind(&shengrixiangqingViewController::getData));
    // Starts the first load through getData, which is why viewDidAppear skips its own refresh the
    // first time.
    header_->beginRefreshing();
    footer_ = LoadMoreFooter::attach(table_, bind(&shengrixiangqingViewController::getMoreData));
}

void shengrixiangqingViewController::viewDidAppear(bool animated) {
    AppScreen::viewDidAppear(animated);
    // isfirst_ is false until the screen has appeared once. The first appearance only sets it, as
    // viewDidLoad has already begun a refresh; a later one, such as coming back from the gift
    // choice, goes on to refresh.
    if (!isfirst_) {
        isfirst_ = true;
        return;
    }
    header_->beginRefreshing();
}

void shengrixiangqingViewController::getData() {
    backend::BackendCall call{.action = "getBlessing",
                              .parameters = paged_.firstPageRequest({{"aid", last_Dict.student_id}}),
                              .failure = backend::FailureForm::endRefresh};
    call.onAnswer = bind(&shengrixiangqingViewController::firstPage);
    // The answer itself goes to firstPage; this callback only stops the header. It holds the
    // header weakly, so a pending request does not keep it alive, and does nothing once the header
    // is gone.
    send(std::move(call), [header = std::weak_ptr<RefreshHeader>(header_)] {
        if (auto h = header.lock()) h->endRefreshing();
    });
}

void shengrixiangqingViewController::firstPage(const backend::BackendAnswer& answer) {
    // paged_ takes the rows before reloadData, because the table reads its row count and cells
    // from blessings().
    paged_.takeFirstPage(paging::parsePage<answers::Blessing>(answer.result, &answers::blessing));
    table_->reloadData();
    header_->endRefreshing();
    hideHud();
}

void shengrixiangqingViewController::getMoreData() {
    auto next = paged_.nextPageRequest();
    // No value means there is no further page to request. The footer is stopped here, since no
    // answer will come to stop it in nextPage.
    if (!next) {
        footer_->endRefreshing();
        return;
    }
    request({.action = "getBlessing", .parameters = *next, .showHud = false},
            &shengrixiangqingViewController::nextPage);
}

void shengrixiangqingViewController::nextPage(const backend::BackendAnswer& answer) {
    paged_.takeNextPage(paging::parsePage<answers::Blessing>(answer.result, &answers::blessing));
    table_->reloadData();
    footer_->endRefreshing();
}

TableViewCellPtr shengrixiangqingViewController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    if (indexPath.row == 0) {
        auto cell = std::static_pointer_cast<TitleCell>(table.dequeueReusableCell(kTitleCell, indexPath));
        cell->selectionStyle = TableViewCell::SelectionStyle::none;
        cell->avatar->setImageURL(last_Dict.logo, Image::named("morentouxiang"));
        cell->name->setText(last_Dict.student_name);
        cell->birthday->setText(last_Dict.student_birthday);
        cell->place->setText(last_Dict.school_name + last_Dict.class_name);
        // A reused cell may still carry the target added the last time it was shown; without this
        // removal one tap could open the gift choice more than once.
        cell->gift->removeTarget(this);
        onTap(*cell->gift, &shengrixiangqingViewController::zhufuBtnClick);
        return cell;
    }
    auto cell = std::static_pointer_cast<BlessingCell>(table.dequeueReusableCell(kBlessingCell, indexPath));
    // Row 1 is blessing 0. at() throws when the index is out of range, so the rows in paged_ must
    // not shrink without a reloadData.
    cell->fill(blessings().at(indexPath.row - 1));
    return cell;
}

double shengrixiangqingViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    return indexPath.row == 0 ? 330 : 100;
}

std::optional<IndexPath> shengrixiangqingViewController::willSelectRowAtIndexPath(TableView&,
                                                                                 const IndexPath& indexPath) {
    // Row 0 is the child and has no blessing to open, so its selection is refused; its button
    // handles taps by itself.
    if (indexPath.row == 0) return std::nullopt;
    return indexPath;
}

void shengrixiangqingViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.row == 0) return;
    auto viewer = std::make_shared<chakanliwuViewController>(services());
    viewer->lastDic = blessings().at(indexPath.row - 1);
    if (auto nav = navigationController()) nav->pushViewController(viewer, true);
}

// Hands the child's student_id to the gift choice in str; without a navigation controller nothing
// is pushed.
void shengrixiangqingViewController::zhufuBtnClick() {
    auto choice = std::make_shared<xuanquliwuViewController>(services());
    choice->str = last_Dict.student_id;
    if (auto nav = navigationController()) nav->pushViewController(choice, true);
}
