#pragma once

// The constant tables of ChineseToPinyin, made by tools/make_pinyin_tables.py (PinyinTables.cpp).
#include <cstdint>
#include <span>
#include <string_view>

namespace chatui::pinyin_tables {

// GB2312 code = row * 100 + column (the lead and trail bytes minus 160).
inline constexpr unsigned kLevelTwoFirst = 5601;
inline constexpr unsigned kLevelTwoLast = 8794;
inline constexpr char32_t kFirstInitial = 0x4E00;
inline constexpr char32_t kLastInitial = 0x9FA5;

// Consecutive level-one codes of one syllable, ascending.
struct LevelOneRange {
    std::uint16_t first;
    std::uint16_t last;
    std::uint16_t syllable;  // index into kSyllables
};

// Index 0 is the empty text: no syllable.
extern const std::span<const std::string_view> kSyllables;
extern const std::span<const LevelOneRange> kLevelOne;
// The syllable index of each level-two code, at code - kLevelTwoFirst.
extern const std::span<const std::uint16_t, kLevelTwoLast - kLevelTwoFirst + 1> kLevelTwo;
// The lower-case initial (or '#') of each character from kFirstInitial to kLastInitial.
extern const std::string_view kInitials;

}  // namespace chatui::pinyin_tables
