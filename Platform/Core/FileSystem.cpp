/*
 * Implements the file operations with POSIX calls where flags, modes and flushing matter, and with
 * std::filesystem elsewhere. The std::filesystem calls that touch the disk take an error_code, so
 * failures come back as results instead of exceptions. Moving, copying and removing first ask
 * exists(), which looks at a link itself, not at its target. Names from outside are judged by
 * isSafeFileName, on which both sanitizedFileName and joinInside build. The only shared state is
 * the hook that runs just before a rename.
 */
#include "Platform/Core/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform::files {
namespace fs = std::filesystem;

namespace {

// A function-local static is built on first use, so the hook is ready whatever the order of static
// initialisation.
std::function<void(const std::string&)>& beforeRenameHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The generic category lets callers compare the result with std::errc values.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// write() may take only part of the bytes: if 4 of 10 are written, the loop goes on with the
// remaining 6. An interrupted call wrote nothing and is repeated. Empty input succeeds without a
// call.
std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Flushing the folder makes a rename in it durable. This is best effort: the new file is already
// in place, so failures are not reported. A bare file name has an empty parent, which stands for
// the current folder.
void syncFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

// The link itself is examined, so a dangling link counts as existing; copies and moves then refuse
// it as a target, and removeItem can delete it.
bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Unlike exists(), this follows links, so a link to a folder counts as a folder.
bool isDirectory(const std::string& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

bool isRegularFile(const std::string& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

std::error_code createDirectories(const std::string& path) {
    if (path.empty()) return std::make_error_code(std::errc::invalid_argument);
    // Each missing folder from the top down, so every one created is private.
    fs::path partial;
    // "/a/b/" yields "/", "a", "b" and an empty last component; the root and the empty one need no
    // mkdir.
    for (const auto& component : fs::path(path)) {
        partial /= component;
        if (component.empty() || component == "/") continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return lastError();
    }
    // EEXIST above is also what mkdir reports for a plain file, so only this check tells a file at
    // `path` from a folder.
    std::error_code error;
    if (!fs::is_directory(path, error)) return std::make_error_code(std::errc::not_a_directory);
    return {};
}

std::error_code writeFileAtomically(const std::string& path, std::string_view bytes) {
    const fs::path target(path);
    // A path such as "a/" names no file.
    if (target.filename().empty()) return std::make_error_code(std::errc::invalid_argument);
    // "/d/prefs.json" gives "/d/.prefs.json.tmp-XXXXXX", whose X's mkostemp replaces in place.
    // Staying in the target's folder keeps the rename within one file system, where it replaces
    // the old file in one step. removeStaleTemporaryFiles relies on the same pattern.
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) return lastError();
    // For failures while `fd` is open. The caller's error is evaluated before close and unlink
    // run, so they cannot overwrite the errno it came from.
    const auto fail = [&](std::error_code error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return error;
    };
    if (auto error = writeAll(fd, bytes)) return fail(error);
    // The bytes must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete contents.
    if (::fsync(fd) != 0) return fail(lastError());
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        return lastError();
    }
    if (beforeRenameHook()) beforeRenameHook()(temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first because unlink can change errno.
        const auto error = lastError();
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolder(target.parent_path());
    return {};
}

// Reads until read() returns 0 instead of trusting a size taken beforehand. An empty file gives an
// empty string, not an empty optional; an error midway discards what was read.
std::optional<std::string> readFile(const std::string& path, std::error_code* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = lastError();
        return std::nullopt;
    }
    std::string contents;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            if (error) *error = lastError();
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0) break;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    if (error) error->clear();
    return contents;
}

