/*
 * Checks the service terms as data and as laid-out rows: the articles must keep their count, order
 * and numbering, and a row must be as tall as its wrapped text.
 */
#include "App/Login/fuwuyinsiViewController.h"

#include <gtest/gtest.h>

#include "Platform/Graphics/TextLayout.h"

namespace {

TEST(ServiceTerms, EighteenNumberedArticlesInOrder) {
    const char* ordinals[] = {"第一条", "第二条", "第三条", "第四条", "第五条", "第六条", "第七条", "第八条", "第九条",
                              "第十条", "第十一条", "第十二条", "第十三条", "第十四条", "第十五条", "第十六条",
                              "第十七条", "第十八条"};
    auto articles = fuwuyinsiViewController::articles();
    ASSERT_EQ(articles.size(), 18u);
    for (std::size_t i = 0; i < articles.size(); ++i) {
        // rfind from position 0 can match only at the start, so 0 means the article opens with a
        // tab, its ordinal and a space.
        EXPECT_EQ(articles[i].rfind(std::string("\t") + ordinals[i] + " ", 0), 0u) << i;
    }
}

TEST(ServiceTerms, LongestArticleRowHoldsAllItsLinesOnEveryWidth) {
    auto first = fuwuyinsiViewController::articles().front();
    double oneLine = platform::measureText("第", platform::Font::systemFont(15)).height;
    for (double width : {320.0, 375.0, 414.0}) {
        double height = fuwuyinsiViewController::rowHeight(first, width);
        // The text wraps 20 points narrower than the row: at 320 it gets 300.
        auto fitted = platform::measureText(first, platform::Font::systemFont(15), width - 20);
        EXPECT_DOUBLE_EQ(height, fitted.height + 20) << width;
        EXPECT_GT(height, 3 * oneLine) << width;  // several lines, not one clipped line
    }
}

}  // namespace
