// Chatrooms.
#include "Testing/ChatScreens/FakeChatServices.h"

namespace chatscreens {

ChatServices::ChatroomInfo FakeChatServices::chatroomInfo(const std::string& chatroomId) const {
    auto it = chatroomDetails.find(chatroomId);
    // An unknown id still gives a chatroom, with only the id filled in. Being const, the method
    // can't add to `calls`.
    return it == chatroomDetails.end() ? ChatroomInfo{chatroomId} : it->second.chatroom;
}

void FakeChatServices::fetchChatroomDetail(const std::string& chatroomId,
                                           Answer<ChatroomDetail> answer) {
    calls.push_back("fetchChatroomDetail " + chatroomId);
    auto it = chatroomDetails.find(chatroomId);
    if (it == chatroomDetails.end()) {
        // The explicit error takes precedence over a scripted one, which stays queued until a call
        // for a known id.
        this->answer("fetchChatroomDetail", std::move(answer), ChatroomDetail{},
                     QKError::errorWithCode(QKErrorChatroomInvalidIDNULL));
        return;
    }
    this->answer("fetchChatroomDetail", std::move(answer), it->second);
}

}  // namespace chatscreens
