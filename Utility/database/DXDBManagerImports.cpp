// Imports into the open account database: a restored backup file and the legacy store.
#include "Utility/database/DXDBManager.h"
#include "Utility/database/DXDBManagerState.h"
#include "Utility/database/DXDBRows.h"
#include "Utility/database/DXDBSchema.h"
#include "Utility/database/DXDBStatements.h"
#include "Utility/database/DXLegacyStore.h"

using dxdb::StatementUse;

namespace {

// Name of the StoreInfo row that makes the legacy import a one-time step. Renaming it would make
// databases that are already marked look as if they had not been imported.
constexpr const char* kLegacyImportedMarker = "legacyStoreImported";

// Only the presence of the row counts; its value is not read.
bool hasMarker(DXDBManager::State& state, const char* name) {
    StatementUse select(state, "SELECT 1 FROM StoreInfo WHERE name = ?1");
    select->bind(1, name);
    return select->executeStep();
}

// OR REPLACE lets the marker be set again without a conflict. It joins a transaction that is
// already open, which importDataToNewDatabase relies on.
void setMarker(DXDBManager::State& state, const char* name) {
    StatementUse write(state, "INSERT OR REPLACE INTO StoreInfo (name, value) VALUES (?1, '1')");
    write->bind(1, name);
    write->exec();
}

}  // namespace

bool DXDBManager::importBackupDatabase(const std::string& path) {
    return dxdb::run(*queue_, *state_, "importBackupDatabase", false, [&](State& state) -> bool {
        if (path.empty()) return false;
        // Opened read-only, so the import cannot alter the backup. A file that cannot be opened
        // makes the constructor throw.
        SQLite::Database backup(path, SQLite::OPEN_READONLY);
        // user_version is 0 in a database that never set it, so the lower bound turns away foreign
        // or empty files. The upper bound turns away newer schemas: if the newest were 3, then 1
        // to 3 would pass and 0 or 4 would not.
        int version = backup.execAndGet("PRAGMA user_version").getInt();
        if (version < 1 || version > DXDBSchema::newestVersion()) {
            dxdb::logWarning("importBackupDatabase", "not an account database of this version");
            return false;
        }
        // Both tables are copied in one transaction, conversations before messages. The insert
        // results are ignored, so a record that is not stored does not stop the rest.
        dxdb::inTransaction(state, [&] {
            // A plain SQLite::Statement, because StatementUse works on the account database in
            // state while these rows come from the backup.
            SQLite::Statement conversations(
                backup,
                "SELECT chatter, type, enableUnreadMessagesCountEvent, extention "
                "FROM Conversation ORDER BY rowid");
            while (conversations.executeStep()) {
                DXConversationRecord conversation;
                conversation.chatter = conversations.getColumn(0).getString();
                conversation.conversationType = conversations.getColumn(1).getInt64();
                conversation.enableUnreadMessagesCountEvent =
                    conversations.getColumn(2).getInt64() != 0;
                conversation.ext = conversations.getColumn(3).getString();
                dxdb::insertConversationRow(state, conversation);
            }
            // readMessage takes its columns by position, so the select has to use
            // DXDB_MESSAGE_COLUMNS. Sorting by rowid hands the rows on in their stored order, the
            // order in which fetchAllMessagesForChatter lists them.
            SQLite::Statement messages(
                backup, "SELECT " DXDB_MESSAGE_COLUMNS " FROM MessageV1 ORDER BY rowid");
            while (messages.executeStep())
                dxdb::insertMessageRow(state, dxdb::readMessage(messages));
        });
        return true;
    });
}

DXLegacyImportResult DXDBManager::importDataToNewDatabase(const std::string& account,
                                                          DXLegacyStoreReader& reader,
                                                          DXLegacyGroups groups) {
    return queue_->syncResult([&] {
        // Checked before the inner run so that a wrong account is reported as notOpen and not as
        // failed. The check and the import share one syncResult call.
        if (!state_->isAccount(account)) return DXLegacyImportResult::notOpen;
        return dxdb::run(*queue_, *state_, "importDataToNewDatabase", DXLegacyImportResult::failed,
                         [&](State& state) -> DXLegacyImportResult {
                             if (hasMarker(state, kLegacyImportedMarker))
                                 return DXLegacyImportResult::alreadyImported;
                             if (!reader.hasStore(account)) {
                                 // Remembers the absence of a store as well, so the next call
                                 // answers alreadyImported without asking the reader.
                                 setMarker(state, kLegacyImportedMarker);
                                 return DXLegacyImportResult::nothingToImport;
                             }
                             auto contents = reader.readStore(account);
                             // No marker is set on this path, so a later call tries the import
                             // again.
                             if (!contents) return DXLegacyImportResult::failed;
                             dxdb::inTransaction(state, [&] {
                                 for (const auto& conversation : contents->conversations)
                                     dxdb::insertConversationRow(state, conversation);
                                 for (const auto& message : contents->messages)
                                     dxdb::insertMessageRow(state, message);
                                 // When groups are left out, the marker is still set and the store
                                 // removed, so a later call will not fetch them.
                                 if (groups == DXLegacyGroups::import) {
                                     for (const auto& group : contents->groups)
                                         dxdb::insertGroupRow(state, group);
                                 }
                                 for (const auto& receipt : contents->receipts)
                                     dxdb::insertReceiptRow(state, receipt);
                                 // Set in the same transaction as the rows, so the marker cannot
                                 // be committed without them, nor they without it.
                                 setMarker(state, kLegacyImportedMarker);
                             });
                             // Only once the rows are committed may the old store go.
                             try {
                                 // A failure here is logged and kept from leaving the lambda,
                                 // because the rows are already committed and the import has
                                 // succeeded.
                                 reader.removeStore(account);
                             } catch (const std::exception& failure) {
                                 dxdb::logFailure("importDataToNewDatabase", failure);
                             }
                             return DXLegacyImportResult::imported;
                         });
    });
}
