/*
 * Pulls field names, event fields and visible text out of ASS subtitle strings. parseEvents and
 * parseDialogue cut text at commas and return nullopt when the expected markers are missing, while
 * removeCommandsFromEventText walks the text with a Scanner. All are static and keep no state
 * between calls, so they can be used in any order.
 */
#include "LiveVideo/player/LivePlayerSubtitleASSParser.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string replaceLineBreaks(std::string text) {
    // The search resumes one past the inserted line break, as two characters became one: in "a\Nb"
    // the match at 1 is replaced and the search goes on at 2, the "b".
    for (std::size_t at = text.find("\\N"); at != std::string::npos;
         at = text.find("\\N", at + 1)) {
        text.replace(at, 2, "\n");
    }
    return text;
}

// A string scanner that skips white space and line breaks before each step.
struct Scanner {
    // Held by reference, so the scanned string must outlive the scanner.
    const std::string& text;
    std::size_t at = 0;

    void skip() {
        while (at < text.size() && isSpace(text[at])) ++at;
    }
    bool atEnd() {
        skip();
        return at >= text.size();
    }
    // Without a further `stop`, takes the rest of the text. Returns false and leaves `out` alone
    // when nothing lies before `stop` or the text is used up.
    bool scanUpTo(const std::string& stop, std::string* out) {
        skip();
        const std::size_t found = text.find(stop, at);
        const std::size_t end = found == std::string::npos ? text.size() : found;
        if (end == at) return false;
        if (out != nullptr) *out = text.substr(at, end - at);
        at = end;
        return true;
    }
    bool scan(const std::string& expected) {
        skip();
        // skip() never moves `at` past the end, so compare() cannot throw here; at the end it
        // simply fails to match.
        if (text.compare(at, expected.size(), expected) != 0) return false;
        at += expected.size();
        return true;
    }
};

}  // namespace

std::optional<std::vector<std::string>> LivePlayerSubtitleASSParser::parseEvents(
    const std::string& header) {
    const std::size_t events = header.find("[Events]");
    if (events == std::string::npos) return std::nullopt;
    const std::size_t format = header.find("Format:", events + 8);
    if (format == std::string::npos) return std::nullopt;
    const std::size_t start = format + 7;
    const std::size_t newline = header.find('\n', start);
    if (newline == std::string::npos) return std::nullopt;
    std::vector<std::string> fields;
    const std::string list = header.substr(start, newline - start);
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        // Trimming removes the blank after each comma and a '\r' before the line end. Two commas
        // in a row give an empty name.
        fields.push_back(
            trim(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return fields;
}

std::optional<std::vector<std::string>> LivePlayerSubtitleASSParser::parseDialogue(
    const std::string& line, std::size_t numFields) {
    static const std::string kPrefix = "Dialogue:";
    if (line.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    std::vector<std::string> fields;
    std::size_t from = kPrefix.size();
    // Stops at whichever comes first, numFields or the last comma. With 3 fields, " 0,a,c,d" gives
    // " 0", "a" and "c"; blanks are kept.
    while (fields.size() < numFields) {
        const std::size_t comma = line.find(',', from);
        if (comma == std::string::npos) {
            fields.push_back(replaceLineBreaks(line.substr(from)));
            break;
        }
        fields.push_back(replaceLineBreaks(line.substr(from, comma - from)));
        from = comma + 1;
    }
    return fields;
}

std::string LivePlayerSubtitleASSParser::removeCommandsFromEventText(const std::string& text) {
    std::string result;
    Scanner scanner{text};
    // For "{\b1}Hello{\b0} world" the first round collects nothing, the second adds "Hello", and
    // the third skips the blank before adding "world". The break ends the loop when no block
    // follows or a block has no "}".
    while (!scanner.atEnd()) {
        std::string piece;
        if (scanner.scanUpTo("{\\", &piece)) result += piece;
        if (!scanner.scan("{\\") || !scanner.scanUpTo("}", nullptr) || !scanner.scan("}")) break;
    }
    return result;
}
