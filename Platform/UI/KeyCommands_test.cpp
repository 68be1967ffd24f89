#include "Platform/UI/KeyCommands.h"

#include <gtest/gtest.h>

#include "Platform/Core/Text.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

// A login form: the account and the password one under the other, a hidden and a disabled
// field that Tab passes over, a button, and a remark field on the same row as a code field.
class FormController : public ViewController {
public:
    void viewDidLoad() override {
        auto add = [this](Rect frame, int tag) {
            auto field = std::make_shared<TextField>(frame);
            field->setTag(tag);
            view()->addSubview(field);
            return field;
        };
        // Added out of reading order: focus follows the screen, not the order of subviews.
        password = add({20, 150, 280, 40}, 102);
        password->secureTextEntry = true;
        user = add({20, 100, 280, 40}, 101);
        add({20, 200, 280, 40}, 103)->setHidden(true);
        add({20, 250, 280, 40}, 104)->setEnabled(false);
        remark = add({170, 300, 130, 40}, 106);
        code = add({20, 300, 130, 40}, 105);
        auto button = std::make_shared<Button>(Rect{20, 360, 280, 44});
        button->setTitle("登录");
        view()->addSubview(button);
    }
    std::shared_ptr<TextField> user, password, code, remark;
};

class KeyCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_shared<FormController>();
        window = env.show(form);
        env.driver().settle();
    }
    bool press(KeyCommand command) {
        bool done = performKeyCommand(*window, command);
        env.driver().settle();
        return done;
    }
    ScopedUITestEnvironment env;
    std::shared_ptr<FormController> form;
    std::shared_ptr<Window> window;
};

// The account, Tab, the password: each goes into its own field (never the password into the
// account's), in the order the fields are on screen, wrapping round both ways.
TEST_F(KeyCommandsTest, TabMovesBetweenTheFieldsInReadingOrder) {
    env.driver().tap(form->user);
    env.driver().type("13900000001");
    EXPECT_TRUE(press(KeyCommand::nextField));
    env.driver().type("123456");
    EXPECT_EQ(form->user->text(), "13900000001");
    EXPECT_EQ(form->password->text(), "123456");

    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        press(KeyCommand::nextField);
        order.push_back(std::dynamic_pointer_cast<View>(window->firstResponder())->tag());
    }
    EXPECT_EQ(order, (std::vector<int>{105, 106, 101, 102})) << "hidden and disabled fields are passed over";
    press(KeyCommand::previousField);
    press(KeyCommand::previousField);
    EXPECT_TRUE(form->remark->isFirstResponder()) << "Shift-Tab goes back, wrapping round";

    // Tabbing into a field that holds text selects it: typing replaces it.
    press(KeyCommand::previousField);
    press(KeyCommand::previousField);
    ASSERT_TRUE(form->password->isFirstResponder());
    env.driver().type("654321");
    EXPECT_EQ(form->password->text(), "654321");
}

// An alert with a field keeps Tab inside it; with no input on screen Tab does nothing.
TEST_F(KeyCommandsTest, TabStaysInsideAnAlert) {
    auto alert = std::make_shared<AlertView>("新建相册", "", "取消", std::vector<std::string>{"确定"});
    alert->alertViewStyle = AlertView::Style::plainTextInput;
    alert->show();
    env.driver().settle();
    EXPECT_TRUE(press(KeyCommand::nextField));
    EXPECT_TRUE(alert->textField()->isFirstResponder());
    EXPECT_EQ(focusableTextInputs(*window).size(), 1u);
    alert->dismiss(0);

    auto empty = std::make_shared<ViewController>();
    auto bare = env.show(empty);
    EXPECT_FALSE(performKeyCommand(*bare, KeyCommand::nextField));
}

