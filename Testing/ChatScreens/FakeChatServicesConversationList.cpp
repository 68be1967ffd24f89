/*
 * Plays the conversation list over two collections: storedConversations, which stands for the
 * store, and conversationList, which holds what is loaded. Loading copies the first over the
 * second, so a conversation removed from the list alone comes back with the next load. Removing
 * with messages and setting an ext reach both collections, while the unread count is read from the
 * loaded list.
 */
#include <algorithm>

#include "Testing/ChatScreens/FakeChatServices.h"

namespace chatscreens {

namespace {

// The conversation of the chatter in the list (const or not), or its end.
template <class List>
auto find(List& conversations, const std::string& chatter) {
    return std::find_if(conversations.begin(), conversations.end(),
                        [&](const ChatConversationSnapshot& c) { return c.chatter == chatter; });
}

}  // namespace

ChatServices::Conversations FakeChatServices::loadConversationsFromStore() {
    calls.push_back("loadConversationsFromStore");
    conversationList = storedConversations;
    return conversationList;
}

// Removes several at once and, unlike removeConversation, raises no event.
void FakeChatServices::removeConversations(const Names& chatters, bool deleteMessages) {
    std::string line = "removeConversations";
    for (const auto& chatter : chatters) line += " " + chatter;
    calls.push_back(line + (deleteMessages ? " messages" : ""));
    const auto listed = [&](const ChatConversationSnapshot& c) {
        return std::find(chatters.begin(), chatters.end(), c.chatter) != chatters.end();
    };
    std::erase_if(conversationList, listed);
    // Without their messages the store has nothing left of them.
    if (deleteMessages) std::erase_if(storedConversations, listed);
}

void FakeChatServices::removeConversation(const std::string& chatter, bool deleteMessages) {
    calls.push_back("removeConversation " + chatter + (deleteMessages ? " messages" : ""));
    if (deleteMessages) {
        conversationMessages.erase(chatter);
        if (auto stored = find(storedConversations, chatter); stored != storedConversations.end())
            storedConversations.erase(stored);
    }
    auto it = find(conversationList, chatter);
    // A conversation that isn't loaded raises no event, though its messages and stored row may
    // already be gone by here.
    if (it == conversationList.end()) return;
    conversationList.erase(it);
    // The event carries its own copy of the rows left after the removal.
    raise([rows = conversationList](ChatEvents& listener) {
        listener.conversationListDidChange(rows);
    });
}

std::int64_t FakeChatServices::unreadMessagesCount(const std::string& chatter) const {
    auto it = find(conversationList, chatter);
    return it == conversationList.end() ? 0 : it->unreadMessagesCount;
}

void FakeChatServices::setConversationExt(const std::string& chatter, const platform::Json& ext) {
    calls.push_back("setConversationExt " + chatter);
    // Kept with a conversation held, and stored with it.
    auto held = find(conversationList, chatter);
    // A conversation that isn't loaded is left alone in the store too.
    if (held == conversationList.end()) return;
    held->ext = ext;
    if (auto stored = find(storedConversations, chatter); stored != storedConversations.end())
        stored->ext = ext;
}

}  // namespace chatscreens
