/*
 * Drives the UI controls, text inputs, keyboard and pop-up views through simulated touches and
 * typing, then checks the state, callbacks and notifications that result. The shared fixture shows
 * one empty view controller; a test adds controls to its view, acts through the environment's
 * driver and lets time pass with its wait and settle calls before looking again. Expected frames
 * are worked out for a screen of 320 by 568 points. The keyboard, the notification center and the
 * UI recorder are reached through shared instances, so a check such as "exactly one record" also
 * depends on nothing being left over from an earlier test.
 */
#include "Platform/UI/Controls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Core/Text.h"

#include "Platform/Core/NotificationCenter.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

// GoogleTest builds a new fixture object for each test, so the environment and the controller are
// not carried over from one to the next. Members are destroyed in reverse order of declaration, so
// the fixture gives up its hold on the controller before the environment goes.
class ControlsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        env.show(screen);
    }
    // Returns the pointer with its concrete type, so a test can create, attach and keep a control
    // in one expression. Settling after the attach means the driver's next touch meets a view
    // hierarchy that has come to rest.
    template <class T>
    std::shared_ptr<T> add(std::shared_ptr<T> v) {
        screen->view()->addSubview(v);
        env.driver().settle();
        return v;
    }
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> screen;
};

// Receiver for the target and member function form of registration, which needs an object owned by
// a shared_ptr; the count shows whether the method was reached.
struct Target {
    int taps = 0;
    void tapped() { ++taps; }
};

TEST_F(ControlsFixture, ButtonSendsActionsPerEventAndHoldsTargetsWeakly) {
    auto button = add(std::make_shared<Button>(Rect{10, 100, 100, 40}));
    std::vector<std::string> events;
    button->addAction(ControlEvent::touchDown, [&](Control&) { events.push_back("down"); });
    button->addAction(ControlEvent::touchUpInside, [&](Control&) { events.push_back("upInside"); });
    button->addAction(ControlEvent::touchUpOutside, [&](Control&) { events.push_back("upOutside"); });
    auto target = std::make_shared<Target>();
    // The same event now has both a closure and a target method registered. A tap has to reach
    // both: "upInside" is recorded and taps becomes 1.
    button->addTarget(target, &Target::tapped, ControlEvent::touchUpInside);
    env.driver().tap(button);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "upInside"}));
    EXPECT_EQ(target->taps, 1);
    // This was the last strong reference, so the object dies here. The closures keep working: the
    // second tap adds "down" and "upInside" again, which brings the list from 2 entries to 4.
    target.reset();  // a gone target is skipped
    env.driver().wait(1);
    env.driver().tap(button);
    EXPECT_EQ(events.size(), 4u);

    events.clear();
    // The button covers y from 100 to 140. The touch goes down at y 120, inside it, and lifts at y
    // 400, so the release counts as outside although the button received the start of the touch.
    env.driver().drag({50, 120}, {50, 400}, 0.2, 5);  // dragged far outside before letting go
    EXPECT_EQ(events, (std::vector<std::string>{"down", "upOutside"}));

    // A disabled button lets the touch through to what lies behind it.
    events.clear();
    button->setEnabled(false);
    env.driver().tap(button);
    EXPECT_TRUE(events.empty());
}

TEST_F(ControlsFixture, ButtonStateLookupFallsBackToNormal) {
    auto button = std::make_shared<Button>();
    button->setTitle("Normal");
    button->setTitle("Chosen", ControlState::selected);
    button->setTitleColor(Color::red());
    struct Case {
        bool selected, highlighted, enabled;
        std::string title;
    };
    // Titles exist just for the normal and selected states. Selected together with highlighted has
    // no title of its own and must resolve to "Chosen", not drop straight to "Normal"; highlighted
    // alone and disabled do fall back to "Normal". The colour was set for normal only, so it must
    // come back in all five cases.
    for (const Case& c : {Case{false, false, true, "Normal"}, Case{true, false, true, "Chosen"},
                          Case{true, true, true, "Chosen"}, Case{false, true, true, "Normal"}, Case{false, false, false, "Normal"}}) {
        button->setSelected(c.selected);
        button->setHighlighted(c.highlighted);
        button->setEnabled(c.enabled);
        // The three flags are streamed as digits, so a failure for the selected and highlighted
        // case prints "111".
        EXPECT_EQ(button->currentTitle(), c.title) << c.selected << c.highlighted << c.enabled;
        EXPECT_EQ(button->currentTitleColor(), Color::red());
    }
}