// The caret: the click that starts editing leaves it at the end, a click into the field being
// edited puts it between the characters under the mouse, arrows move it a character (a
// surrogate pair as one), Home and End to the ends; typing goes in at it.
TEST_F(KeyCommandsTest, TheCaretFollowsClicksAndKeys) {
    auto& field = *form->user;
    field.setText("abcdef");
    const double left = field.convertPointTo({0, 0}, window.get()).x;
    const double afterC = measureText("abc", field.font).width;
    env.driver().tapAt({left + afterC + 1, 120});
    ASSERT_TRUE(field.isFirstResponder());
    EXPECT_EQ(field.selectedRange(), (TextRange{6, 0}));
    env.driver().wait(1);
    env.driver().tapAt({left + afterC + 1, 120});
    EXPECT_EQ(field.selectedRange(), (TextRange{3, 0}));
    env.driver().type("X");
    EXPECT_EQ(field.text(), "abcXdef");

    env.driver().wait(1);
    env.driver().tapAt({left + 1, 120});
    EXPECT_EQ(field.selectedRange(), (TextRange{0, 0})) << "a click before the first character";
    env.driver().wait(1);
    env.driver().tapAt({left + 270, 120});
    EXPECT_EQ(field.selectedRange(), (TextRange{7, 0})) << "a click beyond the text puts it at the end";

    struct Step {
        KeyCommand key;
        std::size_t caret;
    };
    field.setText("a😀b");  // the emoji is two UTF-16 units
    for (const Step& step : {Step{KeyCommand::lineStart, 0}, Step{KeyCommand::caretRight, 1},
                             Step{KeyCommand::caretRight, 3}, Step{KeyCommand::caretRight, 4},
                             Step{KeyCommand::caretRight, 4}, Step{KeyCommand::caretLeft, 3},
                             Step{KeyCommand::caretLeft, 1}, Step{KeyCommand::caretLeft, 0},
                             Step{KeyCommand::caretLeft, 0}, Step{KeyCommand::lineEnd, 4}}) {
        press(step.key);
        EXPECT_EQ(field.selectedRange(), (TextRange{step.caret, 0})) << "after key " << int(step.key);
    }
    press(KeyCommand::caretLeft);
    env.driver().deleteBackward();
    EXPECT_EQ(field.text(), "ab") << "the delete key takes the pair before the caret whole";
}

// Shift with a move extends the selection from where it began, both ways past that point; a
// move without Shift collapses it. In a field of one line, up and down go to its ends.
TEST_F(KeyCommandsTest, ShiftWithAMoveExtendsTheSelectionFromWhereItBegan) {
    auto& field = *form->user;
    env.driver().tap(form->user);
    env.driver().type("a😀bcd");  // the emoji is two UTF-16 units
    press(KeyCommand::lineStart);
    press(KeyCommand::caretRight);  // after "a"
    struct Step {
        KeyCommand key;
        TextRange selection;
    };
    for (const Step& step : {Step{KeyCommand::selectRight, {1, 2}}, Step{KeyCommand::selectRight, {1, 3}},
                             Step{KeyCommand::selectLeft, {1, 2}}, Step{KeyCommand::selectLeft, {1, 0}},
                             Step{KeyCommand::selectLeft, {0, 1}}, Step{KeyCommand::selectToLineEnd, {1, 5}},
                             Step{KeyCommand::selectToLineStart, {0, 1}}, Step{KeyCommand::selectDown, {1, 5}},
                             Step{KeyCommand::caretLeft, {1, 0}}, Step{KeyCommand::caretUp, {0, 0}},
                             Step{KeyCommand::caretDown, {6, 0}}, Step{KeyCommand::selectUp, {0, 6}}}) {
        press(step.key);
        EXPECT_EQ(field.selectedRange(), step.selection) << "after key " << int(step.key);
    }
    press(KeyCommand::copy);
    EXPECT_EQ(Pasteboard::general().string, "a😀bcd");
}

// Up and down in a text of several drawn lines keep the caret's column as near as the line
// allows, and stop at the text's ends.
TEST_F(KeyCommandsTest, UpAndDownMoveTheCaretByDrawnLinesInATextView) {
    auto text = std::make_shared<TextView>(Rect{20, 400, 280, 120});
    form->view()->addSubview(text);
    env.driver().settle();
    env.driver().tap(text);
    env.driver().type("abcdef\nab\nabcdef");
    press(KeyCommand::lineStart);
    press(KeyCommand::caretRight);
    press(KeyCommand::caretRight);  // after "ab": column 2 of the third line
    struct Step {
        KeyCommand key;
        TextRange selection;
    };
    for (const Step& step : {Step{KeyCommand::caretUp, {9, 0}},     // the end of the short "ab"
                             Step{KeyCommand::caretUp, {2, 0}},     // back in column 2
                             Step{KeyCommand::caretUp, {0, 0}},     // above the first line: its start
                             Step{KeyCommand::selectDown, {0, 7}},  // to the second line, column 0
                             Step{KeyCommand::caretDown, {10, 0}},  // from the selection's end down
                             Step{KeyCommand::caretDown, {16, 0}}}) {
        press(step.key);
        EXPECT_EQ(text->selectedRange(), step.selection) << "after key " << int(step.key);
    }
}

