#pragma once

// What a desktop keyboard does beyond typing, in a window: Tab and Shift-Tab move between the
// text inputs on screen, arrows and Home/End move the caret (with Shift they extend the
// selection), Ctrl-A/C/X/V select, copy, cut and paste, Escape (and the back key) dismisses an
// alert or sheet or goes back a screen.
#include <memory>
#include <vector>

namespace platform {

class NavigationController;
class TextInput;
class View;
class Window;

enum class KeyCommand {
    nextField, previousField,
    caretLeft, caretRight, caretUp, caretDown, lineStart, lineEnd,
    selectLeft, selectRight, selectUp, selectDown, selectToLineStart, selectToLineEnd,
    selectAll, copy, cut, paste, back
};

// Performs the command in the window; false when it had nothing to act on.
bool performKeyCommand(Window& window, KeyCommand command);

// The text inputs a person can type into (shown, enabled, on screen), in reading order: top to
// bottom, then left to right.
std::vector<std::shared_ptr<View>> focusableTextInputs(Window& window);

// Goes back as a person would: the alert's or the sheet's cancel button, else the navigation
// controller on screen pops its top screen, else a presented screen is dismissed.
bool goBack(Window& window);

// The navigation controller on screen: presentations, tabs and the stack's tops followed.
std::shared_ptr<NavigationController> visibleNavigationController(const Window& window);

}  // namespace platform