TEST_F(ControlsFixture, LabelSizeToFitMeasuresWithTheTextLayout) {
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 10});
    label->setFont(Font::systemFont(14));
    label->setText("Hello");
    label->sizeToFit();
    Size one = label->frame().size;
    EXPECT_GT(one.width, 20);
    EXPECT_GT(one.height, 10);
    EXPECT_EQ(one.width, std::ceil(one.width));  // rounded up to whole points
    // Zero lines means no limit on the line count, as in UIKit. Without this the long text below
    // would not be free to wrap.
    label->setNumberOfLines(0);
    label->setText("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
    label->setFrame({0, 0, 100, 0});
    // Thirty characters have to wrap within 100 points. The height of 0 passed in does not cap the
    // result: the answer must be more than twice the height of the single line measured above.
    Size wrapped = label->sizeThatFits({100, 0});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, one.height * 2);
    // The run covers just the first of the two characters. The render node must carry it as one
    // run, with no extra run made up for the unstyled "b".
    label->setAttributedText("ab", {TextRun{0, 1, std::nullopt, Color::red(), UnderlineStyle::single, std::nullopt}});
    RenderNode node = label->renderNode();
    ASSERT_TRUE(node.text.has_value());
    EXPECT_EQ(node.text->request.runs.size(), 1u);
}

TEST_F(ControlsFixture, SwitchSegmentsSliderAndPageControl) {
    auto sw = add(std::make_shared<Switch>());
    sw->setFrame({10, 100, 51, 31});
    int changes = 0;
    sw->addAction(ControlEvent::valueChanged, [&](Control&) { ++changes; });
    env.driver().tap(sw);
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(changes, 1);
    sw->setOn(false);  // by code: no action
    EXPECT_EQ(changes, 1);

    auto seg = add(std::make_shared<SegmentedControl>(std::vector<std::string>{"A", "B", "C"}));
    seg->setFrame({0, 200, 300, 30});
    seg->setSelectedSegmentIndex(0);
    int segChanges = 0;
    seg->addAction(ControlEvent::valueChanged, [&](Control&) { ++segChanges; });
    // Three segments share 300 points, so each is 100 wide and x 250 falls in the third, index 2.
    // Selection was set to 0 first, which makes this tap a real change and gives one valueChanged.
    env.driver().tapAt({250, 215});
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    EXPECT_EQ(segChanges, 1);

    auto slider = add(std::make_shared<Slider>());
    slider->setFrame({0, 300, 200, 30});
    slider->minimumValue = 0;
    slider->maximumValue = 10;
    env.driver().wait(1);
    // The track maps the slider's full width to its range: letting go at x 150 of 200 gives 150 /
    // 200 * 10 = 7.5. An inset for the knob at either end would break this figure.
    env.driver().drag({0, 315}, {150, 315}, 0.2, 4);
    EXPECT_NEAR(slider->value(), 7.5, 1e-9);
    // Values set by code are clamped to the range, so 42 is stored as the maximum, 10.
    slider->setValue(42);
    EXPECT_EQ(slider->value(), 10);

    auto pages = add(std::make_shared<PageControl>());
    pages->setFrame({0, 400, 100, 37});
    pages->setNumberOfPages(3);
    // Page indexes start at 0, so with three pages the request for 5 is clamped to 2. The page
    // count has to be set first for that limit to apply.
    pages->setCurrentPage(5);
    EXPECT_EQ(pages->currentPage(), 2);
    env.driver().wait(1);
    // x 10 lies in the left half of the 100 point wide control, which steps back one page, from 2
    // to 1. It does not jump to the page whose dot is nearest, which would give 0.
    env.driver().tapAt({10, 410});
    EXPECT_EQ(pages->currentPage(), 1);

    // The indicator ties its visibility to its animation: it starts out hidden, shows while
    // running and hides itself again on stopping.
    auto spinner = std::make_shared<ActivityIndicatorView>();
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    ProgressView progress;
    progress.setProgress(1.5);
    EXPECT_EQ(progress.progress(), 1);
}

