/*
 * Takes a short text from the user, shows how many characters are left, and sends it to the
 * backend. Edits pass through didChange, where the counter decides whether the text is cut, and
 * the label then shows its value. Sending turns the button off; a failure turns it on again with
 * the text kept, while success shows a toast and leaves the page after a delay.
 */
#include "App/Settings/OpinionAndFeedbackViewController.h"

#include <algorithm>

#include "App/Backend/Hfb.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Text.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {
constexpr const char* kSubmitFailed = "提交失败";
const auto kPopDelay = seconds(1.5);
}  // namespace

void OpinionAndFeedbackViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    automaticallyAdjustsScrollViewInsets = false;
    if (auto nav = navigationController()) nav->navigationBar()->setItemTintColor(CustomUI::hexStringToColor(kThemeGreen));
    setTitle("意见与反馈");

    saveBtn = std::make_shared<Button>(Rect{0, 0, 44, 44});
    saveBtn->setTitle("提交");
    saveBtn->setTitleColor(CustomUI::hexStringToColor(kThemeGreen));
    saveBtn->titleLabel()->setFont(Font::systemFont(15));
    onTap(*saveBtn, &OpinionAndFeedbackViewController::saveBtnClick);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(saveBtn));

    const double w = Screen::main().bounds().size.width;
    TextView = std::make_shared<platform::TextView>(Rect{10, 74, w - 20, 160});
    TextView->setBackgroundColor(Color::white());
    TextView->layer().cornerRadius = 4;
    TextView->font = Font::systemFont(17);
    TextView->setContentInset({5, 0, 0, 0});
    TextView->setDelegate(std::static_pointer_cast<TextViewDelegate>(self()));
    view()->addSubview(TextView);
    // The placeholder lives inside the text view and is taken out and put back as editing begins
    // and ends. The member keeps it alive while it is detached.
    zhanweilabel = addLabel(*TextView, {.frame = {5, 2, 150, 30}, .text = "说点什么吧...", .fontSize = 15,
                                        .color = "#bbbbbb"});
    SetUI();
}

void OpinionAndFeedbackViewController::SetUI() {
    auto& root = *view();
    addLabel(root, {.frame = {190, 250, 60, 20}, .text = "还能输入", .fontSize = 15});
    auto count = addLabel(root, {.frame = {250, 250, 42, 20}, .fontSize = 17,
                                 .color = kThemeGreen, .alignment = TextAlignment::center, .tag = kCounterTag});
    count->setFont(Font::boldSystemFont(17));
    addLabel(root, {.frame = {285, 250, 22, 20}, .text = "字", .fontSize = 15, .alignment = TextAlignment::right});
    // Counter and label start from the same state, 100 left at length 0. The label is given a tag
    // because counterLabel looks it up in the view.
    counter = {};
    count->setText(std::to_string(counter.shown));
}

std::shared_ptr<Label> OpinionAndFeedbackViewController::counterLabel() {
    return std::dynamic_pointer_cast<Label>(view()->viewWithTag(kCounterTag));
}

// A touch on the page ends editing, which in turn lets didEndEditing restore the placeholder.
void OpinionAndFeedbackViewController::touchesBegan(const TouchSet& touches, const Event* event) {
    view()->endEditing(true);
    ViewController::touchesBegan(touches, event);
}

// With text present the placeholder is already out, so there is nothing to remove.
void OpinionAndFeedbackViewController::didBeginEditing(platform::TextView& textView) {
    if (textView.text().empty()) zhanweilabel->removeFromSuperview();
}

void OpinionAndFeedbackViewController::didEndEditing(platform::TextView& textView) {
    if (textView.text().empty()) textView.addSubview(zhanweilabel);
}

// The counter goes first, since it tells whether to cut. At 0 left, a text of 101 units is set
// back to its first 100, which is the length the counter already holds, so the label stays at 0.
void OpinionAndFeedbackViewController::didChange(platform::TextView& textView) {
    if (counter.textChanged(utf16Length(textView.text())))
        textView.setText(utf16Prefix(textView.text(), FeedbackCounter::kLimit));
    if (auto label = counterLabel()) label->setText(std::to_string(counter.shown));
}

void OpinionAndFeedbackViewController::saveBtnClick() {
    // Ends editing before the text is read, so an empty form has its placeholder back when the
    // toast asks for input.
    TextView->endEditing(true);
    const std::string text = TextView->text();
    if (text.empty()) return showLogoToastBar("请留下您的宝贵意见");
    saveBtn->setEnabled(false);
    std::string withoutQuotes = text;
    // Works on a copy: the quotes leave the sent text but stay in the field, where the user finds
    // the text unchanged after a failure.
    std::erase(withoutQuotes, '"');
    backend::BackendCall call{.action = "upHelpAndFeedback",
                              .parameters = {{"hfb", backend::makeHfb({{"content", withoutQuotes}})}},
                              .failure = backend::FailureForm::toast,
                              .failureText = kSubmitFailed};
    // Failures come back by two roads: those the request reports itself end here, and an answer
    // whose message isn't "Success" ends in didAnswer. Both must enable the button, or the user
    // couldn't try again.
    call.onFailure = bind(&OpinionAndFeedbackViewController::enableSubmit);
    request(std::move(call), &OpinionAndFeedbackViewController::didAnswer);
}

void OpinionAndFeedbackViewController::didAnswer(const backend::BackendAnswer& answer) {
    hideHud();
    if (answer.msg != "Success") {
        showLogoToastBar(kSubmitFailed);
        return enableSubmit();
    }
    showLogoToastBar("提交成功");
    // The button stays off during the delay, so the same text can't be sent twice while the page
    // is still up.
    DispatchQueue::main()->after(kPopDelay, bind(&OpinionAndFeedbackViewController::sent));
}

// Runs after the delay, when the page may have left its navigation controller; then there is
// nothing to pop and just the button is restored.
void OpinionAndFeedbackViewController::sent() {
    if (auto nav = navigationController()) nav->popViewController(true);
    enableSubmit();
}

void OpinionAndFeedbackViewController::enableSubmit() { saveBtn->setEnabled(true); }
