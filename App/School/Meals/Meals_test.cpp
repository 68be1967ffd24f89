/*
 * Drives the meals screen against the simulated backend: which meal is chosen, what its dishes
 * show, and how choice and answer combine in either order. The answers are scripted as a fixed
 * menu, a delayed answer or a list in place of an object, and the script has to be set before
 * open(), since loading the view already sends the request. The checks then read the screen's
 * accessors and the paged flow's own pages.
 */
#include <gtest/gtest.h>

#include "App/School/Meals/xinyingyangshanshiViewController.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

using Kind = backendsim::Fault::Kind;

class MealsTest : public apptest::AppScreenTest {
protected:
    // Logs in before the screen is made, since showing it starts the request at once.
    void open() {
        logInAs("13900000001");
        meals = std::make_shared<xinyingyangshanshiViewController>(services);
        showInNavigation(meals);
    }
    // The request alone is not enough to wait for: the extra half second lets the HUD fade, which
    // hudUp would otherwise still see.
    void answered() {
        waitForRequests("getYingYangInfo");
        driver().wait(0.5);
    }
    void choose(const char* meal) {
        ASSERT_TRUE(driver().tapText(meal)) << meal;
        driver().settle();
    }
    std::shared_ptr<xinyingyangshanshiViewController> meals;
};

// Breakfast has no dish; lunch has three, one of them without a picture and one over https.
constexpr const char* kMenu = R"({"msg":"Success","result":[{"list":[]},{"list":[{"name":"水果","pic_url":"http://a.invalid/f.png"}]},
    {"list":[{"name":"米饭","pic_url":"http://a.invalid/r.png"},{"name":"青菜"},{"name":"鱼","pic_url":"https://a.invalid/y.png"}]}]})";

TEST_F(MealsTest, AChoiceRebuildsTheFlowFromItsFirstDish) {
    sim.scriptFault("getYingYangInfo", {.kind = Kind::body, .text = kMenu});
    open();
    answered();
    EXPECT_FALSE(hudUp(*meals));
    // Breakfast is chosen without a tap, by viewDidLoad.
    EXPECT_EQ(meals->btnTAG(), 1);
    EXPECT_EQ(meals->flowView(), nullptr);  // breakfast has no dish
    EXPECT_NE(meals->shangshiIV()->superview(), nullptr);
    EXPECT_EQ(meals->titleLbl()->text(), "");
    EXPECT_EQ(meals->biaoqianLbl()->text(), "");

    choose("午餐");
    // Kept to compare later: the same pointer after a second tap proves that the flow was not
    // rebuilt.
    auto flow = meals->flowView();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(meals->shangshiIV()->superview(), nullptr);
    EXPECT_EQ(flow->numberOfPages(), 3u);
    EXPECT_EQ(meals->titleLbl()->text(), "米饭");
    EXPECT_EQ(meals->biaoqianLbl()->text(), "1/3");
    EXPECT_EQ(meals->view()->subviews().back(), meals->biaoqianLbl());  // the counter stays on top
    // Only http addresses are fetched; the others show the placeholder.
    auto picture = [&](std::size_t page) { return std::dynamic_pointer_cast<ImageView>(flow->pageAtIndex(page)); };
    // Page 0 has an http address, page 1 has no address and page 2 has an https one, so only page
    // 0 gets a URL.
    EXPECT_EQ(picture(0)->imageURL(), "http://a.invalid/r.png");
    EXPECT_EQ(picture(1)->imageURL(), "");
    EXPECT_EQ(picture(2)->imageURL(), "");
    EXPECT_EQ(picture(2)->image().identity(), Image::named("huisemorentu").identity());

    ASSERT_TRUE(driver().swipe(flow, UIDriver::Direction::left));
    driver().wait(1);
    // The swipe reaches the labels through didScrollToPage, where index 1 of three dishes gives
    // "2/3".
    EXPECT_EQ(meals->titleLbl()->text(), "青菜");
    EXPECT_EQ(meals->biaoqianLbl()->text(), "2/3");
    saveScreenshot("school-meals-second-dish.png");

    choose("午餐");  // the chosen meal again: nothing changes
    EXPECT_EQ(meals->flowView(), flow);
    EXPECT_EQ(meals->biaoqianLbl()->text(), "2/3");
    choose("早餐");
    EXPECT_EQ(meals->flowView(), nullptr);
    EXPECT_EQ(meals->shangshiIV()->image().identity(), Image::named("huisemorentu").identity());
    // Dinner is the fifth meal, index 4, while the menu holds three lists, indexes 0 to 2.
    choose("晚餐");  // a meal the answer lacks has no dish
    EXPECT_EQ(meals->infoArr().size(), 0u);
    EXPECT_EQ(meals->titleLbl()->text(), "");
}

TEST_F(MealsTest, AMealChosenBeforeTheAnswerIsTheOneShown) {
    // The delay leaves time to choose a meal while the screen still has no answer.
    sim.scriptFault("getYingYangInfo", {.kind = Kind::delay, .delay = std::chrono::milliseconds(300)});
    open();
    driver().settle();
    // The handler is called directly because the HUD covers the button. Tag 103 less 100 gives
    // meal 3, whose dishes are at index 2 of the answer.
    meals->titleBtnClick(*std::static_pointer_cast<Button>(meals->view()->viewWithTag(103)));  // under the HUD
    EXPECT_EQ(meals->btnTAG(), 3);
    answered();
    EXPECT_EQ(meals->titleLbl()->text(), "番茄炒蛋米饭");  // the seed's lunch of a Thursday
    EXPECT_EQ(meals->biaoqianLbl()->text(), "1/3");  // and its two side dishes
    saveScreenshot("school-meals.png");
}

TEST_F(MealsTest, AnAnswerThatIsNoObjectOnlyHidesTheHud) {
    sim.scriptFault("getYingYangInfo", {.kind = Kind::jsonList});
    open();
    answered();
    EXPECT_FALSE(hudUp(*meals));
    EXPECT_EQ(meals->flowView(), nullptr);
    // With no meals stored, a choice still moves the highlight and btnTAG but builds no flow.
    choose("午点");
    EXPECT_EQ(meals->btnTAG(), 4);
    EXPECT_EQ(meals->flowView(), nullptr);
}

}  // namespace
