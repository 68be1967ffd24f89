#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Text.h"

namespace chatui {

// Filters a list screen's rows as the user types, off the main thread. Requests come from the
// main thread; each takes a copy of the source when it is made, so later changes to the screen's
// list never reach a running job. Jobs run one at a time on the serial queue
// "cn.realtimeSearch.queue" in the order of the requests, so the result for the latest text is
// the last one delivered; the result block is called on that queue and each job carries its own
// block, so a request never answers to another screen's block.
class RealtimeSearchUtil {
public:
    template <class Item>
    using ResultBlock = std::function<void(const std::optional<std::vector<Item>>& results)>;
    // An item's display text; empty when the item has none (it then never matches).
    template <class Item>
    using NameOf = std::function<std::optional<std::string>(const Item&)>;

    static RealtimeSearchUtil& currentUtil();
    RealtimeSearchUtil();

    // With a source, a text and a block: queues a search job. Otherwise, with a block: calls it at
    // once, on the caller's thread, with the source as given. Without a block: nothing. Without
    // `nameOf`, only items that are texts themselves can match.
    template <class Item>
    void realtimeSearchWithSource(const std::optional<std::vector<Item>>& source,
                                  const std::optional<std::string>& searchText, NameOf<Item> nameOf,
                                  ResultBlock<Item> resultBlock);

    // For the search bar's cancel button. Jobs already queued still run and deliver: a screen
    // drops results it no longer wants.
    void realtimeSearchStop() {}

    // False when either is missing; true for an empty search text; otherwise whether the lower-cased
    // text contains the lower-cased search text.
    static bool realtimeSearchString(const std::optional<std::string>& searchText,
                                     const std::optional<std::string>& text);

    const std::shared_ptr<platform::DispatchQueue>& searchQueue() const { return searchQueue_; }

private:
    template <class Item>
    static std::optional<std::string> textOf(const Item& item, const NameOf<Item>& nameOf);

    std::shared_ptr<platform::DispatchQueue> searchQueue_;
};

template <class Item>
std::optional<std::string> RealtimeSearchUtil::textOf(const Item& item, const NameOf<Item>& nameOf) {
    if (nameOf) return nameOf(item);
    if constexpr (std::convertible_to<const Item&, std::string_view>) {
        return std::string(std::string_view(item));
    } else {
        return std::nullopt;
    }
}

template <class Item>
void RealtimeSearchUtil::realtimeSearchWithSource(const std::optional<std::vector<Item>>& source,
                                                  const std::optional<std::string>& searchText,
                                                  NameOf<Item> nameOf, ResultBlock<Item> resultBlock) {
    if (!resultBlock) return;
    if (!source || !searchText) {
        resultBlock(source);
        return;
    }
    searchQueue_->async([items = *source, text = *searchText, nameOf = std::move(nameOf),
                         resultBlock = std::move(resultBlock)]() mutable {
        if (text.empty()) {
            resultBlock(std::move(items));
            return;
        }
        const auto needle = platform::lowercased(text);
        std::vector<Item> results;
        for (auto& item : items) {
            const auto name = textOf(item, nameOf);
            if (name && platform::lowercased(*name).find(needle) != std::string::npos) {
                results.push_back(std::move(item));
            }
        }
        resultBlock(std::move(results));
    });
}

}  // namespace chatui
