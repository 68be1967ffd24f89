/*
 * Decides where time rows stand among message rows: putting them in, dropping a repeated one where
 * two blocks join, and choosing which one goes with a deleted message. The functions keep no state
 * of their own; the caller carries lastTimeRowMs from one block to the next.
 */
#include "Chat/Conversation/ChatRows.h"

#include <algorithm>

#include "Chat/Conversation/ConversationRules.h"

namespace conversation {

ChatRows withTimeRows(const ChatRows& messageRows, std::optional<std::int64_t>& lastTimeRowMs,
                      const TimeText& timeText) {
    ChatRows rows;
    // A message brings at most one time row with it, so twice the count is the upper bound and no
    // push reallocates.
    rows.reserve(messageRows.size() * 2);
    for (const auto& row : messageRows) {
        const auto stamp = row.message.timestamp;
        if (needsTimeRow(lastTimeRowMs, stamp)) {
            ChatRow time;
            time.time = timeText(stamp);
            rows.push_back(std::move(time));
            lastTimeRowMs = stamp;
        }
        rows.push_back(row);
    }
    return rows;
}

ChatRows mergedOlder(ChatRows older, const ChatRows& current) {
    auto rest = current.begin();
    if (rest != current.end() && rest->isTime()) {
        const bool shownAlready = std::any_of(older.rbegin(), older.rend(), [&](const ChatRow& row) {
            return row.isTime() && row.time == rest->time;
        });
        if (shownAlready) ++rest;
    }
    older.insert(older.end(), rest, current.end());
    return older;
}

std::optional<std::size_t> rowOfMessage(const ChatRows& rows, const std::string& messageId) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].isTime() && rows[i].message.messageId == messageId) return i;
    return std::nullopt;
}

std::vector<std::size_t> rowsDeletedWith(const ChatRows& rows, std::size_t index) {
    if (index >= rows.size() || rows[index].isTime()) return {};
    const bool nextIsMessage = index + 1 < rows.size() && !rows[index + 1].isTime();
    // In [time, A, time, B], deleting index 1 gives {0, 1}; in [time, A, B] it gives {1}, because
    // B still stands under the time row.
    if (index > 0 && rows[index - 1].isTime() && !nextIsMessage) return {index - 1, index};
    return {index};
}

}  // namespace conversation
