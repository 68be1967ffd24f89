#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ChatService/Messages/XMPPChatdata.h"
#include "ChatService/Stanzas/QKChatTransport.h"

namespace chattest {

// The chat stream of the send and receive pipelines' tests: connected or not, and what went out.
// Thread-safe.
class FakeChatTransport : public QKChatTransport {
public:
    bool isConnected() const override { return connected_; }
    void setConnected(bool connected) { connected_ = connected; }

    // Sent while connected (and not refusing); otherwise the record waits in the pending chats.
    bool sendMessage(const XMPPChatdata& record) override;
    void removePendingChat(const std::string& chatId) override;
    // Recorded as "read:<id>><to>" and "delivered:<id>><to>"; lost while disconnected.
    void sendAck(const XMPPReceiptResp& receipt) override;
    void sendDelivered(const XMPPReceiptResp& receipt) override;
    // Each as one acknowledgement; together they count as one write.
    void sendDelivered(const std::vector<XMPPReceiptResp>& receipts) override;

    std::vector<XMPPChatdata> sent() const;
    std::size_t sentCount() const;
    std::vector<std::string> pending() const;
    std::vector<std::string> removed() const;
    std::vector<std::string> acknowledgements() const;
    // Writes the acknowledgements took: one each, one per list sent together.
    int acknowledgementWrites() const { return acknowledgementWrites_.load(); }

    // Connected, but every send ends in the pending chats (the stream dropped meanwhile).
    std::atomic<bool> refuseSends{false};
    // Drops the stream after this many acknowledgements (negative: never).
    std::atomic<int> dropAfter{-1};
    // Runs after each acknowledgement handed over (what other threads do meanwhile). Set it
    // before the pipeline runs.
    std::function<void()> onAcknowledgement;

private:
    void acknowledge(std::string what);

    std::atomic<bool> connected_{true};
    std::atomic<int> acknowledgementWrites_{0};
    mutable std::mutex mutex_;
    std::vector<XMPPChatdata> sent_;             // guarded by mutex_
    std::vector<std::string> pending_;           // guarded by mutex_
    std::vector<std::string> removed_;           // guarded by mutex_
    std::vector<std::string> acknowledgements_;  // guarded by mutex_
};

}  // namespace chattest
