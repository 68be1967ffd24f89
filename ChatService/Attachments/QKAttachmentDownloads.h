#pragma once

// Automatic attachment downloads: what to fetch for a body, the request headers, safe local file
// names, and the queue that runs at most eleven message downloads at once.
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QKMessage;
class IQKMessageBody;

// One file to fetch.
struct QKDownloadEntry {
    std::string downloadPath;
    std::string savePath;
    std::string secretKey;  // empty: none to present
    bool isThumbsGeneratedOnServer = false;

    bool operator==(const QKDownloadEntry&) const = default;
};

class QKAttachmentDownloadPlan {
public:
    // Entries of the automatic download: picture and video thumbnails and voice recordings.
    static std::vector<QKDownloadEntry> queueEntries(const IQKMessageBody& body, bool isEncryptedOnServer);
    // The entry of an on-demand fetch (whole attachment or thumbnail); none when the file is
    // already there.
    static std::optional<QKDownloadEntry> onDemandEntry(const IQKMessageBody& body, bool isEncryptedOnServer,
                                                        bool fullDownload);
    // Request headers of an entry: "Authorization" when the token is non-empty, "share-secret",
    // and "thumbnail": "true" for server-made thumbnails.
    static std::map<std::string, std::string> headers(const QKDownloadEntry& entry, const std::string& token);
};

// Runs at most `limit` message downloads at once; further messages wait, oldest first. The test
// of the limit and the change of the sets happen under one lock, so the bound holds exactly.
// `start` is called outside the lock and must eventually lead to finished(message).
class QKAttachmentDownloadQueue {
public:
    using MessagePtr = std::shared_ptr<QKMessage>;
    using Starter = std::function<void(const MessagePtr&)>;
    static constexpr std::size_t kDefaultLimit = 11;

    explicit QKAttachmentDownloadQueue(Starter start, std::size_t limit = kDefaultLimit);

    void add(const MessagePtr& message);
    // The download of `message` ended: it leaves the running set and the next waiting one starts.
    void finished(const MessagePtr& message);

    std::size_t downloadingCount() const;
    std::size_t waitingCount() const;
    bool isDownloading(const MessagePtr& message) const;

private:
    Starter start_;
    std::size_t limit_;
    mutable std::mutex lock_;
    std::deque<MessagePtr> waiting_;
    std::set<MessagePtr> downloading_;
};
