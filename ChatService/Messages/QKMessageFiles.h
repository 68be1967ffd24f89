#pragma once

// The path helpers of the message bodies and the optional form of the per-chatter folder.
#include <optional>
#include <string>
#include <string_view>

namespace QKMessageFiles {

// The folder of every attachment of the chatter (DirectoryUtils), or empty when the account or
// the chatter is not a safe folder name.
std::optional<std::string> chatterDir(std::string_view chatter);

// A new chat file name: a UUID without hyphens, "_", the current time in milliseconds.
std::string newChatFileName();

// The last path component the way file paths and URLs are read here: trailing "/" ignored,
// "" for "".
std::string lastPathComponent(std::string_view path);
// The extension of the last component without the dot, "" when none.
std::string pathExtension(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
std::string deletingPathExtension(std::string_view path);
// `folder`/`name` when `name` (taken from a peer) is a safe file name once sanitised; empty
// otherwise, so nothing is ever written outside the folder.
std::optional<std::string> fileInFolder(const std::optional<std::string>& folder, std::string_view name);

// The stored path moved onto the current Library folder.
std::string rerootedPath(std::string_view stored);

}  // namespace QKMessageFiles
