// The session and the listeners.
#include "Chat/Kit/Quorvix/QuorvixChatServices.h"

#include <algorithm>

#include "Chat/Kit/Quorvix/QuorvixServices.h"

namespace quorvixservices {

bool QuorvixChatServices::isReady() const {
    // A manager alone is not enough: one missing part makes the services not ready.
    auto chat = manager();
    return chat && chat->chat() && chat->buddies() && chat->groups() && chat->chatrooms() &&
           chat->robots();
}

std::string QuorvixChatServices::loginUsername() const {
    auto chat = manager();
    if (!chat) return {};
    const auto info = chat->loginInfo();
    // The checks go from the outside in, so the name is read only from an object that holds it as
    // a string; other shapes give an empty name.
    return info.is_object() && info.contains("username") && info["username"].is_string()
               ? info["username"].get<std::string>()
               : std::string();
}

void QuorvixChatServices::addListener(const std::shared_ptr<ChatEvents>& listener) {
    requireMainThread("ChatServices::addListener");
    if (!listener) return;
    // The library delegate is added with the first listener that finds a manager. Until then
    // `registered_` stays false and a later addListener() tries again, while the listener is kept
    // either way.
    if (!registered_) {
        if (auto chat = manager()) {
            chat->addDelegate(std::static_pointer_cast<IChatManagerDelegate>(shared_from_this()),
                              nullptr);
            registered_ = true;
        }
    }
    listeners_.push_back(listener);
}

void QuorvixChatServices::removeListener(const ChatEvents* listener) {
    requireMainThread("ChatServices::removeListener");
    std::erase_if(listeners_, [listener](const std::weak_ptr<ChatEvents>& weak) {
        auto strong = weak.lock();
        // Entries whose listener has died are swept out on the way, and a listener added twice
        // loses both entries.
        return !strong || strong.get() == listener;
    });
}

}  // namespace quorvixservices

std::shared_ptr<ChatServices> makeQuorvixChatServices() {
    return std::make_shared<quorvixservices::QuorvixChatServices>();
}
