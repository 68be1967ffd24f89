/*
 * Declares the meals screen as both data source and delegate of its own paged flow. The chosen
 * meal's number picks one list out of the loaded meals; that list is held apart as the flow's
 * data, so page count, pictures, name and counter all follow from it.
 */
#pragma once
// Meals: five meal buttons and, for the chosen meal, its dishes as a paged flow of pictures
// with the dish's name and a page counter. The backend decides the day.

#include <memory>
#include <string>
#include <vector>

#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/AppScreen.h"
#include "Platform/UI/PagedFlowView.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class xinyingyangshanshiViewController : public AppScreen<xinyingyangshanshiViewController>,
                                         public platform::PagedFlowViewDataSource,
                                         public platform::PagedFlowViewDelegate {
public:
    static constexpr const char* kClassName = "xinyingyangshanshiViewController";
    // The five buttons take the tags 101 to 105; titleBtnClick subtracts 100, so this value and
    // the 100 there must change together.
    static constexpr int kFirstMealTag = 101;
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void GetData();
    void titleBtnClick(platform::Button& button);

    int btnTAG() const { return btnTAG_; }
    // The dishes of the chosen meal only, empty before the answer and for a meal without dishes.
    const std::vector<answers::Dish>& infoArr() const { return dishes_; }
    // Null while there is no dish to show, and a new object after each change to a meal with
    // dishes.
    std::shared_ptr<platform::PagedFlowView> flowView() const { return flow_; }
    std::shared_ptr<platform::ImageView> shangshiIV() const { return empty_; }
    std::shared_ptr<platform::Label> titleLbl() const { return name_; }
    std::shared_ptr<platform::Label> biaoqianLbl() const { return counter_; }

    std::size_t numberOfPagesInFlowView(platform::PagedFlowView&) override { return dishes_.size(); }
    platform::Size sizeForPageInFlowView(platform::PagedFlowView&) override;
    std::shared_ptr<platform::View> cellForPageAtIndex(platform::PagedFlowView& flow, std::size_t index) override;
    void didReloadPage(platform::PagedFlowView& flow, platform::View& page, std::size_t index) override;
    void didScrollToPage(platform::PagedFlowView& flow, std::size_t index) override;

private:
    void showMeals(const backend::BackendAnswer& answer);
    void showChosenMeal();
    void makeFlow();
    void dropFlow();
    void showNoDish();
    platform::Rect flowFrame() const;

    // One list of dishes per meal, in the order of the buttons; it may be shorter than five.
    std::vector<std::vector<answers::Dish>> shanshiArr_;
    // The chosen meal counted from 1; 0 only until viewDidLoad chooses the first.
    int btnTAG_ = 0;
    // A copy of the chosen meal's list, which must be replaced before the flow reloads.
    std::vector<answers::Dish> dishes_;
    std::size_t currentPage_ = 0;
    std::shared_ptr<platform::PagedFlowView> flow_;
    std::shared_ptr<platform::ImageView> empty_;
    std::shared_ptr<platform::View> titleView_;
    std::shared_ptr<platform::Label> name_, counter_;
};
