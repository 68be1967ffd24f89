/*
 * Takes apart and builds the paths and names of chat attachments as plain text. The functions keep
 * no state; the extension helpers rest on the two that split a path at its last slash, and these
 * ignore trailing slashes. Where no usable folder or name can be made, the result is an empty
 * optional, which fileInFolder passes on.
 */
#include "ChatService/Messages/QKMessageFiles.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/core.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/FileSystem.h"
#include "Utility/utils/DirectoryUtils.h"

namespace QKMessageFiles {

std::optional<std::string> chatterDir(std::string_view chatter) {
    std::string dir = DirectoryUtils::chatFileDirForChatter(std::string(chatter));
    if (dir.empty()) return std::nullopt;
    return dir;
}

std::string newChatFileName() {
    auto millis = static_cast<long long>(
        std::llround(platform::Clock::shared().secondsSince1970() * 1000.0));
    return fmt::format("{}_{}", platform::makeTrimmedUuidString(), millis);
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Without this the search below would cut "/" down to "".
    if (path == "/") return "/";
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
    std::string last = lastPathComponent(path);
    auto dot = last.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".amr" has none.
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

std::string deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string deletingPathExtension(std::string_view path) {
    std::string last = lastPathComponent(path);
    auto dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::string(path);
    std::string folder = deletingLastPathComponent(path);
    std::string stem = last.substr(0, dot);
    // The root is treated apart so that "/b.mp4" becomes "/b", not "//b".
    return folder.empty() ? stem : (folder == "/" ? "/" + stem : folder + "/" + stem);
}

std::optional<std::string> fileInFolder(const std::optional<std::string>& folder, std::string_view name) {
    if (!folder) return std::nullopt;
    auto safe = platform::files::sanitizedFileName(name);
    if (!safe) return std::nullopt;
    return *folder + "/" + *safe;
}

// Keeps what follows the last "/library/", in any letter case: "/x/Library/appdata/me" becomes the
// current library folder plus "/appdata/me". Without that marker the whole path is taken as
// relative to the library.
std::string rerootedPath(std::string_view stored) {
    std::string library = platform::AppFolders::library();
    std::string lower(stored);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::string_view kMarker = "/library/";
    // The lowered copy has the same length, so the position also fits `stored`.
    auto at = lower.rfind(kMarker);
    std::string_view rest = at == std::string::npos ? stored : stored.substr(at + kMarker.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) return library;
    return library + "/" + std::string(rest);
}

}  // namespace QKMessageFiles
