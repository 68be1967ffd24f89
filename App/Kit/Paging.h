#pragma once
// The paging convention of the backend's lists. A list asks for page `cup` ("1", "2" ...);
// while further pages exist the backend ends `result` with a trailer, an object holding the
// key `info`, which is never a row. The request dictionary of the first page (the list's own
// keys over `GeneralParameters`) is kept and sent again, with the next `cup`, for the
// following pages.

#include <optional>
#include <utility>
#include <vector>

#include "App/Backend/BackendRequest.h"
#include "Platform/Core/Json.h"

namespace paging {

// The rows of one answer and whether it ended with the trailer. Elements that are not
// objects are left out; only the last element can be the trailer.
template <class Model>
struct Page {
    std::vector<Model> rows;
    bool trailer = false;
};

bool isTrailer(const platform::Json& element);

template <class Model, class ParseRow>
Page<Model> parsePage(const platform::Json& result, ParseRow parseRow) {
    Page<Model> page;
    if (!result.is_array()) return page;
    const std::size_t n = result.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& element = result[i];
        if (i + 1 == n && isTrailer(element)) {
            page.trailer = true;
        } else if (element.is_object()) {
            page.rows.push_back(parseRow(element));
        }
    }
    return page;
}

// The next page number after `cup` as decimal text; "2" when `cup` is no number.
std::string nextPageNumber(const platform::Json& cup);

// The rows, the kept request dictionary and whether more pages exist.
template <class Model>
class PagedRows {
public:
    // A first page: the dictionary starts again from `cup` "1" and the list's keys over
    // `GeneralParameters` as stored now.
    platform::Json firstPageRequest(const platform::Json& ownKeys) {
        auto keys = ownKeys.is_object() ? ownKeys : platform::Json::object();
        keys["cup"] = "1";
        request_ = backend::BackendRequest::mergedParameters(keys);
        return request_;
    }
    // The next page's dictionary with `overrides` set, or nothing while no more pages exist.
    std::optional<platform::Json> nextPageRequest(const platform::Json& overrides = platform::Json::object()) {
        if (!isMore_ || !request_.is_object()) return std::nullopt;
        request_["cup"] = nextPageNumber(request_.value("cup", platform::Json()));
        for (const auto& [key, value] : overrides.items()) request_[key] = value;
        return request_;
    }

    void takeFirstPage(Page<Model> page) {
        rows_ = std::move(page.rows);
        updateMore(page.trailer);
    }
    void takeNextPage(Page<Model> page) {
        for (auto& row : page.rows) rows_.push_back(std::move(row));
        updateMore(page.trailer);
    }

    const std::vector<Model>& rows() const { return rows_; }
    std::vector<Model>& rows() { return rows_; }
    bool isMore() const { return isMore_; }

private:
    // An answer that leaves no rows and no trailer says nothing about further pages.
    void updateMore(bool trailer) {
        if (!rows_.empty() || trailer) isMore_ = trailer;
    }

    std::vector<Model> rows_;
    platform::Json request_ = platform::Json::object();
    bool isMore_ = false;
};

}  // namespace paging
