// The input toolbar with its panels and overlay in a window, driven by touches and the keyboard
// on the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Chat/Input/DXChatBarMoreView.h"
#include "Chat/Input/DXFaceView.h"
#include "Chat/Input/DXMessageToolBar.h"
#include "Chat/Input/DXRecordView.h"
#include "Chat/Input/Emoji.h"
#include "Chat/Input/FaceGridRules.h"
#include "Chat/Input/VoiceMeterRules.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace chatui {
namespace {

using platform::Rect;

// The conversation screen's side: records every call and shows the overlay when recording
// starts, centred in its view.
struct RecordingDelegate : DXMessageToolBarDelegate, DXChatBarMoreViewDelegate {
    // Holds the calls in the order they came, so one comparison with a list checks both which
    // calls were made and their order.
    std::vector<std::string> events;
    // Kept apart from the events: the height changes again and again while the user types, and the
    // event lists can stay free of it.
    std::vector<double> heights;
    std::shared_ptr<platform::View> screenView;

    void didChangeFrameToHeight(double h) override { heights.push_back(h); }
    void didStyleChangeToRecord(bool record) override {
        events.push_back(record ? "record" : "text");
    }
    void inputTextViewWillBeginEditing(platform::TextView&) override {
        events.push_back("willBegin");
    }
    void inputTextViewDidBeginEditing(platform::TextView&) override {
        events.push_back("didBegin");
    }
    void didSendText(const std::string& text) override { events.push_back("send " + text); }
    // Recorded so that an emoticon sent on its own would show up as an extra "face" in an exact
    // comparison.
    void didSendFace(const std::string&) override { events.push_back("face"); }
    void didStartRecordingVoiceAction(platform::View& overlay) override {
        events.push_back("start");
        overlay.setCenter(screenView->center());
        // Being in this view is what the tests check through superviewPointer(). The finish and
        // cancel handlers only record, so the overlay's removal must come from the input controls.
        screenView->addSubview(overlay.sharedView());
    }
    void didCancelRecordingVoiceAction(platform::View&) override { events.push_back("cancel"); }
    void didFinishRecoingVoiceAction(platform::View&) override { events.push_back("finish"); }
    void didDragOutsideAction(platform::View&) override { events.push_back("out"); }
    void didDragInsideAction(platform::View&) override { events.push_back("in"); }
    void moreViewTakePicAction(DXChatBarMoreView&) override { events.push_back("camera"); }
    void moreViewPhotoAction(DXChatBarMoreView&) override { events.push_back("album"); }
    void moreViewLocationAction(DXChatBarMoreView&) override { events.push_back("location"); }
    void moreViewAudioCallAction(DXChatBarMoreView&) override { events.push_back("audio call"); }
    void moreViewVideoCallAction(DXChatBarMoreView&) override { events.push_back("video call"); }
    // Returns the events and leaves the list empty, so the next check sees only what came after
    // this one. It is also called with its result dropped, to discard the events of a test's
    // preparation.
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

// A 320 × 568 screen with the bar at its bottom, as the conversation screen places it.
struct Conversation {
    // Declared first and so destroyed last: the bar, the delegate and the screen go while the test
    // environment still stands.
    platform::ScopedUITestEnvironment env;
    std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<DXMessageToolBar> bar;
    // Read through the bar's recordingLevel on each call, so a test can change it in the middle of
    // a recording.
    double level = 0;

