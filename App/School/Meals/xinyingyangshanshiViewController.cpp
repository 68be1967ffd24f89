/*
 * Lays out the meals screen, loads the meals once and shows the dishes of the chosen one. The
 * answer fills shanshiArr_, and showChosenMeal copies one meal from it into dishes_, which the
 * paged flow then reads through the data source methods. A tap and the answer both lead to
 * showChosenMeal, so either may come first: a tap before the answer only records the choice. Each
 * change of meal replaces the flow, and scrolling updates the name and the counter. The counter
 * has to be added again after a flow or empty picture, or it would lie beneath it.
 */
#include "App/School/Meals/xinyingyangshanshiViewController.h"

#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

constexpr const char* kMeals[] = {"早餐", "早点", "午餐", "午点", "晚餐"};
constexpr const char* kPlaceholder = "huisemorentu";

void showDishPicture(ImageView& page, const answers::Dish& dish) {
    if (dish.pic_url && dish.pic_url->rfind("http://", 0) == 0) page.setImageURL(*dish.pic_url, Image::named(kPlaceholder));
    else page.setImage(Image::named(kPlaceholder));
}

std::string counterText(std::size_t page, std::size_t count) {
    return std::to_string(page) + "/" + std::to_string(count);
}

}  // namespace

// Everything below the flow is placed from this frame's bottom. On a compact screen 320 wide the
// flow is 280 high and ends at 344; on other screens it is as high as it is wide.
Rect xinyingyangshanshiViewController::flowFrame() const {
    const double width = Screen::main().bounds().size.width;
    return {0, 64, width, isCompactLayout() ? width - 40 : width};
}

void xinyingyangshanshiViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f9f9d5"));
    const double width = Screen::main().bounds().size.width;
    const double flowBottom = flowFrame().maxY();
    // Made here but not added: showNoDish puts it on the screen when a meal has no dish.
    empty_ = std::make_shared<ImageView>(Rect{0, 64, width, width});
    empty_->setContentMode(ContentMode::scaleAspectFit);
    counter_ = makeLabel({.frame = {0, flowBottom - 30, width, 30}, .fontSize = 12, .color = "#ffffff",
                          .alignment = TextAlignment::center});
    counter_->setBackgroundColor(CustomUI::hexStringToColor("#999999").withAlpha(0.5));

    titleView_ = std::make_shared<View>(Rect{0, flowBottom, width, 44});
    titleView_->setBackgroundColor(Color::white());
    addLine(*titleView_, {.frame = {0, 42, width, 2}, .color = "#e6e6e6"});
    for (int i = 0; i < 5; ++i) {
        // Tags run from 101 to 105 and left edges from 20 to 244 in steps of 56, so the buttons
        // stand side by side without gaps.
        auto meal = addButton(*titleView_, {.frame = {20.0 + 56 * i, 0, 56, 42}, .title = kMeals[i], .fontSize = 15,
                                            .cornerRadius = 6, .tag = kFirstMealTag + i});
        meal->layer().roundedCorners = cornerBottomLeft | cornerBottomRight;
        meal->setClipsToBounds(true);
        onTap(*meal, &xinyingyangshanshiViewController::titleBtnClick);
    }
    view()->addSubview(titleView_);
    name_ = addLabel(*view(), {.frame = {30, flowBottom + 44, width - 30, 30}, .fontSize = 14, .color = "#666666"});
    addLine(*view(), {.frame = {0, flowBottom + 74, width, 2}, .color = "#e6e6e6", .alpha = 0.7});

    // Chooses breakfast as a tap would. btnTAG_ is still 0, so tag 101 passes the check for a
    // repeated choice, and with no meals stored only the colours change.
    titleBtnClick(*std::static_pointer_cast<Button>(titleView_->viewWithTag(kFirstMealTag)));
    GetData();
}

void xinyingyangshanshiViewController::GetData() {
    backend::BackendCall call{.action = "getYingYangInfo"};
    // An answer that is no object doesn't get to showMeals, so the HUD has to be hidden from here.
    call.onNonObject = bind(&ViewControllerHUD::hideHud);
    request(std::move(call), &xinyingyangshanshiViewController::showMeals);
}

void xinyingyangshanshiViewController::showMeals(const backend::BackendAnswer& answer) {
    shanshiArr_ = answers::meals(answer.result);
    if (!shanshiArr_.empty()) showChosenMeal();
    // Adding a view that is already a child moves it to the front, above the flow or empty picture
    // just added.
    view()->addSubview(counter_);
    hideHud();
}