void removeStaleTemporaryFiles(const std::string& path) {
    const fs::path target(path);
    const std::string prefix = "." + target.filename().string() + ".tmp-";
    std::error_code error;
    for (fs::directory_iterator
             it(target.parent_path().empty() ? fs::path(".") : target.parent_path(), error),
         end;
         !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        // mkostemp fills exactly six characters. For "prefs.json" the prefix has 16 characters, so
        // only names of 22 match: "a1b2c3" after the prefix fits, "short" does not.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

std::error_code moveItem(const std::string& from, const std::string& to) {
    std::error_code error;
    if (!exists(from)) return std::make_error_code(std::errc::no_such_file_or_directory);
    // rename() alone would silently replace an existing file.
    if (exists(to)) return std::make_error_code(std::errc::file_exists);
    fs::rename(from, to, error);
    // A rename cannot cross file systems, so the item is copied instead, and the source is removed
    // only after the copy succeeded.
    if (error == std::errc::cross_device_link) {
        if (auto copyError = copyItem(from, to)) return copyError;
        return removeItem(from);
    }
    return error;
}

std::error_code copyItem(const std::string& from, const std::string& to) {
    std::error_code error;
    if (!exists(from)) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (exists(to)) return std::make_error_code(std::errc::file_exists);
    // Links are copied as links; without copy_symlinks their targets' contents would be copied.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return error;
}

std::error_code removeItem(const std::string& path) {
    std::error_code error;
    // remove_all treats a missing item as success, so it has to be caught here.
    if (!exists(path)) return std::make_error_code(std::errc::no_such_file_or_directory);
    fs::remove_all(path, error);
    return error;
}

std::optional<std::uint64_t> itemSize(const std::string& path, std::error_code* error) {
    std::error_code local;
    const auto status = fs::symlink_status(path, local);
    if (local || !fs::exists(status)) {
        if (error)
            *error = local ? local : std::make_error_code(std::errc::no_such_file_or_directory);
        return std::nullopt;
    }
    if (!fs::is_directory(status)) {
        // A link given as `path`, like any other item that is neither file nor folder, counts as 0
        // bytes.
        const auto size = fs::is_regular_file(status) ? fs::file_size(path, local) : 0;
        if (local) {
            if (error) *error = local;
            return std::nullopt;
        }
        return size;
    }
    std::uint64_t total = 0;
    for (fs::recursive_directory_iterator it(path, local), end; !local && it != end;
         it.increment(local)) {
        std::error_code entryError;
        // is_regular_file follows links, so links to files must be excluded separately.
        if (it->is_regular_file(entryError) && !it->is_symlink(entryError)) {
            total += it->file_size(entryError);
        }
    }
    if (local) {
        if (error) *error = local;
        return std::nullopt;
    }
    return total;
}

std::optional<std::vector<std::string>> listFolder(const std::string& path,
                                                   std::error_code* error) {
    std::error_code local;
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, local), end; !local && it != end; it.increment(local)) {
        names.push_back(it->path().filename().string());
    }
    if (local) {
        if (error) *error = local;
        return std::nullopt;
    }
    // Directory iteration has no defined order; this sorts by bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

bool isSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the NUL in the set; a plain C string would end before it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> sanitizedFileName(std::string_view name) {
    std::string result(name);
    for (auto& c : result) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass as below
        // 0x20; the cast keeps them.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) c = '_';
    }
    // Replacement keeps the length, so "", "." and ".." arrive here unchanged and are refused,
    // while "../x" has become ".._x".
    if (!isSafeFileName(result)) return std::nullopt;
    return result;
}

std::optional<std::string> joinInside(const std::string& folder, std::string_view relativePath) {
    if (folder.empty() || relativePath.empty()) return std::nullopt;
    std::string joined = folder;
    if (joined.back() != '/') joined.push_back('/');
    std::size_t start = 0;
    // `<=` allows one more round at the very end, so "a/" is seen as "a" and "" and refused. A
    // leading or doubled slash also yields an empty component.
    while (start <= relativePath.size()) {
        const auto slash = relativePath.find('/', start);
        const auto component = relativePath.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!isSafeFileName(component)) return std::nullopt;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    joined.append(relativePath);
    // Links inside the folder could still lead out of it.
    std::error_code error;
    // Dropping trailing slashes keeps an empty last component out of the comparison below; "/"
    // itself stays.
    std::string trimmedFolder = folder;
    while (trimmedFolder.size() > 1 && trimmedFolder.back() == '/') trimmedFolder.pop_back();
    const auto base = fs::weakly_canonical(trimmedFolder, error);
    if (error) return std::nullopt;
    // weakly_canonical accepts a tail that does not exist yet, so the result may name a file still
    // to be created.
    const auto resolved = fs::weakly_canonical(joined, error);
    if (error) return std::nullopt;
    // Compares whole components: "/r/Doc" is not a parent of "/r/Documents/x", though it is a
    // prefix of the text. A link that leads back to the folder itself is refused too.
    const auto [baseEnd, ignored] =
        std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
    if (baseEnd != base.end() || resolved == base) return std::nullopt;
    return joined;
}

namespace testing {
// An empty function switches the hook off, as writeFileAtomically tests it before calling.
void setBeforeRenameHook(std::function<void(const std::string&)> hook) {
    beforeRenameHook() = std::move(hook);
}
}  // namespace testing

}  // namespace platform::files
