#pragma once

// The store an earlier version of the chat library kept, read once per account and imported
// into the account database (DXDBManager::importDataToNewDatabase).
#include <optional>
#include <string>
#include <vector>

#include "Utility/database/DXDBRecords.h"

struct DXLegacyStoreContents {
    std::vector<DXConversationRecord> conversations;
    // Bodies in the stored text form, each with its conversationChatter.
    std::vector<DXMessageRecord> messages;
    std::vector<DXGroupRecord> groups;
    // Requests (type 0) and answers (type 1).
    std::vector<DXReceiptRecord> receipts;
};

class DXLegacyStoreReader {
public:
    virtual ~DXLegacyStoreReader() = default;
    // Whether an old store exists for the account.
    virtual bool hasStore(const std::string& account) = 0;
    // Everything the old store holds; nothing when it cannot be read.
    virtual std::optional<DXLegacyStoreContents> readStore(const std::string& account) = 0;
    // Removes the old store once its contents are safely imported.
    virtual void removeStore(const std::string& account) = 0;
};

// This platform never had the old store: there is nothing to import.
class DXNoLegacyStore final : public DXLegacyStoreReader {
public:
    bool hasStore(const std::string&) override { return false; }
    std::optional<DXLegacyStoreContents> readStore(const std::string&) override {
        return DXLegacyStoreContents{};
    }
    void removeStore(const std::string&) override {}
};
