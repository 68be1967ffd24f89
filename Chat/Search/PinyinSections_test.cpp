// How the contact lists file names under letters: the first character of a name's pinyin, placed
// by the device's indexed collation.
#include <gtest/gtest.h>

#include <map>

#include "Chat/Search/ChineseToPinyin.h"
#include "Platform/Core/IndexedCollation.h"

namespace chatui {
namespace {

TEST(PinyinSections, ChineseLatinAndDigitNamesUnderTheirLetters) {
    const std::vector<std::string> names{"张三", "bob", "李四", "Alice", "123", "王五",
                                         "ann", "陈", "劉備", "_x", "吕布", "zoe"};
    for (const char* locale : {"zh_CN", "en_US"}) {
        SCOPED_TRACE(locale);
        const platform::IndexedCollation collation(locale);
        std::vector<std::vector<std::string>> sections(collation.sectionTitles().size());
        for (const auto& name : names) {
            sections[collation.sectionForString(ChineseToPinyin::sectionText(name))].push_back(name);
        }
        std::map<std::string, std::vector<std::string>> filed;
        std::vector<std::string> index;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (sections[i].empty()) continue;
            index.push_back(collation.sectionTitles()[i]);
            filed[collation.sectionTitles()[i]] = sections[i];
        }
        EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "L", "W", "Z", "#"}), index);
        EXPECT_EQ((std::vector<std::string>{"Alice", "ann"}), filed["A"]);
        EXPECT_EQ((std::vector<std::string>{"李四", "吕布"}), filed["L"]);
        EXPECT_EQ((std::vector<std::string>{"张三", "zoe"}), filed["Z"]);
        // Digits and symbols, and a name whose characters lie outside the pinyin tables.
        EXPECT_EQ((std::vector<std::string>{"123", "劉備", "_x"}), filed["#"]);
    }
}

}  // namespace
}  // namespace chatui
