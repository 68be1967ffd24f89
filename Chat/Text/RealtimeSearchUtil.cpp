/*
 * Holds the part of the search that is not a template: the shared instance, the queue each
 * instance creates for itself, and a direct match that runs on the caller's thread without the
 * queue.
 */
#include "Chat/Text/RealtimeSearchUtil.h"

namespace chatui {

RealtimeSearchUtil& RealtimeSearchUtil::currentUtil() {
    static RealtimeSearchUtil util;
    return util;
}

RealtimeSearchUtil::RealtimeSearchUtil()
    : searchQueue_(platform::DispatchQueue::create("cn.realtimeSearch.queue")) {}

bool RealtimeSearchUtil::realtimeSearchString(const std::optional<std::string>& searchText,
                                              const std::optional<std::string>& text) {
    if (!searchText || !text) return false;
    // Tested before the empty text, so an empty search text also matches an empty text.
    if (searchText->empty()) return true;
    if (text->empty()) return false;
    return platform::lowercased(*text).find(platform::lowercased(*searchText)) != std::string::npos;
}

}  // namespace chatui
