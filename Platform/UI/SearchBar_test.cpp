/*
 * Drives a search bar on a shown screen with simulated touches and keys, and checks the order of
 * the delegate calls it makes. A second test picks an item from the shared edit menu directly,
 * without a view. Both rely on the log or the captured flag to prove that callbacks ran.
 */
#include "Platform/UI/SearchBar.h"

#include <gtest/gtest.h>

#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"

namespace platform {
namespace {

class SearchLog : public SearchBarDelegate {
public:
    std::vector<std::string> events;
    void textDidBeginEditing(SearchBar&) override { events.push_back("begin"); }
    void textDidChange(SearchBar&, const std::string& text) override { events.push_back("change " + text); }
    void searchButtonClicked(SearchBar&) override { events.push_back("search"); }
    void cancelButtonClicked(SearchBar&) override { events.push_back("cancel"); }
};

TEST(SearchBarTest, TypingSearchingAndCancelling) {
    ScopedUITestEnvironment env;
    auto screen = std::make_shared<ViewController>();
    env.show(screen);
    auto bar = std::make_shared<SearchBar>(Rect{0, 64, 320, 44});
    auto log = std::make_shared<SearchLog>();
    bar->delegate = log;
    bar->setShowsCancelButton(true);
    screen->view()->addSubview(bar);
    // The bar adds its field and button during layout, so a layout has to happen before the driver
    // can tap them.
    env.driver().settle();
    env.driver().tap(bar->textField());
    env.driver().type("王");
    env.driver().pressReturn();
    env.driver().tapText("Cancel");
    // The bar reports the cancel tap but keeps its text; clearing it is left to whoever listens.
    EXPECT_EQ(log->events, (std::vector<std::string>{"begin", "change 王", "search", "cancel"}));
    EXPECT_EQ(bar->text(), "王");
}

TEST(MenuTest, ItemsRunAndHideTheMenu) {
    auto& menu = MenuController::shared();
    bool copied = false;
    menu.menuItems = {{"Copy", [&] { copied = true; Pasteboard::general().string = "text"; }}};
    menu.setMenuVisible(true);
    EXPECT_TRUE(menu.chooseItem("Copy"));
    EXPECT_TRUE(copied);
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(Pasteboard::general().string, "text");
    EXPECT_FALSE(menu.chooseItem("Paste"));
    // The menu and pasteboard outlive the test, so they are emptied for the tests that follow.
    menu.reset();
    Pasteboard::general().clear();
}

}  // namespace
}  // namespace platform
