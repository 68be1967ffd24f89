/*
 * Turns names into capital pinyin by walking their GB 18030 bytes and looking up a syllable for
 * each GB2312 pair. Section letters come by two paths: sectionText takes the first character of
 * that spelling, while sortSectionTitle reads a separate table of initials by Unicode value. The
 * two can differ: 劉 gives an empty section text but the letter L.
 */
#include "Chat/Search/ChineseToPinyin.h"

#include <algorithm>

#include "Chat/Search/PinyinTables.h"
#include "Platform/Core/Text.h"

namespace chatui {

namespace {

namespace tables = pinyin_tables;

bool isGb2312Byte(unsigned char byte) { return byte >= 0xA1; }
bool isFourByteDigit(unsigned char byte) { return byte >= 0x30 && byte <= 0x39; }

}  // namespace

std::string_view ChineseToPinyin::pinyinSyllableForGBCode(unsigned code) {
    if (code >= tables::kLevelTwoFirst && code <= tables::kLevelTwoLast) {
        return tables::kSyllables[tables::kLevelTwo[code - tables::kLevelTwoFirst]];
    }
    // Finds the first range ending at or after the code, then rejects a code that lies before its
    // start. Code 1738 falls between BENG, ending at 1737, and BI, starting at 1739, so it has no
    // syllable.
    const auto range = std::ranges::lower_bound(tables::kLevelOne, code, {},
                                                [](const auto& r) { return unsigned{r.last}; });
    if (range == tables::kLevelOne.end() || code < range->first) return {};
    return tables::kSyllables[range->syllable];
}

std::string ChineseToPinyin::pinyinFromGb18030(std::string_view bytes) {
    std::string result;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            result += static_cast<char>(lead > 95 ? lead - 32 : lead);
            ++i;
            continue;
        }
        // A lead byte at the very end gets trail 0, which fits no pair below, so it is skipped
        // alone.
        const auto trail = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        if (isGb2312Byte(lead) && isGb2312Byte(trail)) {
            // Both bytes carry an offset of 160: 0xB0 0xA1 gives 17600 + 161 - 16160 = 1601, row
            // 16, column 1.
            result += pinyinSyllableForGBCode(lead * 100u + trail - 16160u);
            i += 2;
        } else if (lead >= 0x81 && lead <= 0xFE && isFourByteDigit(trail)) {
            // A four-byte character outside GB2312: its digit bytes are no text of the name.
            i += std::min<std::size_t>(4, bytes.size() - i);
        } else if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail != 0x7F) {
            // A two-byte character outside GB2312, whose trail byte may fall in the ASCII range.
            i += 2;
        } else {
            // Skips the lead alone, so the next byte is read afresh: 0xB0 0x7F yields "_" from the
            // 0x7F.
            ++i;
        }
    }
    return result;
}

std::optional<std::string> ChineseToPinyin::pinyinFromChineseString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto bytes = platform::gb18030FromUtf8(platform::repairUtf8(text));
    // A failed conversion gives an empty string; nullopt is kept for empty input.
    return pinyinFromGb18030(bytes.value_or(std::string()));
}

char ChineseToPinyin::sortSectionTitle(std::string_view text) {
    const auto units = platform::toUtf16(platform::utf16Prefix(text, 1));
    if (units.empty()) return '#';
    const char16_t first = units.front();
    char letter = '#';
    if ((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z')) {
        letter = static_cast<char>(first);
    } else if (first >= tables::kFirstInitial && first <= tables::kLastInitial) {
        letter = tables::kInitials[first - tables::kFirstInitial];
    }
    return letter > 95 ? static_cast<char>(letter - 32) : letter;
}

std::string ChineseToPinyin::sectionText(std::string_view name) {
    const auto pinyin = pinyinFromChineseString(name);
    return pinyin && !pinyin->empty() ? pinyin->substr(0, 1) : std::string();
}

}  // namespace chatui
