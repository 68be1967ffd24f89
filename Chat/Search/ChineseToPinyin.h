#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace chatui {

// Upper-case toneless pinyin of Chinese text, for sorting and indexing lists of people by name.
class ChineseToPinyin {
public:
    // The text spelled through its GB 18030 form: ASCII kept (bytes above 95 moved down by 32, so
    // letters become capitals), each GB2312 character as its syllable, any other character as
    // nothing. Empty for an empty text.
    static std::optional<std::string> pinyinFromChineseString(std::string_view text);
    // The same over GB 18030 bytes.
    static std::string pinyinFromGb18030(std::string_view bytes);
    // The section letter of a text from its first character: an ASCII letter in upper case, the
    // pinyin initial of a character from U+4E00 to U+9FA5, otherwise '#'.
    static char sortSectionTitle(std::string_view text);
    // The syllable of a GB2312 code (row * 100 + column), or "" when it has none.
    static std::string_view pinyinSyllableForGBCode(unsigned code);

    // The text a list files a name under: the first character of its pinyin form, or "" when the
    // form is empty.
    static std::string sectionText(std::string_view name);
};

}  // namespace chatui