TEST_F(ControlsFixture, ImageViewLoadsFromAddressesWithPlaceholderAndAnimatesFrames) {
    std::vector<std::string> asked;
    std::vector<std::function<void(Image)>> pending;
    ImageView::setLoader([&](const std::string& url, std::function<void(Image)> done) {
        asked.push_back(url);
        pending.push_back(std::move(done));
    });
    auto view = add(std::make_shared<ImageView>(Rect{0, 0, 50, 50}));
    Image placeholder = Image::filled({10, 10}, Color::gray());
    view->setImageURL("http://example.test/a.png", placeholder);
    EXPECT_EQ(view->image().identity(), placeholder.identity());
    view->setImageURL("http://example.test/b.png", placeholder);
    Image a = Image::filled({5, 5}, Color::red()), b = Image::filled({5, 5}, Color::blue());
    // Index 1 belongs to b.png, the address set last, so its image is the one to keep. Were the
    // late answer for a.png accepted, a reused view could end up showing the picture of its former
    // content.
    pending[1](b);
    pending[0](a);  // the older answer arrives last and is ignored
    EXPECT_EQ(view->image().identity(), b.identity());
    EXPECT_EQ(asked.size(), 2u);

    view->animationImages = {a, b};
    // The duration covers one pass through all frames, so two frames get 0.5 seconds each. At 0.6
    // seconds frame 1 is showing; at 1.6 the single repeat is over and the animation has stopped
    // by itself.
    view->animationDuration = 1;
    view->animationRepeatCount = 1;
    view->startAnimating();
    env.driver().wait(0.6);
    EXPECT_EQ(view->currentAnimationFrame(), 1u);
    env.driver().wait(1);
    EXPECT_FALSE(view->isAnimating());
}

// Records each proposed edit, refused ones included, and accepts it only if the resulting text has
// at most four UTF-16 units.
class FieldDelegate : public TextFieldDelegate {
public:
    std::vector<std::pair<TextRange, std::string>> asked;
    int returns = 0;
    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& text) override {
        asked.push_back({range, text});
        // The length after the edit is the current length plus the new text minus the replaced
        // range. With "ab" in the field, "中文" gives 2 + 2 - 0 = 4 and passes; a further "x" gives
        // 5 and is refused. Counting UTF-8 bytes instead would refuse "中文", which takes six.
        return utf16Length(field.text()) + utf16Length(text) - range.length <= 4;  // a length limit
    }
    bool shouldReturn(TextField& field) override {
        ++returns;
        // Giving up focus here is what sends the keyboard away when return is pressed; the test
        // then expects "hide" as the latest notification.
        field.resignFirstResponder();
        return true;
    }
};

