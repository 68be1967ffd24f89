/*
 * Checks the folder paths and their side effects on the real file system, in one test that moves
 * from the logged-out to the logged-in state. The order matters: the empty chat root is checked
 * before the login is set, and the chatter folders after it. Odd chatter names come last, while a
 * login exists, so an empty result can only come from the name.
 */
#include "Utility/utils/DirectoryUtils.h"

#include <gtest/gtest.h>

#include "Platform/Core/FileSystem.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Utility/Category/QKFileManagerCategory.h"

namespace {

namespace files = platform::files;

TEST(DirectoryUtilsTest, FoldersOfTheChatLibrary) {
    chatsim::ChatCoreFixture sim;
    auto library = DirectoryUtils::applicationLibraryDirectory();
    // A file standing where the buffer folder belongs is replaced by the folder.
    ASSERT_FALSE(files::createDirectories(library + "/appdata"));
    // The call returns an error value that is false on success, so ASSERT_FALSE means the file was
    // written.
    ASSERT_FALSE(files::writeFileAtomically(library + "/appdata/chatbuffer", "x"));
    auto buffer = DirectoryUtils::chatBufferDir();
    EXPECT_EQ(buffer, library + "/appdata/chatbuffer");
    EXPECT_TRUE(files::isDirectory(buffer));
    EXPECT_TRUE(qkHasSkipBackupAttribute(buffer));

    EXPECT_EQ(DirectoryUtils::chatRootDir(), "");  // nobody logged in
    QKConfigManager::shareManager().setLoginInfo("anna", "pw");
    auto images = DirectoryUtils::chatImageDirForChatter("velto_12");
    EXPECT_EQ(images, library + "/appdata/anna/chat/velto_12/messages");
    EXPECT_TRUE(files::isDirectory(images));
    EXPECT_EQ(DirectoryUtils::chatAudioDirForChatter("velto_12"), images);
    EXPECT_EQ(DirectoryUtils::chatVideoDirForChatter("velto_12"), images);
    EXPECT_EQ(DirectoryUtils::chatFileDirForChatter("velto_12"), images);
    // Chatter names from peers never leave the chat root.
    for (const char* bad : {"", ".", "..", "../x", "a/b"}) EXPECT_EQ(DirectoryUtils::chatFileDirForChatter(bad), "") << bad;

    auto uuid = DirectoryUtils::generateTrimmedUUID();
    // The usual text form of a UUID has 36 characters, four of them "-", which leaves 32.
    EXPECT_EQ(uuid.size(), 32u);
    EXPECT_EQ(uuid.find('-'), std::string::npos);
}

}  // namespace
