#pragma once

// Editing a text input from a desktop keyboard beyond typing: the caret's moves, select all,
// and copy, cut and paste through the general pasteboard.
#include <string>

#include "Platform/UI/TextInput.h"

namespace platform {

enum class CaretMove { left, right, up, down, lineStart, lineEnd };

// Moves the caret (a selection collapses: left and right to its start or end). Up and down go
// a drawn line; in an input of one line, to its start and its end.
void moveCaret(TextInput& input, CaretMove move);
// Moves the selection's free end as moveCaret moves the caret; the other end stays.
void extendSelection(TextInput& input, CaretMove move);
void selectAll(TextInput& input);
// Copy and cut put the selected text on the general pasteboard; a secure field gives nothing.
// False when nothing was selected or copying is refused.
bool copySelection(TextInput& input);
bool cutSelection(TextInput& input);
// Replaces the selection with the pasteboard's text; false when it holds none.
bool paste(TextInput& input);

// The UTF-16 index after the character at `index`, or before it (never splitting a pair).
std::size_t nextCaretIndex(const std::string& text, std::size_t index);
std::size_t previousCaretIndex(const std::string& text, std::size_t index);

}  // namespace platform