TEST_F(ControlsFixture, TextFieldAsksItsDelegateAndDrivesTheKeyboard) {
    auto field = add(std::make_shared<TextField>(Rect{10, 100, 200, 30}));
    field->placeholder = "Name";
    field->clearButtonMode = TextFieldViewMode::whileEditing;
    auto delegate = std::make_shared<FieldDelegate>();
    field->delegate = delegate;
    std::vector<std::string> keyboard;
    auto t1 = NotificationCenter::defaultCenter().addObserverForName(KeyboardWillShowNotification, nullptr, nullptr,
        [&](const Notification& n) {
            auto info = Keyboard::info(n);
            keyboard.push_back("show " + std::to_string(int(info.end.y())) + " " + std::to_string(info.duration));
        });
    auto t2 = NotificationCenter::defaultCenter().addObserverForName(KeyboardWillHideNotification, nullptr, nullptr,
        [&](const Notification&) { keyboard.push_back("hide"); });
    EXPECT_EQ(field->displayText(), "Name");
    env.driver().tap(field);
    EXPECT_TRUE(field->isFirstResponder());
    // The keyboard is 216 points high, so its top edge ends at 568 - 216 = 352. std::to_string
    // prints a double with six decimals, hence "0.250000".
    EXPECT_EQ(keyboard, (std::vector<std::string>{"show 352 0.250000"}));
    env.driver().type("ab");
    env.driver().type("中文");
    env.driver().type("x");  // over the limit: refused
    EXPECT_EQ(field->text(), "ab中文");
    // One typing call makes one request however many characters it holds, so three calls give
    // three entries. The refused "x" is among them, since the delegate is asked before the text
    // changes.
    ASSERT_EQ(delegate->asked.size(), 3u);
    // Ranges count UTF-16 units: "中文" is inserted at position 2, after "ab", and replaces nothing.
    // The deletion below is asked about as the one unit at position 3, with empty text.
    EXPECT_EQ(delegate->asked[1].first, (TextRange{2, 0}));
    env.driver().deleteBackward();
    EXPECT_EQ(field->text(), "ab中");
    EXPECT_EQ(delegate->asked.back().first, (TextRange{3, 1}));
    EXPECT_TRUE(field->isClearButtonVisible());
    env.driver().pressReturn();
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(keyboard.back(), "hide");

    field->secureTextEntry = true;
    // One star stands for each character, not each byte: "ab中" is three characters in five bytes.
    EXPECT_EQ(field->displayText(), "***");
    env.driver().tap(field);
    EXPECT_TRUE(screen->view()->endEditing(true));
    env.driver().settle();
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// Moving the focus between inputs keeps the keyboard up and announces only a change of frame;
// an input's accessory view adds its height to the frame.
TEST_F(ControlsFixture, FocusMovesBetweenInputsChangeTheKeyboardFrame) {
    auto plain = add(std::make_shared<TextField>(Rect{10, 40, 200, 30}));
    auto accessorized = add(std::make_shared<TextField>(Rect{10, 80, 200, 30}));
    accessorized->inputAccessoryView = std::make_shared<View>(Rect{0, 0, 320, 44});
    auto textView = add(std::make_shared<TextView>(Rect{10, 120, 200, 60}));
    textView->inputAccessoryView = std::make_shared<View>(Rect{0, 0, 320, 30});
    std::vector<std::string> events;
    std::vector<std::shared_ptr<NotificationObserverToken>> tokens;
    for (const char* name : {KeyboardWillShowNotification, KeyboardDidShowNotification, KeyboardWillHideNotification,
                             KeyboardDidHideNotification, KeyboardWillChangeFrameNotification,
                             KeyboardDidChangeFrameNotification}) {
        // The names are cut down to their middle part by fixed lengths, 8 for the prefix and 12
        // for the suffix, so "KeyboardWillShowNotification" becomes "WillShow".
        std::string shortName = std::string(name).substr(8);  // after "Keyboard"
        shortName = shortName.substr(0, shortName.size() - 12);  // before "Notification"
        // The short name is captured by value because it is a local of the loop body and is gone
        // by the time a notification arrives; the events list outlives the loop and is taken by
        // reference.
        tokens.push_back(NotificationCenter::defaultCenter().addObserverForName(name, nullptr, nullptr,
            [&events, shortName](const Notification& n) {
                auto info = Keyboard::info(n);
                // An entry reads as name, top and height before, top and height after, duration,
                // curve: "WillShow 568/216->352/216 0.250000 7".
                events.push_back(shortName + " " + std::to_string(int(info.begin.y())) + "/" +
                                 std::to_string(int(info.begin.height())) + "->" + std::to_string(int(info.end.y())) +
                                 "/" + std::to_string(int(info.end.height())) + " " + std::to_string(info.duration) +
                                 " " + std::to_string(info.curve));
            }));
    }
    const std::string timing = " 0.250000 7";
    struct Step {
        std::shared_ptr<View> input;
        std::vector<std::string> expected;
    };
    // The order of the steps matters, since each begins at the frame the one before left behind.
    // The bare keyboard is 216 high with its top at 352. An accessory of 44 makes it 260 and 308,
    // one of 30 makes it 246 and 322. Show notifications belong to the first step alone, where the
    // keyboard comes up from below the screen; within it the frame change is announced before the
    // show.
    std::vector<Step> steps{
        {plain, {"WillChangeFrame 568/216->352/216" + timing, "WillShow 568/216->352/216" + timing,
                 "DidChangeFrame 568/216->352/216" + timing, "DidShow 568/216->352/216" + timing}},
        {accessorized, {"WillChangeFrame 352/216->308/260" + timing, "DidChangeFrame 352/216->308/260" + timing}},
        {textView, {"WillChangeFrame 308/260->322/246" + timing, "DidChangeFrame 308/260->322/246" + timing}},
        {plain, {"WillChangeFrame 322/246->352/216" + timing, "DidChangeFrame 322/246->352/216" + timing}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        events.clear();
        env.driver().tap(steps[i].input);
        env.driver().settle();
        EXPECT_TRUE(steps[i].input->isFirstResponder());
        EXPECT_EQ(events, steps[i].expected);
        EXPECT_TRUE(Keyboard::shared().isVisible());
    }
    // Hidden from the accessorized field: it goes down at its full height, and comes back
    // for a plain input without the accessory.
    env.driver().tap(accessorized);
    events.clear();
    EXPECT_TRUE(screen->view()->endEditing(true));
    env.driver().settle();
    EXPECT_EQ(events, (std::vector<std::string>{"WillChangeFrame 308/260->568/260" + timing, "WillHide 308/260->568/260" + timing,
                                                "DidChangeFrame 308/260->568/260" + timing, "DidHide 308/260->568/260" + timing}));
    events.clear();
    env.driver().tap(plain);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "WillChangeFrame 568/216->352/216" + timing);
}

// Treats the line break as a send command. Refusing the change is what keeps the break out of the
// text, while any other text is accepted.
class ViewDelegate : public TextViewDelegate {
public:
    int sends = 0;
    bool shouldChangeText(TextView&, TextRange, const std::string& text) override {
        if (text == "\n") {
            ++sends;
            return false;  // return sends instead of breaking the line
        }
        return true;
    }
};

TEST_F(ControlsFixture, TextViewReturnGoesToTheDelegate) {
    auto tv = add(std::make_shared<TextView>(Rect{0, 100, 300, 80}));
    auto d = std::make_shared<ViewDelegate>();
    tv->setDelegate(d);
    env.driver().tap(tv);
    env.driver().type("hello");
    // In a text view return arrives as a proposed insertion of a line break, unlike in a text
    // field, which has a separate callback for it.
    env.driver().pressReturn();
    EXPECT_EQ(tv->text(), "hello");
    EXPECT_EQ(d->sends, 1);
}

TEST_F(ControlsFixture, AlertsSheetsHudsAndToastsAreRecorded) {
    int clicked = -1;
    auto alert = std::make_shared<AlertView>("Title", "Message", "Cancel", std::vector<std::string>{"OK"});
    alert->onClick = [&](AlertView&, int index) { clicked = index; };
    alert->show();
    auto& rec = UIRecorder::shared();
    EXPECT_EQ(rec.visibleAlert(), alert);
    EXPECT_TRUE(env.driver().isTextShown("Title"));
    ASSERT_TRUE(env.driver().tapText("OK"));
    // Cancel takes index 0 and the other buttons follow, so "OK" is 1. The starting value of -1
    // tells "no click" apart from a click on cancel.
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(rec.visibleAlert(), nullptr);
    ASSERT_EQ(rec.recordsOf(UIEventRecord::Kind::alertClicked).size(), 1u);
    EXPECT_EQ(rec.recordsOf(UIEventRecord::Kind::alertClicked)[0].detail, "OK");

    auto ask = std::make_shared<AlertView>("Rename", "", "Cancel", std::vector<std::string>{"Save"});
    ask->alertViewStyle = AlertView::Style::plainTextInput;
    std::string saved;
    ask->onClick = [&](AlertView& a, int index) {
        // The handler reads the field while the alert is being answered, so the typed text must
        // still be there when the click is reported.
        if (index == 1) saved = a.textField()->text();
    };
    ask->show();
    env.driver().wait(1);
    env.driver().tap(ask->textField());
    env.driver().type("小班");
    env.driver().tapText("Save");
    EXPECT_EQ(saved, "小班");

    auto sheet = std::make_shared<ActionSheet>("Pick", nullptr, "Cancel", "Delete", std::vector<std::string>{"A", "B"});
    // Sheet buttons are numbered from the top: the destructive one is 0, "A" and "B" are 1 and 2,
    // and cancel comes last with 3. This differs from the alert above, where cancel is 0.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "B");
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    int chosen = -1;
    sheet->onClick = [&](ActionSheet&, int index) { chosen = index; };
    sheet->showInView(screen->view());
    env.driver().wait(1);
    ASSERT_TRUE(env.driver().tapText("Delete"));
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(rec.visibleActionSheet(), nullptr);

    auto h1 = ProgressHUD::show(screen->view(), "Loading");
    // A second box on the same view is added beside the first instead of replacing it, so whoever
    // shows one has to hide that same one.
    auto h2 = ProgressHUD::show(screen->view(), "Saving");
    EXPECT_EQ(ProgressHUD::hudsForView(*screen->view()).size(), 2u);
    h1->hide(true);
    EXPECT_EQ(ProgressHUD::hudsForView(*screen->view()).size(), 2u);  // fading out
    // An animated hide keeps the box among the view's children until the fade ends, which 0.31
    // seconds is long enough to cover. Only the box that was hidden goes.
    env.driver().wait(0.31);
    EXPECT_EQ(ProgressHUD::hudsForView(*screen->view()), (std::vector<std::shared_ptr<ProgressHUD>>{h2}));

    Toast::showBar("Network error", Image(), Toast::Style::error);
    auto bars = rec.recordsOf(UIEventRecord::Kind::toastBarShown);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].duration, 1.0);
    EXPECT_EQ(bars[0].style, int(Toast::Style::error));
    EXPECT_TRUE(env.driver().isTextShown("Network error"));
    env.driver().wait(1.01);
    EXPECT_FALSE(env.driver().isTextShown("Network error"));
}

