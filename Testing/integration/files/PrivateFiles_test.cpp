// Everything the app keeps under its root is its user's alone: the user defaults, the secure
// store, the logs, the chat database with its journals and downloads.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/SecureStore.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Net/HttpClient.h"
#include "Testing/testkit/HttpTestServer.h"
#include "Utility/database/DXDBManager.h"

namespace {

namespace fs = std::filesystem;

// Each store writes one item under a scoped root, then a walk over the whole tree compares
// permission bits. The database is still open and the log still rolling during the walk, so files
// that exist only while in use are checked too.
TEST(PrivateFiles, EveryFileUnderTheRootIs0600AndEveryFolder0700) {
    platform::ScopedAppRoot root;
    auto defaults = platform::UserDefaults::standard();
    defaults->setString("0", "islogin");
    defaults->synchronize();
    ASSERT_FALSE(platform::SecureStore::standard()->setValue(platform::Json("secret"), "password"));

    ASSERT_FALSE(platform::log::enableRollingFiles("Logs"));
    platform::log::logger("files")->warn("a line for the file");
    platform::log::flushAll();

    DXDBOpenOptions options;
    options.payloadKey = std::string(32, 'k');
    DXDBManager database;
    ASSERT_TRUE(database.openDatabaseForAccount("anna", options));

    platform::HttpTestServer server;
    server.answer("GET", "/picture", platform::TestAnswer::bytes("bytes", "image/png"));
    const auto picture = platform::AppFolders::documents() + "/welcome/picture";
    // The standard library asks for 0777 less the umask, so this folder passes the check below
    // only if the umask shuts out group and others or later code narrows it.
    fs::create_directories(fs::path(picture).parent_path());
    ASSERT_FALSE(platform::HttpClient().sendAndWait(platform::HttpRequest::download(server.url("/picture"), picture)).error);

    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        struct stat info {};
        // lstat doesn't follow links, so a link would be judged by its own mode.
        ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
        // Drops the file type bits: 0100600 becomes 0600.
        const auto mode = info.st_mode & 0777;
        if (entry.is_directory()) {
            EXPECT_EQ(mode, 0700u) << entry.path();
        } else {
            ++files;
            EXPECT_EQ(mode, 0600u) << entry.path();
        }
    }
    // A lower bound, since journals may add files; it also stops an empty walk from passing.
    EXPECT_GE(files, 5u);  // defaults, secure store, log, database, picture
    database.closeDatabase();
    platform::log::disableRollingFiles();
}

}  // namespace
