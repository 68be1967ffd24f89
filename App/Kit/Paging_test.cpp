/*
 * Checks how an answer is split into rows and trailer, how page numbers count on, and how
 * `PagedRows` carries both from one request to the next. Answers are written as JSON text and
 * reduced by `idOf` to the ids of their rows, so a page compares as a list of strings. The fixture
 * stores parameters first, since a first request merges them in.
 */
#include "App/Kit/Paging.h"

#include <gtest/gtest.h>

#include "App/Backend/parameter_Dict.h"
#include "Platform/Core/AppFolders.h"

using platform::Json;

namespace {

// An object without an `id` becomes "?", so a misplaced trailer that is kept as a row stays
// visible in the result.
std::string idOf(const Json& row) { return platform::json::string(row, "id").value_or("?"); }

// The parse result is dereferenced at once, so `result` has to be valid JSON; "null" is, and gives
// an empty page.
paging::Page<std::string> page(const char* result) {
    return paging::parsePage<std::string>(*platform::json::parse(result), idOf);
}

TEST(PagingTest, TheTrailerEndsAPageAndIsNeverARow) {
    struct Case {
        const char* result;
        std::vector<std::string> rows;
        bool trailer;
    };
    const Case cases[] = {
        {R"([{"id":"1"},{"id":"2"},{"info":"more"}])", {"1", "2"}, true},
        {R"([{"id":"1"},{"id":"2"}])", {"1", "2"}, false},
        {R"([{"info":"more"}])", {}, true},
        // Only the last element can be the trailer; elements that are no objects are left out.
        {R"([{"info":1},{"id":"3"}])", {"?", "3"}, false},
        {R"([7,"x",null,{"id":"4"},[1]])", {"4"}, false},
        {R"({"id":"1"})", {}, false},
        {"null", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        const auto p = page(c.result);
        EXPECT_EQ(p.rows, c.rows);
        EXPECT_EQ(p.trailer, c.trailer);
    }
}

TEST(PagingTest, NextPageNumbers) {
    const std::pair<Json, std::string> cases[] = {
        {"1", "2"}, {"9", "10"}, {3, "4"}, {"x", "2"}, {Json(), "2"}, {"-4", "2"},
    };
    for (const auto& [cup, next] : cases) EXPECT_EQ(paging::nextPageNumber(cup), next) << cup.dump();
}

class PagedRowsTest : public ::testing::Test {
protected:
    // The stored `cup` "old" has to lose against the "1" that a first request sets.
    void SetUp() override { parameter_Dict::store(Json{{"un", "13900000001"}, {"cup", "old"}}); }
    platform::ScopedAppRoot root;
    paging::PagedRows<std::string> rows;
};

TEST_F(PagedRowsTest, FirstPageThenFurtherPagesUntilOneWithoutTrailer) {
    const Json first = rows.firstPageRequest(Json{{"tzi", ""}});
    EXPECT_EQ(first["cup"], "1");
    EXPECT_EQ(first["tzi"], "");
    EXPECT_EQ(first["un"], "13900000001");
    EXPECT_FALSE(rows.nextPageRequest()) << "nothing more is known before the first answer";

    rows.takeFirstPage(page(R"([{"id":"1"},{"id":"2"},{"info":0}])"));
    EXPECT_TRUE(rows.isMore());
    // The kept dictionary goes again with the next number and the overrides.
    parameter_Dict::store(Json{{"un", "changed"}});
    const auto second = rows.nextPageRequest(Json{{"tzi", "1"}});
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["cup"], "2");
    EXPECT_EQ((*second)["tzi"], "1");
    // Still the value from the first request: `nextPageRequest` does not read the stored
    // parameters again.
    EXPECT_EQ((*second)["un"], "13900000001");
    rows.takeNextPage(page(R"([{"id":"3"},{"info":0}])"));
    // The call itself moves `cup` on from "2", so asking twice for one page would skip one.
    EXPECT_EQ((*rows.nextPageRequest())["cup"], "3");
    rows.takeNextPage(page(R"([{"id":"4"}])"));
    EXPECT_EQ(rows.rows(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_FALSE(rows.isMore());
    EXPECT_FALSE(rows.nextPageRequest());

    // A new first page starts again from "1" and replaces every row.
    EXPECT_EQ(rows.firstPageRequest(Json::object())["cup"], "1");
    rows.takeFirstPage(page(R"([{"id":"9"},{"info":0}])"));
    EXPECT_EQ(rows.rows(), (std::vector<std::string>{"9"}));
    EXPECT_EQ((*rows.nextPageRequest())["cup"], "2");
}

TEST_F(PagedRowsTest, AnEmptyAnswerSaysNothingAboutMorePages) {
    rows.firstPageRequest(Json::object());
    rows.takeFirstPage(page(R"([{"info":0}])"));
    EXPECT_TRUE(rows.isMore());
    // An empty answer while no rows are held leaves `isMore` as the trailer set it; the next
    // answer brings a row without a trailer and ends the list.
    rows.takeNextPage(page("[]"));
    EXPECT_TRUE(rows.isMore());
    EXPECT_TRUE(rows.rows().empty());
    rows.takeNextPage(page(R"([{"id":"1"}])"));
    EXPECT_FALSE(rows.isMore());
}

}  // namespace