// A new toast takes the place of the one of its kind showing (whose text would show through),
// and the replaced one's timer no longer hides anything.
TEST_F(ControlsFixture, ANewToastReplacesTheOneShowing) {
    auto first = Toast::showText("已保存");
    env.driver().wait(1);
    auto second = Toast::showText("已删除");
    EXPECT_FALSE(first->isShown());
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_FALSE(env.driver().isTextShown("已保存"));
    EXPECT_EQ(UIRecorder::shared().visibleToast(), second);
    auto bar = Toast::showBar("网络错误", Image(), Toast::Style::error);
    EXPECT_TRUE(second->isShown()) << "a toast bar and a text toast do not cover each other";
    // Counting from the first toast, the second appears at 1 second and this wait ends at 2.5. The
    // first toast's own time would have run out by then, so a timer left active would have hidden
    // the second. The bar, up for 1 second by default, is gone.
    env.driver().wait(1.5);
    EXPECT_TRUE(env.driver().isTextShown("已删除")) << "the replaced toast's timer leaves the new one alone";
    EXPECT_FALSE(bar->isShown());
    // This brings the second toast to 2.1 seconds on screen, past its own showing time.
    env.driver().wait(0.6);
    EXPECT_FALSE(env.driver().isTextShown("已删除"));
}

