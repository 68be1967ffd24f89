/*
 * Checks the search controller through a real screen: a tap in the field starts the search, typed
 * text brings up the results table, and cancel takes everything back. SearchScreen builds the
 * environment, screen, bar and controller, and each test makes its own. The remaining tests cover
 * text that is emptied during a search and a bar whose controller is gone.
 */
#include "Platform/UI/SearchDisplayController.h"

#include <gtest/gtest.h>

#include "Platform/UI/UIDriver.h"

namespace platform {
namespace {

// Serves as the delegate of both the bar and the search controller, so one list shows how their
// calls interleave.
class DisplayLog : public SearchDisplayDelegate, public SearchBarDelegate {
public:
    std::vector<std::string> events;
    void willBeginSearch(SearchDisplayController&) override { events.push_back("will begin"); }
    void didEndSearch(SearchDisplayController&) override { events.push_back("did end"); }
    void textDidChange(SearchBar&, const std::string& text) override { events.push_back("change " + text); }
};

// A list screen with its search bar at the top of its view.
struct SearchScreen {
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> screen = std::make_shared<ViewController>();
    std::shared_ptr<SearchBar> bar = std::make_shared<SearchBar>(Rect{0, 64, 320, 44});
    std::shared_ptr<DisplayLog> log = std::make_shared<DisplayLog>();
    std::shared_ptr<SearchDisplayController> display;

    SearchScreen() {
        env.show(screen);
        screen->view()->addSubview(bar);
        bar->delegate = log;
        display = SearchDisplayController::create(bar, screen);
        display->delegate = log;
        env.driver().settle();
    }
};

TEST(SearchDisplayControllerTest, BeginsWithEditingShowsResultsForTextAndEndsWithCancel) {
    SearchScreen s;
    EXPECT_FALSE(s.display->isActive());
    s.env.driver().tap(s.bar->textField());
    EXPECT_TRUE(s.display->isActive());
    EXPECT_TRUE(s.bar->showsCancelButton());
    EXPECT_FALSE(s.display->resultsShown());  // nothing typed yet: the list stays visible

    s.env.driver().type("a");
    ASSERT_TRUE(s.display->resultsShown());
    const auto frame = s.display->searchResultsTableView()->frame();
    // The bar starts at 64 and is 44 high, so its lower edge is at 108.
    EXPECT_EQ(108, frame.y());  // below the bar
    EXPECT_EQ(s.screen->view()->bounds().height() - 108, frame.height());
    EXPECT_EQ(Color::white(), s.display->searchResultsTableView()->backgroundColor());

    // A hidden cancel button is laid out with zero width. It needs a layout after being shown
    // before a tap can land on it.
    s.env.driver().settle();
    s.env.driver().tap(s.bar->cancelButton());
    EXPECT_FALSE(s.display->isActive());
    EXPECT_FALSE(s.display->resultsShown());
    EXPECT_FALSE(s.bar->showsCancelButton());
    EXPECT_EQ("", s.bar->text());
    EXPECT_FALSE(s.bar->isFirstResponder());
    // The empty change comes from the controller clearing the bar's text, and it arrives before
    // the end of the search is reported.
    EXPECT_EQ((std::vector<std::string>{"will begin", "change a", "change ", "did end"}), s.log->events);
}

TEST(SearchDisplayControllerTest, ClearingTheTextShowsTheListAgain) {
    SearchScreen s;
    s.env.driver().tap(s.bar->textField());
    s.env.driver().type("ab");
    EXPECT_TRUE(s.display->resultsShown());
    // Emptying the text is not a cancel: the table goes away, but the search stays active and
    // would show results again for new text.
    s.bar->textField()->clear();
    EXPECT_FALSE(s.display->resultsShown());
    EXPECT_TRUE(s.display->isActive());
}

TEST(SearchDisplayControllerTest, ABarThatOutlivesItsControllerStillWorks) {
    SearchScreen s;
    // Drops the controller while the bar, held by the fixture and the view, lives on. The bar's
    // actions then find their weak pointer expired.
    s.display.reset();
    s.env.driver().tap(s.bar->textField());
    s.env.driver().type("a");
    // No "will begin" here, since that call comes from the controller; the text change still
    // reaches the bar's own delegate.
    EXPECT_EQ((std::vector<std::string>{"change a"}), s.log->events);
}

}  // namespace
}  // namespace platform
