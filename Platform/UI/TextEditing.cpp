/*
 * Turns caret moves, selection growth and pasteboard commands into calls on the TextInput
 * interface, holding no state of its own. The caret functions read the selected range, counted in
 * UTF-16 units, work out a new index and store it with setSelectedRange, while cut and paste
 * change the text through insertText. Both movers share movedIndex, and selectionAnchor on the
 * input carries the fixed end from one extension to the next.
 */
#include "Platform/UI/TextEditing.h"

#include "Platform/Core/Text.h"
#include "Platform/UI/SearchBar.h"

namespace platform {

namespace {
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::string selectedText(const TextInput& input) {
    TextRange r = input.selectedRange();
    return utf16Substring(input.currentText(), r.location, r.length);
}

// The UTF-16 index where the line holding `index` starts or ends.
std::size_t lineBoundary(const std::string& text, std::size_t index, bool end) {
    // Lines here end at newlines, not where text wraps. In "ab\ncd", index 4 has its start at 3
    // and its end at 5.
    std::u16string u = toUtf16(text);
    index = std::min(index, u.size());
    if (end) {
        auto at = u.find(u'\n', index);
        return at == std::u16string::npos ? u.size() : at;
    }
    // At zero, `index - 1` below would wrap round.
    if (index == 0) return 0;
    auto at = u.rfind(u'\n', index - 1);
    return at == std::u16string::npos ? 0 : at + 1;
}
}  // namespace

std::size_t nextCaretIndex(const std::string& text, std::size_t index) {
    std::u16string u = toUtf16(text);
    if (index >= u.size()) return u.size();
    // With a surrogate pair at units 1 and 2, index 1 goes to 3, not into the pair.
    return index + 1 < u.size() && isLowSurrogate(u[index + 1]) ? index + 2 : index + 1;
}

std::size_t previousCaretIndex(const std::string& text, std::size_t index) {
    std::u16string u = toUtf16(text);
    index = std::min(index, u.size());
    if (index == 0) return 0;
    return index >= 2 && isLowSurrogate(u[index - 1]) ? index - 2 : index - 1;
}

namespace {

// Where `move` takes a caret at `index`.
std::size_t movedIndex(const TextInput& input, std::size_t index, CaretMove move) {
    const std::string& text = input.currentText();
    switch (move) {
    case CaretMove::left: return previousCaretIndex(text, index);
    case CaretMove::right: return nextCaretIndex(text, index);
    case CaretMove::up:
    case CaretMove::down: {
        const bool below = move == CaretMove::down;
        // An input that gives no index falls through to the text's start or end.
        if (auto to = input.caretIndexOnAdjacentLine(index, below)) return *to;
        return below ? utf16Length(text) : 0;
    }
    case CaretMove::lineStart: return lineBoundary(text, index, false);
    case CaretMove::lineEnd: return lineBoundary(text, index, true);
    }
    return index;
}

}  // namespace

void moveCaret(TextInput& input, CaretMove move) {
    TextRange r = input.selectedRange();
    // For {2, 3}, left gives 2 and right 5 with no further step; down and lineEnd set out from 5,
    // up and lineStart from 2.
    std::size_t to = r.location;
    if (r.length > 0 && move == CaretMove::left) to = r.location;
    else if (r.length > 0 && move == CaretMove::right) to = r.location + r.length;
    else if (move == CaretMove::lineEnd || move == CaretMove::down) to = movedIndex(input, r.location + r.length, move);
    else to = movedIndex(input, r.location, move);
    input.setSelectedRange({to, 0});
    input.selectionAnchor.reset();
}

void extendSelection(TextInput& input, CaretMove move) {
    const TextRange r = input.selectedRange();
    const std::size_t end = r.location + r.length;
    // The anchor stays where the extending began; a selection made otherwise grows at its end.
    std::size_t anchor = r.location;
    // A stale anchor counts only while it is still one end of the selection.
    if (input.selectionAnchor && (*input.selectionAnchor == r.location || *input.selectionAnchor == end))
        anchor = *input.selectionAnchor;
    // With {3, 2} and anchor 5, the moving end is 3; left then gives {2, 3}.
    const std::size_t active = anchor == r.location ? end : r.location;
    const std::size_t to = movedIndex(input, active, move);
    input.setSelectedRange({std::min(anchor, to), anchor > to ? anchor - to : to - anchor});
    input.selectionAnchor = anchor;
}

void selectAll(TextInput& input) { input.setSelectedRange({0, utf16Length(input.currentText())}); }

bool copySelection(TextInput& input) {
    if (!input.allowsCopy() || input.selectedRange().length == 0) return false;
    Pasteboard::general().string = selectedText(input);
    return true;
}

bool cutSelection(TextInput& input) {
    if (!copySelection(input)) return false;
    input.insertText("");
    return true;
}

bool paste(TextInput& input) {
    const std::string& text = Pasteboard::general().string;
    // Inserting an empty string would delete the selection.
    if (text.empty()) return false;
    input.insertText(text);
    return true;
}

}  // namespace platform
