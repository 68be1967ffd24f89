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
    static const std::string folder = [] {
        char pattern[] = "/tmp/account_db_fuzz_XXXXXX";
        const std::string made = mkdtemp(pattern) ? pattern : "/tmp";
        platform::files::createDirectories(made + "/quorvixDB");
        return made;
    }();
    return folder;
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