// A sheet's destructive button is drawn red, the others in the tint; an alert's text field has
// the keyboard as soon as the alert shows.
TEST_F(ControlsFixture, DestructiveSheetButtonsAreRedAndAlertFieldsTakeFocus) {
    auto sheet = std::make_shared<ActionSheet>("", nullptr, "取消", "删除", std::vector<std::string>{"编辑"});
    sheet->showInView(screen->view());
    auto titleColour = [&](const std::string& title) {
        auto button = std::dynamic_pointer_cast<Button>(env.driver().findByText(title));
        // If the view found is not a button, the cast yields null and the lambda answers with
        // clear instead of reading through a null pointer.
        return button ? button->currentTitleColor() : Color::clear();
    };
    EXPECT_EQ(titleColour("删除"), Color::fromRGBHex(0xff3b30));
    EXPECT_NE(titleColour("取消"), Color::fromRGBHex(0xff3b30));
    EXPECT_NE(titleColour("编辑"), Color::fromRGBHex(0xff3b30));
    sheet->clickButton(sheet->cancelButtonIndex());

    auto ask = std::make_shared<AlertView>("新建相册", "", "取消", std::vector<std::string>{"确定"});
    ask->alertViewStyle = AlertView::Style::plainTextInput;
    ask->show();
    EXPECT_TRUE(ask->textField()->isFirstResponder());
    // No tap comes before the typing, so the text can reach the field only if showing the alert
    // has already given it focus.
    env.driver().type("春游");
    EXPECT_EQ(ask->textField()->text(), "春游");
    ask->clickButton(0);
    EXPECT_FALSE(ask->textField()->isFirstResponder());
}

