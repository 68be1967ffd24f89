/*
 * Plays the part of a screen against the loader, with rows of plain ints and no service behind it:
 * a test asks for a request, then hands back a made-up page or error. What matters is the order of
 * reload(), nextPage() and take(), since it decides whether an answer is shown, failed or stale.
 * Tests that need a list already on screen start from a helper that has taken one first page.
 */
#include "Chat/Kit/PagedLoader.h"

#include <gtest/gtest.h>

namespace {

using Loader = PagedLoader<int>;
using Page = ChatPage<int>;

// take() only looks at whether an error is set, so the code chosen here makes no difference.
const QKErrorPtr kFailure = QKError::errorWithCode(QKErrorServerNotReachable);

// A loader that has shown the first page (1, 2) with a next page "c2".
Loader firstPageShown(PageGrowth growth = PageGrowth::append) {
    Loader loader(growth);
    const auto request = loader.reload();
    EXPECT_EQ(loader.take(request, {{1, 2}, "c2"}, nullptr), PageTaken::shown);
    return loader;
}

TEST(PagedLoader, PagesToTheEndAndAsksForNothingAfterIt) {
    Loader loader;
    EXPECT_EQ(loader.state(), PagingState::initial);
    EXPECT_FALSE(loader.nextPage()) << "no cursor before the first page";
    auto first = loader.reload();
    EXPECT_TRUE(first.firstPage);
    EXPECT_EQ(first.cursor, "");
    EXPECT_EQ(loader.take(first, {{1, 2}, "c2"}, nullptr), PageTaken::shown);
    EXPECT_EQ(loader.state(), PagingState::more);

    auto next = loader.nextPage();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->cursor, "c2");
    EXPECT_TRUE(loader.isGettingMore());
    EXPECT_FALSE(loader.nextPage()) << "never two next pages at once";
    // The empty cursor of this page, not its single row, is what turns the state to end.
    EXPECT_EQ(loader.take(*next, {{3}, ""}, nullptr), PageTaken::shown);
    EXPECT_EQ(loader.rows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loader.state(), PagingState::end);
    EXPECT_FALSE(loader.nextPage()) << "an empty cursor ends the list";
}

TEST(PagedLoader, ANextPageUnderWayWhenTheListReloadsIsDropped) {
    auto loader = firstPageShown();
    auto next = loader.nextPage();
    ASSERT_TRUE(next);
    // The reload moves the generation from 1 to 2, while the request in `next` still carries 1.
    auto reload = loader.reload();
    EXPECT_FALSE(loader.isGettingMore()) << "the reload resets the paging state";
    EXPECT_EQ(loader.cursor(), "");

    // The old next page answers after the reload started, then before it answers.
    EXPECT_EQ(loader.take(*next, {{3, 4}, "c3"}, nullptr), PageTaken::stale);
    EXPECT_EQ(loader.take(reload, {{10, 11}, "d2"}, nullptr), PageTaken::shown);
    EXPECT_EQ(loader.rows(), (std::vector<int>{10, 11}));
    // The state is `more` again by now, and the generation check alone is enough to drop this
    // answer.
    EXPECT_EQ(loader.take(*next, {{3, 4}, "c3"}, nullptr), PageTaken::stale);
    EXPECT_EQ(loader.rows(), (std::vector<int>{10, 11})) << "no page of the old list mixed in";

    auto fresh = loader.nextPage();
    ASSERT_TRUE(fresh) << "paging goes on from the new first page";
    EXPECT_EQ(fresh->cursor, "d2");
}

TEST(PagedLoader, OnlyTheNewestOfTwoReloadsIsShown) {
    Loader loader;
    auto older = loader.reload();
    auto newer = loader.reload();
    // The answers come in the opposite order to the requests: generation 2 is shown first, then
    // generation 1 is refused before its page is looked at.
    EXPECT_EQ(loader.take(newer, {{2}, ""}, nullptr), PageTaken::shown);
    EXPECT_EQ(loader.take(older, {{1}, "x"}, nullptr), PageTaken::stale);
    EXPECT_EQ(loader.rows(), (std::vector<int>{2}));
    EXPECT_EQ(loader.state(), PagingState::end);
}

TEST(PagedLoader, FailuresKeepTheRowsAndTellWhatComesNext) {
    struct Case {
        const char* name;
        bool failFirstPage;
        std::vector<int> rowsAfter;
        std::string cursorAfter;  // the retry of a next page; none after a failed first page
    };
    // A reload clears the cursor before its answer comes, so a failed first page leaves nothing to
    // page after. A failed next page leaves "c2" in place for the retry.
    for (const auto& c : {Case{"first page", true, {1, 2}, ""},
                          Case{"next page", false, {1, 2}, "c2"}}) {
        SCOPED_TRACE(c.name);
        auto loader = firstPageShown();
        const auto request = c.failFirstPage ? loader.reload() : *loader.nextPage();
        // A page comes along with the error to show that its row 9 and cursor "z" are ignored.
        EXPECT_EQ(loader.take(request, {{9}, "z"}, kFailure), PageTaken::failed);
        EXPECT_EQ(loader.rows(), c.rowsAfter);
        EXPECT_EQ(loader.state(), PagingState::failed);
        EXPECT_FALSE(loader.isGettingMore());
        EXPECT_EQ(loader.take(request, {{9}, "z"}, nullptr), PageTaken::stale) << "answered once";
        const auto retry = loader.nextPage();
        EXPECT_EQ(retry ? retry->cursor : "", c.cursorAfter);
    }
}

TEST(PagedLoader, OlderPagesGoBeforeTheRowsWhenTheListGrowsUpwards) {
    auto loader = firstPageShown(PageGrowth::prepend);
    auto older = loader.nextPage();
    ASSERT_TRUE(older);
    // The older page keeps its own order and goes in front as a block: -1, 0 and then 1, 2.
    loader.take(*older, {{-1, 0}, ""}, nullptr);
    EXPECT_EQ(loader.rows(), (std::vector<int>{-1, 0, 1, 2}));
}

TEST(PagedLoader, ARowThatWentAwayLeavesTheListAndPagingGoesOn) {
    auto loader = firstPageShown();
    EXPECT_TRUE(loader.removeFirst([](int row) { return row == 1; }));
    EXPECT_FALSE(loader.removeFirst([](int row) { return row == 7; }));
    EXPECT_EQ(loader.rows(), (std::vector<int>{2}));
    // Taking a row out leaves the cursor alone, so "c2" can still be asked for.
    EXPECT_TRUE(loader.nextPage());
}

}  // namespace
