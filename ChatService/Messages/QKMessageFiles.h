#pragma once

// The folders and file helpers of the message bodies. The chat buffer and the per-chatter
// folders follow the library's folder layout under Library/appdata.
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Graphics/Geometry.h"

namespace platform {
class Image;
}

namespace QKMessageFiles {

// Library/appdata/chatbuffer, created when missing.
std::string chatBufferDir();
// Library/appdata/<login account>/chat/<chatter>/messages, created when missing: the folder of
// every attachment of the chatter. Empty when the account or the chatter is not a safe folder
// name.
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

// The factor that brings a picture of `size` into `box` (1 when it fits), in single precision.
double calculateInSampleSize(platform::Size box, platform::Size size);
// The picture scaled by `quality` (0 counts as 1) on both sides, written as JPEG with quality
// × 0.5 to `path`, replacing a file there. False when nothing could be written.
bool saveImage(const platform::Image& image, const std::string& path, double quality);

}  // namespace QKMessageFiles
