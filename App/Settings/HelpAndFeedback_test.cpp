/*
 * Checks the character counter alone, then the feedback page and the help page against a simulated
 * backend. The page tests sign in, drive the screen as a user would, and wait for a number of
 * requests before they look at toasts, buttons and the navigation stack. Faults are scripted
 * before the action that is to meet them.
 */
#include <gtest/gtest.h>

#include "App/Settings/FeedbackCounter.h"
#include "App/Settings/OpinionAndFeedbackViewController.h"
#include "App/Settings/helpViewController.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/Text.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/WebView.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

// Lengths after each change, and what the counter shows then (and whether the text is cut).
TEST(FeedbackCounterTest, CountsDownCutsPastTheLimitAndComesBack) {
    struct Step {
        std::size_t length;
        int shown;
        bool cut;
    };
    const std::vector<std::vector<Step>> scripts = {
        // Typing up to the limit, one more is cut at once, deleting counts back up.
        {{1, 99, false}, {99, 1, false}, {100, 0, false}, {101, 0, true}, {99, 1, false}, {0, 100, false}},
        // A paste past the limit shows 0; the next change cuts; deleting everything gives 100.
        {{150, 0, false}, {151, 0, true}, {100, 0, true}, {0, 100, false}},
    };
    for (const auto& script : scripts) {
        // A fresh counter per script, because the steps within one build on each other. In the
        // first, 99 to 100 gives 1 + 99 - 100 = 0; 101 is then cut without moving the counter, so
        // going to 99 gives 100 - 99 = 1.
        FeedbackCounter counter;
        for (const auto& step : script) {
            SCOPED_TRACE(step.length);
            EXPECT_EQ(counter.textChanged(step.length), step.cut);
            EXPECT_EQ(counter.shown, step.shown);
        }
    }
}

class FeedbackTest : public apptest::AppScreenTest {
protected:
    // An empty page goes in first, so the form has something beneath it to return to; the sending
    // test later counts one page left.
    void SetUp() override {
        signIn("13900000001", "123456");
        nav = showInNavigation(std::make_shared<ViewController>());
        form = std::make_shared<OpinionAndFeedbackViewController>(services);
        nav->pushViewController(form, false);
        driver().settle();
    }
    std::string counterText() {
        return std::dynamic_pointer_cast<Label>(form->view()->viewWithTag(11))->text();
    }
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<OpinionAndFeedbackViewController> form;
};

TEST_F(FeedbackTest, TypingCountsDownAndTheHundredAndFirstCharacterIsTakenBack) {
    EXPECT_EQ(counterText(), "100");
    ASSERT_TRUE(driver().tap(form->TextView));
    EXPECT_EQ(form->zhanweilabel->superview(), nullptr) << "the placeholder goes while typing";
    ASSERT_TRUE(driver().type(std::string(99, 'a')));
    EXPECT_EQ(counterText(), "1");
    // One character of three UTF-8 bytes but one UTF-16 unit, so the count drops from 1 to 0.
    // Counting bytes would overflow here.
    ASSERT_TRUE(driver().type("好"));
    EXPECT_EQ(counterText(), "0");
    // The 101st unit arrives at a count of 0 and is cut off again, which leaves 100 units and the
    // counter at 0.
    ASSERT_TRUE(driver().type("b"));
    EXPECT_EQ(utf16Length(form->TextView->text()), 100u);
    EXPECT_EQ(counterText(), "0");
    ASSERT_TRUE(driver().clearText());
    EXPECT_EQ(counterText(), "100");
    form->view()->endEditing(true);
    EXPECT_NE(form->zhanweilabel->superview(), nullptr) << "an empty text gets its placeholder back";
}