void xinyingyangshanshiViewController::titleBtnClick(Button& button) {
    // A tap on the chosen meal stops here, which keeps the flow and the page the user has reached.
    if (button.tag() == btnTAG_ + 100) return;
    btnTAG_ = button.tag() - 100;
    for (int i = 0; i < 5; ++i) {
        auto meal = std::static_pointer_cast<Button>(titleView_->viewWithTag(kFirstMealTag + i));
        // Goes by the button itself, so exactly the tapped one is orange and the other four are
        // reset in the same pass.
        const bool chosen = meal.get() == &button;
        meal->setBackgroundColor(chosen ? CustomUI::hexStringToColor("#fa8322") : Color::clear());
        meal->setTitleColor(chosen ? Color::white() : CustomUI::hexStringToColor("#666666"));
    }
    if (shanshiArr_.empty()) return;  // no answer yet: the answer shows the meal chosen by then
    showChosenMeal();
    view()->addSubview(counter_);
}

// The dishes of the chosen meal in a new flow from its first page, or the empty picture.
void xinyingyangshanshiViewController::showChosenMeal() {
    const std::size_t meal = std::size_t(btnTAG_ - 1);
    // The answer may hold fewer than five meals. With three, dinner (btnTAG_ 5, index 4) gets an
    // empty list and the empty picture.
    dishes_ = meal < shanshiArr_.size() ? shanshiArr_[meal] : std::vector<answers::Dish>{};
    currentPage_ = 0;
    if (dishes_.empty()) {
        showNoDish();
        return;
    }
    empty_->removeFromSuperview();
    // dishes_ must be set by now, because reloadData below asks the data source for the page count
    // and the pages.
    makeFlow();
    name_->setText(dishes_.front().name);
    // Page 1 is written by hand, so the texts are right before any scrolling; later pages come
    // through didScrollToPage.
    counter_->setText(counterText(1, dishes_.size()));
    flow_->reloadData();
}

void xinyingyangshanshiViewController::makeFlow() {
    // The old flow has to leave the view first, or it would stay on the screen beneath the new
    // one.
    dropFlow();
    flow_ = std::make_shared<PagedFlowView>(flowFrame());
    flow_->minimumPageAlpha = 0.6;
    flow_->minimumPageScale = 0.9;
    flow_->dataSource = std::static_pointer_cast<PagedFlowViewDataSource>(self());
    flow_->delegate = std::static_pointer_cast<PagedFlowViewDelegate>(self());
    view()->addSubview(flow_);
}

void xinyingyangshanshiViewController::dropFlow() {
    if (flow_) flow_->removeFromSuperview();
    // Clearing the pointer is what makes flowView() null for a meal without dishes.
    flow_.reset();
}

void xinyingyangshanshiViewController::showNoDish() {
    name_->setText("");
    counter_->setText("");
    dropFlow();
    empty_->setImage(Image::named(kPlaceholder));
    view()->addSubview(empty_);
}

// A page is a square of the screen's full width, also on a compact screen, where the flow itself
// is 40 points lower.
Size xinyingyangshanshiViewController::sizeForPageInFlowView(PagedFlowView&) {
    const double width = Screen::main().bounds().size.width;
    return {width, width};
}

std::shared_ptr<View> xinyingyangshanshiViewController::cellForPageAtIndex(PagedFlowView&, std::size_t index) {
    auto page = std::make_shared<ImageView>();
    page->setContentMode(ContentMode::scaleAspectFill);
    page->setClipsToBounds(true);
    if (index < dishes_.size()) showDishPicture(*page, dishes_[index]);
    return page;
}

void xinyingyangshanshiViewController::didReloadPage(PagedFlowView&, View& page, std::size_t index) {
    // The flow hands back a plain View, so the cast and the index are both checked; a page that
    // fails either keeps its picture.
    auto* picture = dynamic_cast<ImageView*>(&page);
    if (picture && index < dishes_.size()) showDishPicture(*picture, dishes_[index]);
}

void xinyingyangshanshiViewController::didScrollToPage(PagedFlowView&, std::size_t index) {
    // An index beyond the current dishes is ignored, so the labels and currentPage_ keep their
    // last valid page.
    if (index >= dishes_.size()) return;
    currentPage_ = index;
    name_->setText(dishes_[index].name);
    // The index counts from 0 and the counter from 1: index 1 of three dishes reads "2/3".
    counter_->setText(counterText(index + 1, dishes_.size()));
}
