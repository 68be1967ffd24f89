#pragma once
// A screen that listens to the chat library: `Self` derives from ChatListener<Self> (and from
// AppScreen<Self>), overrides the ChatEvents it wants and calls listenToChat() once it is made
// (viewDidLoad). The registration is the library's usual pattern (remove, then add, events on
// the main queue) and ends with the screen.

#include <memory>

#include "Chat/Kit/ChatServices.h"
#include "Chat/Kit/MainThread.h"

template <class Self>
class ChatListener : public ChatEvents {
public:
    ~ChatListener() override {
        if (auto services = listenedTo_.lock()) services->removeListener(this);
    }

protected:
    void listenToChat(const ChatServicesPtr& services) {
        requireMainThread("ChatListener::listenToChat");
        if (!services) return;
        services->removeListener(this);
        services->addListener(
            std::static_pointer_cast<ChatEvents>(static_cast<Self&>(*this).self()));
        listenedTo_ = services;
    }

private:
    std::weak_ptr<ChatServices> listenedTo_;
};
