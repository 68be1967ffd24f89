/*
 * Checks the section titles and the section chosen for sample texts under several locales.
 * Expectations go mostly through titles instead of bare indexes, so a failure names the letter.
 */
#include "Platform/Core/IndexedCollation.h"

#include <gtest/gtest.h>

#include "Platform/Core/Dates.h"

namespace platform {
namespace {

// Gives 27 entries, so "#" sits at index 26, the value otherSection() must return.
std::vector<std::string> latinTitles() {
    std::vector<std::string> titles;
    for (char c = 'A'; c <= 'Z'; ++c) titles.emplace_back(1, c);
    titles.emplace_back("#");
    return titles;
}

TEST(IndexedCollation, LatinAndChineseLocalesIndexAToZThenHash) {
    for (const char* locale : {"en_US", "zh_CN", "de_DE"}) {
        SCOPED_TRACE(locale);
        const IndexedCollation collation(locale);
        EXPECT_EQ(latinTitles(), collation.sectionTitles());
        EXPECT_EQ(26u, collation.otherSection());
    }
}

TEST(IndexedCollation, SectionOfAText) {
    // A Chinese locale still has to place plain Latin names, and accented ones by their base
    // letter.
    const IndexedCollation collation("zh_CN");
    const auto& titles = collation.sectionTitles();
    struct Case {
        std::string text;
        const char* title;
    } cases[] = {
        {"A", "A"},     {"alice", "A"}, {"Bob", "B"},  {"zoe", "Z"},   {"Émile", "E"},
        {"ZHANGSAN", "Z"},              {"", "#"},     {"9lives", "#"}, {"_x", "#"},
        {"\U0001F600", "#"},            {"Ωmega", "#"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.title, titles[collation.sectionForString(c.text)]) << c.text;
}

// The same text is tried in both locales, so the differing answers can come only from the locale.
TEST(IndexedCollation, HanTextFallsUnderItsPinyinLetterOnlyInAChineseLocale) {
    const IndexedCollation chinese("zh_CN");
    const IndexedCollation english("en_US");
    EXPECT_EQ("Z", chinese.sectionTitles()[chinese.sectionForString("张三")]);
    EXPECT_EQ("#", english.sectionTitles()[english.sectionForString("张三")]);
}

TEST(IndexedCollation, TheDefaultLocaleDecidesTheCurrentCollation) {
    const ScopedDateDefaults scoped("Asia/Shanghai", "en_US");
    // The default locale is read during construction, so current() has to run while the scoped
    // defaults are alive.
    EXPECT_EQ(latinTitles(), IndexedCollation::current().sectionTitles());
}

}  // namespace
}  // namespace platform
