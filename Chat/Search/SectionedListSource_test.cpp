/*
 * Checks how rows are filed into letter sections, ordered inside them and looked up again by title
 * or path. Most cases go through the file() helper, which files names by pinyin under a Chinese
 * collation; the ordering case calls Source::file directly with whole names as section texts.
 * filedOf() reduces a source to its filled sections for comparison.
 */
#include "Chat/Search/SectionedListSource.h"

#include <gtest/gtest.h>

#include <map>

#include "Platform/UI/Controls.h"

namespace chatui {
namespace {

using Source = SectionedListSource<std::string>;
using Filed = std::map<std::string, std::vector<std::string>>;

// Empty sections are dropped, so an expected value lists just the letters in use. The map sorts by
// title and loses the section order, which is why that is checked through indexTitles().
Filed filedOf(const Source& sections) {
    Filed filed;
    for (std::size_t i = 0; i < sections.groups.size(); ++i)
        if (!sections.groups[i].empty()) filed[sections.titles[i]] = sections.groups[i];
    return filed;
}

Source file(const std::vector<std::string>& names,
            std::function<std::string(const std::string&)> display = [](const std::string& name) {
                return name;
            }) {
    return Source::byPinyin(names, display, platform::IndexedCollation("zh_CN"));
}

std::string itself(const std::string& text) { return text; }

TEST(SectionedListSource, ChineseLatinAndDigitNamesUnderTheirLettersInAStableOrder) {
    // Same letters keep the given order; within "#", digits and symbols by their own character.
    const auto sections = file({"张三", "bob", "李四", "Alice", "9lives", "王五", "ann", "陈",
                                "zoe", "吕布", "Bea", "_x", "123", "白"});
    // The index follows the collation, with "#" after the letters, not the order in which the
    // names came.
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "L", "W", "Z", "#"}),
              sections.indexTitles());
    // "bob", "Bea" and "白" all have the text "B", so they stay as given. Under "#" the texts are
    // "1", "9" and "_", which sort by character code and move "123" ahead of "9lives".
    const Filed expected{{"A", {"Alice", "ann"}},  {"B", {"bob", "Bea", "白"}},
                         {"C", {"陈"}},            {"L", {"李四", "吕布"}},
                         {"W", {"王五"}},          {"Z", {"张三", "zoe"}},
                         {"#", {"123", "9lives", "_x"}}};
    EXPECT_EQ(expected, filedOf(sections));
    EXPECT_EQ(sections.groupOfTitle("B"), std::optional<std::size_t>(1));
    EXPECT_EQ(sections.groupOfTitle("D"), std::nullopt);  // an empty letter has no place
}

TEST(SectionedListSource, ARowIsFiledByItsDisplayNameNotItsUserName) {
    const std::map<std::string, std::string> nicknames{{"velto_7", "赵六"}, {"bob", ""}};
    // "velto_7" is filed by its nickname "赵六", under Z; the empty nickname of "bob" falls back to
    // the user name, under B. The groups still hold the user names, since the display name serves
    // only to choose the section.
    const auto sections = file({"velto_7", "bob"}, [&](const std::string& name) {
        auto it = nicknames.find(name);
        return it == nicknames.end() || it->second.empty() ? name : it->second;
    });
    EXPECT_EQ((Filed{{"B", {"bob"}}, {"Z", {"velto_7"}}}), filedOf(sections));
}

TEST(SectionedListSource, NothingToFileGivesEmptyGroupsNoIndexAndNoHeaders) {
    const auto sections = file({});
    EXPECT_FALSE(sections.titles.empty());
    // Each title keeps a group even when nothing is filed, so one index serves both vectors.
    EXPECT_EQ(sections.titles.size(), sections.groups.size());
    EXPECT_TRUE(sections.indexTitles().empty());
    EXPECT_EQ(sections.indexTitles(true), sections.titles) << "a list that shows every letter";
    EXPECT_EQ(sections.headerHeight(0), 0);
    EXPECT_EQ(sections.headerView(0, 320), nullptr);
    // With `all` the header depends on the section having a title, not on its rows.
    EXPECT_EQ(sections.headerHeight(0, true), kLetterHeaderHeight);
    EXPECT_EQ(sections.pathOf([](const std::string&) { return true; }), std::nullopt);
}

TEST(SectionedListSource, TheOrderInsideASectionIsGivenBySectionTextOrByTheList) {
    // Whole names as section texts: "given" keeps the rows as they came, "by text" orders them,
    // and a list's own order is applied on top, stably.
    const std::vector<std::string> names{"Cy", "bo", "Ann", "Bea", "al"};
    const platform::IndexedCollation collation("en_US");
    struct Case {
        const char* name;
        Source sections;
        std::vector<std::string> a, b;
    };
    // Starts from the given order, then sorts by length: "al" (2) moves before "Ann" (3), while
    // "bo" (2) already stands before "Bea" (3).
    auto byLength = Source::file(names, itself, collation);
    byLength.sortWithin([](const std::string& x, const std::string& y) { return x.size() < y.size(); });
    const Case cases[] = {
        {"given", Source::file(names, itself, collation), {"Ann", "al"}, {"bo", "Bea"}},
        {"by text", Source::file(names, itself, collation, Source::Within::bySectionText),
         {"al", "Ann"}, {"Bea", "bo"}},
        {"the list's order", byLength, {"al", "Ann"}, {"bo", "Bea"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // groupOfTitle() is dereferenced unchecked, which holds because each case files rows under
        // both A and B.
        EXPECT_EQ(c.sections.groups[*c.sections.groupOfTitle("A")], c.a);
        EXPECT_EQ(c.sections.groups[*c.sections.groupOfTitle("B")], c.b);
    }
}

TEST(SectionedListSource, RowsPathsAndLetterHeadersOfTheTable) {
    const auto sections = file({"bob", "ann", "Bea"});
    // The section is looked up by title, so the test does not depend on where the collation puts
    // B.
    const auto b = *sections.groupOfTitle("B");
    EXPECT_EQ(sections.rowCount(b), 2u);
    EXPECT_EQ(sections.rowAt({b, 1}), "Bea");
    // "bob" and "Bea" share section B in the given order, so "Bea" is row 1 although it was the
    // third name.
    EXPECT_EQ(sections.pathOf([](const std::string& row) { return row == "Bea"; }),
              (platform::IndexPath{b, 1}));
    // rowCount() answers 0 for a section out of range, whereas rowAt() would throw through at().
    EXPECT_EQ(sections.rowCount(sections.groups.size()), 0u) << "past the last section";
    EXPECT_EQ(sections.headerHeight(b), kLetterHeaderHeight);
    const auto header = sections.headerView(b, 320);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), (platform::Rect{0, 0, 320, 22}));
    ASSERT_EQ(header->subviews().size(), 1u);
    const auto label = std::dynamic_pointer_cast<platform::Label>(header->subviews()[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "B");
    EXPECT_EQ(label->frame(), (platform::Rect{10, 0, 100, 22}));
}

}  // namespace
}  // namespace chatui
