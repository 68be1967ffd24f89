#pragma once
// The paging state of a list loaded in pages that each name the next one (the library's cursor
// pages, or a conversation's older messages): the rows in order, the next cursor, whether a next
// page is under way, and the state a footer shows. It only decides: the screen asks it for a
// request, sends that request, and gives the answer back with the request's ticket.
//
// A reload starts a new generation: the paging state goes back to the first page and every
// answer of an older generation is dropped when it comes, so a next page that was under way
// when the user pulled to refresh never lands in the new list. A first page that fails keeps
// the rows on screen (with nothing to page after them); a next page that fails keeps its cursor,
// so asking for the next page again retries it.
//
//     auto request = loader.reload();                       // or loader.nextPage()
//     chat->fetchPublicGroups(request.cursor, 50, [=](const auto& page, const auto& error) {
//         if (loader.take(request, page, error) != PageTaken::stale) table->reloadData();
//     });
//
// One thread (the main thread of a screen); no locks.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Chat/Kit/ChatSnapshots.h"
#include "ChatService/Base/QKError.h"

// What a footer under the list shows (the values are the load-more footer's states).
enum class PagingState : std::int64_t {
    initial = 0,      // nothing asked yet
    more = 1,         // more pages may follow
    loadingMore = 2,  // a next page is under way
    end = 3,          // no further page
    failed = 4,       // the last page asked for failed
};

enum class PageTaken {
    shown,   // the rows changed
    failed,  // the request failed; the rows are as they were
    stale,   // the answer of an older generation, or of a request already answered: dropped
};

// Where a next page's rows go: after the rows (a list going down) or before them (older
// messages above a conversation).
enum class PageGrowth { append, prepend };

template <class Row>
class PagedLoader {
public:
    // A page asked for: the ticket its answer comes back with.
    struct Request {
        std::uint64_t generation = 0;
        bool firstPage = true;
        std::string cursor;  // empty for the first page
    };

    // A page with the request it answers (what a screen's answer method gets).
    struct Answered {
        Request request;
        ChatPage<Row> page;
    };
    // The answer of a service call, tagged with its request.
    template <class AnswerAnswered>
    static auto tagged(Request request, AnswerAnswered answer) {
        return [request = std::move(request), answer = std::move(answer)](
                   const ChatPage<Row>& page, const QKErrorPtr& error) {
            answer(Answered{request, page}, error);
        };
    }

    explicit PagedLoader(PageGrowth growth = PageGrowth::append) : growth_(growth) {}

    const std::vector<Row>& rows() const { return rows_; }
    const std::string& cursor() const { return cursor_; }
    PagingState state() const { return state_; }
    bool isGettingMore() const { return state_ == PagingState::loadingMore; }

    // The first page again: a new generation, no cursor, no next page under way.
    Request reload() {
        ++generation_;
        cursor_.clear();
        firstPagePending_ = true;
        if (state_ == PagingState::loadingMore) state_ = PagingState::more;
        return {generation_, true, {}};
    }

    // The page after the rows, when there is one and none is under way.
    std::optional<Request> nextPage() {
        if (isGettingMore() || cursor_.empty()) return std::nullopt;
        state_ = PagingState::loadingMore;
        return Request{generation_, false, cursor_};
    }

    // The answer of `request`.
    PageTaken take(const Request& request, const ChatPage<Row>& page, const QKErrorPtr& error) {
        if (request.generation != generation_) return PageTaken::stale;
        if (request.firstPage ? !firstPagePending_
                              : state_ != PagingState::loadingMore || request.cursor != cursor_)
            return PageTaken::stale;
        firstPagePending_ = false;
        if (error) {
            state_ = PagingState::failed;
            return PageTaken::failed;
        }
        if (request.firstPage) {
            rows_ = page.rows;
        } else if (growth_ == PageGrowth::append) {
            rows_.insert(rows_.end(), page.rows.begin(), page.rows.end());
        } else {
            rows_.insert(rows_.begin(), page.rows.begin(), page.rows.end());
        }
        cursor_ = page.cursor;
        state_ = cursor_.empty() ? PagingState::end : PagingState::more;
        return PageTaken::shown;
    }

    PageTaken take(const Answered& answered, const QKErrorPtr& error) {
        return take(answered.request, answered.page, error);
    }

    // Takes the first row that `matches` out of the list (a row that went away meanwhile).
    template <class Matches>
    bool removeFirst(Matches matches) {
        for (auto it = rows_.begin(); it != rows_.end(); ++it) {
            if (matches(*it)) {
                rows_.erase(it);
                return true;
            }
        }
        return false;
    }

private:
    PageGrowth growth_;
    std::vector<Row> rows_;
    std::string cursor_;
    PagingState state_ = PagingState::initial;
    std::uint64_t generation_ = 0;
    bool firstPagePending_ = false;  // the reload of this generation has not answered yet
};