// A busy box shows its spinner, also while an animated hide runs, never an empty dark square.
TEST_F(ControlsFixture, ABusyHudShowsItsSpinnerUntilItHasGone) {
    // With white behind the box, dark pixels in the sampled area come from the box itself, which
    // is what allows the final count to be exactly 0.
    screen->view()->setBackgroundColor(Color::white());
    auto window = screen->view()->window();
    ASSERT_NE(window, nullptr);
    auto hud = ProgressHUD::show(window);
    env.driver().settle();
    // Inside the box, clear of its rounded corners.
    const Rect box{(320 - 140) / 2.0 + 12, (568 - 100) / 2.0 + 12, 140 - 24, 100 - 24};
    // Counts the light or the dark pixels within the sampled area by their red channel alone. The
    // snapshots are taken at scale 1, so a pixel position equals a position in points.
    auto inkIn = [&](const Image& shot, bool light) {
        int count = 0;
        for (int y = int(box.minY()); y < int(box.maxY()); ++y)
            for (int x = int(box.minX()); x < int(box.maxX()); ++x) {
                const Color p = shot.pixelAt(x, y);
                if (light ? p.r > 0.6 : p.r < 0.3) ++count;
            }
        return count;
    };
    const Image shown = snapshot(*window, 1);
    EXPECT_GT(inkIn(shown, true), 40) << "the spinner's spokes";
    // The sampled area is 116 by 76 pixels, 8816 in all, so asking for more than 8000 dark ones
    // leaves room for the spokes and little else.
    EXPECT_GT(inkIn(shown, false), 8000) << "the dark box";

    hud->hide(true);
    env.driver().wait(ProgressHUD::kFadeSeconds / 2);
    EXPECT_GT(inkIn(snapshot(*window, 1), true), 40) << "while it hides the box still shows what it waits for";
    env.driver().wait(ProgressHUD::kFadeSeconds / 2 + 0.01);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(inkIn(snapshot(*window, 1), false), 0);
}

}  // namespace
// The fixture sits in the unnamed namespace closed just above, yet stays visible here because its
// names are available to the enclosing namespace. Using the same class keeps this test in the same
// suite.
TEST_F(ControlsFixture, ATextToastWithAMarginFitsItsTextAroundItsCentre) {
    std::shared_ptr<View> window = screen->view()->window();
    ASSERT_NE(window, nullptr);
    auto plain = Toast::showText("Saved", 2.0, window);
    // A box of 200 by 40 at (60, 264) has its centre at (160, 284), the middle of the screen; that
    // point must stay fixed for the toasts below.
    EXPECT_EQ(plain->frame(), Rect(60, 264, 200, 40)) << "without a margin the toast keeps its fixed size";
    const Point centre = plain->frame().center();
    struct Case {
        const char* text;
        double margin;
    };
    for (const Case c : {Case{"Saved", 10}, Case{"A longer hint that needs more than one line of the screen", 10},
                         Case{"Saved", 20}}) {
        SCOPED_TRACE(c.text);
        auto toast = Toast::showText(c.text, 2.0, window);
        // The margin is applied after the toast is already showing, so the frame has to be worked
        // out again at once; nothing settles before it is checked.
        toast->setMargin(c.margin);
        // The limit takes one margin on each side inside the toast and one on each side between
        // toast and screen edge. With a margin of 10 the text may be 320 - 40 = 280 wide and the
        // toast 300; with 20 they are 240 and 280. The font must match the one the toast draws
        // with, or the sizes differ.
        const Size text = measureText(c.text, Font::systemFont(14), 320 - 4 * c.margin);
        EXPECT_DOUBLE_EQ(toast->frame().width(), text.width + 2 * c.margin);
        EXPECT_DOUBLE_EQ(toast->frame().height(), text.height + 2 * c.margin);
        EXPECT_LE(toast->frame().width(), 320 - 2 * c.margin);
        EXPECT_DOUBLE_EQ(toast->frame().center().x, centre.x);
        EXPECT_DOUBLE_EQ(toast->frame().center().y, centre.y);
    }
    // Outlasts the 2 seconds given to the last toast, so its time runs out while the environment
    // still exists.
    env.driver().wait(2.1);
}

}  // namespace platform
