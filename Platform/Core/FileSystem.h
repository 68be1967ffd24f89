#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform::files {

// File operations on paths given as texts. Operations that can fail return a std::error_code
// (empty on success) or an empty optional with the reason in `*error` when given.

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);

// mkdir -p: succeeds when the folder exists already. Folders it creates are 0700.
std::error_code createDirectories(const std::string& path);

// Writes to a fresh temporary file beside `path`, flushes it to disk, then renames it over
// `path`, so a reader (or a crash at any point) sees either the old bytes or the new ones.
// The file is 0600. The parent folder must exist.
std::error_code writeFileAtomically(const std::string& path, std::string_view bytes);
std::optional<std::string> readFile(const std::string& path, std::error_code* error = nullptr);
// Deletes the temporary files that writes of `path` left behind when the process died before
// the rename. Only for an owner of `path` that knows no write of it is under way.
void removeStaleTemporaryFiles(const std::string& path);

// Fails with file_exists when `to` exists; works across file systems.
std::error_code moveItem(const std::string& from, const std::string& to);
// Copies a file or a whole folder; fails with file_exists when `to` exists.
std::error_code copyItem(const std::string& from, const std::string& to);
// Removes a file or a folder with everything in it; a missing item is an error
// (no_such_file_or_directory) that callers may ignore.
std::error_code removeItem(const std::string& path);

// Bytes of a file, or the sum of the files below a folder (links are not followed).
std::optional<std::uint64_t> itemSize(const std::string& path, std::error_code* error = nullptr);
// Names of the entries of a folder, sorted.
std::optional<std::vector<std::string>> listFolder(const std::string& path,
                                                   std::error_code* error = nullptr);

// Names that come from peers (a URL's last component, an archive entry, a chatter id used as a
// folder). A safe name is one path component: not empty, not "." or "..", without "/", "\\"
// or NUL.
bool isSafeFileName(std::string_view name);
// Replaces separators, NUL and other control characters by "_"; empty when what remains is
// still not safe ("", ".", "..").
std::optional<std::string> sanitizedFileName(std::string_view name);
// `folder` + "/" + `relativePath` when every component of the relative path is a safe name and
// the result, with links resolved as far as they exist, stays inside `folder`; empty otherwise.
std::optional<std::string> joinInside(const std::string& folder, std::string_view relativePath);

namespace testing {
// Called by writeFileAtomically after the temporary file is complete and before the rename.
// Tests use it to simulate a crash at the worst moment. Not thread-safe; tests only.
void setBeforeRenameHook(std::function<void(const std::string& temporaryPath)> hook);
}  // namespace testing

}  // namespace platform::files
