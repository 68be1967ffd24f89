#include "Chat/Search/ChineseToPinyin.h"

#include <gtest/gtest.h>

#include "Platform/Core/Text.h"

namespace chatui {
namespace {

using P = ChineseToPinyin;

TEST(ChineseToPinyin, SyllablesOfTellingCodes) {
    struct Case {
        unsigned code;
        const char* syllable;
    } cases[] = {
        {1601, "A"},     {1602, "A"},     {1603, "AI"},    {1615, "AI"},   {1728, "BEN"},
        {1731, "BEN"},   {1732, "BENG"},  {1737, "BENG"},  {1739, "BI"},   {1761, "BI"},
        {1788, "BING"},  {1794, "BING"},  {1801, "BING"},  {1802, "BING"}, {3411, "LU"},
        {3444, "LU"},    {5582, "ZUO"},   {5589, "ZUO"},   {5601, "CHU"},  {5927, "CHU"},
        {6680, "CHU"},   {6732, "CHU"},   {7109, "CHU"},   {7238, "CHU"},  {7290, "CHU"},
        {7343, "CHU"},   {8150, "CHU"},   {8260, "CHU"},   {8573, "CHU"},  {8777, "CHU"},
        {5603, "WU"},    {5604, "GAI"},   {8794, "ZHA"},
        // Polyphones read where GB2312 files them: 长 among CHANG, 重 among ZHONG, 行 among XING.
        {1904, "CHANG"}, {5456, "ZHONG"}, {4848, "XING"},
        // Between two syllables a character keeps its own reading: 谁 between SHUANG and SHUI.
        {4313, "SHEI"},
        // 逼 and 丌 are named by no syllable: the BI run starts after 逼.
        {1738, ""},      {5602, ""},
        // No character: symbol rows, the columns past 94, the gap after level one, past the end.
        {101, ""},       {1600, ""},      {1695, ""},      {5590, ""},     {5600, ""},
        {8795, ""},      {9494, ""},      {0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.syllable, P::pinyinSyllableForGBCode(c.code)) << c.code;
}

TEST(ChineseToPinyin, PinyinOfTexts) {
    struct Case {
        std::string text;
        std::optional<std::string> pinyin;
    } cases[] = {
        {"", std::nullopt},
        {"a1_b", "A1_B"},
        {"{x}", "[X]"},
        {"`~\x7f", "@^_"},
        {"张三", "ZHANGSAN"},
        {"重庆", "ZHONGQING"},  // the polyphone as GB2312 files it, not as the place name reads
        {"啊阿", "AA"},
        {"Lily李", "LILYLI"},
        {"吕女", "LUNU"},
        {"逼近", "JIN"},        // 逼 (1738) and 丌 (5602) add nothing
        {"丌官", "GUAN"},
        {"、·", ""},            // GB2312 symbols: no syllable
        {"劉德華", "DE"},        // traditional forms outside GB2312 give nothing, not bytes
        {"\U0001F600张", "ZHANG"},  // a four-byte form gives nothing, not its digit bytes
        {"\xE4\xB8", ""},       // ill-formed UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(c.pinyin, P::pinyinFromChineseString(c.text)) << c.text;
}

TEST(ChineseToPinyin, GbByteEdges) {
    struct Case {
        std::string bytes;
        std::string pinyin;
    } cases[] = {
        {"\xB0\xA1", "A"},                // first level-one code
        {"\xD7\xF9", "ZUO"},              // last level-one code
        {"\xD8\xA1", "CHU"},              // first level-two code
        {"\xF7\xFE", "ZHA"},              // last level-two code
        {"\xA1\xA1", ""},                 // lowest pair
        {"\xFE\xFE", ""},                 // highest pair
        {"\xB0", ""},                     // a lead byte that is the last byte
        {"\xB0" "a", ""},                 // a two-byte form outside GB2312 (trail 0x61)
        {"\xA0\xA1" "b", "B"},            // a two-byte form outside GB2312 (lead 0xA0)
        {"\x80" "c", "C"},
        {"\xFF\xB0\xA1", ""},               // 0xFF pairs with the next byte
        {"\x81\x40" "d", "D"},            // a two-byte form with an ASCII-range trail
        {"\xB0\x7F" "e", "_E"},           // 0x7F is no trail byte
        {"\x95\x32\x82\x36" "f", "F"},    // a four-byte form
        {"\x81\x30", ""},                 // a cut four-byte form
    };
    for (const auto& c : cases) EXPECT_EQ(c.pinyin, P::pinyinFromGb18030(c.bytes)) << c.pinyin;
}

TEST(ChineseToPinyin, SectionTitles) {
    struct Case {
        std::string text;
        char letter;
    } cases[] = {
        {"", '#'},       {"\u4E00", 'Y'}, {"中", 'Z'},       {"张", 'Z'},       {"李", 'L'},
        {"王", 'W'},     {"陈", 'C'},     {"吕", 'L'},       {"\u9FA5", 'Y'},   {"\u9FA6", '#'},
        {"\u4DFF", '#'}, {"zoe", 'Z'},    {"Anna", 'A'},     {"9lives", '#'},   {"_x", '#'},
        {"\U0001F600", '#'},              {"劉", 'L'},
    };
    for (const auto& c : cases) EXPECT_EQ(c.letter, P::sortSectionTitle(c.text)) << c.text;
}

TEST(ChineseToPinyin, SectionTextIsTheFirstCharacterOfThePinyin) {
    EXPECT_EQ("Z", P::sectionText("张三"));
    EXPECT_EQ("B", P::sectionText("bob"));
    EXPECT_EQ("1", P::sectionText("123"));
    EXPECT_EQ("", P::sectionText("劉"));
    EXPECT_EQ("", P::sectionText(""));
}

}  // namespace
}  // namespace chatui
