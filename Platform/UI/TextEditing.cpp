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
    std::u16string u = toUtf16(text);
    index = std::min(index, u.size());
    if (end) {
        auto at = u.find(u'\n', index);
        return at == std::u16string::npos ? u.size() : at;
    }
    if (index == 0) return 0;
    auto at = u.rfind(u'\n', index - 1);
    return at == std::u16string::npos ? 0 : at + 1;
}
}  // namespace

std::size_t nextCaretIndex(const std::string& text, std::size_t index) {
    std::u16string u = toUtf16(text);
    if (index >= u.size()) return u.size();
    return index + 1 < u.size() && isLowSurrogate(u[index + 1]) ? index + 2 : index + 1;
}

std::size_t previousCaretIndex(const std::string& text, std::size_t index) {
    std::u16string u = toUtf16(text);
    index = std::min(index, u.size());
    if (index == 0) return 0;
    return index >= 2 && isLowSurrogate(u[index - 1]) ? index - 2 : index - 1;
}

void moveCaret(TextInput& input, CaretMove move) {
    const std::string& text = input.currentText();
    TextRange r = input.selectedRange();
    std::size_t to = r.location;
    switch (move) {
    case CaretMove::left: to = r.length > 0 ? r.location : previousCaretIndex(text, r.location); break;
    case CaretMove::right: to = r.length > 0 ? r.location + r.length : nextCaretIndex(text, r.location); break;
    case CaretMove::lineStart: to = lineBoundary(text, r.location, false); break;
    case CaretMove::lineEnd: to = lineBoundary(text, r.location + r.length, true); break;
    }
    input.setSelectedRange({to, 0});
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
    if (text.empty()) return false;
    input.insertText(text);
    return true;
}

}  // namespace platform
