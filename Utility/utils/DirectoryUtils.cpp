/*
 * Builds the chat library's folder paths and creates most of the folders while handing out their
 * paths. The account is read from the login state on each call and nothing is cached, so chat
 * paths change with the login. A chatter's folder is built on the chat root, so an account that
 * yields no root yields no chatter folder either.
 */
#include "Utility/utils/DirectoryUtils.h"

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/FileSystem.h"
#include "Utility/Category/QKFileManagerCategory.h"
#include "Utility/DNS/QKConfigManager.h"

namespace files = platform::files;

namespace {
std::string preparedFolder(const std::string& path) {
    if (files::exists(path) && !files::isDirectory(path)) files::removeItem(path);
    files::createDirectories(path);
    qkAddSkipBackupAttributeToItemAtPath(path);
    return path;
}

std::string messagesDirForChatter(const std::string& chatter) {
    auto root = DirectoryUtils::chatRootDir();
    // Both checks come before the parts are joined: an empty root would give "/<chatter>/messages"
    // at the top of the file system, and "../x" would step out of the chat root.
    if (root.empty() || !files::isSafeFileName(chatter)) return {};
    auto path = root + "/" + chatter + "/messages";
    files::createDirectories(path);
    return path;
}
}  // namespace

std::string DirectoryUtils::applicationLibraryDirectory() { return platform::AppFolders::home() + "/Library"; }

std::string DirectoryUtils::chatBufferDir() { return preparedFolder(applicationLibraryDirectory() + "/appdata/chatbuffer"); }

std::string DirectoryUtils::chatRootDir() {
    auto account = QKConfigManager::shareManager().loginAccount();
    // The account becomes a path component, so it has to pass the same name check as a chatter.
    if (!files::isSafeFileName(account)) return {};
    return preparedFolder(applicationLibraryDirectory() + "/appdata/" + account + "/chat");
}

std::string DirectoryUtils::chatImageDirForChatter(const std::string& chatter) { return messagesDirForChatter(chatter); }
std::string DirectoryUtils::chatAudioDirForChatter(const std::string& chatter) { return messagesDirForChatter(chatter); }
std::string DirectoryUtils::chatVideoDirForChatter(const std::string& chatter) { return messagesDirForChatter(chatter); }
std::string DirectoryUtils::chatFileDirForChatter(const std::string& chatter) { return messagesDirForChatter(chatter); }

std::string DirectoryUtils::generateTrimmedUUID() { return platform::makeTrimmedUuidString(); }