// Ctrl-A, C, X, V: through the general pasteboard; a password never leaves its field.
TEST_F(KeyCommandsTest, SelectAllCopyCutAndPaste) {
    Pasteboard::general().clear();
    auto& user = *form->user;
    env.driver().tap(form->user);
    env.driver().type("小明妈妈");
    press(KeyCommand::selectAll);
    EXPECT_EQ(user.selectedRange(), (TextRange{0, 4}));
    EXPECT_TRUE(press(KeyCommand::copy));
    EXPECT_EQ(Pasteboard::general().string, "小明妈妈");
    press(KeyCommand::caretLeft);
    EXPECT_EQ(user.selectedRange(), (TextRange{0, 0})) << "left collapses a selection to its start";
    EXPECT_TRUE(press(KeyCommand::paste));
    EXPECT_EQ(user.text(), "小明妈妈小明妈妈");
    press(KeyCommand::selectAll);
    EXPECT_TRUE(press(KeyCommand::cut));
    EXPECT_EQ(user.text(), "");
    EXPECT_FALSE(press(KeyCommand::copy)) << "nothing selected, nothing copied";

    env.driver().tap(form->password);
    env.driver().type("secret");
    press(KeyCommand::selectAll);
    EXPECT_FALSE(press(KeyCommand::copy));
    EXPECT_FALSE(press(KeyCommand::cut));
    EXPECT_EQ(form->password->text(), "secret");
    EXPECT_EQ(Pasteboard::general().string, "小明妈妈小明妈妈");
}

// The caret blinks on the clock while the field is edited, shows at once after a key, and
// is gone when the field lets go of the keyboard.
TEST_F(KeyCommandsTest, TheCaretBlinksWhileEditing) {
    auto caretShown = [&] {
        RenderNode node = form->user->renderNode();
        for (auto& child : node.children)
            if (child.backgroundColor == Color::fromRGB255(0, 122, 255) && child.frame.width() <= 2) return true;
        return false;
    };
    EXPECT_FALSE(caretShown());
    env.driver().tap(form->user);
    EXPECT_TRUE(caretShown());
    env.driver().wait(0.6);
    EXPECT_FALSE(caretShown());
    env.driver().wait(0.5);
    EXPECT_TRUE(caretShown());
    env.driver().wait(0.5);
    ASSERT_FALSE(caretShown());
    env.driver().type("a");
    EXPECT_TRUE(caretShown()) << "typing shows the caret at once";
    press(KeyCommand::nextField);
    EXPECT_FALSE(caretShown());
}

// Escape: an alert's cancel button, else the screen below on the navigation stack.
TEST_F(KeyCommandsTest, EscapeDismissesAnAlertOrGoesBack) {
    auto root = std::make_shared<ViewController>();
    auto nav = NavigationController::withRoot(root);
    auto navWindow = env.show(nav);
    auto pushed = std::make_shared<ViewController>();
    nav->pushViewController(pushed, false);
    env.driver().settle();

    int clicked = -1;
    auto alert = std::make_shared<AlertView>("删除照片？", "", "取消", std::vector<std::string>{"删除"});
    alert->onClick = [&](AlertView&, int index) { clicked = index; };
    alert->show();
    EXPECT_TRUE(performKeyCommand(*navWindow, KeyCommand::back));
    EXPECT_EQ(clicked, alert->cancelButtonIndex());
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "the alert went, the screen stays";

    EXPECT_TRUE(performKeyCommand(*navWindow, KeyCommand::back));
    env.driver().wait(1);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(performKeyCommand(*navWindow, KeyCommand::back)) << "nothing to go back to";
}

}  // namespace
}  // namespace platform
