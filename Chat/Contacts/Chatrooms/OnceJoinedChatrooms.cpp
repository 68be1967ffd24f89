/*
 * Reads and edits one dictionary per login name in the user defaults. A change reads the whole
 * dictionary, removes the entry and writes the whole back under the same key.
 */
#include "Chat/Contacts/Chatrooms/OnceJoinedChatrooms.h"

#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"

OnceJoinedChatrooms::OnceJoinedChatrooms(std::shared_ptr<platform::UserDefaults> defaults,
                                         std::string loginUsername)
    : defaults_(std::move(defaults)), loginUsername_(std::move(loginUsername)) {}

std::vector<chatroomrules::MyChatroom> OnceJoinedChatrooms::records() const {
    if (!defaults_ || loginUsername_.empty()) return {};
    return chatroomrules::onceJoinedFromDictionary(
        defaults_->dictionaryForKey(chatKey::onceJoinedChatrooms(loginUsername_)));
}

bool OnceJoinedChatrooms::forget(const std::string& chatroomId) {
    if (!defaults_ || loginUsername_.empty()) return false;
    const auto key = chatKey::onceJoinedChatrooms(loginUsername_);
    auto stored = defaults_->dictionaryForKey(key);
    // A missing or non-object value counts as nothing stored. Returning here also keeps an unknown
    // id from causing a needless write.
    if (!stored.is_object() || !stored.contains(chatroomId)) return false;
    stored.erase(chatroomId);
    defaults_->setObject(stored, key);
    defaults_->synchronize();
    return true;
}
