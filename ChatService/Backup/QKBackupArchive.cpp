/*
 * Packs files on disk into a zip, cuts the zip into parts, glues parts together again and unpacks
 * the result. backupEntries pairs disk paths with archive names and writeArchive consumes those
 * pairs; the parts from splitArchive go in the same order into joinParts, whose output
 * extractArchive reads. The functions share no state beyond the files themselves. A failure can
 * leave partly written files behind, so callers should work in a folder they can throw away.
 */
#include "ChatService/Backup/QKBackupArchive.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace fs = std::filesystem;

namespace qkbackup {

namespace {

// Files are streamed through a buffer of this size, so memory use does not grow with the archive.
constexpr std::size_t kChunk = 64 * 1024;

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// A name that stays inside the folder it is unpacked into.
bool isContainedName(const std::string& name) {
    // A leading slash, a backslash or a colon in second place, as in "C:/evil", refuses the name.
    // Refusing the empty name also lets extractArchive call name.back().
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos || (name.size() > 1 && name[1] == ':')) {
        return false;
    }
    // Whole path parts are compared, so "anna/../../evil" is refused while "a..b" passes.
    for (const auto& part : fs::path(name)) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

std::vector<ArchiveEntry> backupEntries(const std::string& databasePath,
                                        const std::string& attachmentFolder) {
    std::vector<ArchiveEntry> entries;
    std::error_code error;
    if (!attachmentFolder.empty() && fs::is_directory(attachmentFolder, error)) {
        const fs::path root(attachmentFolder);
        // "/x/anna/" has an empty filename because of its trailing slash; the parent path then
        // supplies "anna".
        const auto base = root.filename().empty() ? root.parent_path().filename() : root.filename();
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error) && !it->is_symlink(error)) files.push_back(it->path());
        }
        // Directory iteration has no specified order; sorting gives the same files the same entry
        // order.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            entries.push_back(
                {file.string(), (base / fs::relative(file, root, error)).generic_string()});
        }
    }
    // A missing database is left out without an error, so a caller that needs it must check for it
    // first.
    if (!databasePath.empty() && fs::is_regular_file(databasePath, error)) {
        entries.push_back({databasePath, fs::path(databasePath).filename().string()});
    }
    return entries;
}

bool writeArchive(const std::string& archivePath, const std::vector<ArchiveEntry>& entries) {
    zipFile zip = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    std::vector<char> buffer(kChunk);
    for (const auto& entry : entries) {
        std::ifstream in(entry.path, std::ios::binary);
        zip_fileinfo info{};
        // The final 1 turns on zip64 for the entry, which files of 4 GiB and more need.
        if (!in || zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                         nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) != ZIP_OK) {
            ok = false;
            break;
        }
        while (ok && in) {
            // The last read comes up short and ends the loop, but gcount still delivers its bytes:
            // a file of 150000 bytes gives 65536, 65536 and 18928.
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto count = static_cast<unsigned>(in.gcount());
            if (count > 0 && zipWriteInFileInZip(zip, buffer.data(), count) != ZIP_OK) ok = false;
        }
        // Reaching the end sets the fail bit as well, so only the bad bit tells a real read error.
        if (in.bad()) ok = false;
        if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
        if (!ok) break;
    }
    // Closing writes the zip's directory, without which the archive cannot be read, so its failure
    // counts too. It also runs after an error, to release the handle.
    if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
    return ok;
}

std::optional<std::vector<std::string>> splitArchive(const std::string& archivePath,
                                                     std::uint64_t partSize,
                                                     const std::function<bool()>& cancelled) {
    std::error_code error;
    const auto size = fs::file_size(archivePath, error);
    // A part size of zero has to stop here: the loop below would make empty parts without end.
    if (error || partSize == 0) return std::nullopt;
    if (size <= partSize) return std::vector<std::string>{archivePath};
    std::string stem = archivePath;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".zip") == 0)
        stem.resize(stem.size() - 4);
    std::ifstream in(archivePath, std::ios::binary);
    std::vector<std::string> parts;
    std::vector<char> buffer(kChunk);
    for (std::uint64_t written = 0; written < size;) {
        if (cancelled && cancelled()) return std::nullopt;
        char suffix[16];
        // Numbers are padded to three digits, so the names sort in part order up to "_999".
        std::snprintf(suffix, sizeof suffix, "_%03zu", parts.size());
        const std::string part = stem + suffix;
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) return std::nullopt;
        // The last part takes what is left: 25 bytes with a part size of 10 give 10, 10 and 5.
        for (std::uint64_t left = std::min<std::uint64_t>(partSize, size - written); left > 0;) {
            in.read(buffer.data(),
                    static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size())));
            const auto count = static_cast<std::uint64_t>(in.gcount());
            // The file ended before its measured size; without this return the loop would never
            // finish.
            if (count == 0) return std::nullopt;
            out.write(buffer.data(), static_cast<std::streamsize>(count));
            left -= count;
            written += count;
        }
        if (!out.flush()) return std::nullopt;
        parts.push_back(part);
    }
    return parts;
}

bool joinParts(const std::vector<std::string>& parts, const std::string& destination) {
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const auto& part : parts) {
        std::ifstream in(part, std::ios::binary);
        if (!in) return false;
        // Inserting an empty buffer sets the fail bit, so an empty part makes the join fail.
        out << in.rdbuf();
        if (!out) return false;
    }
    return static_cast<bool>(out.flush());
}

bool extractArchive(const std::string& archivePath, const std::string& folder, std::string* error) {
    // The deleter closes the archive on each of the early returns below.
    std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(archivePath.c_str()), unzClose);
    if (!zip) {
        setError(error, "not a zip archive");
        return false;
    }
    // Every name is checked before anything is written.
    std::vector<std::string> names;
    for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK;
         status = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        char name[4096];
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            setError(error, "unreadable entry");
            return false;
        }
        // A longer name was cut short without its terminating zero.
        if (info.size_filename >= sizeof name) {
            setError(error, "entry name too long");
            return false;
        }
        if (!isContainedName(name)) {
            setError(error, std::string("entry outside the folder: ") + name);
            return false;
        }
        names.emplace_back(name);
    }
    const fs::path root(folder);
    std::vector<char> buffer(kChunk);
    int index = 0;
    for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK;
         status = unzGoToNextFile(zip.get()), ++index) {
        // Both passes walk the same directory in the same order, so the position finds the checked
        // name. The continue for folders still advances index through the loop header.
        const auto& name = names[static_cast<std::size_t>(index)];
        const fs::path target = root / name;
        std::error_code fsError;
        if (name.back() == '/') {
            fs::create_directories(target, fsError);
            continue;
        }
        // A zip need not hold entries for its folders, so the parents are made from the file's
        // name.
        fs::create_directories(target.parent_path(), fsError);
        if (fsError || unzOpenCurrentFile(zip.get()) != UNZ_OK) {
            setError(error, "cannot unpack " + name);
            return false;
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        int read = 0;
        while (out && (read = unzReadCurrentFile(zip.get(), buffer.data(),
                                                 static_cast<unsigned>(buffer.size()))) > 0) {
            out.write(buffer.data(), read);
        }
        // A damaged entry fails its checksum at the close.
        const bool closed = unzCloseCurrentFile(zip.get()) == UNZ_OK;
        // The flush brings out write errors, such as a full disk, before the entry counts as
        // unpacked. Entries unpacked earlier stay in the folder.
        if (read < 0 || !closed || !out.flush()) {
            setError(error, "damaged entry " + name);
            return false;
        }
    }
    return true;
}

}  // namespace qkbackup
