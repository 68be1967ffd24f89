/*
 * Stands in for the chat stream by recording traffic instead of sending it. Outgoing messages land
 * in the sent or the pending list, while receipts pass through acknowledge() as text. One mutex
 * guards the lists, and the connection flag decides what is kept.
 */
#include "Testing/ChatTestKit/FakeChatTransport.h"

#include <utility>

#include "ChatService/Stanzas/QKMessageStanzas.h"

namespace chattest {

bool FakeChatTransport::sendMessage(const XMPPChatdata& record) {
    std::lock_guard lock(mutex_);
    if (!connected_ || refuseSends) {
        pending_.push_back(record.chatId);
        return false;
    }
    sent_.push_back(record);
    return true;
}

void FakeChatTransport::removePendingChat(const std::string& chatId) {
    std::lock_guard lock(mutex_);
    removed_.push_back(chatId);
    std::erase(pending_, chatId);
}

// The write is counted even when the stream is closed and the acknowledgement is lost.
void FakeChatTransport::sendAck(const XMPPReceiptResp& receipt) {
    ++acknowledgementWrites_;
    acknowledge("read:" + receipt.chatId + ">" + receipt.toJid);
}

void FakeChatTransport::sendDelivered(const XMPPReceiptResp& receipt) {
    ++acknowledgementWrites_;
    acknowledge("delivered:" + receipt.chatId + ">" + receipt.toJid);
}

// An empty list is no write at all. The stream can drop between two receipts of one list, which
// loses the rest.
void FakeChatTransport::sendDelivered(const std::vector<XMPPReceiptResp>& receipts) {
    if (receipts.empty()) return;
    ++acknowledgementWrites_;
    for (const auto& receipt : receipts) acknowledge("delivered:" + receipt.chatId + ">" + receipt.toJid);
}

// The lock ends before the hook runs, since a hook that calls back into the lists would deadlock
// on mutex_.
void FakeChatTransport::acknowledge(std::string what) {
    {
        std::lock_guard lock(mutex_);
        if (connected_) {  // acknowledgements on a closed stream are lost
            acknowledgements_.push_back(std::move(what));
            // Counts all acknowledgements kept so far: with dropAfter 2 the second is kept and
            // closes the stream. After a reconnect the third is kept and closes it again.
            if (dropAfter >= 0 && static_cast<int>(acknowledgements_.size()) >= dropAfter)
                connected_ = false;
        }
    }
    // A copy: the hook may replace itself.
    if (auto hook = onAcknowledgement) hook();
}

std::vector<XMPPChatdata> FakeChatTransport::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::size_t FakeChatTransport::sentCount() const {
    return sent().size();
}

std::vector<std::string> FakeChatTransport::pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

std::vector<std::string> FakeChatTransport::removed() const {
    std::lock_guard lock(mutex_);
    return removed_;
}

std::vector<std::string> FakeChatTransport::acknowledgements() const {
    std::lock_guard lock(mutex_);
    return acknowledgements_;
}

}  // namespace chattest