TEST_F(FeedbackTest, SentWithoutQuotesThenBackAfterASecondAndAHalf) {
    ASSERT_TRUE(driver().tap(form->TextView));
    ASSERT_TRUE(driver().type("老师说\"好\"\n谢谢"));
    form->saveBtnClick();
    // Checked before waiting for the request, since the button must be off from the tap onwards to
    // prevent a second sending.
    EXPECT_FALSE(form->saveBtn->isEnabled());
    waitForRequests("upHelpAndFeedback");
    // The double quotes are gone from the text, while the line break stays, written as a JSON
    // escape in the raw string.
    EXPECT_EQ(sentParameter("upHelpAndFeedback", 0, "hfb"), R"([{"content":"老师说好\n谢谢"}])");
    EXPECT_TRUE(toastShown("提交成功"));
    // The page leaves 1.5 seconds after the success toast: at 1.4 it must still be on top, and at
    // 1.4 + 0.7 = 2.1 the animated pop must be over.
    driver().wait(1.4);
    EXPECT_EQ(nav->topViewController(), form);
    driver().wait(0.7);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(form->saveBtn->isEnabled());
}

TEST_F(FeedbackTest, AnEmptyTextIsNotSentAndAFailureLetsTheUserTryAgain) {
    form->saveBtnClick();
    EXPECT_TRUE(toastShown("请留下您的宝贵意见"));
    // Gives a wrongly sent request time to arrive before the list is checked for being empty.
    settle();
    EXPECT_TRUE(sim.requests("upHelpAndFeedback").empty());

    ASSERT_TRUE(driver().tap(form->TextView));
    ASSERT_TRUE(driver().type("建议"));
    using Kind = backendsim::Fault::Kind;
    // waitForRequests takes the total so far, not the number of new ones, so the count runs on
    // through the loop and into the lost session: 1, 2, 3.
    std::size_t sent = 0;
    for (Kind kind : {Kind::message, Kind::status500}) {
        SCOPED_TRACE(int(kind));
        // Clears the records of the round before, whose failure toast has the same text and would
        // satisfy the check below.
        UIRecorder::shared().reset();
        sim.scriptFault("upHelpAndFeedback", {kind, "Failure"});
        form->saveBtnClick();
        waitForRequests("upHelpAndFeedback", ++sent);
        EXPECT_TRUE(toastShown("提交失败"));
        EXPECT_TRUE(form->saveBtn->isEnabled());
        driver().wait(0.5);
        EXPECT_FALSE(hudUp(*form));
        EXPECT_EQ(form->TextView->text(), "建议");
    }
    // A session taken over elsewhere takes the common road; the button stays off.
    sim.scriptFault("upHelpAndFeedback", {Kind::sessionLost});
    form->saveBtnClick();
    waitForRequests("upHelpAndFeedback", ++sent);
    EXPECT_EQ(presenter->presented, 1);
    EXPECT_FALSE(form->saveBtn->isEnabled());
    driver().wait(0.5);
    EXPECT_FALSE(hudUp(*form));
}

class HelpTest : public apptest::AppScreenTest {};

TEST_F(HelpTest, ShowsTheBackendsHtmlOrSaysThereIsNone) {
    auto help = std::make_shared<helpViewController>(services);
    showInNavigation(help);
    waitForRequests("getHelpAndFeedback");
    EXPECT_EQ(help->title(), "帮助");
    // The web view fills a 320 by 568 screen below the top 64 points, so it is 504 high.
    EXPECT_EQ(help->webView()->frame(), Rect(0, 64, 320, 568 - 64));
    // rfind from position 0 matches just at the start, so this says that the html begins with a
    // paragraph.
    EXPECT_EQ(help->webView()->html().rfind("<p>", 0), 0u);
    EXPECT_FALSE(help->webView()->pageText().empty());

    sim.scriptFault("getHelpAndFeedback", {backendsim::Fault::Kind::emptyResult});
    // A second page is needed to see the empty result, and its request is the second in total.
    auto empty = std::make_shared<helpViewController>(services);
    showInNavigation(empty);
    waitForRequests("getHelpAndFeedback", 2);
    EXPECT_TRUE(empty->webView()->html().empty());
    const auto hints = UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown);
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.back().text, "暂无详情");
}

}  // namespace