    Conversation() {
        env.show(screen);
        auto view = screen->view();
        view->setBackgroundColor(platform::Color::fromWhite(248 / 255.0));
        delegate->screenView = view;
        bar = DXMessageToolBar::create({0,
                                        view->bounds().height() - DXMessageToolBar::defaultHeight(),
                                        view->bounds().width(), DXMessageToolBar::defaultHeight()});
        bar->delegate = delegate;
        view->addSubview(bar);
        // The function holds this object's address, so a Conversation has to stay where it was
        // made for as long as its bar can ask for the level.
        bar->recordingLevel = [this] { return level; };  // after the overlay was made
        driver().settle();
    }
    // Lets the keyboard's and the mode buttons' animations end before the clock goes.
    ~Conversation() { driver().wait(1); }
    platform::UIDriver& driver() { return env.driver(); }
    double height() const { return bar->frame().height(); }
    bool keyboardUp() const { return platform::Keyboard::shared().isVisible(); }
    // A failed ASSERT leaves only this helper. The failure is recorded, but the calling test goes
    // on with its next statement.
    void tap(const std::shared_ptr<platform::View>& view) { ASSERT_TRUE(driver().tap(view)); }
    void typeInField(const std::string& text) {
        // The tap gives the field the focus, without which there would be nowhere to type.
        tap(bar->inputTextView());
        ASSERT_TRUE(driver().type(text));
    }
    // An unchecked cast: it holds only while the bar's recordView really is a DXRecordView.
    DXRecordView& overlay() { return static_cast<DXRecordView&>(*bar->recordView); }
    std::shared_ptr<platform::View> faceButton(const std::string& emoji) {
        return driver().find([&](const platform::View& v) {
            // The class is compared too, so that another view showing the same emoji, such as the
            // text field after a tap, is not taken for the button.
            return v.displayText() == emoji && v.className() == "Button";
        });
    }
    std::shared_ptr<platform::View> faceDelete() {
        // Found by tag because the emoji buttons carry their place in the grid as tag, and delete
        // has one of its own.
        return bar->faceView->facialView()->viewWithTag(FaceGrid::kDeleteTag);
    }
    std::shared_ptr<platform::View> faceSend() {
        return driver().findByText(platform::localizedString("send"));
    }
    // With CHAT_INPUT_SCREENSHOT_DIR set, the screen as a person sees it, for a look.
    void snapshot(const std::string& name) {
        // Waits whether or not a picture is wanted, so a test runs through the same virtual time
        // with and without the directory set.
        driver().wait(0.5);  // the bar's animations end
        if (const char* dir = std::getenv("CHAT_INPUT_SCREENSHOT_DIR")) {
            EXPECT_TRUE(platform::screenshot(*driver().window(), std::string(dir) + "/" + name, 2));
        }
    }
};

// The version is read when the bar is made and kept. The device is reset before the check, so the
// 9.2 has to come from the bar, and no later test meets the changed version.
TEST(DXMessageToolBar, KeepsTheSystemVersionItWasMadeUnder) {
    auto& device = platform::Device::current();
    device.systemVersion = "9.2";
    auto bar = DXMessageToolBar::create({0, 0, 320, 46});
    device.reset();
    EXPECT_DOUBLE_EQ(bar->version(), 9.2);
}

// Follows the bar's height from the strip alone, through the keyboard, to the text's cap and back.
// The lower bound holds for creation and for a later setFrame alike, and the cap holds against a
// larger request: 500 becomes 200.
TEST(DXMessageToolBar, NeverLowerThanItsStripAndTheTextGrowsFrom36To200AndBack) {
    EXPECT_EQ(46, DXMessageToolBar::create({0, 0, 320, 30})->frame().height());
    Conversation c;
    c.bar->setFrame({0, 522, 320, 30});
    EXPECT_EQ(Rect(0, 522, 320, 46), c.bar->frame());
    c.bar->setMaxTextInputViewHeight(500);
    EXPECT_EQ(200, c.bar->maxTextInputViewHeight());
    EXPECT_EQ(36, c.bar->inputTextView()->frame().height());

    c.typeInField("line");
    const double withKeyboard = c.height();
    // The strip plus the keyboard: 46 + 216 = 262. Later heights are measured against this one.
    EXPECT_EQ(46 + 216, withKeyboard);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(c.driver().type("\nline"));  // the delegate takes a lone return as send
    // The remembered height is the clamped one, not the full height of 31 lines, which would be
    // well over 200.
    EXPECT_EQ(200, c.bar->previousTextViewContentHeight());
    EXPECT_EQ(200, c.bar->inputTextView()->frame().height());
    // The field went from 36 to 200, and the bar gained the same 164 points: 262 + 164 = 426.
    EXPECT_EQ(withKeyboard + 164, c.height());
    EXPECT_EQ(c.bar->frame().maxY(), 568);  // it grew upwards
    EXPECT_EQ(c.height(), c.delegate->heights.back());
    // The buttons stay at the bottom of the strip.
    EXPECT_EQ(c.bar->toolbarView()->frame().height() - 41, c.bar->faceButton()->frame().y());

    ASSERT_TRUE(c.driver().clearText());
    EXPECT_EQ(36, c.bar->inputTextView()->frame().height());
    EXPECT_EQ(withKeyboard, c.height());
}

// Return on an empty field is refused. On a filled one it sends the whole text once, line breaks
// included, then empties the field and brings it back to its lowest height.
TEST(DXMessageToolBar, ReturnSendsTheTextEmptiesTheFieldAndIsOffWhileItIsEmpty) {
    Conversation c;
    c.tap(c.bar->inputTextView());
    EXPECT_FALSE(c.driver().pressReturn());
    c.typeInField("你好\U0001F60A");
    // Each piece holds more than the line break, so it goes into the text and makes the field
    // taller without sending.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.driver().type("\nmore"));
    const double tall = c.bar->inputTextView()->frame().height();
    EXPECT_GT(tall, 36);
    // Drops what focusing the field reported, so that the send must be the only event left.
    c.delegate->take();
    c.driver().pressReturn();
    EXPECT_EQ((std::vector<std::string>{"send 你好\U0001F60A\nmore\nmore\nmore"}),
              c.delegate->take());
    EXPECT_EQ("", c.bar->inputTextView()->text());
    EXPECT_EQ(36, c.bar->inputTextView()->frame().height());
}

// The five situations the bar can be in, and how its buttons and the keyboard move it between
// them.
struct Situation {
    double height;
    bool keyboard, style, face, more, recordShown;
    std::string panel;  // "face", "more" or ""
};

// Reads the situation from the bar's own views and the shared keyboard, not from the steps taken,
// so a button left selected or a panel left open shows up as a difference.
Situation situationOf(Conversation& c) {
    const auto& open = c.bar->activityButtomView();
    // The panel is told by the identity of the open view, and a view that is neither panel gives
    // "other", which no expected situation contains. The record button counts as shown only when
    // the text field is hidden as well.
    return {c.height(),
            c.keyboardUp(),
            c.bar->styleChangeButton()->isSelected(),
            c.bar->faceButton()->isSelected(),
            c.bar->moreButton()->isSelected(),
            !c.bar->recordButton()->isHidden() && c.bar->inputTextView()->isHidden(),
            !open                     ? ""
            : open == c.bar->faceView ? "face"
            : open == c.bar->moreView ? "more"
                                      : "other"};
}

// Compares field by field and adds the step's name to each message, so a failure in a long road
// says which step and which part went wrong.
void expectSituation(const Situation& want, Conversation& c, const std::string& step) {
    const auto got = situationOf(c);
    EXPECT_EQ(want.height, got.height) << step;
    EXPECT_EQ(want.keyboard, got.keyboard) << step;
    EXPECT_EQ(want.style, got.style) << step;
    EXPECT_EQ(want.face, got.face) << step;
    EXPECT_EQ(want.more, got.more) << step;
    EXPECT_EQ(want.recordShown, got.recordShown) << step;
    EXPECT_EQ(want.panel, got.panel) << step;
    // The flag covers the keyboard as well as the panels: it is expected at 262 while typing,
    // although no panel is open then.
    EXPECT_EQ(want.height != 46, c.bar->isShowButtomView()) << step;
    // In every situation the bar ends at the screen's bottom edge and changes its height only
    // upwards.
    EXPECT_EQ(568, c.bar->frame().maxY()) << step;
}

// Walks the bar along three roads of taps and compares the whole situation after each step. A step
// starts from where the one before it left the bar, so reordering or removing one changes what the
// next is testing.
TEST(DXMessageToolBar, ModeButtonsAndTheKeyboardMoveTheBarBetweenItsFiveSituations) {
    // The heights are the strip's 46 plus what lies below it: 216 for the keyboard gives 262, 200
    // for the emoticons gives 246, 80 for the more panel gives 126. Idle and record mode have
    // nothing below.
    const Situation idle{46, false, false, false, false, false, ""};
    const Situation typing{262, true, false, false, false, false, ""};
    const Situation faces{246, false, false, true, false, false, "face"};
    const Situation more{126, false, false, false, true, false, "more"};
    const Situation record{46, false, true, false, false, true, ""};
    struct Step {
        const char* what;
        std::function<void(Conversation&)> act;
        Situation after;
    };
    const auto tapText = [](Conversation& c) { c.tap(c.bar->inputTextView()); };
    const auto tapFace = [](Conversation& c) { c.tap(c.bar->faceButton()); };
    const auto tapMore = [](Conversation& c) { c.tap(c.bar->moreButton()); };
    const auto tapStyle = [](Conversation& c) { c.tap(c.bar->styleChangeButton()); };
    const std::vector<std::vector<Step>> roads{
        {{"field tapped", tapText, typing},
         {"face over the keyboard", tapFace, faces},
         {"face again brings the keyboard back", tapFace, typing},
         {"more over the keyboard", tapMore, more},
         {"face over more", tapFace, faces},
         {"more over face", tapMore, more},
         {"more again brings the keyboard back", tapMore, typing},
         {"end editing",
          [](Conversation& c) {
              // Here the keyboard is up, and ending the editing takes it down.
              c.bar->endEditing(true);
              c.driver().settle();
          },
          idle}},
        {{"record mode", tapStyle, record},
         {"face leaves record mode without the keyboard", tapFace, faces},
         {"field tapped closes the panel", tapText, typing},
         {"record mode from typing", tapStyle, record},
         {"back to text raises the keyboard", tapStyle, typing}},
        {{"more from idle", tapMore, more},
         {"record mode closes the panel", tapStyle, record},
         {"more leaves record mode", tapMore, more},
         {"end editing",
          [](Conversation& c) {
              // Here the more panel is open and no keyboard is up, so ending the editing has to
              // close a panel too.
              c.bar->endEditing(true);
              c.driver().settle();
          },
          idle}},
    };
    for (const auto& road : roads) {
        // A new screen for each road, so that no road depends on how the one before it ended.
        Conversation c;
        expectSituation(idle, c, "start");
        for (const auto& step : road) {
            step.act(c);
            // The situation is compared only after the animations end; in between, the height and
            // the keyboard could still be on their way.
            c.driver().settle();
            expectSituation(step.after, c, step.what);
        }
        // The open panel lies right below the strip.
        if (auto open = c.bar->activityButtomView()) {
            EXPECT_EQ(46, open->frame().y());
        }
    }
}

// A draft does not survive record mode. Going there reports only the style; coming back focuses
// the field first, so both editing calls arrive before "text".
TEST(DXMessageToolBar, RecordModeEmptiesTheTextAndTellsTheDelegate) {
    Conversation c;
    c.typeInField("draft");
    c.delegate->take();
    c.tap(c.bar->styleChangeButton());
    EXPECT_EQ("", c.bar->inputTextView()->text());
    EXPECT_EQ((std::vector<std::string>{"record"}), c.delegate->take());
    c.tap(c.bar->styleChangeButton());
    EXPECT_EQ((std::vector<std::string>{"willBegin", "didBegin", "text"}), c.delegate->take());
}

// Checks the panel's buttons against the layout rules. The grid's subviews have a fixed order,
// delete, send, then the emoji, and other tests here rely on it as well.
TEST(DXFaceView, TheGridHoldsThePanelsEmojiInOrderWithDeleteAndSendInTheLastRow) {
    auto panel = DXFaceView::create({0, 46, 320, 200});
    const auto& grid = *panel->facialView();
    // The grid is set 5 points in on each side: 320 × 200 leaves 310 × 190.
    EXPECT_EQ(Rect(5, 5, 310, 190), grid.frame());
    const auto faces = Emoji::allEmoji();
    // 35 emoji and the two buttons. This is an ASSERT because the lines below index into the list.
    ASSERT_EQ(35u + 2, grid.subviews().size());
    const FaceGrid layout{{310, 190}};
    EXPECT_EQ(layout.deleteFrame(), grid.subviews()[0]->frame());
    EXPECT_EQ(layout.sendFrame(), grid.subviews()[1]->frame());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        // Past delete at 0 and send at 1, so emoji 0 is subview 2. Its tag is still the emoji's
        // own index, without the offset.
        const auto& button = *grid.subviews()[i + 2];
        EXPECT_EQ(faces[i], button.displayText());
        EXPECT_EQ(int(i), button.tag());
        EXPECT_EQ(layout.cellFrame(i), button.frame());
    }
    EXPECT_TRUE(panel->stringIsFace("\U0001F60A"));
    EXPECT_FALSE(panel->stringIsFace("\U0001F600"));  // an emoji outside the panel
    EXPECT_FALSE(panel->stringIsFace("hi"));
}

// Emoji taps add to the field's text, send passes it on as one message, and delete takes off one
// whole character whatever its length in bytes.
TEST(DXFaceView, EmojiDeleteAndSendReachTheToolbarsText) {
    Conversation c;
    c.tap(c.bar->faceButton());
    c.tap(c.faceButton("\U0001F60A"));
    c.tap(c.faceButton("\U0001F44D"));
    EXPECT_EQ("\U0001F60A\U0001F44D", c.bar->inputTextView()->text());
    c.tap(c.faceSend());
    // Nothing was taken before this, so the exact match also shows that opening the panel and
    // tapping the emoji reported nothing.
    EXPECT_EQ((std::vector<std::string>{"send \U0001F60A\U0001F44D"}), c.delegate->take());
    EXPECT_EQ("", c.bar->inputTextView()->text());
    c.tap(c.faceSend());  // nothing to send
    EXPECT_TRUE(c.delegate->take().empty());
    // Sending leaves the panel open: 46 + 200 = 246.
    EXPECT_EQ(246, c.height());

    struct Case {
        std::string text, afterDelete;
    };
    // The characters differ in length: x is one byte in UTF-8, each of the Chinese characters in
    // 中文 three, and the emoji and the astral character four. Cutting a fixed number of bytes would
    // fail some of these.
    const std::vector<Case> cases{
        {"", ""},
        {"ok\U0001F60A", "ok"},  // a panel emoji goes whole
        {"\U0001F60A\U0001F60A", "\U0001F60A"},
        {"中文", "中"},
        {"a\U0001F600", "a"},                    // a keyboard emoji goes whole too
        {"\U00020BB7\U00020BB7", "\U00020BB7"},  // astral CJK
        {"x", ""},
    };
    for (const auto& k : cases) {
        // The text is set directly, so each case starts from exactly its own text and not from
        // what the last delete left.
        c.bar->inputTextView()->setText(k.text);
        c.tap(c.faceDelete());
        EXPECT_EQ(k.afterDelete, c.bar->inputTextView()->text()) << k.text;
    }
    EXPECT_TRUE(c.delegate->take().empty());  // no face is ever sent on its own
}

// There is nothing to compare: the test passes if no tap fails for want of a receiver. The actions
// are sent straight to the controls because the panel is in no window that could deliver a touch.
TEST(DXFaceView, WithoutADelegateTapsDoNothing) {
    platform::ScopedUITestEnvironment env;
    auto panel = DXFaceView::create({0, 0, 320, 200});
    auto& grid = *panel->facialView();
    for (const auto& button : grid.subviews())
        static_cast<platform::Control&>(*button).sendActionsForControlEvents(
            platform::ControlEvent::touchUpInside);
    // The first round had a panel without a delegate; this one cuts the link from the grid itself.
    // Subview 2 is the first emoji, after delete and send.
    grid.delegate.reset();
    static_cast<platform::Control&>(*grid.subviews()[2])
        .sendActionsForControlEvents(platform::ControlEvent::touchUpInside);
}

// The panel keeps its height of 80 whatever it is asked for, and the buttons it does not offer are
// never made: their pointers stay null.
TEST(DXChatBarMoreView, OffersTheAlbumAndTheCameraOnlyAndIs80PointsHigh) {
    Conversation c;
    auto& more = static_cast<DXChatBarMoreView&>(*c.bar->moreView);
    // The panel reports to a delegate of its own, apart from the bar's. The same object serves as
    // both here, so its events land in the one list.
    more.delegate = c.delegate;
    EXPECT_EQ(Rect(0, 46, 320, 80), more.frame());
    ASSERT_EQ(2u, more.subviews().size());
    EXPECT_EQ(Rect(72, 10, 50, 50), more.photoButton->frame());
    EXPECT_EQ(Rect(196, 10, 50, 50), more.takePicButton->frame());
    EXPECT_FALSE(more.locationButton || more.videoButton || more.audioCallButton ||
                 more.videoCallButton);
    EXPECT_EQ(80, DXChatBarMoreView::create({0, 0, 375, 300}, 1)->frame().height());

    c.tap(c.bar->moreButton());
    c.delegate->take();
    c.tap(more.photoButton);
    c.tap(more.takePicButton);
    EXPECT_EQ((std::vector<std::string>{"album", "camera"}), c.delegate->take());
}

// Drives one touch through each way a recording can end: released on the button, released away
// from it, and cancelled by the screen while the finger is still down.
TEST(DXRecordView, TheRecordButtonsTouchesReachTheOverlayAndTheDelegateInOrder) {
    Conversation c;
    c.tap(c.bar->styleChangeButton());
    c.delegate->take();
    auto window = c.driver().window();
    const auto button = c.bar->recordButton();
    // The touches are given to the window, so the button's middle is converted to window
    // coordinates first.
    const auto centre = button->convertPointTo(button->bounds().center(), nullptr);
    const std::string upCancel = platform::localizedString("message.toolBar.record.upCancel");
    const std::string loosen = platform::localizedString("message.toolBar.record.loosenCancel");

    window->touchDown(centre);
    EXPECT_TRUE(c.overlay().isMetering());
    EXPECT_EQ(c.delegate->screenView.get(), c.overlay().superviewPointer());
    EXPECT_EQ(upCancel, c.overlay().hintLabel()->text());
    // 300 points up is far outside the button. The hint and its colour must change while the
    // finger is still down, not only at the release.
    window->touchMove({centre.x, centre.y - 300});
    EXPECT_EQ(loosen, c.overlay().hintLabel()->text());
    EXPECT_EQ(platform::Color::red(), c.overlay().hintLabel()->backgroundColor());
    // Coming back on the button undoes the warning, and a release there then counts as finished
    // and not as cancelled.
    window->touchMove(centre);
    EXPECT_EQ(upCancel, c.overlay().hintLabel()->text());
    EXPECT_EQ(platform::Color::clear(), c.overlay().hintLabel()->backgroundColor());
    window->touchUp(centre);
    c.driver().settle();
    EXPECT_EQ((std::vector<std::string>{"start", "out", "in", "finish"}), c.delegate->take());
    EXPECT_FALSE(c.overlay().isMetering());
    // Off the screen but not gone: the bar still holds the overlay, and the next touch shows the
    // same one again.
    EXPECT_EQ(nullptr, c.overlay().superviewPointer());

    // Released outside: cancelled; the same overlay serves again.
    window->touchDown(centre);
    window->touchMove({centre.x, centre.y - 300});
    window->touchUp({centre.x, centre.y - 300});
    c.driver().settle();
    EXPECT_EQ((std::vector<std::string>{"start", "out", "cancel"}), c.delegate->take());
    EXPECT_FALSE(c.overlay().isMetering());
    EXPECT_EQ(nullptr, c.overlay().superviewPointer());

    // The screen's own cancel, as when the app goes to the background.
    window->touchDown(centre);
    c.bar->cancelTouchRecord();
    EXPECT_FALSE(c.overlay().isMetering());
    EXPECT_EQ(nullptr, c.overlay().superviewPointer());
    // The finger was still down after the cancel; lifting it leaves no open touch behind when the
    // screen goes.
    window->touchUp(centre);
}

// The level is looked at only on the ticks, and the picture changes at once to the level found,
// upwards or downwards, with no steps between: 0.95 goes straight to 0.
TEST(DXRecordView, TheMeterFollowsTheLevelEvery50MillisecondsWhileTheTouchLasts) {
    Conversation c;
    EXPECT_EQ(Rect(90, 130, 140, 140), c.bar->recordView->frame());
    EXPECT_EQ("VoiceSearchFeedback001", c.overlay().meterImageName());
    c.bar->recordButtonTouchDown();
    // With ticks at 0.05, 0.10 and so on, the clock now stands at 0.025. The first round looks at
    // 0.045, before its tick, and at 0.075, after it; the next looks at 0.095 and 0.125.
    c.driver().wait(0.025);  // between ticks, so each step below spans exactly one
    struct Tick {
        double level;
        const char* image;
    };
    // The picture of the last tick, which must stay up until the next one although the level has
    // already changed.
    std::string shown = "VoiceSearchFeedback001";
    // The levels lie at the steps' edges: 0.05 still belongs to step 2 and 0.0501 falls into step
    // 3. 0.95 is above the last bound of 0.9, and 0.5 is 0.05 × 10, the upper bound of step 11.
    for (const auto& t : std::vector<Tick>{{0.05, "VoiceSearchFeedback002"},
                                           {0.0501, "VoiceSearchFeedback003"},
                                           {0.95, "VoiceSearchFeedback020"},
                                           {0, "VoiceSearchFeedback001"},
                                           {0.5, "VoiceSearchFeedback011"}}) {
        c.level = t.level;
        c.driver().wait(0.02);
        EXPECT_EQ(shown, c.overlay().meterImageName()) << "before the tick, " << t.level;
        c.driver().wait(0.03);
        EXPECT_EQ(t.image, c.overlay().meterImageName()) << t.level;
        // The right name is not enough: the picture under it must have loaded too.
        EXPECT_FALSE(c.overlay().meterView()->image().isEmpty()) << t.image;
        shown = t.image;
    }
    c.bar->recordButtonTouchUpInside();
    // Half a second would hold ten ticks, and 0.9 has another picture than 0.5, so a timer still
    // running would be seen.
    c.level = 0.9;
    c.driver().wait(0.5);
    EXPECT_EQ("VoiceSearchFeedback011", c.overlay().meterImageName());  // stopped with the touch
}

// Neither the keyboard nor the running meter timer may keep the bar or the overlay alive, and
// neither may call them once they are gone.
TEST(InputViews, AReleasedBarAndOverlayHearNoMoreKeyboardOrTimer) {
    platform::ScopedUITestEnvironment env;
    auto holder = std::make_shared<platform::View>(Rect{0, 0, 320, 568});
    auto bar = DXMessageToolBar::create({0, 522, 320, 46});
    holder->addSubview(bar);
    auto overlay = std::static_pointer_cast<DXRecordView>(bar->recordView);
    // Starts the meter, so that the overlay is released with its timer running and not at rest.
    overlay->recordButtonTouchDown();
    std::weak_ptr<DXMessageToolBar> weakBar = bar;
    std::weak_ptr<DXRecordView> weakOverlay = overlay;
    // The parent view holds the bar as well, so dropping the local pointer alone would not release
    // it. The overlay likewise has a second owner, the local pointer reset last.
    bar->removeFromSuperview();
    bar.reset();
    overlay.reset();
    EXPECT_TRUE(weakBar.expired());
    EXPECT_TRUE(weakOverlay.expired());
    // The keyboard's notices and a second of ticks now run with both objects gone; a call through
    // a leftover pointer would show here.
    platform::Keyboard::shared().show();
    platform::Keyboard::shared().hide();
    env.driver().wait(1);
}

TEST(InputViews, EveryPictureTheControlsShowExists) {
    Conversation c;
    for (int step = 1; step <= 20; ++step) {
        // For steps 2 to 19 this is the same product the rule compares with, so each level hits
        // its own step exactly; step 20 gets 0.95, above the last bound. The loop thus asks for
        // all twenty names.
        const auto name = voiceMeterImageName(step == 1 ? 0 : 0.05 * (step - 1));
        EXPECT_FALSE(platform::Image::named(name).isEmpty()) << name;
    }
    for (const auto& button :
         {c.bar->styleChangeButton(), c.bar->faceButton(), c.bar->moreButton()}) {
        EXPECT_FALSE(button->imageForState(platform::ControlState::normal).isEmpty())
            << button->tag();
        EXPECT_FALSE(button->imageForState(platform::ControlState::selected).isEmpty())
            << button->tag();
    }
    EXPECT_FALSE(
        c.bar->recordButton()->backgroundImageForState(platform::ControlState::normal).isEmpty());
    // The record button shows its states through background images, so the pressed look is a
    // picture of its own that has to exist.
    EXPECT_FALSE(c.bar->recordButton()
                     ->backgroundImageForState(platform::ControlState::highlighted)
                     .isEmpty());
    auto& more = static_cast<DXChatBarMoreView&>(*c.bar->moreView);
    EXPECT_FALSE(more.photoButton->imageForState(platform::ControlState::normal).isEmpty());
    EXPECT_FALSE(more.takePicButton->imageForState(platform::ControlState::highlighted).isEmpty());
    EXPECT_FALSE(static_cast<platform::Button&>(*c.faceDelete())
                     .imageForState(platform::ControlState::normal)
                     .isEmpty());
}

// Takes the bar through its situations in one go. Without the directory set no picture is written,
// but the taps and the typing are still checked.
TEST(InputViews, Screenshots) {
    Conversation c;
    c.snapshot("toolbar-idle.png");
    c.typeInField("你好 \U0001F60A");
    c.snapshot("toolbar-typing.png");
    c.tap(c.bar->faceButton());
    c.snapshot("toolbar-emoticons.png");
    c.tap(c.bar->moreButton());
    c.snapshot("toolbar-more.png");
    c.tap(c.bar->styleChangeButton());
    c.snapshot("toolbar-record.png");
    const auto button = c.bar->recordButton();
    const auto centre = button->convertPointTo(button->bounds().center(), nullptr);
    // Set before the touch, so the first tick already finds it; 0.6 shows picture 013.
    c.level = 0.6;
    c.driver().window()->touchDown(centre);
    c.driver().wait(0.1);
    c.snapshot("toolbar-recording.png");
    c.driver().window()->touchMove({centre.x, centre.y - 300});
    c.snapshot("toolbar-recording-cancel.png");
    // Ends the touch outside the button, so that no recording is still running when the screen
    // goes.
    c.driver().window()->touchUp({centre.x, centre.y - 300});
    c.driver().settle();
}

}  // namespace
}  // namespace chatui
