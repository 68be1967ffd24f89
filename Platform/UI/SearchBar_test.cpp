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
    env.driver().settle();
    env.driver().tap(bar->textField());
    env.driver().type("王");
    env.driver().pressReturn();
    env.driver().tapText("Cancel");
    EXPECT_EQ(log->events, (std::vector<std::string>{"begin", "change 王", "search", "cancel"}));
    EXPECT_EQ(bar->text(), "王");
}

class Wheel : public PickerViewDataSource, public PickerViewDelegate {
public:
    std::vector<std::pair<std::size_t, std::size_t>> picked;
    std::size_t numberOfComponents(PickerView&) override { return 2; }
    std::size_t numberOfRowsInComponent(PickerView&, std::size_t c) override { return c == 0 ? 3 : 12; }
    std::string titleForRow(PickerView&, std::size_t row, std::size_t c) override {
        return (c == 0 ? "Y" : "M") + std::to_string(row + 1);
    }
    void didSelectRow(PickerView&, std::size_t row, std::size_t c) override { picked.push_back({row, c}); }
};

TEST(PickerTest, WheelsClampAndReportOnlyUserSpins) {
    auto wheel = std::make_shared<Wheel>();
    PickerView picker;
    picker.dataSource = wheel;
    picker.delegate = wheel;
    picker.selectRow(7, 0);
    EXPECT_EQ(picker.selectedRowInComponent(0), 2);
    EXPECT_TRUE(wheel->picked.empty());
    picker.spinTo(4, 1);
    EXPECT_EQ(wheel->picked, (std::vector<std::pair<std::size_t, std::size_t>>{{4, 1}}));
    EXPECT_EQ(picker.displayText(), "Y3 M5");

    DatePicker dates;
    dates.minimumDate = 100;
    dates.maximumDate = 200;
    int changes = 0;
    dates.addAction(ControlEvent::valueChanged, [&](Control&) { ++changes; });
    dates.setDate(50);
    EXPECT_EQ(dates.date(), 100);
    EXPECT_EQ(changes, 0);
    dates.spinTo(500);
    EXPECT_EQ(dates.date(), 200);
    EXPECT_EQ(changes, 1);

    auto& menu = MenuController::shared();
    bool copied = false;
    menu.menuItems = {{"Copy", [&] { copied = true; Pasteboard::general().string = "text"; }}};
    menu.setMenuVisible(true);
    EXPECT_TRUE(menu.chooseItem("Copy"));
    EXPECT_TRUE(copied);
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(Pasteboard::general().string, "text");
    EXPECT_FALSE(menu.chooseItem("Paste"));
    menu.reset();
    Pasteboard::general().clear();
}

}  // namespace
}  // namespace platform
