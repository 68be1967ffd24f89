#pragma once

#include <string>

// The chat library's folders below the app's Library folder. Chatter names come from peers:
// one that is not a safe single file name gets no folder (the empty text).
class DirectoryUtils {
public:
    // The app's home followed by "Library".
    static std::string applicationLibraryDirectory();
    // Library/appdata/chatbuffer, created (a file in its place is removed first) and marked to
    // be skipped by backups; the path is returned in every case.
    static std::string chatBufferDir();
    // Library/appdata/<login account>/chat, created and marked like the chat buffer; empty
    // without a login account.
    static std::string chatRootDir();
    // <chat root>/<chatter>/messages, created; the four give the same folder.
    static std::string chatImageDirForChatter(const std::string& chatter);
    static std::string chatAudioDirForChatter(const std::string& chatter);
    static std::string chatVideoDirForChatter(const std::string& chatter);
    static std::string chatFileDirForChatter(const std::string& chatter);
    // A new UUID without its "-".
    static std::string generateTrimmedUUID();
};
