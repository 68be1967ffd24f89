// An account database file of any content (a restored or carried-over file is outside bytes):
// opening it migrates it or refuses it, and everything read from it comes back without a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Platform/Core/FileSystem.h"
#include "Utility/database/DXDBManager.h"
#include "Testing/testkit/FuzzInput.h"

namespace {

constexpr const char* kAccount = "fuzzer";

const std::string& library() {
    static const platform::FuzzScratchFolder folder("account_db_fuzz");
    static const std::error_code made = platform::files::createDirectories(folder.path() + "/quorvixDB");
    (void)made;
    return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = DXDBManager::databasePathForAccount(library(), kAccount);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
    platform::writeFuzzInput(path, data, size);
    DXDBManager database;
    DXDBOpenOptions options;
    options.libraryDirectory = library();
    options.payloadKey = std::string(32, 'k');
    options.busyTimeoutMilliseconds = 0;
    if (!database.openDatabaseForAccount(kAccount, options)) return 0;
    if (const auto conversations = database.fetchAllConversationsForAccount(kAccount)) {
        for (const auto& conversation : *conversations) {
            (void)database.fetchAllMessagesForChatter(conversation.chatter, kAccount);
            (void)database.unreadMessagesCountForChatter(conversation.chatter);
        }
    }
    (void)database.fetchAllGroupsForAccount(kAccount);
    (void)database.unreadMessagesCount();
    database.closeDatabase();
    return 0;
}
