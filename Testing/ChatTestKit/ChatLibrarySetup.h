#pragma once

#include <string>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"

namespace chattest {

// A test key; deployments configure their own.
inline constexpr const char* kTestPayloadKey = "test-payload-key-0123456789abcdef";

// The chat library set up offline, as tests, benchmarks and fuzz targets need it: a fresh app
// root, the test payload key, the configuration of a test service, a login account (nothing is
// logged in on a server), and the messages' process-wide state (pool, ids, cryptor, group
// nickname lookup) empty. The end undoes all of it. Uses no test framework.
class ChatLibrarySetup {
public:
    struct Options {
        std::string appKey = "org#app";
        std::string chatDomain = "chat.test";
        std::string groupDomain = "conference.chat.test";
        std::string dnsUrl;
        // The login information the library works with; no account when empty.
        std::string account = "velto_me";
        std::string password = "secret-password";
    };

    ChatLibrarySetup() : ChatLibrarySetup(Options{}) {}
    explicit ChatLibrarySetup(const Options& options);
    ~ChatLibrarySetup();
    ChatLibrarySetup(const ChatLibrarySetup&) = delete;
    ChatLibrarySetup& operator=(const ChatLibrarySetup&) = delete;

    const std::string& appRoot() const { return root_.path(); }

    // Forgets the configuration, the host lists and the messages' process-wide state.
    static void resetLibrary();

private:
    platform::ScopedAppRoot root_;
    platform::ScopedSetting payloadKey_;
};

}  // namespace chattest
